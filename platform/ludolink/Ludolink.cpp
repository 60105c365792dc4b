#include "platform/ludolink/Ludolink.h"

#include "ludocap/core/SharedObjects.h"
#include "ludocap/core/Utf8.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr const char* kSocketName = "ludolink";
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kMaxPending = 256;

bool address(sockaddr_un& out)
{
    return ludocap::objectSocketAddress(kSocketName, out);
}

std::size_t wireSize(const LulkMessage& message)
{
    return kHeaderSize + std::strlen(message.text) + 1;
}

struct Server {
    std::mutex mutex;
    int listenFd = -1;
    int clientFd = -1;
    int32_t expectedPid = 0;
    std::deque<LulkMessage> pending;

    void dropClient()
    {
        if (clientFd >= 0)
            ::close(clientFd);
        clientFd = -1;
        pending.clear();
    }

    // True when the game closed its end (a game that reconnects, as at the end of each of its
    // recordings, closes the old end first and waits in the listening queue).
    bool clientHungUp() const
    {
        pollfd end {clientFd, POLLRDHUP, 0};
        return ::poll(&end, 1, 0) > 0 && (end.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0;
    }

    // Takes the game waiting to connect when there is no connected one, or when the connected
    // one has hung up: a record written then goes to the game's new end instead of being lost
    // on the old one.
    void acceptClient()
    {
        if (clientFd >= 0 && clientHungUp())
            dropClient();
        if (listenFd < 0 || clientFd >= 0)
            return;
        for (;;) {
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                return;
            ucred peer {};
            socklen_t length = sizeof peer;
            const bool trusted = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
                                 peer.uid == ::getuid() && (expectedPid == 0 || peer.pid == expectedPid);
            if (!trusted) {
                ::close(fd);
                continue;
            }
            clientFd = fd;
            return;
        }
    }

    // Sends what waits; false when the client went away.
    bool flush()
    {
        while (clientFd >= 0 && !pending.empty()) {
            const LulkMessage& front = pending.front();
            if (::send(clientFd, &front, wireSize(front), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    return true;
                dropClient();
                return false;
            }
            pending.pop_front();
        }
        return true;
    }
};

Server& server()
{
    static auto& s = *new Server; // kept until the process ends
    return s;
}

struct Client {
    std::mutex mutex;
    int fd = -1;
};

Client& client()
{
    static auto& c = *new Client; // kept until the process ends
    return c;
}

thread_local LulkMessage t_received;

void closeServer()
{
    Server& s = server();
    std::lock_guard lock(s.mutex);
    s.dropClient();
    if (s.listenFd >= 0) {
        ::close(s.listenFd);
        const std::string path = ludocap::objectPath(kSocketName);
        if (!path.empty())
            ::unlink(path.c_str());
    }
    s.listenFd = -1;
}

void closeClient()
{
    Client& c = client();
    std::lock_guard lock(c.mutex);
    if (c.fd >= 0)
        ::close(c.fd);
    c.fd = -1;
}
} // namespace

extern "C" {

int LulkCreateServer(int)
{
    Server& s = server();
    std::lock_guard lock(s.mutex);
    if (s.listenFd >= 0)
        return 1;
    sockaddr_un where {};
    if (!address(where))
        return 0;
    ::unlink(where.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return 0;
    }
    s.listenFd = fd;
    return 1;
}

int LulkIsInit()
{
    Server& s = server();
    std::lock_guard lock(s.mutex);
    return s.listenFd >= 0 ? 1 : 0;
}

int LulkGetConnectedStatus()
{
    Server& s = server();
    std::lock_guard lock(s.mutex);
    s.acceptClient();
    s.flush();
    return s.clientFd >= 0 ? 1 : 0;
}

int LulkFlush()
{
    Server& s = server();
    std::lock_guard lock(s.mutex);
    s.flush();
    return static_cast<int>(s.pending.size());
}

int LulkHeldRecordsHandle()
{
    Server& s = server();
    std::lock_guard lock(s.mutex);
    return s.clientFd >= 0 && !s.pending.empty() ? s.clientFd : -1;
}

int LulkWrite(const LulkMessage* message)
{
    if (!message)
        return 0;
    Server& s = server();
    std::lock_guard lock(s.mutex);
    s.acceptClient();
    if (s.clientFd < 0 || s.pending.size() >= kMaxPending)
        return 0;
    LulkMessage copy = *message;
    copy.text[sizeof copy.text - 1] = '\0';
    copy.length = static_cast<uint32_t>(std::strlen(copy.text));
    s.pending.push_back(copy);
    return s.flush() ? 1 : 0;
}

void LulkClientDisconnected()
{
    Server& s = server();
    std::lock_guard lock(s.mutex);
    s.dropClient();
}

void LulkSetExpectedClient(int32_t pid)
{
    Server& s = server();
    std::lock_guard lock(s.mutex);
    s.expectedPid = pid;
}

int LulkCreateClient(int)
{
    Client& c = client();
    std::lock_guard lock(c.mutex);
    if (c.fd >= 0)
        return 1;
    sockaddr_un where {};
    if (!address(where))
        return 0;
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        ::close(fd);
        return 0;
    }
    c.fd = fd;
    return 1;
}

LulkMessage* LulkRead()
{
    Client& c = client();
    std::lock_guard lock(c.mutex);
    if (c.fd < 0)
        return nullptr;
    LulkMessage& record = t_received;
    const ssize_t n = ::recv(c.fd, &record, sizeof record, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        ::close(c.fd);
        c.fd = -1;
        return nullptr;
    }
    // A record is believed only as far as it was received.
    if (n < static_cast<ssize_t>(kHeaderSize + 1))
        return nullptr;
    const std::size_t textBytes = static_cast<std::size_t>(n) - kHeaderSize;
    record.text[textBytes - 1] = '\0';
    record.length = static_cast<uint32_t>(std::strlen(record.text));
    return &record;
}

int LulkGetType(const LulkMessage* message)
{
    return message ? message->type : -1;
}

char* LulkGetMessage(LulkMessage* message)
{
    return message ? message->text : nullptr;
}

void LulkSetMessage(LulkMessage** message, const char* text, int type)
{
    if (!message || !*message)
        return;
    LulkMessage& record = **message;
    record.type = type;
    // Cut to fit, never inside a character.
    const std::size_t n = text ? ludocap::utf8CutLength(text, sizeof record.text - 1) : 0;
    if (n)
        std::memcpy(record.text, text, n);
    record.text[n] = '\0';
    record.length = static_cast<uint32_t>(n);
}

void LulkDestroy()
{
    closeServer();
    closeClient();
}
}
