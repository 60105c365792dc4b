#include "ludocap/core/WindowMessages.h"

#include "ludocap/core/SharedObjects.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ludocap {

namespace {
// One record on the wire: the header, then dataSize bytes.
struct WireHeader {
    uint32_t message;
    uint32_t wParam;
    int64_t lParam;
    uint32_t copyDataKind;
    uint32_t dataSize;
    uint32_t sequence; // non-zero: the sender waits for an answer carrying it
    uint32_t reserved;
};
static_assert(sizeof(WireHeader) == 32);

struct Connection {
    std::mutex mutex;
    int fd = -1;
    uint32_t window = 0;
    uint32_t sequence = 0;

    void drop()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        window = 0;
    }

    bool ensure(uint32_t target)
    {
        if (fd >= 0 && window == target)
            return true;
        drop();
        sockaddr_un address {};
        if (target == 0 || !objectSocketAddress(windowSocketName(target).c_str(), address))
            return false;
        const int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s < 0)
            return false;
        if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(s);
            return false;
        }
        fd = s;
        window = target;
        return true;
    }

    bool transmit(uint32_t target, const WireHeader& header, const void* data, unsigned timeoutMs)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!ensure(target))
                return false;
            WireHeader sent = header;
            if (timeoutMs > 0) {
                if (++sequence == 0)
                    sequence = 1;
                sent.sequence = sequence;
            }
            iovec parts[2] = {{&sent, sizeof sent}, {const_cast<void*>(data), header.dataSize}};
            msghdr msg {};
            msg.msg_iov = parts;
            msg.msg_iovlen = header.dataSize > 0 ? 2 : 1;
            if (::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                // A window that went away (studio restarted) gets one fresh connection.
                const bool gone = errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN;
                drop();
                if (gone)
                    continue;
                return false;
            }
            return timeoutMs == 0 || awaitAnswer(sent.sequence, timeoutMs);
        }
        return false;
    }

    bool awaitAnswer(uint32_t expected, unsigned timeoutMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            pollfd p {fd, POLLIN, 0};
            const int rc = ::poll(&p, 1, static_cast<int>(left));
            if (rc < 0 && errno == EINTR)
                continue;
            if (rc <= 0)
                return false;
            uint32_t answered = 0;
            const ssize_t n = ::recv(fd, &answered, sizeof answered, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                drop();
                return false;
            }
            // An answer to an earlier send that timed out is skipped.
            if (n == sizeof answered && answered == expected)
                return true;
        }
    }
};

Connection& connection()
{
    static auto& c = *new Connection; // kept until the process ends
    return c;
}
} // namespace

std::string windowSocketName(uint32_t window)
{
    return "window-" + std::to_string(window);
}

bool isWindow(uint32_t window)
{
    if (window == 0)
        return false;
    const std::string path = objectPath(windowSocketName(window).c_str());
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool postWindowMessage(uint32_t window, uint32_t message, uint32_t wParam, int64_t lParam)
{
    Connection& c = connection();
    std::lock_guard lock(c.mutex);
    return c.transmit(window, WireHeader {message, wParam, lParam, 0, 0, 0, 0}, nullptr, 0);
}

bool sendWindowMessage(uint32_t window, uint32_t message, uint32_t wParam, int64_t lParam, unsigned timeoutMs)
{
    Connection& c = connection();
    std::lock_guard lock(c.mutex);
    return c.transmit(window, WireHeader {message, wParam, lParam, 0, 0, 0, 0}, nullptr, timeoutMs == 0 ? 1 : timeoutMs);
}

bool sendCopyData(uint32_t window, uint32_t kind, const void* data, std::size_t size, unsigned timeoutMs)
{
    if (size > kMaxMessageData)
        return false;
    Connection& c = connection();
    std::lock_guard lock(c.mutex);
    const WireHeader header {kCopyDataMessage, 0, 0, kind, static_cast<uint32_t>(size), 0, 0};
    return c.transmit(window, header, data, timeoutMs == 0 ? 1 : timeoutMs);
}

void disconnectWindow()
{
    Connection& c = connection();
    std::lock_guard lock(c.mutex);
    c.drop();
}

bool WindowEndpoint::listen(uint32_t window)
{
    close();
    sockaddr_un address {};
    if (!objectSocketAddress(windowSocketName(window).c_str(), address))
        return false;
    const std::string path = address.sun_path;
    ::unlink(path.c_str()); // a window of an earlier studio that ended without closing
    const int s = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (s < 0)
        return false;
    if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
        ::listen(s, 16) != 0) {
        ::close(s);
        ::unlink(path.c_str());
        return false;
    }
    m_listenFd = s;
    m_window = window;
    m_path = path;
    return true;
}

void WindowEndpoint::close()
{
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(m_path.c_str());
    }
    m_listenFd = -1;
    m_window = 0;
    m_path.clear();
}

int WindowEndpoint::acceptPeer()
{
    if (m_listenFd < 0)
        return -1;
    const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
        return -1;
    ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int WindowEndpoint::readMessage(int fd, WindowMessage& out)
{
    uint8_t buffer[sizeof(WireHeader) + kMaxMessageData + 1];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR ? 0 : -1;
    if (n == 0)
        return -1;
    WireHeader header {};
    if (static_cast<std::size_t>(n) < sizeof header)
        return -1;
    std::memcpy(&header, buffer, sizeof header);
    // The size a peer claims is believed only as far as it was received.
    if (header.dataSize > kMaxMessageData || sizeof header + header.dataSize != static_cast<std::size_t>(n))
        return -1;
    out = WindowMessage {};
    out.message = header.message;
    out.wParam = header.wParam;
    out.lParam = header.lParam;
    out.copyDataKind = header.copyDataKind;
    out.dataSize = header.dataSize;
    std::memcpy(out.data, buffer + sizeof header, header.dataSize);
    ucred peer {};
    socklen_t length = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0)
        out.senderPid = peer.pid;
    if (header.sequence != 0)
        ::send(fd, &header.sequence, sizeof header.sequence, MSG_NOSIGNAL | MSG_DONTWAIT);
    return 1;
}

} // namespace ludocap
