#include "publish/rtmp/RtmpProtoTcp.h"

#include "core/DebugLog.h"
#include "core/Log.h"
#include "os/HostPort.h"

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

namespace {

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
    if (!os::splitHostPort(m_host, host, port)) {
        log("RtmpProtoTcp: bad host or port in the host text");
        setFailed();
        return false;
    }
    const std::vector<os::SocketAddress> addresses = os::resolveHost(host, static_cast<uint16_t>(port), SOCK_STREAM);
    if (addresses.empty()) {
        logf1("RtmpProtoTcp: cannot resolve host %s", host);
        setFailed();
        return false;
    }
    logf1("TCP: Apply timeout %d ms", m_timeoutMs);
    // Each address in turn, as the resolver orders them (IPv6 and IPv4 alike).
    for (const os::SocketAddress& server : addresses) {
        if (openTo(server)) {
            if (server.family() == AF_INET)
                std::memcpy(address, &reinterpret_cast<const sockaddr_in*>(&server.address)->sin_addr.s_addr, 4);
            logf2("RtmpProtoTcp: connected to %s port %d", server.text(), static_cast<int>(port));
            m_taken = 0;
            m_peerAcked = 0;
            m_peerProgressMs = nowMs();
            m_peerWaiting = false;
            return true;
        }
        logf3("RtmpProtoTcp: cannot connect to %s port %d (%s)", server.text(), static_cast<int>(port),
              std::strerror(errno));
        closeSocket();
        if (failed())
            return false; // broken from another thread: no further address
    }
    setFailed();
    return false;
}

bool RtmpProtoTcp::openTo(const os::SocketAddress& server)
{
    const int fd = ::socket(server.family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    setTimeout(fd, SO_RCVTIMEO, m_timeoutMs, "RtmpProtoTcp::CreateSocket Error while setting SO_RCVTIMEO");
    setTimeout(fd, SO_SNDTIMEO, m_timeoutMs, "RtmpProtoTcp::CreateSocket Error while setting SO_SNDTIMEO");
    // What waits in the system's send queue is late for the viewers and out of reach of the
    // muxer's drop rule, which bounds the delay of a slow link: the queue is kept small (the
    // system doubles it), instead of growing to megabytes as the system would let it.
    const int queue = kSendQueueBytes;
    if (::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &queue, sizeof queue) != 0)
        logf1("RtmpProtoTcp: the send queue cannot be limited (%s)", std::strerror(errno));
    m_fd.store(fd);
    std::shared_lock lock(m_ioLock);
    const int current = m_fd.load();
    return current >= 0 && !failed() &&
           ::connect(current, reinterpret_cast<const sockaddr*>(&server.address), server.length) == 0;
}

double RtmpProtoTcp::peerSilentMs() const
{
    if (!m_peerWaiting.load() || failed())
        return 0.0;
    const double now = nowMs();
    {
        std::shared_lock lock(m_ioLock);
        const int fd = m_fd.load();
        int waiting = 0;
        if (fd >= 0 && ::ioctl(fd, SIOCOUTQ, &waiting) == 0) {
            // What the server's side took since the owner's last look counts as progress.
            const int64_t acked = m_taken.load() - waiting;
            int64_t seen = m_peerAcked.load();
            if (waiting <= 0 || acked > seen) {
                while (acked > seen && !m_peerAcked.compare_exchange_weak(seen, acked)) {
                }
                m_peerProgressMs = now;
                return 0.0;
            }
        }
    }
    return std::max(0.0, now - m_peerProgressMs.load());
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
    if (waiting <= 0 || acked > m_peerAcked.load()) {
        m_peerAcked = std::max(acked, m_peerAcked.load());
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
