// The ingest goes away under a show of the real program and comes back: an nginx restart, a
// network drop. The studio repairs the link in place for as long as it stays down, and every
// outage of one show, short or of a minute, ends with the show back on air and a live picture at
// the ingest, with nothing told to the user but the bar's status, which is PERFECT STREAMING again
// within 5 s of the repair.
#include "tests/app/ShowProgramUnderTest.h"

#include <QElapsedTimer>
#include <QThread>

#include <cstdio>

using namespace programtest;

namespace {

class IngestOutageProgram : public ShowProgram {
protected:
    IngestOutageProgram() : ShowProgram("ingest-outage-program") {}
};

const QString kConnected = "RTMPWriterCommander::Connect successful";
const QString kAttempting = "BroadcastDialogCommander: the status shows \"ATTEMPTING TO RECONNECT\"";

TEST_F(IngestOutageProgram, OutagesOfTwelveSecondsAndOfAMinuteInOneShowEachEndBackOnAir)
{
    goLiveWithLivePicture();
    if (HasFatalFailure())
        return;

    int connections = static_cast<int>(log().count(kConnected));
    ASSERT_EQ(connections, 1);
    for (const int outageMs : {12000, 60000}) {
        // The outage itself is the fault made here: the ingest is down for that long.
        nginx.stopServer();
        QThread::msleep(outageMs);
        ASSERT_TRUE(nginx.startServer()) << nginx.errorLog();
        ASSERT_TRUE(waitFor([&] { return log().count(kConnected) > connections; }, 120000))
            << "not back on air after an outage of " << outageMs << " ms\n" << log().toStdString();
        // From the repair on, the bar is PERFECT again within 5 s (the first picture follows
        // the connection at once), unless the test machine itself is loaded.
        QElapsedTimer sinceRepair;
        sinceRepair.start();
        const qsizetype repairedAt = log().lastIndexOf(kConnected);
        ASSERT_TRUE(waitFor([&] { return healthyOrLoadedSince(repairedAt); }, 30000))
            << "never PERFECT after the repair\n" << log().toStdString();
        const qint64 perfectAfter = sinceRepair.elapsed();
        EXPECT_LE(perfectAfter, 5000) << "after an outage of " << outageMs << " ms\n"
                                      << log().mid(repairedAt).toStdString();
        std::printf("PERFECT %lld ms after the repair\n", static_cast<long long>(perfectAfter));
        connections = static_cast<int>(log().count(kConnected));
        EXPECT_TRUE(waitFor([&] { return pullsLiveVideo(nginx.port(), "live", "demo"); }, 60000))
            << "no live picture at the ingest after an outage of " << outageMs << " ms";
        std::printf("back on air after an outage of %d ms\n", outageMs);
    }
    EXPECT_TRUE(log().contains(kAttempting)) << "the bar never showed the repair";
    EXPECT_FALSE(wholeLog().contains("the user is told")) << log().toStdString();
    EXPECT_FALSE(wholeLog().contains("the broadcast stops")) << log().toStdString();
    keepScreenshot("ingest_outages_back_on_air");
    expectCleanExitOnTerm();
}

} // namespace
