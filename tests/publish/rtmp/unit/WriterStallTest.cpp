// The writer with its real TCP transport against two broken ingests of our own on a loopback
// port: one that stops reading once the stream is published, and one that accepts and never
// answers. The transport's time-out is a setting; here it is one second.
#include "tools/rtmp/StallingIngest.h"
#include "publish/rtmp/RTMPWriterCommander.h"

#include "tests/core/support/LogCapture.h"
#include "tests/publish/rtmp/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

namespace {

using rtmptest::StallingIngest;

// The writer with a one-second transport time-out and the port-80 ways off, published to a
// broken ingest of the given kind.
struct LoopbackPublishing {
    explicit LoopbackPublishing(StallingIngest::Breaks breaks,
                                settings::QualityLevelNumber profileLevel = settings::LevelNormal,
                                int timeOutMs = kTimeOutMs) : ingest(breaks)
    {
        settings.global().setTcpTimeOut(timeOutMs);
        settings.global().setRtmpIgnore80(true);
        settings.global().setRtmpIgnoreHttp(true);
        writer.connect(&sink, 0, 0);
        writer.connect(&sink, 1, 1);
        SetProfileLevelTypeCmd level(profileLevel);
        writer.execCommand(&level);
        writer.ingest = "rtmp://127.0.0.1:" + std::to_string(ingest.port()) + "/live";
        CommandPacket marker;
        marker.kind = CommandPacket::Start;
        writer.OnStartCommandPacket(&marker);
    }

    static constexpr int kTimeOutMs = 1000;
    LogCapture capture;
    PostedCommands posted;
    TestSettings settings;
    TestRoot root;
    CaptureSink sink;
    StallingIngest ingest;
    TestWriter writer{&root, "RTMPWriterCommander", &settings.root};
};

// The stall is noticed one time-out after the server stopped taking the stream (not once the
// network's buffers are full); each repair, stuck on
// the silent server until the watchdog resets it, is a failed repair, reported so that the next
// one is asked for (the repair window, minutes long, bounds them: the writer tests hold that).
TEST(WriterOnLoopback, StalledIngestIsNoticedAndRepairedAgainAndAgain)
{
    LoopbackPublishing p(StallingIngest::Breaks::Reading, settings::LevelHigh);
    auto [capture, posted, ingest, writer] = std::tie(p.capture, p.posted, p.ingest, p.writer);
    ASSERT_TRUE(writer.isConnected());
    ASSERT_TRUE(ingest.published());

    // Key frames of 20 KB, 25 a second: about 500 KB/s into a server that reads nothing.
    double time = 0.0;
    int64_t sentAfterStall = 0;
    const auto frame = [&] {
        writer.ReceivePacket(h264Frame(time, true, 20000).release(), 0);
        time += 40.0;
        writer.clock += 40.0;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    };
    while (posted.of<NotifyConnectionLostCmd>().empty() && sentAfterStall < 64 * 1024 * 1024) {
        frame();
        sentAfterStall += 20000;
    }
    ASSERT_EQ(posted.of<NotifyConnectionLostCmd>().size(), 1u);
    // One time-out at this rate is about 500 KB; the network's buffers hold megabytes.
    EXPECT_LT(sentAfterStall, 3 * 1024 * 1024) << "the stall was noticed after " << sentAfterStall << " bytes";
    EXPECT_TRUE(writer.isLinkLost());

    // The watchdog of the writer's thread: resets the stage once an attempt hangs on the
    // silent server.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        int seen = 1; // the publishing connection
        while (!done) {
            if (ingest.connections() > seen) {
                seen = ingest.connections();
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                ForceResetCommanderOnStuckCmd reset;
                writer.execCommand(&reset);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    for (int repair = 1; repair <= 3; ++repair) {
        ConnectionLostReconnectCmd reconnect; // the health monitor, 10 s after each report
        writer.execCommand(&reconnect);
        ASSERT_TRUE(writer.isReconnectRequested()) << repair;
        frame(); // the repair runs on this packet and hangs until the watchdog's reset
        EXPECT_FALSE(writer.isConnected()) << repair;
        EXPECT_EQ(ingest.connections(), 1 + repair);
        EXPECT_EQ(posted.of<NotifyConnectionLostCmd>().size(), 1u + repair);
    }
    done = true;
    watchdog.join();
    EXPECT_TRUE(posted.of<BroadcastErrorNotifyCmd>().empty()) << "the show ended within the repair window";
    const auto lines = capture.infoTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RTMPWriterCommander: Connection Aborted"), lines.end());
    writer.OnStopCommandPacket();
}

// Long before the transport gives the stalled link up, the health monitor hears that the
// server acknowledges nothing: the writer, still connected, counts no bitrate for it.
TEST(WriterOnLoopback, AStalledIngestIsToldSilentWhileTheLinkIsStillUp)
{
    constexpr int kLongTimeOutMs = 30000;
    LoopbackPublishing p(StallingIngest::Breaks::Reading, settings::LevelHigh, kLongTimeOutMs);
    auto [posted, ingest, writer] = std::tie(p.posted, p.ingest, p.writer);
    ASSERT_TRUE(writer.isConnected());
    ASSERT_TRUE(ingest.published());
    RequestRtmpBitrateCmd before;
    writer.execCommand(&before);
    EXPECT_FALSE(before.peerSilent);

    // The health monitor asks from its own thread, as it does while the writer's send is held
    // up by the full network buffers.
    std::atomic<bool> told{false}, connectedWhenTold{false}, lostWhenTold{true};
    std::atomic<double> bitrateWhenTold{-1.0};
    std::thread monitor([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongTimeOutMs);
        while (!told && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            RequestRtmpBitrateCmd health;
            writer.execCommand(&health);
            if (health.peerSilent) {
                connectedWhenTold = writer.isConnected();
                lostWhenTold = !posted.of<NotifyConnectionLostCmd>().empty();
                bitrateWhenTold = health.bitrate;
                told = true;
            }
        }
        // The send held up for the transport's whole time-out is not waited out.
        ForceResetCommanderOnStuckCmd reset;
        writer.execCommand(&reset);
    });
    double time = 0.0;
    while (!told && posted.of<NotifyConnectionLostCmd>().empty()) {
        writer.ReceivePacket(h264Frame(time, true, 20000).release(), 0);
        time += 40.0;
        writer.clock += 40.0;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    monitor.join();
    EXPECT_TRUE(told) << "the silence was never told";
    EXPECT_TRUE(connectedWhenTold);
    EXPECT_FALSE(lostWhenTold) << "told only when the link was lost";
    EXPECT_EQ(bitrateWhenTold, 0.0);
    writer.OnStopCommandPacket();
}

// A server that asked for an acknowledgement each window, sends them for a while and then no
// more, reading on all the while: the TCP link keeps moving, so only the acknowledgement check
// can notice, one time-out after a window is owed. The link is lost with its line (and not the
// send stall's).
TEST(WriterOnLoopback, ServerThatStopsAcknowledgingWhileReadingIsNoticedByTheAcknowledgementCheck)
{
    LoopbackPublishing p(StallingIngest::Breaks::Acknowledging);
    auto [capture, posted, ingest, writer] = std::tie(p.capture, p.posted, p.ingest, p.writer);
    ASSERT_TRUE(writer.isConnected());
    ASSERT_TRUE(ingest.published());

    // Key frames of 20 KB, 25 a second (about 500 KB/s), each flushed at once.
    double time = 0.0;
    int64_t sentAfterSilence = 0; // since the server sends no more acknowledgements
    while (posted.of<NotifyConnectionLostCmd>().empty() && sentAfterSilence < 8 * 1024 * 1024) {
        writer.ReceivePacket(h264Frame(time, true, 20000).release(), 0);
        time += 40.0;
        writer.clock += 500.0; // past the flush interval: every frame leaves at once
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        if (ingest.received() > StallingIngest::kAcknowledgedUpTo)
            sentAfterSilence += 20000;
    }
    ASSERT_EQ(posted.of<NotifyConnectionLostCmd>().size(), 1u) << "the silence was never noticed";
    EXPECT_TRUE(writer.isLinkLost());
    EXPECT_GT(ingest.acknowledged(), 0) << "the server acknowledged nothing at all";
    // The server took everything: the link failed on the acknowledgements alone, about one
    // window and one time-out (at about 500 KB/s) after the last one.
    EXPECT_LT(sentAfterSilence, 4 * 1024 * 1024) << "noticed only after " << sentAfterSilence << " bytes";
    const auto lines = capture.infoTexts();
    std::string linkLines;
    for (const std::string& l : lines)
        if (l.rfind("RtmpStream", 0) == 0 || l.rfind("RtmpProto", 0) == 0)
            linkLines += l + "\n";
    // (The window it names is the ingest's, or ours once the writer has sized it to the show's
    // rate: which one depends on how soon the rate is measured.)
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("RtmpStream: the server acknowledged nothing for ", 0) == 0 &&
               l.find(" past its window of ") != std::string::npos && l.find(", link failed") != std::string::npos;
    })) << linkLines;
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("RtmpProtoTcp: send stalled", 0) == 0; }));
    writer.OnStopCommandPacket();
}

} // namespace
