// A box about the recording comes up during a show of the real program (its disk is full) and
// the person is not locked out: STOP on the control bar still ends the show while the box is up,
// without a window manager and under openbox, and the box is still there to be read and closed.
// The screenshots are kept in <build>/screenshots.
#include "tests/app/ShowProgramUnderTest.h"

#include <QDir>

#include <algorithm>
#include <cstdlib>

using namespace programtest;

namespace {

// The parameter: under openbox, or without a window manager.
class RecordingErrorProgram : public ShowProgram, public testing::WithParamInterface<bool> {
protected:
    RecordingErrorProgram() : ShowProgram("recording-error-program") {}

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small file system needs root";
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        recordToVideosFolder();
        // Room for the first second or so of the show.
        const QString mount = "mount -t tmpfs -o size=64k tmpfs '" + videos + "'";
        ASSERT_EQ(std::system(mount.toLocal8Bit().constData()), 0);
        mounted = true;
    }
    void TearDown() override
    {
        // The program goes first: its recording holds the small disk.
        if (program.state() != QProcess::NotRunning && program.processId() > 0) {
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
            if (!program.waitForFinished(30000))
                program.kill();
            program.waitForFinished(5000);
        }
        if (mounted)
            std::system(("umount '" + videos + "'").toLocal8Bit().constData());
        ShowProgram::TearDown();
    }

    // The program's visible windows that are none of `known`.
    std::vector<WindowBox> newWindows(const std::vector<WindowBox>& known) const
    {
        std::vector<WindowBox> found;
        for (const WindowBox& box : visibleWindows())
            if (std::none_of(known.begin(), known.end(), [&](const WindowBox& k) { return k.id == box.id; }))
                found.push_back(box);
        return found;
    }

    bool mounted = false;
};

TEST_P(RecordingErrorProgram, StopOnTheBarEndsTheShowWhileTheBoxIsUp)
{
    const std::string name = GetParam() ? "openbox" : "no_window_manager";
    if (GetParam()) {
        ASSERT_TRUE(startWindowManager());
    }
    goLive();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
    WindowBox bar;
    ASSERT_TRUE(waitForWindow(1280, kBarHeight, bar, 10000)) << "no control bar\n" << log().toStdString();
    const std::vector<WindowBox> showWindows = visibleWindows();

    // The recorder tells that the disk is full, in a box that nobody answers yet.
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("No space left on device"); }, 60000))
        << wholeLog().right(20000).toStdString();
    std::vector<WindowBox> boxes;
    ASSERT_TRUE(waitFor([&] { return !(boxes = newWindows(showWindows)).empty(); }, 20000)) << "no box came up";
    ASSERT_EQ(boxes.size(), 1u);
    const WindowBox box = boxes.front();
    QThread::msleep(500);
    keepScreenshot("recording_error_" + name + "_box");
    EXPECT_FALSE(wholeLog().contains("MainDialogCommander::onStopBroadcastCmd"));

    // STOP on the bar, the box still up.
    click(bar, kStopX, kStopY);
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("MainDialogCommander::onStopBroadcastCmd"); }, 30000))
        << "STOP did not end the show while the box was up\n" << wholeLog().right(20000).toStdString();
    EXPECT_TRUE(waitFor([&] { return !isVisible(bar.id); }, 10000)) << "the control bar stayed";
    // The save-recording window follows the show, over the box.
    WindowBox save;
    ASSERT_TRUE(waitForWindow(kSaveWidth, kSaveHeight, save, 30000)) << "no save-recording window";
    EXPECT_TRUE(isVisible(box.id)) << "the box went without an answer";
    QThread::msleep(500);
    keepScreenshot("recording_error_" + name + "_stopped");
    click(save, kNameX, kNameY);
    type("Cut short");
    click(save, kSaveX, kSaveY);
    ASSERT_TRUE(waitFor([&] { return !isVisible(save.id); }, 10000)) << "the save-recording window stayed";

    // The box answers as ever: its Ok closes it.
    ASSERT_TRUE(isVisible(box.id)) << "the box went without an answer";
    click(box, box.width / 2, box.height - 52);
    EXPECT_TRUE(waitFor([&] { return !isVisible(box.id); }, 10000)) << "the box stayed after its Ok";
    expectCleanExitOnTerm();
}

INSTANTIATE_TEST_SUITE_P(Screens, RecordingErrorProgram, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "openbox" : "no_window_manager");
                         });

} // namespace
