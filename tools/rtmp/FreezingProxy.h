#pragma once
// A TCP relay of the test's own on a loopback port in front of a real ingest, which can freeze
// the connections it relays: from then on it reads nothing from either side of them and sends
// nothing, keeping both sockets open, as a link that dies without a reset does. The ingest still
// holds the frozen publisher until its own time-outs drop it. Connections made after a freeze
// are relayed as usual. Its client-side receive buffer is small, so that a frozen client's
// bytes stop being acknowledged within a fraction of a second. It can also cap the rate at which
// it carries the clients' bytes to the ingest, as a slow uplink does.
#include "tools/rtmp/NginxPeer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace rtmptest {

class FreezingProxy {
public:
    // The clients' receive buffer is smaller still for a capped relay, so that what it carries
    // is acknowledged in small steps, as a slow link does, not in the system's large ones.
    explicit FreezingProxy(int upstreamPort, int clientReceiveBuffer = kClientReceiveBuffer)
        : m_upstreamPort(upstreamPort)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = clientReceiveBuffer;
        if (m_fd >= 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small); // accepted sockets inherit it
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(m_fd, 8) == 0 &&
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            m_port = ntohs(a.sin_port);
        if (m_port != 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~FreezingProxy()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        for (const Pair& p : m_pairs) {
            ::close(p.client);
            ::close(p.upstream);
        }
    }
    FreezingProxy(const FreezingProxy&) = delete;
    FreezingProxy& operator=(const FreezingProxy&) = delete;

    int port() const { return m_port; }
    int connections() const { return m_connections.load(); }
    // Freezes every connection relayed so far.
    void freeze() { m_freezeRequested = true; }
    bool frozen() const { return m_frozenCount.load() > 0; }
    // Carries at most this many of the clients' bytes a second to the ingest (0: no cap).
    void capRate(int64_t bytesPerSecond) { m_rate = bytesPerSecond; }
    // The clients' bytes carried to the ingest so far.
    int64_t carried() const { return m_carried.load(); }

    static constexpr int kClientReceiveBuffer = 16 * 1024;

private:

    struct Pair {
        int client;
        int upstream;
        bool frozen = false;
    };

    int connectUpstream() const { return connectToLoopback(m_upstreamPort); }

    // Moves what one side sent to the other, at most `room` bytes; false when the side closed or
    // broke. The bytes moved are added to moved.
    static bool relay(int from, int to, int64_t room, int64_t& moved)
    {
        char buffer[16384];
        const size_t want = static_cast<size_t>(std::clamp<int64_t>(room, 1, sizeof buffer));
        const ssize_t n = ::recv(from, buffer, want, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        for (ssize_t done = 0; n > 0 && done < n;) {
            const ssize_t w = ::send(to, buffer + done, static_cast<size_t>(n - done), MSG_NOSIGNAL);
            if (w <= 0)
                return false;
            done += w;
        }
        moved += std::max<ssize_t>(n, 0);
        return true;
    }

    void serve()
    {
        using Clock = std::chrono::steady_clock;
        auto refilled = Clock::now();
        double allowance = 0.0; // of the capped rate: the bytes the clients may send now
        while (!m_stop) {
            const int64_t rate = m_rate.load();
            const auto now = Clock::now();
            allowance = std::min(allowance + rate * std::chrono::duration<double>(now - refilled).count(), rate / 10.0);
            refilled = now;
            const bool clientsWait = rate > 0 && allowance < 1.0;
            if (m_freezeRequested.exchange(false)) {
                for (Pair& p : m_pairs)
                    p.frozen = true;
                m_frozenCount = static_cast<int>(m_pairs.size());
            }
            std::vector<pollfd> fds{{m_fd, POLLIN, 0}};
            std::vector<size_t> owner{0};
            for (size_t i = 0; i < m_pairs.size(); ++i) {
                if (m_pairs[i].frozen)
                    continue;
                fds.push_back({m_pairs[i].client, static_cast<short>(clientsWait ? 0 : POLLIN), 0});
                fds.push_back({m_pairs[i].upstream, POLLIN, 0});
                owner.push_back(i);
                owner.push_back(i);
            }
            if (::poll(fds.data(), fds.size(), clientsWait ? 10 : 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(m_fd, nullptr, nullptr);
                if (client >= 0) {
                    const int upstream = connectUpstream();
                    if (upstream < 0) {
                        ::close(client);
                    } else {
                        m_pairs.push_back({client, upstream});
                        ++m_connections;
                    }
                }
            }
            std::vector<size_t> closed;
            for (size_t k = 1; k < fds.size(); ++k) {
                if (!fds[k].revents)
                    continue;
                const Pair& p = m_pairs[owner[k]];
                const int from = fds[k].fd;
                const bool fromClient = from == p.client;
                int64_t moved = 0;
                const int64_t room = fromClient && rate > 0 ? static_cast<int64_t>(allowance) : INT64_MAX;
                if (!relay(from, fromClient ? p.upstream : p.client, room, moved))
                    closed.push_back(owner[k]);
                if (fromClient) {
                    m_carried += moved;
                    if (rate > 0)
                        allowance -= static_cast<double>(moved);
                }
            }
            // Newest first, so the indices still to remove stay valid.
            for (auto it = closed.rbegin(); it != closed.rend(); ++it) {
                if (*it >= m_pairs.size() || (it != closed.rbegin() && *it == *(it - 1)))
                    continue;
                ::close(m_pairs[*it].client);
                ::close(m_pairs[*it].upstream);
                m_pairs.erase(m_pairs.begin() + static_cast<std::ptrdiff_t>(*it));
            }
        }
    }

    int m_upstreamPort;
    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_freezeRequested{false};
    std::atomic<int> m_frozenCount{0};
    std::atomic<int> m_connections{0};
    std::atomic<int64_t> m_rate{0};
    std::atomic<int64_t> m_carried{0};
    std::vector<Pair> m_pairs; // the relay thread's only
    std::thread m_thread;
};

} // namespace rtmptest
