#pragma once

// The nginx RTMP ingest as a test peer: a config made from tools/rtmp/nginx-rtmp.conf.in in a
// fresh folder, on a free loopback port, recording every stream it receives; stopped with the
// object.
#include "tools/rtmp/Subprocess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <utility>

namespace rtmptest {

// A loopback port held bound and never listened on, for an address where no service of anyone's
// may answer: a connection to it is refused, and no other socket takes the port while it lives.
class RefusingLoopbackPort {
public:
    RefusingLoopbackPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~RefusingLoopbackPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    RefusingLoopbackPort(const RefusingLoopbackPort&) = delete;
    RefusingLoopbackPort& operator=(const RefusingLoopbackPort&) = delete;

    int port() const { return m_port; }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A claim on a loopback port among the test processes of this machine: an abstract Unix socket
// named after the port, bound while the claim lives and gone with its process. A test whose
// server stops and starts again on its port (an ingest away for minutes) holds the claim all the
// while, so that no other test's server takes the free port meanwhile and answers in its place.
class LoopbackPortClaim {
public:
    LoopbackPortClaim() = default;
    explicit LoopbackPortClaim(int port) : m_port(port)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string name = "strevix-test-port-" + std::to_string(port);
        name.copy(a.sun_path + 1, sizeof a.sun_path - 2);
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), length) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~LoopbackPortClaim()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LoopbackPortClaim(LoopbackPortClaim&& other) noexcept : m_fd(other.m_fd), m_port(other.m_port) { other.m_fd = -1; }
    LoopbackPortClaim& operator=(LoopbackPortClaim&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        std::swap(m_port, other.m_port);
        return *this;
    }

    bool held() const { return m_fd >= 0; }
    int port() const { return m_port; }

    // Whether another test holds a claim on the port.
    static bool claimedElsewhere(int port) { return !LoopbackPortClaim(port).held(); }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A socket listening on loopback for a test's own server, on port (0: a free one that no other
// test claims); -1 when none could be made. port receives the port.
inline int listenOnLoopback(uint16_t& port, int backlog = 8)
{
    const bool anyPort = port == 0;
    for (int tries = 0; tries < 16; ++tries) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
            if (fd >= 0)
                ::close(fd);
            break;
        }
        if (anyPort && LoopbackPortClaim::claimedElsewhere(ntohs(a.sin_port))) {
            ::close(fd);
            continue;
        }
        if (::listen(fd, backlog) != 0) {
            ::close(fd);
            break;
        }
        port = ntohs(a.sin_port);
        return fd;
    }
    port = 0;
    return -1;
}

// A socket connected to the loopback port; -1 when nothing takes the connection.
inline int connectToLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A loopback port nothing listens on right now and no other test claims.
inline int freeLoopbackPort()
{
    int port = RefusingLoopbackPort().port();
    for (int tries = 0; tries < 16 && LoopbackPortClaim::claimedElsewhere(port); ++tries)
        port = RefusingLoopbackPort().port();
    return port;
}

// Waits until something accepts connections on the loopback port (at most timeoutMs): the IPv4
// loopback, or with ipv6 the IPv6 one.
inline bool waitForPort(int port, int timeoutMs = 10000, bool ipv6 = false)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        const int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        bool ok = false;
        if (ipv6) {
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_port = htons(static_cast<uint16_t>(port));
            a.sin6_addr = in6addr_loopback;
            ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        } else {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        }
        ::close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class NginxPeer {
public:
    // Where the ingest listens: the IPv4 loopback, or the IPv6 one only (::1, publishers and
    // players from ::1 only).
    enum class Listen { Ipv4Loopback, Ipv6LoopbackOnly };

    explicit NginxPeer(const std::string& sourceDir, Listen listen = Listen::Ipv4Loopback) : m_listen(listen)
    {
        m_dir = makeTempDir("strevix-nginx");
        // The port stays this ingest's through every stop and start (see LoopbackPortClaim).
        for (int tries = 0; tries < 16 && !m_claim.held(); ++tries)
            m_claim = LoopbackPortClaim(freeLoopbackPort());
        run({"mkdir", "-p", m_dir + "/rec"});
        std::string conf = readFile(sourceDir + "/tools/rtmp/nginx-rtmp.conf.in");
        if (listen == Listen::Ipv6LoopbackOnly) {
            // A port free on the IPv4 loopback is taken as free on the IPv6 one too: both are the
            // test's own, and a clash shows as nginx not starting.
            replaceAll(conf, "listen 127.0.0.1:@PORT@", "listen [::1]:@PORT@");
            replaceAll(conf, "allow publish 127.0.0.1", "allow publish ::1");
            replaceAll(conf, "allow play 127.0.0.1", "allow play ::1");
        }
        replaceAll(conf, "@DIR@", m_dir);
        replaceAll(conf, "@PORT@", std::to_string(m_claim.port()));
        std::ofstream(m_dir + "/nginx.conf") << conf;
        startServer();
    }
    ~NginxPeer()
    {
        stopServer();
        if (!getenv("STREVIX_KEEP_PEER_DIR"))
            removeTree(m_dir);
    }
    NginxPeer(const NginxPeer&) = delete;
    NginxPeer& operator=(const NginxPeer&) = delete;

    // Starts nginx (again) on the same port and folder; true once it accepts connections.
    bool startServer()
    {
        if (m_pid > 0)
            return m_ready;
        m_pid = spawn({"nginx", "-p", m_dir, "-e", m_dir + "/error.log", "-c", m_dir + "/nginx.conf"},
                      m_dir + "/stdout.log", m_dir + "/stderr.log");
        m_ready = m_pid > 0 && waitForPort(m_claim.port(), 10000, m_listen == Listen::Ipv6LoopbackOnly);
        return m_ready;
    }

    // Stops nginx (graceful, so recordings are closed); idempotent.
    void stopServer()
    {
        if (m_pid > 0)
            stop(m_pid, SIGQUIT);
        m_pid = -1;
        m_ready = false;
    }

    bool ready() const { return m_ready; }
    int port() const { return m_claim.port(); }
    const std::string& dir() const { return m_dir; }
    std::string url(const std::string& path = "live") const
    {
        const char* host = m_listen == Listen::Ipv6LoopbackOnly ? "[::1]" : "127.0.0.1";
        return "rtmp://" + std::string(host) + ":" + std::to_string(m_claim.port()) + "/" + path;
    }
    // The recording nginx made of a stream.
    std::string recording(const std::string& stream) const { return m_dir + "/rec/" + stream + ".flv"; }
    std::string errorLog() const { return readFile(m_dir + "/error.log"); }

private:
    static void replaceAll(std::string& text, const std::string& from, const std::string& to)
    {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    Listen m_listen;
    std::string m_dir;
    LoopbackPortClaim m_claim;
    pid_t m_pid = -1;
    bool m_ready = false;
};

} // namespace rtmptest
