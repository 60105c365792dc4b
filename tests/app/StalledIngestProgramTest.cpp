// The ingest breaks under a show in the real program: it takes the publish and then reads
// nothing more, and every connection after that is accepted and never answered. With the
// shipped settings the show must notice the stall within the transport's time-out (plus what
// the network's buffers take before the send stops), repair the link in place as the health
// monitor asks, and with the server staying dead stop with its message and the panel back.
#include "tests/app/ShowProgramUnderTest.h"
#include "tools/rtmp/StallingIngest.h"

#include "publish/rtmp/RTMPWriterCommander.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace programtest;

namespace {

class StalledIngestProgram : public ShowProgram {
protected:
    StalledIngestProgram() : ShowProgram("stalled-ingest-program") {}

    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        setGlobal({{"lan_publish_server", "rtmp://127.0.0.1:" + QString::number(ingest.port()) + "/live"}});
    }

    rtmptest::StallingIngest ingest;
};

// The transport's time-out of the shipped settings (tcp_time_out).
constexpr int kTimeOutMs = 20000;
// Everything, from the server's last read to the message, takes less than this.
constexpr qint64 kWithinMs = 60000;

TEST_F(StalledIngestProgram, TheStallIsNoticedRepairedAndTheShowStopsWithItsMessage)
{
    goLive();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return ingest.published(); }, 60000)) << log().toStdString();
    // The ingest reads nothing after its answer to the publish.
    QElapsedTimer stalled;
    stalled.start();
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 30000)) << "not on air\n" << log().toStdString();

    // Noticed: one time-out after the send stops moving, which at this bitrate is some seconds
    // after the server stopped reading (the buffers on both sides fill first).
    ASSERT_TRUE(waitFor([&] { return log().contains("link lost"); }, 3 * kTimeOutMs))
        << "the stall was not noticed\n" << log().toStdString();
    const qint64 noticedMs = stalled.elapsed();
    EXPECT_GE(noticedMs, kTimeOutMs - 1000);
    // Repaired in place: the writer reaches the server again, which never answers. Each repair
    // of a sequence after the first tries port 1935 alone, so one connection per repair, and
    // the last failed repair stops the show with the message of a show that reaches no server.
    ASSERT_TRUE(waitFor([&] { return ingest.connections() >= 2; }, 60000))
        << "no reconnection\n" << log().toStdString();
    const std::vector<WindowBox> before = visibleWindows();
    const QString told = "GlobalCommander: the user is told \"Error connecting to server\"";
    ASSERT_TRUE(waitFor([&] { return log().contains(told); }, 3 * kWithinMs))
        << "the show never stopped with its message\n" << log().toStdString();
    const qint64 toldMs = stalled.elapsed();
    EXPECT_TRUE(log().contains("RTMPWriterCommander: failed repairs in place: " +
                               QString::number(RTMPWriterCommander::kRepairLimit) + ", the broadcast stops"));
    EXPECT_EQ(ingest.connections(), 1 + RTMPWriterCommander::kRepairLimit) << "one connection per repair";
    EXPECT_LT(toldMs, kWithinMs) << "the stall was noticed after " << noticedMs << " ms, the message came after "
                                 << toldMs << " ms\n" << log().toStdString();
    std::printf("stall noticed after %lld ms, the user told after %lld ms\n", static_cast<long long>(noticedMs),
                static_cast<long long>(toldMs));

    // The show ends as a start that reaches no server does: the message in a box of its own
    // (no restart countdown), and the panel back, idle.
    WindowBox box;
    EXPECT_TRUE(waitFor([&] {
        for (const WindowBox& w : visibleWindows())
            if (w.id != panel.id && w.width >= kPanelWidth && w.height < kPanelHeight &&
                std::none_of(before.begin(), before.end(), [&](const WindowBox& old) { return old.id == w.id; })) {
                box = w;
                return true;
            }
        return false;
    }, 30000)) << "no message box\n" << log().toStdString();
    QThread::msleep(1000);
    keepScreenshot("stalled_ingest_message");
    EXPECT_TRUE(waitFor([&] { return isVisible(panel.id) && xdo({"getwindowname", panel.id}) == "Zelmora Strevix"; },
                        30000))
        << "the panel is not back idle";
    // Code 1 restarts no show the user started (with the shipped settings): no countdown.
    EXPECT_FALSE(wholeLog().contains("Try to reconnect")) << "a restart of a show the user started";
    expectCleanExitOnTerm();
}

} // namespace
