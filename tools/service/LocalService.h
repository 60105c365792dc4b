#pragma once

// The local stand-in of the streaming service (tools/service/strevix_service.py) as a test
// peer: started on a free loopback port (or the one given) with a fresh folder for its request
// log, told how to answer through its mode file, and stopped with the object.
#include "tools/rtmp/Subprocess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace servicetest {

struct ServiceOptions {
    std::string address = "127.0.0.1"; // a loopback address
    int port = 0;             // 0: a free one
    std::string files;        // folder served under /downloads/
    std::string manifest;     // the update manifest served; empty for the built-in one
    std::string tlsCert;      // with both: https only
    std::string tlsKey;
};

// One request as the service received it.
struct ServiceRequest {
    std::string method;
    std::string target;
    std::string raw; // request line, headers and body, byte for byte

    std::string body() const
    {
        const size_t end = raw.find("\r\n\r\n");
        return end == std::string::npos ? std::string() : raw.substr(end + 4);
    }
    // The value of the first header of that name (case-insensitive), "" when absent.
    std::string header(const std::string& name) const
    {
        std::istringstream lines(raw.substr(0, raw.find("\r\n\r\n")));
        std::string line;
        std::getline(lines, line); // request line
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t colon = line.find(':');
            if (colon == std::string::npos || !sameText(line.substr(0, colon), name))
                continue;
            size_t at = colon + 1;
            while (at < line.size() && line[at] == ' ')
                ++at;
            return line.substr(at);
        }
        return {};
    }

private:
    static bool sameText(const std::string& a, const std::string& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }
};

class LocalService {
public:
    static constexpr const char* kDemoUser = "demo";
    static constexpr const char* kDemoPassword = "strevix-demo";
    static constexpr const char* kSoapPath = "/axis2/services/authservice.authserviceHttpSoap11Endpoint";

    explicit LocalService(const std::string& sourceDir, ServiceOptions options = {}) : m_options(std::move(options))
    {
        m_dir = rtmptest::makeTempDir("strevix-service");
        std::vector<std::string> argv{"python3", sourceDir + "/tools/service/strevix_service.py",
                                      "--address", m_options.address, "--port", std::to_string(m_options.port),
                                      "--port-file", m_dir + "/port", "--log-dir", m_dir + "/log"};
        auto add = [&argv](const char* flag, const std::string& value) {
            if (!value.empty()) {
                argv.push_back(flag);
                argv.push_back(value);
            }
        };
        add("--files", m_options.files);
        add("--manifest", m_options.manifest);
        add("--tls-cert", m_options.tlsCert);
        add("--tls-key", m_options.tlsKey);
        m_pid = rtmptest::spawn(argv, m_dir + "/stdout.log", m_dir + "/stderr.log");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (m_pid > 0 && std::chrono::steady_clock::now() < until) {
            const std::string text = rtmptest::readFile(m_dir + "/port");
            if (!text.empty()) {
                m_port = std::atoi(text.c_str());
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~LocalService()
    {
        stop();
        if (!getenv("STREVIX_KEEP_PEER_DIR"))
            rtmptest::removeTree(m_dir);
    }
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    void stop()
    {
        if (m_pid > 0)
            rtmptest::stop(m_pid, SIGTERM);
        m_pid = -1;
    }

    bool ready() const { return m_port > 0; }
    int port() const { return m_port; }
    const std::string& dir() const { return m_dir; }
    const std::string& address() const { return m_options.address; }
    std::string url(const std::string& path = "/") const
    {
        return std::string(m_options.tlsCert.empty() ? "http" : "https") + "://" + m_options.address + ":"
            + std::to_string(m_port) + path;
    }

    // How the service answers from the next request on: soap and download modes as the
    // service's documentation lists them, delayMs for the slow ones.
    void setMode(const std::string& soap, const std::string& download = "normal", int delayMs = 2000)
    {
        const std::string part = m_dir + "/log/mode.part";
        std::ofstream(part) << "soap=" << soap << "\ndownload=" << download << "\ndelay_ms=" << delayMs << "\n";
        std::rename(part.c_str(), (m_dir + "/log/mode").c_str());
    }

    // Posts the body to the path over plain HTTP, as another client of the service would (a
    // viewer's chat line); the answer's status, or -1 when there was none.
    int post(const std::string& path, const std::string& body) const
    {
        if (!m_options.tlsCert.empty() || m_port <= 0)
            return -1;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(m_port));
        std::string answer;
        if (::inet_pton(AF_INET, m_options.address.c_str(), &to.sin_addr) == 1 &&
            ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
            const std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + m_options.address +
                                        "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                                        std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            std::size_t sent = 0;
            while (sent < request.size()) {
                const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
            char buffer[4096];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
                answer.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(fd);
        // "HTTP/1.1 200 OK"
        return answer.rfind("HTTP/1.", 0) == 0 && answer.size() > 12 ? std::atoi(answer.c_str() + 9) : -1;
    }

    // Every request received so far, in order.
    std::vector<ServiceRequest> requests() const
    {
        std::vector<ServiceRequest> out;
        std::istringstream lines(rtmptest::readFile(m_dir + "/log/requests.log"));
        std::string number, method, target;
        while (lines >> number >> method >> target)
            out.push_back({method, target, rtmptest::readFile(m_dir + "/log/" + number + ".req")});
        return out;
    }
    // The requests whose target starts with the path.
    std::vector<ServiceRequest> requestsTo(const std::string& path) const
    {
        std::vector<ServiceRequest> out;
        for (ServiceRequest& r : requests())
            if (r.target.rfind(path, 0) == 0)
                out.push_back(std::move(r));
        return out;
    }

private:
    ServiceOptions m_options;
    std::string m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace servicetest
