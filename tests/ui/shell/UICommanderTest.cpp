#include "ShellTestSupport.h"

#include "core/Commands.h"
#include "os/Keyring.h"
#include "pipeline/PipelineEnvironment.h"
#include "tests/pipeline/PipelineSettings.h"
#include "ui/shell/UICommander.h"

#include <QPaintEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>

namespace {

// A window that counts its paints.
class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

// The hub with a plain window for each of the windows it shows, hides, reports and repaints.
class HubTest : public testing::Test {
protected:
    HubTest()
    {
        for (HubWindow window : {HubWindow::WaitBox, HubWindow::Login, HubWindow::Main, HubWindow::ControlBar,
                                 HubWindow::Preferences, HubWindow::CaptureFrame, HubWindow::OwnPreview,
                                 HubWindow::PlainMessageBox, HubWindow::UpdateNotice, HubWindow::QualityPopup,
                                 HubWindow::MemoryPopup, HubWindow::CroppingBox, HubWindow::SaveRecording}) {
            auto& widget = windows[window];
            widget = std::make_unique<CountingWindow>();
            widget->resize(200, 100);
            hub.holderOf(window)->attachWindow(window, widget.get());
        }
        // The capture-area frame is four windows.
        for (auto& side : frameSides) {
            side = std::make_unique<CountingWindow>();
            side->resize(10, 10);
            hub.holderOf(HubWindow::CaptureFrame)->attachWindow(HubWindow::CaptureFrame, side.get());
        }
    }
    CountingWindow& window(HubWindow which) { return *windows.at(which); }
    HubWindows visibleMask()
    {
        GetVisibleWindowsCmd visible;
        visible.windows = HubWindows::fromBits(-1);
        hub.execCommand(&visible);
        return visible.windows;
    }
    void showWindows(HubWindows mask)
    {
        ShowWindowsCmd show(mask);
        hub.execCommand(&show);
    }

    UseTwoScreens desktop;
    UICommander hub{nullptr};
    std::map<HubWindow, std::unique_ptr<CountingWindow>> windows;
    std::unique_ptr<CountingWindow> frameSides[3];
};

TEST(UICommanderTest, MakesTheFourteenControllersInOrderAsItsChildren)
{
    UICommander hub(nullptr);
    const char* const names[] = {"MessageBoxCommander",       "UpdateBoxCommander",
                                 "MainDialogCommander",       "LoginCommander",
                                 "SettingsCommander",         "ControlBarDialogCommander",
                                 "QualitySuggestionCommander", "MemorySuggestionCommander",
                                 "AboutDialogCommander",      "CroppingBoxCommander",
                                 "DeviceConfigWndCommander",  "AudioMixerCommander",
                                 "ColorCorrectionWindowCommander", "SaveRecordingWindowCommander"};
    ASSERT_EQ(hub.childCount(), 14);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(hub.childAt(i)->name(), names[i]);
        EXPECT_EQ(hub.childAt(i), hub.controllers()[i]);
    }
    EXPECT_EQ(static_cast<int>(hub.childAt(0)->kind()), 37);
    EXPECT_EQ(static_cast<int>(hub.childAt(6)->kind()), 14);
    EXPECT_EQ(static_cast<int>(hub.childAt(7)->kind()), 15);
    EXPECT_EQ(hub.holderOf(HubWindow::WaitBox), hub.holderOf(HubWindow::Main));
    EXPECT_EQ(hub.holderOf(HubWindow::OwnPreview)->name(), "ControlBarDialogCommander");
}

TEST_F(HubTest, ShowWindowsHidesTheClearBitsAndShowsTheSetOnes)
{
    for (auto& [which, widget] : windows)
        widget->show();
    for (auto& side : frameSides)
        side->show();
    showWindows({});
    for (HubWindow hidden : {HubWindow::WaitBox, HubWindow::Login, HubWindow::Main, HubWindow::ControlBar,
                             HubWindow::Preferences, HubWindow::CaptureFrame, HubWindow::OwnPreview})
        EXPECT_FALSE(window(hidden).isVisible()) << static_cast<int>(hidden);
    for (auto& side : frameSides)
        EXPECT_FALSE(side->isVisible());
    // Windows the mask does not show or hide stay as they are.
    for (HubWindow kept : {HubWindow::PlainMessageBox, HubWindow::UpdateNotice, HubWindow::QualityPopup, HubWindow::MemoryPopup})
        EXPECT_TRUE(window(kept).isVisible()) << static_cast<int>(kept);

    showWindows(HubWindow::Login | HubWindow::Preferences | HubWindow::CaptureFrame | HubWindow::PlainMessageBox
                | HubWindow::UpdateNotice | HubWindow::MemoryPopup);
    EXPECT_TRUE(window(HubWindow::Login).isVisible());
    EXPECT_TRUE(window(HubWindow::Preferences).isVisible());
    EXPECT_TRUE(window(HubWindow::CaptureFrame).isVisible());
    for (auto& side : frameSides)
        EXPECT_TRUE(side->isVisible());
    EXPECT_FALSE(window(HubWindow::Main).isVisible());
    EXPECT_FALSE(window(HubWindow::WaitBox).isVisible());
}

// A show's start or stop that was under way when the program was told to end asks for its
// windows later: they stay hidden (the end takes their drawing resources down), and what it
// hides is hidden.
TEST_F(HubTest, AfterQuitWindowsAreHiddenButNeverShownAgain)
{
    window(HubWindow::Main).show();
    QuitCmd quit;
    hub.execCommand(&quit);
    showWindows(HubWindow::Login | HubWindow::ControlBar);
    EXPECT_FALSE(window(HubWindow::Login).isVisible());
    EXPECT_FALSE(window(HubWindow::ControlBar).isVisible());
    EXPECT_FALSE(window(HubWindow::Main).isVisible());
}

TEST_F(HubTest, TheWaitBoxOpensOverTheMainWindowsScreen)
{
    window(HubWindow::Main).setGeometry(1400, 100, 800, 600); // on the right screen
    window(HubWindow::WaitBox).resize(396, 170);
    window(HubWindow::Login).show();
    showWindows(HubWindow::WaitBox);
    EXPECT_TRUE(window(HubWindow::WaitBox).isVisible());
    EXPECT_FALSE(window(HubWindow::Login).isVisible());
    // Centred on the right screen's free area (the boxes have no window frame).
    EXPECT_EQ(window(HubWindow::WaitBox).pos(), QPoint(1280 + (1920 - 396) / 2, (1040 - 170) / 2));
    EXPECT_EQ(window(HubWindow::WaitBox).size(), QSize(396, 170));
}

TEST_F(HubTest, AMinimizedMainWindowComesBackNormal)
{
    window(HubWindow::Main).showMinimized();
    ASSERT_TRUE(window(HubWindow::Main).isMinimized());
    showWindows(HubWindow::Main);
    EXPECT_FALSE(window(HubWindow::Main).isMinimized());
    EXPECT_TRUE(window(HubWindow::Main).isVisible());
}

TEST_F(HubTest, AFullScreenPreviewReturnsToNormalBeforeItHides)
{
    window(HubWindow::OwnPreview).showFullScreen();
    ASSERT_TRUE(window(HubWindow::OwnPreview).isFullScreen());
    showWindows(HubWindow::Main);
    EXPECT_FALSE(window(HubWindow::OwnPreview).isFullScreen());
    EXPECT_FALSE(window(HubWindow::OwnPreview).isVisible());
}

TEST_F(HubTest, VisibleWindowsReportsOnlyItsElevenBitsOfTheShownWindows)
{
    EXPECT_TRUE(visibleMask().empty()); // always written
    window(HubWindow::Login).show();
    window(HubWindow::Preferences).show();
    EXPECT_EQ(visibleMask(), HubWindow::Login | HubWindow::Preferences);
    // The capture-area frame, the own-window preview and the repaint-only windows are not reported.
    window(HubWindow::CaptureFrame).show();
    window(HubWindow::OwnPreview).show();
    window(HubWindow::CroppingBox).show();
    EXPECT_EQ(visibleMask(), HubWindow::Login | HubWindow::Preferences);
    window(HubWindow::QualityPopup).show();
    window(HubWindow::MemoryPopup).show();
    window(HubWindow::UpdateNotice).show();
    window(HubWindow::ControlBar).show();
    window(HubWindow::Main).show();
    window(HubWindow::WaitBox).show();
    const HubWindows shown = HubWindow::WaitBox | HubWindow::Login | HubWindow::Main | HubWindow::ControlBar
        | HubWindow::Preferences | HubWindow::UpdateNotice | HubWindow::MemoryPopup;
    EXPECT_EQ(visibleMask(), shown | HubWindow::QualityPopup);
    // A window deleted by its controller counts as absent.
    windows.erase(HubWindow::QualityPopup);
    EXPECT_EQ(visibleMask(), shown);
}

// A controller that keeps a window of a set off the screen: the hub leaves it hidden and still
// tells the controller the set was shown.
TEST(UICommanderHoldTest, AWindowItsControllerKeepsHiddenIsNotShownByTheSet)
{
    class Holding : public WindowController {
    public:
        using WindowController::WindowController;
        bool keepsHidden(HubWindow window) const override { return hold && window == HubWindow::CaptureFrame; }
        void afterShow(HubWindow window, BroadcastState) override { shown.push_back(window); }
        bool hold = true;
        std::vector<HubWindow> shown;
    };
    Holding* holder = nullptr;
    UICommander::Seams seams;
    seams.broadcastDialog = [&holder](CommandTarget* hub, const char* name) { return holder = new Holding(hub, name); };
    UICommander hub(nullptr, "UICommander", seams);
    ASSERT_NE(holder, nullptr);
    QWidget bar, mark;
    holder->attachWindow(HubWindow::ControlBar, &bar);
    holder->attachWindow(HubWindow::CaptureFrame, &mark);
    ShowWindowsCmd show(HubWindow::ControlBar | HubWindow::CaptureFrame);
    hub.execCommand(&show);
    EXPECT_TRUE(bar.isVisible());
    EXPECT_FALSE(mark.isVisible());
    EXPECT_EQ(holder->shown, (std::vector<HubWindow>{HubWindow::ControlBar, HubWindow::CaptureFrame}));
    holder->hold = false;
    hub.execCommand(&show);
    EXPECT_TRUE(mark.isVisible());
}

TEST_F(HubTest, RepaintReachesTheVisibleWindowsAndTheWholeFrameByItsFirstWindow)
{
    window(HubWindow::Main).show();
    window(HubWindow::SaveRecording).show();
    window(HubWindow::CaptureFrame).show(); // the frame's first window
    for (auto& side : frameSides)
        side->show();
    frameSides[2]->hide();
    QCoreApplication::processEvents();
    std::map<QWidget*, int> before;
    for (auto& [which, widget] : windows)
        before[widget.get()] = widget->paints;
    const int hiddenSideBefore = frameSides[2]->paints;
    const int sideBefore = frameSides[0]->paints;
    hub.repaintVisibleWindows();
    EXPECT_GT(window(HubWindow::Main).paints, before[&window(HubWindow::Main)]);
    EXPECT_GT(window(HubWindow::SaveRecording).paints, before[&window(HubWindow::SaveRecording)]);
    EXPECT_GT(frameSides[0]->paints, sideBefore);
    EXPECT_EQ(frameSides[2]->paints, hiddenSideBefore); // a hidden widget does not paint
    EXPECT_EQ(window(HubWindow::Login).paints, before[&window(HubWindow::Login)]);

    // With its first window hidden the frame is left alone.
    window(HubWindow::CaptureFrame).hide();
    const int sideNow = frameSides[0]->paints;
    hub.repaintVisibleWindows();
    EXPECT_EQ(frameSides[0]->paints, sideNow);
}

TEST(UICommanderTimerTest, TheRepaintTimerStartsOnceAndStopsQuietly)
{
    UICommander hub(nullptr);
    StopRepaintTimerCmd stop;
    hub.execCommand(&stop); // nothing to stop
    EXPECT_FALSE(hub.repaintTimerRunning());
    StartRepaintTimerCmd start;
    hub.execCommand(&start);
    EXPECT_TRUE(hub.repaintTimerRunning());
    const RepaintTimer* running = hub.repaintTimer();
    hub.execCommand(&start);
    EXPECT_EQ(hub.repaintTimer(), running); // the same timer, in its own phase
    hub.execCommand(&stop);
    EXPECT_FALSE(hub.repaintTimerRunning());
    hub.execCommand(&start); // the hub stops it when it goes
}

// ShowBroadcastingUiCmd posts the windows of the broadcast that went on air.
TEST(UICommanderBroadcastTest, TheBroadcastWindowsFollowTheModeAndTheSettings)
{
    struct Case {
        bool minimize;
        bool game;
        bool preview;
        bool previewInWindow;
        HubWindows mask;
    } cases[] = {
        {false, false, false, false, HubWindow::Main | HubWindow::ControlBar | HubWindow::CaptureFrame},
        {false, false, true, true, HubWindow::Main | HubWindow::ControlBar | HubWindow::CaptureFrame | HubWindow::OwnPreview},
        {false, false, true, false, HubWindow::Main | HubWindow::ControlBar | HubWindow::CaptureFrame},
        {true, true, true, true, {}},
        {false, true, true, true, HubWindow::Main},
        {true, false, false, true, HubWindow::ControlBar | HubWindow::CaptureFrame},
    };
    std::vector<HubWindows> posted;
    CommandTarget::setPoster([&posted](Command* command) {
        if (command->id() == ShowWindowsCmd::kId)
            posted.push_back(static_cast<ShowWindowsCmd*>(command)->windows);
        delete command;
    });
    for (const Case& c : cases) {
        PipelineSettings settings;
        settings.global().setMinimizeOnStart(c.minimize);
        settings.global().setDisplayPrewievResult(c.preview);
        settings.global().setDisplayPrewievInWinResult(c.previewInWindow);
        PipelineEnvironment environment = pipelineEnvironment();
        environment.gameMode = [game = c.game] { return game; };
        setPipelineEnvironment(environment);
        UICommander hub(nullptr);
        posted.clear();
        ShowBroadcastingUiCmd onAir;
        hub.execCommand(&onAir);
        EXPECT_EQ(posted, std::vector<HubWindows>{c.mask}) << c.minimize << c.game << c.preview << c.previewInWindow;
    }
    CommandTarget::setPoster(nullptr);
}

} // namespace
