// The ingest's link breaks under a show in the real program without a reset: a relay in front
// of a real nginx freezes the publishing connection, so the studio's bytes are no longer
// acknowledged and nginx keeps the stale publisher until its own time-outs drop it. With the
// shipped settings the bar must say at once that the connection is in trouble, the writer
// notice the stall within the transport's time-out, and the repairs in place, refused while
// nginx still holds the stream's name, go on until it frees it and the show is back on air.
#include "tests/app/RelayedShowProgram.h"

#include <QElapsedTimer>

#include <cstdio>

using namespace programtest;

namespace {

class StalledIngestProgram : public RelayedShowProgram {
protected:
    StalledIngestProgram() : RelayedShowProgram("stalled-ingest-program") {}

    // When the log first holds text (ms on the test's clock), -1 until it does.
    qint64 whenLogged(const QString& text, QElapsedTimer& clock, qint64& seenAt)
    {
        if (seenAt < 0 && log().contains(text))
            seenAt = clock.elapsed();
        return seenAt;
    }
};

// The transport's time-out of the shipped settings (tcp_time_out).
constexpr int kTimeOutMs = 20000;
const QString kTrouble = "BroadcastDialogCommander: the status shows \"LOST INTERNET CONNECTION\"";
const QString kAttempting = "BroadcastDialogCommander: the status shows \"ATTEMPTING TO RECONNECT\"";
const QString kLinkLost = "link lost";
const QString kConnected = "RTMPWriterCommander::Connect successful";

TEST_F(StalledIngestProgram, TheBarToldAtOnceTheNameRefusedWhileHeldAndTheShowBackOnAir)
{
    goLive();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return QFileInfo(QString::fromStdString(nginx.recording("demo"))).size() > 100000; },
                        30000))
        << "nothing reached the ingest\n" << log().toStdString();
    ASSERT_EQ(log().count(kConnected), 1);
    EXPECT_FALSE(log().contains(kTrouble));

    proxy.freeze();
    QElapsedTimer clock;
    clock.start();
    qint64 troubleAt = -1, lostAt = -1;
    ASSERT_TRUE(waitFor([&] { return whenLogged(kTrouble, clock, troubleAt) >= 0; }, 3 * kTimeOutMs))
        << "the bar never left the perfect status\n" << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return whenLogged(kLinkLost, clock, lostAt) >= 0; }, 3 * kTimeOutMs))
        << "the stall was not noticed\n" << log().toStdString();
    std::printf("the bar told the trouble after %lld ms, the link was lost after %lld ms\n",
                static_cast<long long>(troubleAt), static_cast<long long>(lostAt));
    // The bar is told by the acknowledgements, long before the transport's time-out.
    EXPECT_LT(troubleAt, lostAt);
    EXPECT_LT(troubleAt, kTimeOutMs / 2);

    // The repairs reach nginx through the relay; while it holds the frozen publisher it
    // refuses the name, and the next repair follows.
    ASSERT_TRUE(waitFor([&] { return log().contains(kAttempting); }, 60000)) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return log().count(kConnected) >= 2; }, 240000))
        << "never back on air\n" << log().toStdString();
    EXPECT_TRUE(log().contains("refused (NetStream.Publish.BadName), the next one follows"))
        << "nginx freed the name before the first repair\n" << log().toStdString();
    EXPECT_GE(proxy.connections(), 2);
    EXPECT_FALSE(wholeLog().contains("the user is told")) << log().toStdString();

    // What goes on air after the repair is a live stream at the ingest.
    EXPECT_TRUE(waitFor([&] { return pullsLiveVideo(nginx.port(), "live", "demo"); }, 60000))
        << "the ingest has no live picture after the repair";
    keepScreenshot("stalled_ingest_back_on_air");
    expectCleanExitOnTerm();
}

} // namespace
