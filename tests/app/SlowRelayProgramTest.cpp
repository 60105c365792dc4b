// A slow link behind a relay that terminates TCP (a tunnel, a proxy) under a show of the real
// program: the relay of the test takes every byte the studio sends at once and carries them on
// to a real nginx at half the show's rate, later at a quarter of it. The system's send queue
// then empties at once, whatever waits in the relay. The bar must say the link is slow while
// bytes pile up in the relay, never PERFECT while more than a second of the show waits there,
// and at a quarter of the rate it must not call the link lost while bytes still flow.
#include "tests/app/ShowProgramUnderTest.h"

#include <QElapsedTimer>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

using namespace programtest;

namespace {

// A relay on a loopback port in front of the ingest: reads what its one client sends as soon as
// it comes (holding it in memory, without bound), and carries it on at the capped rate; the
// ingest's bytes go back at once.
class HoldingRelay {
public:
    explicit HoldingRelay(int upstreamPort) : m_upstreamPort(upstreamPort)
    {
        uint16_t port = 0;
        m_listener = rtmptest::listenOnLoopback(port, 4);
        m_port = port;
        if (m_listener >= 0)
            m_thread = std::thread([this] { serve(); });
    }
    ~HoldingRelay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_listener, m_client, m_upstream})
            if (fd >= 0)
                ::close(fd);
    }
    HoldingRelay(const HoldingRelay&) = delete;
    HoldingRelay& operator=(const HoldingRelay&) = delete;

    int port() const { return m_port; }
    // Carries at most this many bytes a second to the ingest (0: no cap).
    void capRate(int64_t bytesPerSecond) { m_rate = bytesPerSecond; }
    // The client's bytes carried to the ingest so far, and those the relay holds.
    int64_t carried() const { return m_carried.load(); }
    int64_t held() const { return m_held.load(); }
    int connections() const { return m_connections.load(); }

private:
    void serve()
    {
        using Clock = std::chrono::steady_clock;
        std::deque<char> queue;
        auto refilled = Clock::now();
        double allowance = 0.0;
        char buffer[65536];
        while (!m_stop) {
            const int64_t rate = m_rate.load();
            const auto now = Clock::now();
            allowance = std::min(allowance + rate * std::chrono::duration<double>(now - refilled).count(), rate / 10.0);
            refilled = now;
            // Bytes go on once a hundredth of a second's worth is allowed (or all that is held):
            // the ingest's socket is always writable, so asking it for room before then would
            // wake the relay without end.
            const bool mayCarry = !queue.empty() &&
                                  (rate == 0 || allowance >= std::max(1.0, std::min<double>(queue.size(), rate / 100.0)));
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            if (m_client >= 0) {
                fds.push_back({m_client, POLLIN, 0});
                fds.push_back({m_upstream, static_cast<short>(POLLIN | (mayCarry ? POLLOUT : 0)), 0});
            }
            ::poll(fds.data(), fds.size(), 10);
            if (fds[0].revents & POLLIN) {
                const int client = ::accept(m_listener, nullptr, nullptr);
                const int upstream = client >= 0 ? connectUpstream() : -1;
                if (upstream < 0) {
                    if (client >= 0)
                        ::close(client);
                } else {
                    for (int fd : {m_client, m_upstream})
                        if (fd >= 0)
                            ::close(fd);
                    queue.clear();
                    m_client = client;
                    m_upstream = upstream;
                    ++m_connections;
                }
                continue;
            }
            if (m_client < 0)
                continue;
            bool closed = false;
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(m_client, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0)
                    queue.insert(queue.end(), buffer, buffer + n);
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    closed = true;
            }
            if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(m_upstream, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0)
                    closed = closed || ::send(m_client, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n;
                else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                    closed = true;
            }
            if (mayCarry) {
                const size_t want = std::min<size_t>({queue.size(), sizeof buffer,
                                                      rate == 0 ? sizeof buffer : static_cast<size_t>(allowance)});
                std::copy(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(want), buffer);
                const ssize_t w = ::send(m_upstream, buffer, want, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (w > 0) {
                    queue.erase(queue.begin(), queue.begin() + w);
                    m_carried += w;
                    if (rate > 0)
                        allowance -= static_cast<double>(w);
                } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                    closed = true;
                }
            }
            m_held = static_cast<int64_t>(queue.size());
            if (closed) {
                // As a relay does: what it holds is lost with the connection.
                ::close(m_client);
                ::close(m_upstream);
                m_client = m_upstream = -1;
                queue.clear();
                m_held = 0;
            }
        }
    }

    int connectUpstream() const { return rtmptest::connectToLoopback(m_upstreamPort); }

    int m_upstreamPort;
    int m_listener = -1;
    int m_port = 0;
    int m_client = -1;
    int m_upstream = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_rate{0};
    std::atomic<int64_t> m_carried{0};
    std::atomic<int64_t> m_held{0};
    std::atomic<int> m_connections{0};
    std::thread m_thread;
};

const QString kSlow = "INTERNET TO SLOW FOR QUALITY";
const QString kPerfect = "PERFECT STREAMING";
const QString kLost = "LOST INTERNET CONNECTION";
const QString kStatusKey = "BroadcastDialogCommander: the status shows \"";

// The relay and the bar at one moment of a capped show.
struct Sample {
    qint64 ms;
    int64_t held;
    int64_t carried;
    QString status; // the last status shown by then
};

class SlowRelayProgram : public ShowProgram {
protected:
    SlowRelayProgram() : ShowProgram("slow-relay-program"), relay(nginx.port()) {}

    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(relay.port(), 0);
        // The ingest's address as the person enters it in the preferences: the relay's.
        setGlobal({{"lan_publish_server", "rtmp://127.0.0.1:" + QString::number(relay.port()) + "/live"}});
    }

    // The bar's status lines logged from `from` on.
    QStringList statusesSince(qsizetype from) const
    {
        QStringList shown;
        const QString text = log().mid(from);
        for (qsizetype at = text.indexOf(kStatusKey); at >= 0; at = text.indexOf(kStatusKey, at + 1)) {
            const qsizetype start = at + kStatusKey.size();
            shown << text.mid(start, text.indexOf('"', start) - start);
        }
        return shown;
    }

    // Holds the cap for holdMs, sampling the relay and the bar every 250 ms.
    std::vector<Sample> holdCap(int64_t rate, int holdMs)
    {
        std::vector<Sample> samples;
        relay.capRate(rate);
        QElapsedTimer clock;
        clock.start();
        const qsizetype from = log().size();
        QString last = lastStatus;
        waitFor(
            [&] {
                const QStringList shown = statusesSince(from);
                if (!shown.isEmpty())
                    last = shown.back();
                samples.push_back({clock.elapsed(), relay.held(), relay.carried(), last});
                // Every status line in between counts, not only the last of a sample.
                for (qsizetype i = seen; i < shown.size(); ++i)
                    shownDuring.push_back({clock.elapsed(), relay.held(), relay.carried(), shown[i]});
                seen = shown.size();
                QThread::msleep(250);
                return clock.elapsed() >= holdMs;
            },
            holdMs + 5000);
        seen = 0;
        lastStatus = last;
        return samples;
    }

    // The acknowledgement window the program asked of the ingest last (bytes; 0: none).
    int64_t windowAsked() const
    {
        const QString key = "RtmpStream: Window Acknowledgement Size ";
        const QString text = log();
        const qsizetype at = text.lastIndexOf(key);
        return at < 0 ? 0 : text.mid(at + key.size()).section(' ', 0, 0).toLongLong();
    }
    // The most the relay may hold while the bar says PERFECT: the ingest's acknowledgements tell
    // what it has to within one window, and the bar calls a link slow once 1.5 s of the show wait.
    int64_t perfectBound(int64_t second) const { return std::max(second, windowAsked()) + 2 * second; }

    HoldingRelay relay;
    QString lastStatus = kPerfect;
    qsizetype seen = 0;
    std::vector<Sample> shownDuring; // each status line as it came, with the relay's state then
};

void printTrace(const char* what, const std::vector<Sample>& samples)
{
    std::printf("%s:\n", what);
    for (size_t i = 0; i < samples.size(); i += 8)
        std::printf("  %6lld ms  held %8lld  carried %10lld  %s\n", static_cast<long long>(samples[i].ms),
                    static_cast<long long>(samples[i].held), static_cast<long long>(samples[i].carried),
                    samples[i].status.toStdString().c_str());
}

TEST_F(SlowRelayProgram, BytesPilingUpInTheRelayAreToldSlowNeverPerfectAndAQuarterRateIsNotLost)
{
    goLive();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return relay.carried() > 500000; }, 60000)) << log().toStdString();
    EXPECT_TRUE(log().contains("RtmpStream: Window Acknowledgement Size ")) << log().toStdString();

    // The show's own rate, at the relay over 10 s uncapped.
    const int64_t before = relay.carried();
    QElapsedTimer measuring;
    measuring.start();
    waitFor([&] { return measuring.elapsed() >= 10000; }, 11000);
    const double rate = static_cast<double>(relay.carried() - before) * 1000.0 / measuring.elapsed();
    ASSERT_GT(rate, 10000.0) << "the show carries too little to be capped";
    std::printf("the show carries %.0f bytes a second\n", rate);
    const int64_t second = static_cast<int64_t>(rate); // a second of the show, in bytes

    // Half the show's rate for a minute.
    shownDuring.clear();
    const std::vector<Sample> half = holdCap(static_cast<int64_t>(rate / 2), 60000);
    printTrace("half rate", half);
    qint64 slowAt = -1;
    for (const Sample& s : half)
        if (slowAt < 0 && s.status == kSlow)
            slowAt = s.ms;
    EXPECT_GE(slowAt, 0) << "the bar never told the slow link\n" << log().toStdString();
    EXPECT_LE(slowAt, 10000);
    const int64_t heldMost = std::max_element(half.begin(), half.end(), [](const Sample& a, const Sample& b) {
                                 return a.held < b.held;
                             })->held;
    EXPECT_GT(heldMost, 2 * second) << "nothing piled up in the relay: the cap was not felt";
    const int64_t bound = perfectBound(second);
    std::printf("window asked %lld bytes: PERFECT only while the relay holds at most %lld\n",
                static_cast<long long>(windowAsked()), static_cast<long long>(bound));
    for (const Sample& s : shownDuring)
        EXPECT_FALSE(s.status == kPerfect && s.held > bound)
            << "PERFECT at " << s.ms << " ms while the relay held " << s.held << " bytes";
    for (const Sample& s : half)
        EXPECT_FALSE(s.status == kPerfect && s.held > bound)
            << "PERFECT shown at " << s.ms << " ms while the relay held " << s.held << " bytes";
    // What waits in the relay is bounded (the muxer's drop rule): no minutes of the show pile up.
    EXPECT_LT(heldMost, 20 * second);

    // Back to the full rate: the relay empties, the bar comes back.
    relay.capRate(0);
    ASSERT_TRUE(waitFor([&] { return relay.held() < second / 4; }, 60000));
    qsizetype from = log().size();
    EXPECT_TRUE(waitFor([&] { return healthyOrLoadedSince(from); }, 30000)) << log().toStdString();

    // A quarter of the rate, for longer than the transport's time-out: bytes still flow, so the
    // link is slow, never lost, and the bar never goes from one to the other.
    shownDuring.clear();
    from = log().size();
    const std::vector<Sample> quarter = holdCap(static_cast<int64_t>(rate / 4), 45000);
    printTrace("quarter rate", quarter);
    EXPECT_GT(quarter.back().carried - quarter.front().carried, static_cast<int64_t>(rate / 4 * 30))
        << "the relay carried too little";
    for (const Sample& s : shownDuring) {
        EXPECT_FALSE(s.status == kLost) << "LOST at " << s.ms << " ms while bytes flow";
        EXPECT_FALSE(s.status == kPerfect && s.held > perfectBound(second))
            << "PERFECT at " << s.ms << " ms, " << s.held << " held";
    }
    EXPECT_TRUE(std::any_of(shownDuring.begin(), shownDuring.end(), [](const Sample& s) { return s.status == kSlow; }))
        << "the slow link at a quarter was never told";
    const QString during = log().mid(from);
    EXPECT_FALSE(during.contains("link lost")) << during.toStdString();
    EXPECT_FALSE(during.contains("acknowledged nothing")) << during.toStdString();
    EXPECT_EQ(relay.connections(), 1) << "the link was repaired: it was called lost";

    relay.capRate(0);
    from = log().size();
    EXPECT_TRUE(waitFor([&] { return healthyOrLoadedSince(from); }, 60000)) << log().toStdString();
    keepScreenshot("slow_relay_back_to_perfect");
    expectCleanExitOnTerm();
}

} // namespace
