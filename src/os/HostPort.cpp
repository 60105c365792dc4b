#include "os/HostPort.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstdlib>
#include <cstring>

namespace os {

namespace {

bool parsePort(const std::string& digits, uint32_t& port)
{
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long p = std::strtol(digits.c_str(), nullptr, 10);
    if (p < 1 || p > 65535)
        return false;
    port = static_cast<uint32_t>(p);
    return true;
}

} // namespace

bool splitHostPort(const std::string& text, std::string& host, uint32_t& port)
{
    uint32_t ownPort = port;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || close == 1)
            return false;
        const std::string rest = text.substr(close + 1);
        if (!rest.empty() && (rest.front() != ':' || !parsePort(rest.substr(1), ownPort)))
            return false;
        host = text.substr(1, close - 1);
        port = ownPort;
        return true;
    }
    const size_t colon = text.find(':');
    if (colon != std::string::npos && text.find(':', colon + 1) != std::string::npos) {
        // Two colons or more: an IPv6 literal, which can carry a port only in brackets.
        if (text.find_first_of("[]") != std::string::npos)
            return false;
        host = text;
        return true;
    }
    if (colon == 0 || text.empty() || text.find(']') != std::string::npos)
        return false;
    if (colon == std::string::npos) {
        host = text;
        return true;
    }
    if (!parsePort(text.substr(colon + 1), ownPort))
        return false;
    host = text.substr(0, colon);
    port = ownPort;
    return true;
}

std::string urlHost(const std::string& host)
{
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string joinHostPort(const std::string& host, uint32_t port)
{
    return urlHost(host) + ":" + std::to_string(port);
}

std::string SocketAddress::text() const
{
    char buffer[INET6_ADDRSTRLEN] = {};
    const void* raw = family() == AF_INET6 ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr)
                                           : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&address)->sin_addr);
    return inet_ntop(family(), raw, buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::vector<SocketAddress> resolveHost(const std::string& host, uint16_t port, int socketType)
{
    std::vector<SocketAddress> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socketType;
    hints.ai_flags = AI_NUMERICSERV;
    const std::string service = std::to_string(port);
    addrinfo* found = nullptr;
    if (host.empty() || getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0)
        return out;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        SocketAddress s;
        std::memcpy(&s.address, a->ai_addr, a->ai_addrlen);
        s.length = static_cast<socklen_t>(a->ai_addrlen);
        out.push_back(s);
    }
    freeaddrinfo(found);
    return out;
}

} // namespace os
