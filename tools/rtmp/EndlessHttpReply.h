#pragma once
// An RTMPT server of the test's own on a loopback port (a free one, or one given) whose reply never ends: it answers the
// first request with a reply without a length (or the chunked form of it) and sends on until the
// client closes, sampling a resident size (a process's VmRSS) while it sends.
#include "tools/rtmp/NginxPeer.h"

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

namespace rtmptest {

// The resident size in bytes of the process pid (0: this one), or -1 when it cannot be read.
inline int64_t residentBytes(pid_t pid = 0)
{
    std::ifstream in(pid ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024;
    return -1;
}

class EndlessHttpReply {
public:
    // Far past any bound: only the client's close ends the reply.
    static constexpr int64_t kReplyBytes = int64_t(4) << 30;

    // port: where it listens (0: a free port).
    explicit EndlessHttpReply(bool chunked, uint16_t port = 0) : m_chunked(chunked), m_port(port)
    {
        m_fd = listenOnLoopback(m_port, 4);
        if (m_fd < 0) {
            m_ended = true;
            return;
        }
        m_thread = std::thread([this] { serve(); });
    }
    ~EndlessHttpReply()
    {
        if (m_fd < 0)
            return;
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }

    EndlessHttpReply(const EndlessHttpReply&) = delete;
    EndlessHttpReply& operator=(const EndlessHttpReply&) = delete;

    bool listening() const { return m_fd >= 0; }
    // The process whose resident size is sampled from now on (0: this one).
    void samplePid(pid_t pid) { m_pid = pid; }
    uint16_t port() const { return m_port; }
    int64_t sent() const { return m_sent.load(); }
    int64_t peakResident() const { return m_peak.load(); }
    // The client closed the reply (or the server stopped).
    bool ended() const { return m_ended.load(); }

private:
    void sample() { m_peak = std::max(m_peak.load(), residentBytes(m_pid.load())); }

    void serve()
    {
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0) {
            m_ended = true;
            return;
        }
        std::string head;
        char ch;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(c, &ch, 1, 0) == 1)
            head += ch;
        const std::string start = m_chunked ? "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                            : "HTTP/1.0 200 OK\r\nContent-Type: application/x-fcs\r\n\r\n";
        ::send(c, start.data(), start.size(), MSG_NOSIGNAL);
        std::string block(1 << 20, 'x');
        if (m_chunked)
            block = "100000\r\n" + block + "\r\n";
        int blocks = 0;
        while (!m_stop && m_sent < kReplyBytes) {
            const ssize_t n = ::send(c, block.data(), block.size(), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            m_sent += n;
            if (++blocks % 4 == 0)
                sample();
        }
        sample();
        ::close(c);
        m_ended = true;
    }

    bool m_chunked;
    uint16_t m_port;
    std::atomic<pid_t> m_pid{0};
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::atomic<int64_t> m_sent{0};
    std::atomic<int64_t> m_peak{0};
    std::thread m_thread;
};

} // namespace rtmptest
