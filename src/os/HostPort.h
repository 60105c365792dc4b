#pragma once
// The host part of an address as users write it ("name", "name:port", "192.0.2.1:1935",
// "[2001:db8::1]:1935", "[::1]"), and the addresses a host resolves to, of either family.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// Splits "host[:port]". An IPv6 literal is written in brackets, which are taken off the host;
// a text with more than one colon and no brackets is an IPv6 literal without a port. The port,
// when the text has one, replaces the given port. False, with host and port untouched, for an
// empty host, an unclosed or empty bracket, text after the bracket other than ":port", and a
// port that is not a number from 1 to 65535.
bool splitHostPort(const std::string& text, std::string& host, uint32_t& port);

// "host:port", with an IPv6 literal in brackets.
std::string joinHostPort(const std::string& host, uint32_t port);
// The host as it stands in a URL: an IPv6 literal in brackets, anything else as it is.
std::string urlHost(const std::string& host);

struct SocketAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family() const { return address.ss_family; }
    // The numeric address ("192.0.2.1", "::1").
    std::string text() const;
};

// Every address of host for a socket of the given type (SOCK_STREAM, SOCK_DGRAM) on port, IPv4
// and IPv6 alike, in the order the resolver prefers them; empty when the host does not resolve.
std::vector<SocketAddress> resolveHost(const std::string& host, uint16_t port, int socketType);

} // namespace os
