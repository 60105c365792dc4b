#include "tools/rtmp/NginxPeer.h"
#include "os/HostPort.h"
#include "publish/rtmp/RtmpProto.h"
#include "publish/rtmp/RtmpProtoTcp.h"

#include "tests/core/support/LogCapture.h"
#include "tests/publish/rtmp/RtmpTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

void stage(RtmpProto& p, int n, uint8_t value = 1)
{
    p.output().clear();
    for (int i = 0; i < n; ++i)
        p.output().writeByte(value);
}

TEST(RtmpProto, ForcedSendTakesGatheredBytesAlongInOneWrite)
{
    FakeProto p;
    p.setup("127.0.0.1", 1935, 2000, 1000);
    stage(p, 10);
    ASSERT_TRUE(p.Send(false));
    EXPECT_TRUE(p.writes.empty());
    stage(p, 5, 2);
    ASSERT_TRUE(p.Send(true));
    ASSERT_EQ(p.writes.size(), 1u);
    EXPECT_EQ(p.writes[0].size(), 15u);
    EXPECT_EQ(p.used(), 0);
}

TEST(RtmpProto, LargeOutputLeavesInSendBufferSizedWrites)
{
    FakeProto p;
    p.setup("h", 1935, 2000, 100);
    stage(p, 250);
    ASSERT_TRUE(p.Send(false));
    ASSERT_EQ(p.writes.size(), 2u);
    EXPECT_EQ(p.writes[0].size(), 100u);
    EXPECT_EQ(p.writes[1].size(), 100u);
    EXPECT_EQ(p.used(), 50);
    EXPECT_TRUE(p.flushPending());
    EXPECT_EQ(p.writes.back().size(), 50u);
}

TEST(RtmpProto, SetupWithoutSendSizeIsUnbufferedAndTimeOutHasAFloor)
{
    FakeProto p;
    p.setup("h", 1935, 20, 0);
    EXPECT_FALSE(p.buffered());
    EXPECT_EQ(p.timeoutMs(), 100);
    stage(p, 3);
    ASSERT_TRUE(p.Send(false));
    EXPECT_EQ(p.writes.size(), 1u);
}

TEST(RtmpProto, FailedFlushFailsSendAndEmptiesTheBuffer)
{
    FakeProto p;
    p.setup("h", 1935, 2000, 1000);
    stage(p, 10);
    p.failNextFlush = true;
    EXPECT_FALSE(p.Send(true));
    EXPECT_TRUE(p.failed());
    EXPECT_EQ(p.used(), 0);
    EXPECT_FALSE(p.receive());
}

TEST(RtmpProto, AppendOutputRefusesWhatDoesNotFit)
{
    FakeProto p;
    p.setup("h", 1935, 2000, 8);
    stage(p, 9);
    EXPECT_FALSE(p.appendOutput());
    EXPECT_EQ(p.used(), 0);
    stage(p, 8);
    EXPECT_TRUE(p.appendOutput());
    EXPECT_EQ(p.used(), 8);
    EXPECT_EQ(p.output().position(), 0);
}

// A transport whose flushes happen at chosen clock times.
class TimedProto : public FakeProto {
public:
    void flushAt(double t, int bytes)
    {
        clock = t;
        stage(*this, bytes);
        Send(true);
    }
};

TEST(RtmpProto, BandwidthMeasurement)
{
    TimedProto p;
    p.setup("h", 1935, 2000, 100000);
    p.setMeasureInterval(500);
    p.flushAt(1000, 5000);
    double average = -1, interval = -1;
    p.measureBandwidth(average, interval); // first call only sets the starting point
    EXPECT_EQ(average, 0.0);
    EXPECT_EQ(interval, 0.0);
    p.flushAt(4000, 15000);
    p.measureBandwidth(average, interval);
    EXPECT_DOUBLE_EQ(average, 39.0625);
    EXPECT_DOUBLE_EQ(interval, 39.0625);
    // No new bytes: the previous figures stay.
    p.measureBandwidth(average, interval);
    EXPECT_DOUBLE_EQ(interval, 39.0625);
}

TEST(RtmpProtoTcp, HostTextMayCarryAPort)
{
    std::string host;
    uint32_t port = 1935;
    EXPECT_TRUE(os::splitHostPort("127.0.0.1", host, port));
    EXPECT_EQ(host, "127.0.0.1");
    EXPECT_EQ(port, 1935u);
    EXPECT_TRUE(os::splitHostPort("127.0.0.1:19350", host, port));
    EXPECT_EQ(port, 19350u);
    EXPECT_FALSE(os::splitHostPort("h:0", host, port));
    EXPECT_FALSE(os::splitHostPort("h:99999", host, port));
    EXPECT_FALSE(os::splitHostPort("h:x1", host, port));
}

// A listening socket on a free loopback port.
class Listener {
public:
    Listener()
    {
        m_fd = rtmptest::listenOnLoopback(m_port, 4);
    }
    ~Listener()
    {
        if (m_peer >= 0)
            ::close(m_peer);
        ::close(m_fd);
    }
    int accept()
    {
        m_peer = ::accept(m_fd, nullptr, nullptr);
        return m_peer;
    }
    void closePeer()
    {
        ::close(m_peer);
        m_peer = -1;
    }
    uint16_t port() const { return m_port; }

private:
    int m_fd = -1;
    int m_peer = -1;
    uint16_t m_port = 0;
};

TEST(RtmpProtoTcp, ConnectsReportsAddressAndReceives)
{
    Listener l;
    RtmpProtoTcp p;
    p.setup("127.0.0.1", l.port(), 2000, 1000);
    uint8_t address[4];
    ASSERT_TRUE(p.connect(address));
    EXPECT_EQ(address[0], 127);
    EXPECT_EQ(address[3], 1);
    EXPECT_GE(p.socket(), 0);
    const int peer = l.accept();
    stage(p, 4, 7);
    ASSERT_TRUE(p.Send(true));
    uint8_t got[4] = {};
    ASSERT_EQ(::recv(peer, got, 4, MSG_WAITALL), 4);
    EXPECT_EQ(got[3], 7);
    EXPECT_FALSE(p.hasInput());
    ASSERT_EQ(::send(peer, "abc", 3, 0), 3);
    ASSERT_TRUE(p.receive());
    EXPECT_EQ(p.input().length(), 3);
    EXPECT_TRUE(p.receive(0)); // nothing more: not an error
}

TEST(RtmpProtoTcp, ConnectsToAnIpv6LiteralInBrackets)
{
    const int listener = ::socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    socklen_t n = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n), 0);
    const int port = ntohs(a.sin6_port);

    RtmpProtoTcp p;
    p.setup("[::1]:" + std::to_string(port), 1935, 2000, 1000);
    uint8_t address[4] = {9, 9, 9, 9};
    ASSERT_TRUE(p.connect(address));
    EXPECT_EQ(address[0], 0); // no IPv4 address to give
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    stage(p, 4, 7);
    ASSERT_TRUE(p.Send(true));
    uint8_t got[4] = {};
    EXPECT_EQ(::recv(peer, got, 4, MSG_WAITALL), 4);
    EXPECT_EQ(got[3], 7);
    ::close(peer);
    ::close(listener);

    // The same text with nothing listening any more, and a malformed one: told, no crash.
    RtmpProtoTcp refused;
    refused.setup("[::1]:" + std::to_string(port), 1935, 2000, 1000);
    EXPECT_FALSE(refused.connect(address));
    EXPECT_TRUE(refused.failed());
    RtmpProtoTcp malformed;
    malformed.setup("[::1:" + std::to_string(port), 1935, 2000, 1000);
    EXPECT_FALSE(malformed.connect(address));
}

TEST(RtmpProtoTcp, PeerClosingFailsTheLink)
{
    Listener l;
    RtmpProtoTcp p;
    p.setup("127.0.0.1:" + std::to_string(l.port()), 1, 2000, 1000);
    uint8_t address[4];
    ASSERT_TRUE(p.connect(address));
    l.accept();
    l.closePeer();
    EXPECT_FALSE(p.receive());
    EXPECT_TRUE(p.failed());
    // Once failed, nothing touches the socket.
    stage(p, 4);
    EXPECT_FALSE(p.Send(true));
    EXPECT_FALSE(p.receive());
}

TEST(RtmpProtoTcp, UnresolvableHostOrRefusedConnectionFails)
{
    {
        RtmpProtoTcp p;
        p.setup("no-such-host.invalid", 1935, 500, 1000);
        uint8_t address[4];
        EXPECT_FALSE(p.connect(address));
        EXPECT_TRUE(p.failed());
    }
    {
        int port;
        {
            Listener closed;
            port = closed.port();
        }
        RtmpProtoTcp p;
        p.setup("127.0.0.1", static_cast<uint32_t>(port), 500, 1000);
        uint8_t address[4];
        EXPECT_FALSE(p.connect(address));
        EXPECT_TRUE(p.failed());
    }
}

// Connects p to the listener (which accepts and never reads) with the given time-out, and
// stages 64 MiB of output: far more than the network's buffers hold.
bool connectWithBigOutput(Listener& l, RtmpProtoTcp& p, int timeoutMs)
{
    const int bigBuffer = 64 * 1024 * 1024;
    p.setup("127.0.0.1", l.port(), timeoutMs, bigBuffer);
    uint8_t address[4];
    if (!p.connect(address) || l.accept() < 0)
        return false;
    p.output().reserve(bigBuffer);
    p.output().clear();
    p.output().setPosition(bigBuffer - 1);
    return true;
}

// A server that accepts and then stops reading: once the network's buffers are full the send
// takes nothing for the transport's time-out, and the link fails with a line that says so,
// instead of a silent failure (or a wait past the time-out).
TEST(RtmpProtoTcp, SendToAServerThatStopsReadingFailsAfterTheTimeOutWithALogLine)
{
    LogCapture capture;
    Listener l;
    RtmpProtoTcp p;
    ASSERT_TRUE(connectWithBigOutput(l, p, 300));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.Send(true));
    // Without the rule the send would block for as long as the server lives; the bound is wide
    // because the kernel keeps taking small pieces while its buffers grow, which a sanitizer
    // build makes slow.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_TRUE(p.failed());
    const auto lines = capture.infoTexts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("RtmpProtoTcp: send stalled, the server ", 0) == 0 &&
               line.find(", link failed") != std::string::npos;
    }));
}

// A server that reads the first bytes and then stops, fed at a low bit rate as a broadcast
// feeds it: the kernel's buffers would take the stream for a long time, but the server
// acknowledges nothing more, and the link fails one time-out after that (not when the buffers
// are full at last), with a line that says so.
TEST(RtmpProtoTcp, ServerThatStopsTakingFailsTheLinkOneTimeOutLaterWhileTheBuffersStillHaveRoom)
{
    LogCapture capture;
    Listener l;
    RtmpProtoTcp p;
    p.setup("127.0.0.1", l.port(), 1000, 65536);
    uint8_t address[4];
    ASSERT_TRUE(p.connect(address));
    const int peer = l.accept();
    ASSERT_GE(peer, 0);
    stage(p, 4096);
    ASSERT_TRUE(p.Send(true));
    std::vector<uint8_t> got(4096);
    ASSERT_EQ(::recv(peer, got.data(), got.size(), MSG_WAITALL), 4096);

    // From here the server reads nothing. 4 KiB every 20 ms: about 200 KiB/s.
    int64_t afterStall = 0;
    bool ok = true;
    while (ok && afterStall < 64 * 1024 * 1024) {
        stage(p, 4096);
        ok = p.Send(true);
        afterStall += 4096;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(ok);
    EXPECT_TRUE(p.failed());
    // One time-out at this rate is about 200 KiB; the network's buffers hold megabytes.
    EXPECT_LT(afterStall, 1024 * 1024) << "the stall was noticed only after " << afterStall << " bytes";
    const auto lines = capture.infoTexts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("RtmpProtoTcp: send stalled, the server acknowledged nothing for ", 0) == 0 &&
               line.find(", link failed") != std::string::npos;
    }));
}

// What a server that reads slowly has not received yet is told apart from what it has: the
// bytes left waiting in the send queue while it does not read are unconfirmed, and none once it
// has read them all.
TEST(RtmpProtoTcp, BytesTheServerHasNotReceivedAreUnconfirmedUntilItReadsThem)
{
    Listener l;
    RtmpProtoTcp p;
    p.setup("127.0.0.1", l.port(), 60000, 65536);
    uint8_t address[4];
    ASSERT_TRUE(p.connect(address));
    const int peer = l.accept();
    ASSERT_GE(peer, 0);
    EXPECT_EQ(p.bytesUnconfirmed(), 0);
    // The server reads nothing: its receive buffer fills, then the send queue.
    int64_t sent = 0;
    while (p.bytesUnconfirmed() == 0 && sent < 64 * 1024 * 1024) {
        stage(p, 4096);
        ASSERT_TRUE(p.Send(true));
        sent += 4096;
    }
    const int64_t unconfirmed = p.bytesUnconfirmed();
    EXPECT_GT(unconfirmed, 0);
    EXPECT_LE(unconfirmed, sent);
    // The server reads all there is: nothing is left unconfirmed.
    std::vector<uint8_t> got(65536);
    int64_t read = 0;
    while (read < sent) {
        const ssize_t n = ::recv(peer, got.data(), got.size(), 0);
        ASSERT_GT(n, 0);
        read += n;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (p.bytesUnconfirmed() != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(p.bytesUnconfirmed(), 0);
}

// A server that never reads: the send blocks until another thread resets the transport. The
// transport's own time-out is far beyond the test's limit, so only the reset can end the send.
TEST(RtmpProtoTcp, ForcedResetUnblocksASendToAServerThatNeverReads)
{
    Listener l;
    RtmpProtoTcp p;
    ASSERT_TRUE(connectWithBigOutput(l, p, 3600 * 1000));
    std::atomic<bool> sending{false};
    bool sent = true;
    std::thread writer([&] {
        sending = true;
        sent = p.Send(true);
    });
    while (!sending)
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    p.forceReset();
    writer.join();
    EXPECT_FALSE(sent);
    EXPECT_TRUE(p.failed());
    EXPECT_EQ(p.socket(), -1);
}

} // namespace
