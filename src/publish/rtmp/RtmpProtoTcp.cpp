#include "publish/rtmp/RtmpProtoTcp.h"

#include "core/DebugLog.h"
#include "core/Log.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

RtmpProtoTcp::~RtmpProtoTcp() { closeSocket(); }

void RtmpProtoTcp::closeSocket()
{
    std::unique_lock lock(m_ioLock);
    const int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}

bool RtmpProtoTcp::setup(const std::string& host, uint32_t port, int timeoutMs, int sendSize)
{
    return RtmpProto::setup(host, port, timeoutMs, sendSize);
}

bool RtmpProtoTcp::splitHostPort(const std::string& text, std::string& host, uint32_t& port)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        host = text;
        return true;
    }
    const std::string digits = text.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long p = std::strtol(digits.c_str(), nullptr, 10);
    if (p < 1 || p > 65535)
        return false;
    host = text.substr(0, colon);
    port = static_cast<uint32_t>(p);
    return true;
}

namespace {

bool resolveIpv4(const std::string& host, in_addr& out)
{
    if (host == "0") {
        out.s_addr = htonl(INADDR_ANY);
        return true;
    }
    if (inet_pton(AF_INET, host.c_str(), &out) == 1)
        return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    out = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return out.s_addr != 0 && out.s_addr != INADDR_NONE;
}

void setTimeout(int fd, int option, int ms, const char* failureText)
{
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    if (setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0)
        log(failureText);
}

} // namespace

bool RtmpProtoTcp::connect(uint8_t address[4])
{
    std::memset(address, 0, 4);
    closeSocket();

    std::string host;
    uint32_t port = m_port;
    if (!splitHostPort(m_host, host, port)) {
        log("RtmpProtoTcp: bad port in the host text");
        setFailed();
        return false;
    }

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        setFailed();
        return false;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        setFailed();
        return false;
    }
    logf1("TCP: Apply timeout %d ms", m_timeoutMs);
    setTimeout(fd, SO_RCVTIMEO, m_timeoutMs, "RtmpProtoTcp::CreateSocket Error while setting SO_RCVTIMEO");
    setTimeout(fd, SO_SNDTIMEO, m_timeoutMs, "RtmpProtoTcp::CreateSocket Error while setting SO_SNDTIMEO");
    // What waits in the system's send queue is late for the viewers and out of reach of the
    // muxer's drop rule, which bounds the delay of a slow link: the queue is kept small (the
    // system doubles it), instead of growing to megabytes as the system would let it.
    const int queue = kSendQueueBytes;
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &queue, sizeof queue) != 0)
        logf1("RtmpProtoTcp: the send queue cannot be limited (%s)", std::strerror(errno));
    m_fd.store(fd);

    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    if (!resolveIpv4(host, server.sin_addr)) {
        logf1("RtmpProtoTcp: cannot resolve host %s", host);
        setFailed();
        return false;
    }
    std::memcpy(address, &server.sin_addr.s_addr, 4);
    int rc;
    {
        std::shared_lock lock(m_ioLock);
        const int current = m_fd.load();
        rc = current < 0 ? -1 : ::connect(current, reinterpret_cast<sockaddr*>(&server), sizeof server);
    }
    if (rc != 0) {
        setFailed();
        return false;
    }
    m_taken = 0;
    m_peerAcked = 0;
    m_peerProgressMs = nowMs();
    m_peerWaiting = false;
    return true;
}

double RtmpProtoTcp::peerSilentMs() const
{
    if (!m_peerWaiting.load() || failed())
        return 0.0;
    return std::max(0.0, nowMs() - m_peerProgressMs.load());
}

int64_t RtmpProtoTcp::bytesUnconfirmed() const
{
    std::shared_lock lock(m_ioLock);
    const int fd = m_fd.load();
    int waiting = 0;
    if (fd < 0 || ::ioctl(fd, SIOCOUTQ, &waiting) != 0 || waiting < 0)
        return 0;
    return waiting;
}

bool RtmpProtoTcp::peerKeepsUp(int fd)
{
    int waiting = 0;
    if (::ioctl(fd, SIOCOUTQ, &waiting) != 0)
        return true; // no queue to look at: the send time-out still bounds every write
    const double now = nowMs();
    const int64_t acked = m_taken - waiting;
    m_peerWaiting = waiting > 0;
    if (waiting <= 0 || acked > m_peerAcked) {
        m_peerAcked = acked;
        m_peerProgressMs = now;
        return true;
    }
    const double silent = now - m_peerProgressMs.load();
    if (silent <= m_timeoutMs)
        return true;
    logf2("RtmpProtoTcp: send stalled, the server acknowledged nothing for %.0f ms, %d bytes wait for it, link failed",
          silent, waiting);
    setFailed();
    return false;
}

bool RtmpProtoTcp::flush()
{
    if (failed() || m_used <= 0)
        return false;
    recordFlush();
    return writeAll(m_send.get(), m_used);
}

bool RtmpProtoTcp::writeAll(const uint8_t* data, int n)
{
    if (failed())
        return false;
    // The kernel takes what fits; while it takes nothing the server must keep acknowledging
    // what waits, or the link is broken one time-out after its last acknowledgement. A send
    // that the kernel takes nothing of for the time-out means the same.
    int done = 0;
    int error = 0;
    bool stalled = false;
    {
        std::shared_lock lock(m_ioLock);
        const int fd = m_fd.load();
        double lastTaken = nowMs();
        while (fd >= 0 && done < n && !failed()) {
            const ssize_t sent =
                ::send(fd, data + done, static_cast<size_t>(n - done), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                done += static_cast<int>(sent);
                m_taken += sent;
                lastTaken = nowMs();
                continue;
            }
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (!peerKeepsUp(fd))
                    return false;
                const double left = lastTaken + m_timeoutMs - nowMs();
                if (left <= 0.0) {
                    stalled = true;
                    break;
                }
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, std::clamp(static_cast<int>(left) + 1, 1, kPeerCheckMs));
                continue;
            }
            error = sent < 0 ? errno : EPIPE;
            break;
        }
        if (done == n && fd >= 0)
            return peerKeepsUp(fd);
    }
    if (stalled)
        logf3("RtmpProtoTcp: send stalled, the server took %d of %d bytes in %d ms, link failed", done, n,
              m_timeoutMs);
    else if (!failed())
        logf2("RtmpProtoTcp: send failed after %d bytes (%s), link failed", done, std::strerror(error ? error : EBADF));
    setFailed();
    return false;
}

bool RtmpProtoTcp::receive(int waitMs)
{
    if (failed() || !m_input.data())
        return false;
    flushPending();
    if (failed())
        return false;
    m_input.compact();
    if (!growInput())
        return false;
    const int wait = waitMs < 0 ? m_timeoutMs : std::min(waitMs, m_timeoutMs);
    const int n = readSome(m_input.data() + m_input.length(), m_input.capacity() - m_input.length(), wait);
    if (n < 0)
        return false;
    m_input.setLength(m_input.length() + n);
    return true;
}

int RtmpProtoTcp::readSome(uint8_t* into, int room, int waitMs)
{
    if (failed())
        return -1;
    std::shared_lock lock(m_ioLock);
    const int fd = m_fd.load();
    if (fd < 0) {
        setFailed();
        return -1;
    }
    pollfd p{fd, POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&p, 1, std::max(waitMs, 0));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return 0; // nothing within the wait: not an error
    ssize_t n;
    do {
        n = ::recv(fd, into, static_cast<size_t>(room), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0)
        return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return 0;
    // The server closed the connection or it broke.
    setFailed();
    return -1;
}

bool RtmpProtoTcp::hasInput()
{
    if (failed())
        return false;
    std::shared_lock lock(m_ioLock);
    const int fd = m_fd.load();
    if (fd < 0)
        return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

void RtmpProtoTcp::forceReset()
{
    setFailed();
    {
        // Shared: the owner's blocked call holds the lock too, and the socket cannot be closed
        // under either of us.
        std::shared_lock lock(m_ioLock);
        const int fd = m_fd.load();
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
    }
    closeSocket();
}
