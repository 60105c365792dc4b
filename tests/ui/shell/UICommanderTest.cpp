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
        for (HubWindow window : {WaitBoxWindow, LoginWindowBit, MainWindowBit, ControlBarWindow, PreferencesWindow,
                                 CaptureFrameWindow, OwnPreviewWindow, PlainMessageBoxWindow, UpdateNoticeWindow,
                                 QualityPopupWindow, MemoryPopupWindow, CroppingBoxWindow, SaveRecordingWindow}) {
            auto& widget = windows[window];
            widget = std::make_unique<CountingWindow>();
            widget->resize(200, 100);
            hub.holderOf(window)->attachWindow(window, widget.get());
        }
        // The capture-area frame is four windows.
        for (auto& side : frameSides) {
            side = std::make_unique<CountingWindow>();
            side->resize(10, 10);
            hub.holderOf(CaptureFrameWindow)->attachWindow(CaptureFrameWindow, side.get());
        }
    }
    CountingWindow& window(HubWindow which) { return *windows.at(which); }
    int visibleMask()
    {
        GetVisibleWindowsCmd visible;
        visible.windows = -1;
        hub.execCommand(&visible);
        return visible.windows;
    }
    void showWindows(int mask)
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
    EXPECT_EQ(hub.holderOf(WaitBoxWindow), hub.holderOf(MainWindowBit));
    EXPECT_EQ(hub.holderOf(OwnPreviewWindow)->name(), "ControlBarDialogCommander");
}

TEST_F(HubTest, ShowWindowsHidesTheClearBitsAndShowsTheSetOnes)
{
    for (auto& [which, widget] : windows)
        widget->show();
    for (auto& side : frameSides)
        side->show();
    showWindows(0);
    for (HubWindow hidden : {WaitBoxWindow, LoginWindowBit, MainWindowBit, ControlBarWindow, PreferencesWindow,
                             CaptureFrameWindow, OwnPreviewWindow})
        EXPECT_FALSE(window(hidden).isVisible()) << hidden;
    for (auto& side : frameSides)
        EXPECT_FALSE(side->isVisible());
    // Windows the mask does not show or hide stay as they are.
    for (HubWindow kept : {PlainMessageBoxWindow, UpdateNoticeWindow, QualityPopupWindow, MemoryPopupWindow})
        EXPECT_TRUE(window(kept).isVisible()) << kept;

    showWindows(LoginWindowBit | PreferencesWindow | CaptureFrameWindow | 128 | 256 | 1024);
    EXPECT_TRUE(window(LoginWindowBit).isVisible());
    EXPECT_TRUE(window(PreferencesWindow).isVisible());
    EXPECT_TRUE(window(CaptureFrameWindow).isVisible());
    for (auto& side : frameSides)
        EXPECT_TRUE(side->isVisible());
    EXPECT_FALSE(window(MainWindowBit).isVisible());
    EXPECT_FALSE(window(WaitBoxWindow).isVisible());
}

TEST_F(HubTest, TheWaitBoxOpensOverTheMainWindowsScreen)
{
    window(MainWindowBit).setGeometry(1400, 100, 800, 600); // on the right screen
    window(WaitBoxWindow).resize(396, 170);
    window(LoginWindowBit).show();
    showWindows(WaitBoxWindow);
    EXPECT_TRUE(window(WaitBoxWindow).isVisible());
    EXPECT_FALSE(window(LoginWindowBit).isVisible());
    // Centred on the right screen's free area (the boxes have no window frame).
    EXPECT_EQ(window(WaitBoxWindow).pos(), QPoint(1280 + (1920 - 396) / 2, (1040 - 170) / 2));
    EXPECT_EQ(window(WaitBoxWindow).size(), QSize(396, 170));
}

TEST_F(HubTest, AMinimizedMainWindowComesBackNormal)
{
    window(MainWindowBit).showMinimized();
    ASSERT_TRUE(window(MainWindowBit).isMinimized());
    showWindows(MainWindowBit);
    EXPECT_FALSE(window(MainWindowBit).isMinimized());
    EXPECT_TRUE(window(MainWindowBit).isVisible());
}

TEST_F(HubTest, AFullScreenPreviewReturnsToNormalBeforeItHides)
{
    window(OwnPreviewWindow).showFullScreen();
    ASSERT_TRUE(window(OwnPreviewWindow).isFullScreen());
    showWindows(MainWindowBit);
    EXPECT_FALSE(window(OwnPreviewWindow).isFullScreen());
    EXPECT_FALSE(window(OwnPreviewWindow).isVisible());
}

TEST_F(HubTest, VisibleWindowsReportsOnlyItsElevenBitsOfTheShownWindows)
{
    EXPECT_EQ(visibleMask(), 0); // always written
    window(LoginWindowBit).show();
    window(PreferencesWindow).show();
    EXPECT_EQ(visibleMask(), LoginWindowBit | PreferencesWindow);
    // The capture-area frame, the own-window preview and the repaint-only windows are not reported.
    window(CaptureFrameWindow).show();
    window(OwnPreviewWindow).show();
    window(CroppingBoxWindow).show();
    EXPECT_EQ(visibleMask(), 18);
    window(QualityPopupWindow).show();
    window(MemoryPopupWindow).show();
    window(UpdateNoticeWindow).show();
    window(ControlBarWindow).show();
    window(MainWindowBit).show();
    window(WaitBoxWindow).show();
    EXPECT_EQ(visibleMask(), 1 | 2 | 4 | 8 | 16 | 256 | 512 | 1024);
    // A window deleted by its controller counts as absent.
    windows.erase(QualityPopupWindow);
    EXPECT_EQ(visibleMask(), 1 | 2 | 4 | 8 | 16 | 256 | 1024);
}

TEST_F(HubTest, RepaintReachesTheVisibleWindowsAndTheWholeFrameByItsFirstWindow)
{
    window(MainWindowBit).show();
    window(SaveRecordingWindow).show();
    window(CaptureFrameWindow).show(); // the frame's first window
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
    EXPECT_GT(window(MainWindowBit).paints, before[&window(MainWindowBit)]);
    EXPECT_GT(window(SaveRecordingWindow).paints, before[&window(SaveRecordingWindow)]);
    EXPECT_GT(frameSides[0]->paints, sideBefore);
    EXPECT_EQ(frameSides[2]->paints, hiddenSideBefore); // a hidden widget does not paint
    EXPECT_EQ(window(LoginWindowBit).paints, before[&window(LoginWindowBit)]);

    // With its first window hidden the frame is left alone.
    window(CaptureFrameWindow).hide();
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
        int mask;
    } cases[] = {
        {false, false, false, false, 4 | 8 | 32},
        {false, false, true, true, 108},
        {false, false, true, false, 4 | 8 | 32},
        {true, true, true, true, 0},
        {false, true, true, true, 4},
        {true, false, false, true, 8 | 32},
    };
    std::vector<int> posted;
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
        EXPECT_EQ(posted, std::vector<int>{c.mask}) << c.minimize << c.game << c.preview << c.previewInWindow;
    }
    CommandTarget::setPoster(nullptr);
}

} // namespace
