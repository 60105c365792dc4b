// The real program started under a low limit of open files (prlimit, as a session or a service
// manager sets it). A soft limit below a hard one that is enough is raised at start and the show
// holds; a hard limit below what a show needs is told at start, in a box over the start-up with
// the number needed, and GO LIVE is refused in a box naming the reason: the program never dies of
// it, on air or before (the web engine, which would abort the process, is not started then).
#include "tests/app/ShowProgramUnderTest.h"

#include "os/OpenFilesLimit.h"

#include <QDir>

#include <algorithm>
#include <cstdio>
#include <ostream>

using namespace programtest;

namespace {

struct LimitCase {
    const char* name;
    const char* nofile; // prlimit's soft:hard
    bool enough;        // the hard limit lets a show run
};
inline void PrintTo(const LimitCase& c, std::ostream* out)
{
    *out << c.name;
}

// The descriptors the process holds now.
int openDescriptors(qint64 pid)
{
    return static_cast<int>(QDir(QString("/proc/%1/fd").arg(pid)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

class FdLimitProgram : public ShowProgram, public testing::WithParamInterface<LimitCase> {
protected:
    FdLimitProgram() : ShowProgram("fd-limit-program") {}
    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        recordToVideosFolder();
        // The preferences' ZELMORA tab's channel-page recording box unticked.
        setGlobal({{"autorecord", "false"}});
        // prlimit sets the limit and runs the program in its own process (the same pid).
        programFile = "/usr/bin/prlimit";
    }
    void start() { startProgram({QString("--nofile=") + GetParam().nofile, "--", QStringLiteral(STREVIX_PROGRAM)}); }
    void clickOk(const WindowBox& box) { click(box, box.width / 2, box.height - 52); }
};

TEST_P(FdLimitProgram, TheShowHoldsOrIsRefusedWithTheReasonNeverDies)
{
    const LimitCase& c = GetParam();
    start();
    WindowBox login;
    if (!c.enough) {
        // Told over the start-up, with the number a show needs.
        WindowBox notice;
        ASSERT_TRUE(waitForMessageBox(notice, 60000)) << log().toStdString();
        QThread::msleep(500);
        keepScreenshot(std::string("fd_limit_start_") + c.name);
        EXPECT_TRUE(log().contains("a show needs 256")) << log().toStdString();
        EXPECT_TRUE(readAll(folder + "/program.out").contains("a show needs 256")) << "not on the terminal";
        clickOk(notice);
    } else {
        EXPECT_TRUE(waitFor([&] { return log().contains("Open files: the soft limit is raised from 104 to the hard one, 4096"); },
                            30000))
            << log().toStdString();
    }
    ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << log().toStdString();
    QThread::msleep(500);
    logInAsDemo(login);
    ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 60000)) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 30000)) << log().toStdString();
    if (c.enough) {
        ASSERT_NO_FATAL_FAILURE(pressGoLive());
        ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
        int most = 0;
        ASSERT_TRUE(waitFor([&] {
            most = std::max(most, openDescriptors(program.processId()));
            return fileSeconds(QString::fromStdString(nginx.recording("demo")), folder) >= 6.0;
        }, 60000)) << log().right(4000).toStdString();
        std::printf("the program held %d descriptors at most on air\n", most);
        EXPECT_LT(most, os::kShowOpenFiles) << "a show holds more descriptors than the program asks for";
    } else {
        QThread::msleep(1500);
        click(panel, kGoLiveX, kGoLiveY);
        ASSERT_TRUE(waitFor([&] { return log().contains("MainDialogCommander:: Button broadcast pressed"); }, 10000))
            << log().toStdString();
        WindowBox refused;
        ASSERT_TRUE(waitForMessageBox(refused, 30000)) << log().toStdString();
        QThread::msleep(500);
        keepScreenshot(std::string("fd_limit_go_live_") + c.name);
        EXPECT_TRUE(log().contains("GlobalCommander: no broadcast starts: the open-files limit is")) << log().toStdString();
        EXPECT_TRUE(log().contains("WebView: the open-files limit is")) << log().toStdString();
        EXPECT_FALSE(log().contains("Send StartBroadcastCmd command")) << "the show started";
        EXPECT_EQ(ingestSize(), 0);
        clickOk(refused);
        QThread::msleep(1000);
        EXPECT_EQ(program.state(), QProcess::Running);
    }
    expectCleanExitOnTerm();
    if (c.enough) {
        // The show's recording is whole.
        const std::string recording = theRecording();
        ASSERT_FALSE(recording.empty()) << QDir(videos).entryList(QDir::Files).join(", ").toStdString();
        EXPECT_GE(fileSeconds(QString::fromStdString(recording), folder), 4.0) << recording;
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, FdLimitProgram,
                         testing::Values(LimitCase{"SoftRaised", "104:4096", true}, LimitCase{"Hard104", "104:104", false},
                                         LimitCase{"Hard64", "64:64", false}),
                         [](const testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

} // namespace
