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

namespace {

using rtmptest::StallingIngest;

// The stall is noticed one time-out after the server stopped taking the stream (not once the
// network's buffers are full); each repair, stuck on the silent server until the watchdog
// resets it, is a failed repair that is reported so that the next one is asked for; the
// second one in a row stops the broadcast with code 1.
TEST(WriterOnLoopback, StalledIngestIsNoticedRepairedAndGivenUp)
{
    LogCapture capture;
    PostedCommands posted;
    TestSettings settings;
    settings.global().setTcpTimeOut(1000);
    settings.global().setRtmpIgnore80(true);
    settings.global().setRtmpIgnoreHttp(true);
    TestRoot root;
    CaptureSink sink;
    StallingIngest ingest;
    TestWriter writer(&root, "RTMPWriterCommander", &settings.root);
    writer.connect(&sink, 0, 0);
    writer.connect(&sink, 1, 1);
    SetProfileLevelTypeCmd level(settings::LevelHigh);
    writer.execCommand(&level);
    writer.ingest = "rtmp://127.0.0.1:" + std::to_string(ingest.port()) + "/live";
    CommandPacket marker;
    marker.kind = CommandPacket::Start;
    writer.OnStartCommandPacket(&marker);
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
    for (int repair = 1; repair <= RTMPWriterCommander::kRepairLimit; ++repair) {
        ConnectionLostReconnectCmd reconnect; // the health monitor, 10 s after each report
        writer.execCommand(&reconnect);
        ASSERT_TRUE(writer.isReconnectRequested()) << repair;
        frame(); // the repair runs on this packet and hangs until the watchdog's reset
        EXPECT_FALSE(writer.isConnected()) << repair;
        EXPECT_EQ(ingest.connections(), 1 + repair);
        if (repair < RTMPWriterCommander::kRepairLimit) {
            EXPECT_EQ(posted.of<NotifyConnectionLostCmd>().size(), 1u + repair);
            EXPECT_TRUE(posted.of<BroadcastErrorNotifyCmd>().empty());
        }
    }
    done = true;
    watchdog.join();
    auto errors = posted.of<BroadcastErrorNotifyCmd>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code, BroadcastError::ServerConnection);
    const auto lines = capture.infoTexts();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "RTMPWriterCommander: Connection Aborted"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "RTMPWriterCommander: " + std::to_string(RTMPWriterCommander::kRepairLimit) +
                            " repairs in place failed, the broadcast stops"),
              lines.end());
    writer.OnStopCommandPacket();
}

} // namespace
