// The ingest stays away under a show of the real program for longer than the studio repairs a
// lost link in place (five minutes). With the shipped settings the show then ends, and the box
// over the panel says why: the server could not be reached for five minutes, so the broadcast
// has ended (not merely the failure of the last way tried); with automatic restarts ticked but
// no restart attempt allowed, the box also says that the show is not restarted and why. With
// automatic restarts ticked and a count of them allowed, the show restarts by itself, restarts
// again while the ingest is still away, and is back on air with a live picture once it returns.
#include "tests/app/ShowProgramUnderTest.h"
#include "tests/core/support/ScreenshotCheck.h"

#include "publish/rtmp/RTMPWriterCommander.h"

#include <QElapsedTimer>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace programtest;

namespace {

const QString kConnected = "RTMPWriterCommander::Connect successful";
const QString kLinkGivenUp = "failed repairs in place, the broadcast stops";
const QString kTold = "GlobalCommander: the user is told";
// The box as the user sees it, its text to the closing quote at the line's end.
const QString kBoxShown = "MessageBoxCommander: the user is shown the box \"Zelmora Strevix\": \"";
const QString kRestartRequested = "ReconnectCommander::StartBroadcast - Try to connect again done";
// The ingest is down for longer than the repairs in place go on: the program's own word of
// their end is waited for, at most this long on a loaded machine.
constexpr int kGiveUpWaitMs = static_cast<int>(RTMPWriterCommander::kRepairWindowMs) + 180000;

class IngestLongOutageProgram : public ShowProgram {
protected:
    IngestLongOutageProgram() : ShowProgram("ingest-long-outage-program") {}

    // The text of the last box of the studio's shown to the user, from the log.
    QString lastBoxShown() const
    {
        const QString text = log();
        const qsizetype at = text.lastIndexOf(kBoxShown);
        if (at < 0)
            return {};
        const qsizetype from = at + kBoxShown.size();
        const QString quoted = text.mid(from, text.indexOf('\n', from) - from);
        return quoted.endsWith('"') ? quoted.chopped(1) : quoted;
    }

    // On air with a live picture, then the ingest stops until the studio gives up repairing
    // the link; the outage's length until then is kept in `outageMs`.
    void goLiveThenLoseTheIngestForGood()
    {
        goLiveWithLivePicture();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(log().count(kConnected), 1);
        QElapsedTimer outage;
        outage.start();
        nginx.stopServer();
        ASSERT_TRUE(waitFor([&] { return log().contains(kLinkGivenUp); }, kGiveUpWaitMs))
            << "the lost link was never given up\n" << log().toStdString();
        outageMs = outage.elapsed();
        std::printf("the link was given up %lld ms into the outage\n", static_cast<long long>(outageMs));
        // Repairs go on for the whole window, counted from the first failed one.
        EXPECT_GE(outageMs, static_cast<qint64>(RTMPWriterCommander::kRepairWindowMs)) << log().toStdString();
    }

    qint64 outageMs = 0;
};

// A show that ends: the shipped settings, or automatic restarts ticked while the shipped
// settings allow no restart attempt (reconnect_count absent reads 0), which the box then says.
struct EndingShow {
    const char* name;
    std::vector<std::pair<QString, QString>> settings;
    const char* restartWord; // in the box, or nullptr: no word of a restart
    friend void PrintTo(const EndingShow& show, std::ostream* out) { *out << show.name; }
};

class IngestLongOutageEndingShow : public IngestLongOutageProgram, public testing::WithParamInterface<EndingShow> {};

TEST_P(IngestLongOutageEndingShow, TheShowEndsWithABoxNamingTheOutageOverThePanel)
{
    // The case's restart choice, as the debug settings window stores it.
    setGlobal(GetParam().settings);
    goLiveThenLoseTheIngestForGood();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return !lastBoxShown().isEmpty(); }, 60000)) << "no box\n" << log().toStdString();
    const QString told = lastBoxShown();
    std::printf("told: %s\n", qPrintable(told));
    EXPECT_TRUE(told.contains("The server could not be reached for 5 minutes")) << told.toStdString();
    EXPECT_TRUE(told.contains("so the broadcast has ended")) << told.toStdString();
    // The failure of the last fall-back tried is not the cause.
    EXPECT_FALSE(told.contains("HTTP tunnel")) << told.toStdString();
    if (GetParam().restartWord)
        EXPECT_TRUE(told.contains(GetParam().restartWord)) << told.toStdString();
    else
        EXPECT_FALSE(told.contains("restart")) << told.toStdString();
    EXPECT_TRUE(boxStaysOverThePanel([&] {
        const ScreenshotResult shot = captureAndCompare(xvfb, std::string("long_outage_box_") + GetParam().name, 1280,
                                                        1024, (folder + "/no-references").toStdString());
        return shot.captured ? shot.shot : std::string();
    }));
    EXPECT_FALSE(log().contains(kRestartRequested)) << log().toStdString();
    EXPECT_FALSE(log().contains("Could not reconnect")) << log().toStdString();
    expectCleanExitOnTerm();
}

INSTANTIATE_TEST_SUITE_P(
    Settings, IngestLongOutageEndingShow,
    testing::Values(EndingShow{"Shipped", {}, nullptr},
                    EndingShow{"RestartTickedWithoutCount",
                               {{"automatic_restart_on_error", "true"}},
                               "The broadcast is not restarted: the settings allow no restart attempts "
                               "(reconnect_count is 0)."}),
    [](const testing::TestParamInfo<EndingShow>& info) { return std::string(info.param.name); });

TEST_F(IngestLongOutageProgram, ATickedAutomaticRestartIsBackOnAirWhenTheIngestReturns)
{
    // The automatic restart the debug settings window ticks; its count of tries is in no window.
    setGlobal({{"automatic_restart_on_error", "true"}, {"reconnect_count", "3"}});
    goLiveThenLoseTheIngestForGood();
    if (HasFatalFailure())
        return;
    // The first restart meets the ingest still away; the ingest returns during the second's
    // countdown, and that restart reaches it.
    ASSERT_TRUE(waitFor([&] { return log().contains("Try to reconnect (2 of 3)"); }, 120000))
        << "no second restart while the ingest was away\n" << log().toStdString();
    EXPECT_EQ(log().count(kConnected), 1) << "a restart reached an ingest that was away";
    ASSERT_TRUE(nginx.startServer()) << nginx.errorLog();
    ASSERT_TRUE(waitFor([&] { return log().count(kConnected) > 1; }, 120000))
        << "the restart never reached the returned ingest\n" << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return log().count("Send ResetReconnectCmd command") > 1; }, 60000))
        << "not back on air\n" << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return pullsLiveVideo(nginx.port(), "live", "demo"); }, 60000))
        << "no live picture at the ingest after the restart\n" << log().toStdString();
    EXPECT_FALSE(log().contains(kTold)) << "a box was shown for a show that restarted\n" << log().toStdString();
    EXPECT_FALSE(log().contains("Could not reconnect")) << log().toStdString();
    keepScreenshot("long_outage_restarted_on_air");
    expectCleanExitOnTerm();
}

} // namespace
