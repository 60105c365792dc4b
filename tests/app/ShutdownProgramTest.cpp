// The end of a desktop session reaches the real program during a show: SIGTERM while the show
// starts, while it is on air, while the ingest is gone and the show reconnects, and just after
// STOP. Each time the program must stop the show in order, complete the recording and end with
// status 0 (no abort from a stage delivering into a stage already taken down).
#include "tests/app/ShowProgramUnderTest.h"
#include "tests/broadcast/RecordingProbe.h"

#include <QElapsedTimer>

#include <ostream>

using namespace programtest;

namespace {

enum class Moment { Starting, OnAir, Reconnecting, Stopping };

struct Case {
    const char* name;
    Moment moment;
};
// Its name, in the test lists.
inline void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class ShutdownProgram : public ShowProgram, public testing::WithParamInterface<Case> {
protected:
    ShutdownProgram() : ShowProgram("shutdown-program") {}

    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        recordToVideosFolder();
    }

    // SIGTERM; the program must be gone within the bound with status 0 and its log's end line.
    void terminateAndExpectCleanExit()
    {
        ASSERT_GT(program.processId(), 0);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(60000)) << "still running a minute after SIGTERM";
        const QString out = readAll(folder + "/program.out");
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << out.right(4000).toStdString();
        EXPECT_EQ(program.exitCode(), 0) << out.right(4000).toStdString();
        EXPECT_FALSE(out.contains("pure virtual method called")) << out.right(4000).toStdString();
        EXPECT_TRUE(log().contains("------- PROGRAM END -------")) << log().right(4000).toStdString();
    }

    // The recording folder's MP4 files: each must be one that a player reads and decodes
    // cleanly, with pictures; with minSeconds > 0 there is exactly one, with pictures and sound
    // at least that long.
    void expectPlayableRecordings(double minSeconds)
    {
        const QStringList files = QDir(videos).entryList({"*.mp4"}, QDir::Files);
        if (minSeconds > 0.0)
            ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
        for (const QString& name : files) {
            const std::string path = (videos + "/" + name).toStdString();
            SCOPED_TRACE(path);
            const broadcasttest::Recording r = broadcasttest::probeRecording(path, folder.toStdString());
            EXPECT_EQ(r.count("video"), 1);
            EXPECT_TRUE(r.decodes) << r.decodeErrors;
            if (minSeconds > 0.0) {
                EXPECT_EQ(r.count("audio"), 1);
                EXPECT_GE(r.span(r.video), minSeconds);
                EXPECT_GE(r.span(r.audio), minSeconds);
            }
        }
    }
};

TEST_P(ShutdownProgram, SigtermDuringAShowEndsItInOrderWithACompleteRecording)
{
    goLive();
    if (HasFatalFailure())
        return;
    // Starting: the recording may not have begun, or hold a few pictures only.
    double minSeconds = 0.0;
    switch (GetParam().moment) {
    case Moment::Starting:
        break;
    case Moment::OnAir: {
        ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
        QThread::msleep(10000);
        minSeconds = 6.0;
        break;
    }
    case Moment::Reconnecting: {
        ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
        QThread::msleep(4000);
        nginx.stopServer();
        // The writer tries the ingest again, and fails.
        ASSERT_TRUE(waitFor([&] { return wholeLog().contains("RTMPWriterCommander: RTMP Connect Fail"); }, 90000))
            << "no reconnection\n" << log().toStdString();
        minSeconds = 2.0;
        break;
    }
    case Moment::Stopping: {
        ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
        WindowBox bar;
        ASSERT_TRUE(waitForWindow(1280, kBarHeight, bar, 20000)) << "no control bar\n" << log().toStdString();
        QThread::msleep(4000);
        click(bar, kStopX, kStopY);
        minSeconds = 2.0;
        break;
    }
    }
    terminateAndExpectCleanExit();
    expectPlayableRecordings(minSeconds);
}

INSTANTIATE_TEST_SUITE_P(Moments, ShutdownProgram,
                         testing::Values(Case{"Starting", Moment::Starting}, Case{"OnAir", Moment::OnAir},
                                         Case{"Reconnecting", Moment::Reconnecting},
                                         Case{"Stopping", Moment::Stopping}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
