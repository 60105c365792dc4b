// The main panel's controller offscreen: the dispatcher, the broadcast button's guards, the
// on-air state, the selectors, the wait box, the statistics, the recording notice, the hot keys
// and the window commands.
#include "PanelTestSupport.h"

#include "core/ProgramEnd.h"
#include "dialogs/main/DebugStatsWindow.h"
#include "dialogs/main/MainWindow.h"
#include "dialogs/main/QtExtObject.h"
#include "ui/kit/Button.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/Label.h"
#include "ui/kit/Menu.h"
#include "ui/kit/ProgressBar.h"
#include "ui/kit/StyledComboBoxes.h"
#include "ui/kit/WaitBox.h"
#include "ui/services/ChannelInfo.h"
#include "ui/shell/UICommander.h"

#include <QApplication>
#include <QListView>
#include <QTest>

#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

ChannelInfoList channels(std::initializer_list<const char*> names)
{
    ChannelInfoList list;
    for (const char* n : names) {
        ChannelInfo c;
        c.shortName = n;
        list.push_back(c);
    }
    return list;
}

void giveChannels(Panel& p, const ChannelInfoList& list)
{
    ChannelsInfoCmd info(&list);
    p.exec(info);
}

QStringList comboRows(QComboBox* combo)
{
    QStringList rows;
    for (int i = 0; i < combo->count(); ++i)
        rows << combo->itemText(i);
    return rows;
}

TEST(MainDialogCommanderTest, IdsOutsideTheTableDoNothingAndTheWindowComesWithInitialize)
{
    Panel p;
    GetMainWindowCmd before;
    p.exec(before);
    EXPECT_EQ(before.mainWindow, nullptr);
    p.root.ids.clear();
    AboutCmd zero;
    p.exec(zero);
    EXPECT_TRUE(p.root.ids.empty());
    p.controller->initialize();
    GetMainWindowCmd after;
    p.exec(after);
    EXPECT_EQ(after.mainWindow, p.controller->mainWindow());
    EXPECT_NE(after.mainWindow, nullptr);
    EXPECT_EQ(p.controller->kind(), CommanderKind::MainDialog);
    // Start-up without game mode tests the capture and starts the repaint timer.
    EXPECT_EQ(p.root.count(TestDirectXCmd::kId), 1);
    EXPECT_EQ(p.root.count(StartRepaintTimerCmd::kId), 1);
    EXPECT_EQ(p.root.count(TestCmd::kId), 1);
}

TEST(MainDialogCommanderTest, GameModeAtStartUpIsStoredOffAndHandedToTheGameController)
{
    Panel p;
    p.global->setCaptureGame(true);
    p.controller->initialize();
    EXPECT_FALSE(p.global->getCaptureGame());
    EXPECT_EQ(p.root.count(EnableGameModeCmd::kId), 1);
    EXPECT_EQ(p.root.count(TestDirectXCmd::kId), 0);
    EXPECT_EQ(p.root.count(StartRepaintTimerCmd::kId), 0);
}

// The hub shows and hides the controller's windows by their bits; showing the main window
// fills it from the settings.
TEST(MainDialogCommanderTest, TheHubShowsTheWindowsByMaskAndReportsThem)
{
    WebView::useNullViews(true);
    Panel probe; // settings and recorders; its own controller stays unused
    MainDialogCommander* made = nullptr;
    UICommander::Seams seams;
    seams.mainDialog = [&](CommandTarget* hub, const char* name) {
        MainDialogCommander::Seams s;
        s.settings = probe.settingsRoot.get();
        s.saveAll = [] {};
        s.videoSources = [] { return std::vector<PanelVideoSource>{{"Test pattern", "testpattern", "WEB CAM"}}; };
        made = new MainDialogCommander(hub, name, std::move(s));
        return made;
    };
    UICommander hub(nullptr, "UICommander", std::move(seams));
    ASSERT_NE(made, nullptr);
    made->initialize();
    const auto visible = [&] {
        GetVisibleWindowsCmd report;
        hub.execCommand(&report);
        return report.windows;
    };
    for (HubWindows mask : {HubWindows(), HubWindows(HubWindow::WaitBox), HubWindows(HubWindow::Main),
                            HubWindow::Main | HubWindow::ControlBar | HubWindow::CaptureFrame | HubWindow::OwnPreview}) {
        ShowWindowsCmd show(mask);
        hub.execCommand(&show);
        EXPECT_EQ(made->waitBox()->isVisible(), mask.has(HubWindow::WaitBox)) << mask.bits();
        EXPECT_EQ(made->mainWindow()->isVisible(), mask.has(HubWindow::Main)) << mask.bits();
        EXPECT_EQ(visible() & (HubWindow::WaitBox | HubWindow::Main), mask & (HubWindow::WaitBox | HubWindow::Main)) << mask.bits();
    }
    // Showing the main window ran applySettingsToPanel: the device list is in the combo.
    EXPECT_EQ(made->mainWindow()->videoSourceCombo()->currentIndex(), 0);
    EXPECT_EQ(probe.global->getCaptureDevice(), "testpattern");
}

TEST(MainDialogCommanderTest, TheBroadcastButtonAsksForAStartOnlyWithAChannel)
{
    Panel p;
    p.controller->initialize();
    MainWindow* w = p.controller->mainWindow();
    w->goLiveButton()->click();
    EXPECT_EQ(p.postedCount(StartBroadcastRequestCmd::kId), 0) << "no channel: nothing is asked";
    giveChannels(p, channels({"demo"}));
    w->goLiveButton()->click();
    EXPECT_EQ(p.postedCount(StartBroadcastRequestCmd::kId), 1);
    // The tray's Go Live and the record hot key ask the same.
    w->trayItem(MainWindow::TrayGoLive)->trigger();
    p.actions.at(PanelKeyRecord)();
    EXPECT_EQ(p.postedCount(StartBroadcastRequestCmd::kId), 3);
}

TEST(MainDialogCommanderTest, AnHdDvCameraGetsTheWarningAndNoStart)
{
    Panel p;
    p.devices = {{"DV cam", "dv0", "HD CAM"}};
    p.global->setCaptureDevice("dv0");
    p.controller->initialize();
    giveChannels(p, channels({"demo"}));
    p.controller->startBroadcastRequest();
    EXPECT_EQ(p.postedCount(MessageBoxCmd::kId), 1);
    EXPECT_EQ(p.postedCount(StartBroadcastRequestCmd::kId), 0);
}

// The panel with the demo channel, on air; its window.
MainWindow* onAir(Panel& p)
{
    p.controller->initialize();
    giveChannels(p, channels({"demo"}));
    StartBroadcastCmd start;
    p.exec(start);
    return p.controller->mainWindow();
}

TEST(MainDialogCommanderTest, OnAirAndBackToIdle)
{
    Panel p;
    MainWindow* w = onAir(p);
    EXPECT_TRUE(p.controller->onAir());
    EXPECT_TRUE(p.controller->blinking());
    EXPECT_EQ(w->windowTitle(), "Strevix Main Panel");
    EXPECT_FALSE(w->trayItem(MainWindow::TrayGoLive)->isEnabled());
    EXPECT_FALSE(w->trayItem(MainWindow::TrayExit)->isEnabled());
    EXPECT_TRUE(w->trayItem(MainWindow::TrayStop)->isEnabled());
    EXPECT_TRUE(w->trayItem(MainWindow::TrayShowControlBar)->isEnabled());
    EXPECT_FALSE(w->channelCombo()->isEnabled());
    EXPECT_FALSE(w->signOutButton()->isEnabled());
    EXPECT_FALSE(w->goLiveButton()->isEnabled());
    EXPECT_EQ(w->currentTab(), MainWindow::ChatTab);
    EXPECT_EQ(p.cleared, std::vector<int>{PanelKeyRecord});
    // The tray icon alternates while on air.
    p.controller->blinkTrayIcon();
    const QString first = w->trayIconPath();
    p.controller->blinkTrayIcon();
    EXPECT_NE(first, w->trayIconPath());
    EXPECT_TRUE(first == MainWindow::kTrayOnIcon || first == MainWindow::kTrayOffIcon);

    StopBroadcastFinishedCmd stopped;
    p.exec(stopped);
    EXPECT_FALSE(p.controller->onAir());
    EXPECT_FALSE(p.controller->blinking());
    EXPECT_EQ(w->trayIconPath(), MainWindow::kIdleTrayIcon);
    EXPECT_EQ(w->windowTitle(), "Zelmora Strevix");
    EXPECT_FALSE(w->channelCombo()->isEnabled()) << "the controls wait for ShowMainDialogOnStop";

    ShowMainDialogOnStop back(BroadcastError(1));
    p.exec(back);
    EXPECT_TRUE(w->channelCombo()->isEnabled());
    EXPECT_TRUE(w->goLiveButton()->isEnabled());
    EXPECT_TRUE(w->trayItem(MainWindow::TrayGoLive)->isEnabled());
    EXPECT_EQ(w->currentTab(), MainWindow::BroadcastTab);
    ASSERT_FALSE(p.root.shownMasks.empty());
    EXPECT_EQ(p.root.shownMasks.back(), HubWindow::Main);
    EXPECT_EQ(p.root.count(SaveRecordingWindowCmd::kId), 0) << "a non-zero flag sends no notice";
}

// A show ended because the display went away (a logout): the show's end is taken, and the
// windows are left as they were (their toolkit would reach the lost display to change them).
TEST(MainDialogCommanderTest, AShowEndedWithTheDisplayGoneLeavesTheWindowsAsTheyAre)
{
    Panel p;
    MainWindow* w = onAir(p);
    const QString icon = w->trayIconPath();
    program_end::begin(program_end::Reason::DisplayLost);
    StopBroadcastFinishedCmd stopped;
    p.exec(stopped);
    EXPECT_FALSE(p.controller->onAir());
    EXPECT_FALSE(p.controller->blinking());
    EXPECT_EQ(w->windowTitle(), "Strevix Main Panel");
    EXPECT_EQ(w->trayIconPath(), icon);
}

TEST(MainDialogCommanderTest, TheTrayStopAsksForAStop)
{
    Panel p;
    p.controller->initialize();
    p.controller->mainWindow()->trayItem(MainWindow::TrayStop)->setEnabled(true);
    p.controller->mainWindow()->trayItem(MainWindow::TrayStop)->trigger();
    EXPECT_EQ(p.root.count(StopBroadcastRequestCmd::kId), 1);
}

struct ChannelCase {
    const char* name;
    std::vector<const char*> list;
    const char* stored;
    bool previewOnly;
    bool previewMode;
    QStringList rows;
    int current;
    const char* storedAfter;
    bool previewOnlyAfter;
};

TEST(MainDialogCommanderTest, TheChannelComboFillCases)
{
    const QString preview = "Preview Only (Time Limit)";
    const ChannelCase cases[] = {
        {"stored channel matches", {"a", "b"}, "b", false, false, {"a", "b"}, 1, "b", false},
        {"nothing matches: row 0 stored", {"a", "b"}, "gone", false, false, {"a", "b"}, 0, "a", false},
        {"preview mode adds the row after the first", {"a", "b"}, "a", true, true, {"a", preview, "b"}, 1, "a", true},
        // A real channel is made current: the preview-only choice is cleared with it.
        {"preview-only without preview mode", {"a", "b"}, "a", true, false, {"a", "b"}, 0, "a", false},
        {"no channels", {}, "", false, false, {}, -1, "", false},
        {"no channels in preview mode", {}, "", false, true, {preview}, 0, "", false},
    };
    for (const ChannelCase& c : cases) {
        Panel p;
        p.global->setRtmpQuorvanChannel(c.stored);
        p.global->setRtmpPreviewOnly(c.previewOnly);
        p.global->setShowPreviewOnlyMode(c.previewMode);
        p.controller->initialize();
        ChannelInfoList list;
        for (const char* n : c.list) {
            ChannelInfo info;
            info.shortName = n;
            list.push_back(info);
        }
        giveChannels(p, list);
        QComboBox* combo = p.controller->mainWindow()->channelCombo();
        EXPECT_EQ(comboRows(combo), c.rows) << c.name;
        EXPECT_EQ(combo->currentIndex(), c.current) << c.name;
        EXPECT_EQ(p.global->getRtmpQuorvanChannel(), c.storedAfter) << c.name;
        EXPECT_EQ(p.global->getRtmpPreviewOnly(), c.previewOnlyAfter) << c.name;
        EXPECT_EQ(combo->isEnabled(), !c.rows.isEmpty()) << c.name;
        EXPECT_EQ(p.controller->mainWindow()->goLiveButton()->isEnabled(), !c.rows.isEmpty()) << c.name;
    }
}

TEST(MainDialogCommanderTest, ChoosingTheChannelsStoresThemAndReloadsThePages)
{
    Panel p;
    p.global->setShowPreviewOnlyMode(true);
    p.controller->initialize();
    giveChannels(p, channels({"a", "b"}));
    QComboBox* combo = p.controller->mainWindow()->channelCombo();
    p.controller->oncomboChannelActivated(2);
    EXPECT_EQ(p.global->getRtmpQuorvanChannel(), "b");
    EXPECT_FALSE(p.global->getRtmpPreviewOnly());
    p.controller->oncomboChannelActivated(1);
    EXPECT_EQ(combo->itemData(1).toString(), "preview_id");
    EXPECT_EQ(p.global->getRtmpQuorvanChannel(), "a");
    EXPECT_TRUE(p.global->getRtmpPreviewOnly());
    const QUrl page = p.controller->mainWindow()->mainView()->url();
    EXPECT_EQ(page.path(), "/strevix/modules/flexui");
    EXPECT_EQ(QUrlQuery(page).queryItemValue("channel"), "a");
}

TEST(MainDialogCommanderTest, LoadingThePagesHandsTheApplicationPageToTheGameCapture)
{
    Panel p;
    p.global->setRtmpQuorvanChannel("demo");
    p.controller->initialize();
    LoadWebViewCmd load;
    p.exec(load);
    MainWindow* w = p.controller->mainWindow();
    EXPECT_EQ(p.root.attachedView, w->mainView());
    EXPECT_EQ(p.root.attachedObject, static_cast<QObject*>(w->pageObject()));
    EXPECT_EQ(w->mainView()->url().path(), "/strevix/modules/flexui");
    EXPECT_EQ(w->adView()->url().path(), "/strevix/modules/promo");
}

TEST(MainDialogCommanderTest, TheVideoSourcesAreSortedWithNoCameraLast)
{
    Panel p;
    p.devices = {{"B cam", "b", "WEB CAM"}, {"A cam", "a", "WEB CAM"}, {"Z card", "z", "Capture card", true, true}};
    p.global->setCaptureDevice("gone");
    p.controller->initialize();
    ComboBox* combo = p.controller->mainWindow()->videoSourceCombo();
    QStringList rows;
    QString text, id;
    for (int i = 0; combo->item(i, text, id); ++i)
        rows << text;
    EXPECT_EQ(rows, QStringList({"1. Z card", "2. A cam", "3. B cam", "No Camera"}));
    EXPECT_EQ(p.controller->noCameraIndex(), 3);
    // The stored device has gone: the first row is chosen and stored, and the change announced.
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(p.global->getCaptureDevice(), "z");
    EXPECT_EQ(p.root.count(SelectedDeviceChangedCmd::kId), 1);
    GetCameraModeCmd camera;
    p.exec(camera);
    EXPECT_TRUE(camera.result);
    // Choosing "No Camera".
    combo->setCurrentIndex(3);
    combo->itemSelected();
    EXPECT_EQ(p.global->getCaptureDevice(), "none");
    GetCameraModeCmd none;
    p.exec(none);
    EXPECT_FALSE(none.result);
}

// A camera picked on the panel goes on air at the next show: a stored SCREEN gives way to the
// camera, a mix (which shows it) stays, and "No Camera" leaves the stored mode as it was.
TEST(MainDialogCommanderTest, ACameraPickedOnThePanelWinsOverAStoredScreen)
{
    struct Case {
        const char* name;
        EffectMode stored;
        int picked; // the row: 0 the camera, 1 "No Camera"
        EffectMode after;
    };
    const Case cases[] = {
        {"SCREEN stored, the camera picked", EffectMode::Screen, 0, EffectMode::Camera},
        {"nothing stored, the camera picked", EffectMode::Unset, 0, EffectMode::Unset},
        {"CAMERA stored, the camera picked", EffectMode::Camera, 0, EffectMode::Camera},
        {"2D MIX stored, the camera picked", EffectMode::Mix2d, 0, EffectMode::Mix2d},
        {"3D MIX stored, the camera picked", EffectMode::Mix3d, 0, EffectMode::Mix3d},
        {"SCREEN stored, No Camera picked", EffectMode::Screen, 1, EffectMode::Screen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        p.devices = {{"A cam", "a", "WEB CAM"}};
        p.global->setCaptureDevice("none");
        p.global->setEffectMode(static_cast<int>(c.stored));
        p.controller->initialize();
        // Filling the list at the start is no pick.
        EXPECT_EQ(p.global->getEffectMode(), static_cast<int>(c.stored));
        ComboBox* combo = p.controller->mainWindow()->videoSourceCombo();
        combo->setCurrentIndex(c.picked);
        combo->itemSelected();
        EXPECT_EQ(p.global->getEffectMode(), static_cast<int>(c.after));
    }
}

// The panel shows what the next show airs: the camera in the source list only when it airs, the
// screen button pressed only when the desktop airs (alone or in a mix), whatever the control
// bar stored during an earlier show.
TEST(MainDialogCommanderTest, ThePanelShowsTheStoredSourceMode)
{
    struct Case {
        const char* name;
        bool camera; // a camera is plugged in and was chosen
        EffectMode stored;
        const char* row;
        bool screenPressed;
        bool cameraMode;
    };
    const Case cases[] = {
        {"the camera before the first show", true, EffectMode::Unset, "1. A cam", false, true},
        {"CAMERA stored", true, EffectMode::Camera, "1. A cam", false, true},
        {"SCREEN stored", true, EffectMode::Screen, "No Camera", true, false},
        {"2D MIX stored", true, EffectMode::Mix2d, "1. A cam", true, true},
        {"3D MIX stored", true, EffectMode::Mix3d, "1. A cam", true, true},
        {"no camera", false, EffectMode::Camera, "No Camera", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Panel p;
        if (c.camera)
            p.devices = {{"A cam", "a", "WEB CAM"}};
        p.global->setCaptureDevice(c.camera ? "a" : "none");
        p.global->setEffectMode(static_cast<int>(c.stored));
        p.controller->initialize();
        MainWindow* w = p.controller->mainWindow();
        ComboBox* combo = w->videoSourceCombo();
        QString text, id;
        ASSERT_TRUE(combo->item(combo->currentIndex(), text, id));
        EXPECT_EQ(text, c.row);
        EXPECT_EQ(w->screenButton()->isChecked(), c.screenPressed);
        EXPECT_FALSE(w->gameButton()->isChecked());
        GetCameraModeCmd camera;
        p.exec(camera);
        EXPECT_EQ(camera.result, c.cameraMode);
        EXPECT_EQ(p.global->getCaptureDevice(), c.camera ? "a" : "none") << "what airs never changes the chosen camera";
    }
}

// A show on the camera, SCREEN on the bar, STOP: the panel that comes back lists no camera and
// shows the screen pressed, and the next start is no camera show. Picking the camera again
// brings it back alone; the screen button takes it off again; the game button is the game.
TEST(MainDialogCommanderTest, AfterAShowThePanelFollowsTheBarsSourceMode)
{
    Panel p;
    p.devices = {{"A cam", "a", "WEB CAM"}};
    p.global->setCaptureDevice("a");
    p.controller->initialize();
    giveChannels(p, channels({"demo"}));
    MainWindow* w = p.controller->mainWindow();
    ComboBox* combo = w->videoSourceCombo();
    StartBroadcastCmd start;
    p.exec(start);
    p.global->setEffectMode(static_cast<int>(EffectMode::Screen)); // the bar's SCREEN
    StopBroadcastFinishedCmd stopped;
    p.exec(stopped);
    ShowMainDialogOnStop back(BroadcastError(1));
    p.exec(back);
    p.controller->afterShow(HubWindow::Main, BroadcastState::Idle);
    EXPECT_EQ(combo->currentIndex(), p.controller->noCameraIndex());
    EXPECT_TRUE(w->screenButton()->isChecked());
    GetCameraModeCmd screen;
    p.exec(screen);
    EXPECT_FALSE(screen.result);

    combo->setCurrentIndex(0);
    combo->itemSelected();
    EXPECT_FALSE(w->screenButton()->isChecked());
    EXPECT_FALSE(w->gameButton()->isChecked());
    EXPECT_EQ(p.global->getEffectMode(), static_cast<int>(EffectMode::Camera));

    w->screenButton()->click();
    EXPECT_TRUE(w->screenButton()->isChecked());
    EXPECT_EQ(combo->currentIndex(), p.controller->noCameraIndex());
    EXPECT_EQ(p.global->getCaptureDevice(), "a") << "the screen button forgot the chosen camera";
    EXPECT_EQ(p.global->getEffectMode(), static_cast<int>(EffectMode::Screen));
    GetCameraModeCmd desktop;
    p.exec(desktop);
    EXPECT_FALSE(desktop.result);
    // The camera mode comes back with the camera it had.
    combo->setCurrentIndex(0);
    combo->itemSelected();
    GetCameraModeCmd cameraAgain;
    p.exec(cameraAgain);
    EXPECT_TRUE(cameraAgain.result);
    EXPECT_EQ(p.global->getEffectMode(), static_cast<int>(EffectMode::Camera));
    w->screenButton()->click();

    w->gameButton()->click();
    EXPECT_FALSE(w->screenButton()->isChecked());
    EXPECT_TRUE(w->gameButton()->isChecked());
}

// A press on a row of the open source list moves the list's current row; only the click that
// ends on the row chooses it. A press dragged off (no click) leaves the choice as it was: the
// camera mode and the DV guard of the start follow the chosen camera, not the pressed row.
TEST(MainDialogCommanderTest, ARowPressedButNotChosenChangesNeitherTheCameraModeNorTheStartGuard)
{
    struct Case {
        const char* name;
        std::vector<PanelVideoSource> devices;
        const char* stored;
        int pressed;
        bool cameraMode;
        bool warned; // the start is refused with the HD DV warning
    };
    const Case cases[] = {
        {"a webcam chosen, No Camera pressed", {{"A cam", "a", "WEB CAM"}}, "a", 1, true, false},
        {"No Camera chosen, a webcam pressed", {{"A cam", "a", "WEB CAM"}}, "none", 0, false, false},
        {"an HD DV camera chosen, a webcam pressed", {{"A cam", "a", "WEB CAM"}, {"DV cam", "dv0", "HD CAM"}}, "dv0", 0,
         true, true},
        {"a webcam chosen, an HD DV camera pressed", {{"A cam", "a", "WEB CAM"}, {"DV cam", "dv0", "HD CAM"}}, "a", 1,
         true, false},
    };
    for (const Case& c : cases) {
        Panel p;
        p.devices = c.devices;
        p.global->setCaptureDevice(c.stored);
        p.controller->initialize();
        giveChannels(p, channels({"demo"}));
        ComboBox* combo = p.controller->mainWindow()->videoSourceCombo();
        auto* list = combo->findChild<QListView*>();
        ASSERT_NE(list, nullptr);
        const int chosen = combo->currentIndex();
        combo->showList(true);
        const QModelIndex row = list->model()->index(c.pressed, 0);
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, list->visualRect(row).center());
        ASSERT_EQ(combo->currentIndex(), c.pressed) << c.name << ": the press moves the list's row";
        ASSERT_NE(combo->currentIndex(), chosen) << c.name;
        combo->showList(false);
        EXPECT_EQ(p.global->getCaptureDevice(), c.stored) << c.name;
        GetCameraModeCmd camera;
        p.exec(camera);
        EXPECT_EQ(camera.result, c.cameraMode) << c.name;
        p.controller->startBroadcastRequest();
        EXPECT_EQ(p.postedCount(MessageBoxCmd::kId), c.warned ? 1 : 0) << c.name;
        EXPECT_EQ(p.postedCount(StartBroadcastRequestCmd::kId), c.warned ? 0 : 1) << c.name;
    }
}

TEST(MainDialogCommanderTest, ADeviceEventOnAirOnlyMarksTheListForLater)
{
    Panel p;
    p.devices = {{"A cam", "a", "WEB CAM"}};
    p.controller->initialize();
    StartBroadcastCmd start;
    p.exec(start);
    p.devices.push_back({"B cam", "b", "WEB CAM"});
    DeviceStateEventCmd arrived("b", DeviceState::Arrived);
    p.exec(arrived);
    EXPECT_EQ(p.controller->videoSources().size(), 1u);
    StopBroadcastFinishedCmd stopped;
    p.exec(stopped);
    EXPECT_EQ(p.controller->videoSources().size(), 2u);
}

TEST(MainDialogCommanderTest, TheQualityComboListsTheOfferedLevelsAndAppliesAChoice)
{
    Panel p;
    p.controller->initialize();
    QComboBox* combo = p.controller->mainWindow()->qualityCombo();
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        EXPECT_FALSE(text.startsWith("Medium Quality") || text.startsWith("High Quality") ||
                     text.startsWith("HD Quality"))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith("Kbps)")) << text.toStdString();
    }
    EXPECT_EQ(combo->count(), 8);
    EXPECT_EQ(combo->toolTip(), combo->currentText()) << "the whole row, which the closed combo may shorten";
    const int game = combo->findData(9);
    ASSERT_GE(game, 0);
    combo->setCurrentIndex(game);
    EXPECT_EQ(combo->toolTip(), combo->itemText(game));
    p.controller->oncomboQualityActivated(game);
    EXPECT_EQ(p.settingsRoot->getCurrentLevel(), 9);
    EXPECT_EQ(p.root.count(TryToApplyVideoSettingsCmd::kId), 1);
    EXPECT_EQ(p.root.count(ApplyVideoSettingsCmd::kId), 1);
}

TEST(MainDialogCommanderTest, TheGameButtonKeepsCustomQuality)
{
    Panel p;
    p.controller->initialize();
    p.settingsRoot->setCurrentLevel(10);
    p.controller->onbtnGameClicked(true);
    EXPECT_EQ(p.settingsRoot->getCurrentLevel(), 10);
    EXPECT_EQ(p.root.count(EnableGameModeCmd::kId), 1);
    p.settingsRoot->setCurrentLevel(1);
    p.controller->onbtnGameClicked(true);
    EXPECT_EQ(p.settingsRoot->getCurrentLevel(), 9);
}

// Back from game mode on the screen button, the quality is the one the game button replaced;
// one chosen during game mode stays.
TEST(MainDialogCommanderTest, TheScreenButtonGivesBackTheQualityBeforeGameMode)
{
    Panel p;
    p.controller->initialize();
    QComboBox* combo = p.controller->mainWindow()->qualityCombo();
    p.controller->oncomboQualityActivated(combo->findData(1));
    p.controller->onbtnGameClicked(true);
    ASSERT_EQ(p.settingsRoot->getCurrentLevel(), 9);
    p.controller->onbtnScreenClicked(true);
    EXPECT_EQ(p.settingsRoot->getCurrentLevel(), 1);
    EXPECT_EQ(combo->currentData().toInt(), 1);

    p.controller->onbtnGameClicked(true);
    p.controller->oncomboQualityActivated(combo->findData(0));
    p.controller->onbtnScreenClicked(true);
    EXPECT_EQ(p.settingsRoot->getCurrentLevel(), 0) << "a quality chosen in game mode stays";
}

TEST(MainDialogCommanderTest, CountedProgressWithMaximumThree)
{
    Panel p;
    SetProgressMaxCmd max(3);
    p.exec(max);
    std::vector<int> shown;
    for (int i = 0; i < 5; ++i) {
        ShowStartingProgressCmd step(QString("step %1").arg(i));
        p.exec(step);
        shown.push_back(p.controller->waitBox()->progressBar->value);
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 33, 66, 100, 100}));
    EXPECT_EQ(p.controller->waitBox()->statusLine->text(), "step 4");
    SetProgressMaxCmd none(0);
    p.exec(none);
    ShowStoppingProgressCmd a("a"), b("b");
    p.exec(a);
    EXPECT_EQ(p.controller->waitBox()->progressBar->value, 0);
    p.exec(b);
    EXPECT_EQ(p.controller->waitBox()->progressBar->value, 100);
}

TEST(MainDialogCommanderTest, TheProcessingLineShowsTwoDecimalsAndHidesBelowZero)
{
    Panel p;
    p.controller->waitBox()->show();
    ShowBackGroundProgressCmd some(37.5);
    p.exec(some);
    EXPECT_EQ(p.controller->waitBox()->secondLine->text(), "Processing 37.50%");
    EXPECT_TRUE(p.controller->waitBox()->secondLine->isVisible());
    ShowBackGroundProgressCmd done(-1.0);
    p.exec(done);
    EXPECT_FALSE(p.controller->waitBox()->secondLine->isVisible());
}

TEST(MainDialogCommanderTest, StatisticsRefreshAtMostEvery50Ms)
{
    Panel p;
    p.controller->initialize();
    p.controller->statsWindow()->show();
    p.now = 1000.0;
    ControlBarSetInfoCmd first(25.7, 800);
    p.exec(first);
    EXPECT_EQ(p.controller->statsWindow()->valueText("Fps:"), "25");
    EXPECT_EQ(p.root.count(NotifyTotalQueueSizeCmd::kId), 1);
    p.now = 1030.0;
    ControlBarSetInfoCmd second(30.0, 900);
    p.exec(second);
    EXPECT_EQ(p.controller->statistics().frameRate.load(), 30) << "stored at once";
    EXPECT_EQ(p.controller->statsWindow()->valueText("Fps:"), "25") << "the labels wait for the period";
    p.now = 1080.0;
    ControlBarSetInfoCmd zero(0.0, -5);
    p.exec(zero);
    EXPECT_EQ(p.controller->statsWindow()->valueText("Fps:"), "30") << "a rate of 0 keeps the last one";
    EXPECT_EQ(p.controller->statsWindow()->valueText("Bdw:"), "900");
}

TEST(MainDialogCommanderTest, TheOutputSizeUnits)
{
    Panel p;
    p.controller->initialize();
    p.controller->statsWindow()->show();
    const std::pair<std::int64_t, const char*> cases[] = {
        {20480, "20480"}, {20481, "20KB"}, {20971520, "20480KB"}, {20971521, "20MB"}, {0, "0"}};
    for (const auto& [bytes, shown] : cases) {
        p.now += 100.0;
        OutPutInfoCmd out(29970, 10, bytes, 5);
        p.exec(out);
        EXPECT_EQ(p.controller->statsWindow()->valueText("Size:"), shown) << bytes;
    }
    EXPECT_EQ(p.controller->statsWindow()->valueText("FpsB:"), "29.9700");
}

TEST(MainDialogCommanderTest, ProfilesAreClampedAndTheQueuesDrainIntoTheProcessingLine)
{
    Panel p;
    p.controller->initialize();
    NotifyAudioVideoMuxerQueueSizeCmd high(7, 3, settings::qualityLevelNumber(40));
    p.exec(high);
    NotifyAudioVideoMuxerQueueSizeCmd low(5, 0, settings::qualityLevelNumber(-2));
    p.exec(low);
    EXPECT_EQ(p.controller->statistics().syncVideo[31].load(), 7);
    EXPECT_EQ(p.controller->statistics().syncVideo[0].load(), 5);
    NotifyProcessorQueueSizeCmd processor(188);
    p.exec(processor);
    NotifyAudioVideoMuxerInternalQueueSizeCmd refresh(0, 0, settings::LevelNormal);
    p.exec(refresh); // total = 7 + 3 + 5 + 188 = 203
    EXPECT_EQ(p.controller->statistics().totalQueue.load(), 203);
    StopBroadcastBreakSourceCmd cut;
    p.exec(cut); // baseline 203
    NotifyProcessorQueueSizeCmd drained(35);
    p.exec(drained);
    p.now += 100.0;
    p.exec(refresh); // total 50
    ASSERT_FALSE(p.root.drainPercents.empty());
    EXPECT_NEAR(p.root.drainPercents.back(), 100.0 - 50.0 / 203.0 * 100.0, 1e-9);
    NotifyProcessorQueueSizeCmd grown(400);
    p.exec(grown);
    p.now += 100.0;
    p.exec(refresh);
    EXPECT_EQ(p.root.drainPercents.back(), 0.0);
    // On air no drain is shown.
    StartBroadcastCmd start;
    p.exec(start);
    const size_t shown = p.root.drainPercents.size();
    p.now += 100.0;
    p.exec(refresh);
    EXPECT_EQ(p.root.drainPercents.size(), shown);
}

struct NoticeCase {
    const char* name;
    bool autorecord;
    bool previewOnly;
    bool game;
    SaveRecordingAnswer choice;
    const char* title;
    const char* hooked;
    std::vector<QString> renames;
    const char* action; // nullptr: no request
    const char* sentTitle;
};

TEST(MainDialogCommanderTest, TheRecordingNoticeGatesAndItsQuery)
{
    constexpr SaveRecordingAnswer K = SaveRecordingAnswer::Keep, D = SaveRecordingAnswer::Delete;
    const NoticeCase cases[] = {
        {"autorecord off", false, false, false, K, "x", "", {}, nullptr, nullptr},
        {"preview only", true, true, false, K, "x", "", {}, nullptr, nullptr},
        {"keep without title", true, false, false, K, "", "", {}, nullptr, nullptr},
        {"keep with a title", true, false, false, K, "a/b?c", "", {"a_b_c"}, "add", "a_b_c"},
        {"delete without title: no rename", true, false, false, D, "", "", {}, "remove", nullptr},
        {"delete with a title", true, false, false, D, "old", "", {"old"}, "remove", nullptr},
        {"game: the hooked game", true, false, true, K, "", "game.bin", {"game.bin"}, "add", "game.bin"},
        {"game without a hooked game", true, false, true, K, "", "", {}, nullptr, nullptr},
    };
    for (const NoticeCase& c : cases) {
        Panel p;
        p.global->setAutorecord(c.autorecord);
        p.global->setRtmpPreviewOnly(c.previewOnly);
        p.global->setCaptureGame(c.game);
        p.global->setRtmpQuorvanChannel("demo-1");
        p.global->setUserName("demo");
        p.global->setPassword("strevix-demo");
        p.root.saveChoice = c.choice;
        p.root.saveTitle = c.title;
        p.root.hookedProcess = c.hooked;
        p.controller->sendRecordingNotice();
        EXPECT_EQ(p.root.count(SaveRecordingWindowCmd::kId), c.autorecord && !c.previewOnly && !c.game ? 1 : 0) << c.name;
        EXPECT_EQ(p.root.renamedTo, c.renames) << c.name;
        if (!c.action) {
            EXPECT_TRUE(p.notices.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(p.notices.size(), 1u) << c.name;
        const QUrl& url = p.notices[0];
        EXPECT_EQ(url.host(), "xdemo-1x.localhost") << c.name;
        EXPECT_EQ(url.path(), "/recordingService") << c.name;
        QStringList keys;
        for (const auto& item : QUrlQuery(url).queryItems())
            keys << item.first;
        QStringList expected = {"channel", "username", "password", "action"};
        if (c.sentTitle)
            expected << "title";
        EXPECT_EQ(keys, expected) << c.name;
        EXPECT_EQ(QUrlQuery(url).queryItemValue("action"), c.action) << c.name;
        if (c.sentTitle) {
            EXPECT_EQ(QUrlQuery(url).queryItemValue("title", QUrl::FullyDecoded), c.sentTitle) << c.name;
        }
    }
}

TEST(MainDialogCommanderTest, AChannelNameThatIsNoHostLabelSendsNoNotice)
{
    for (const char* channel : {"evil.example.com/", "a@b", "x y", "a:1"}) {
        Panel p;
        p.global->setAutorecord(true);
        p.global->setRtmpQuorvanChannel(channel);
        p.root.saveTitle = "show";
        p.controller->sendRecordingNotice();
        EXPECT_TRUE(p.notices.empty()) << channel;
        EXPECT_EQ(p.root.renamedTo.size(), 1u) << "the local rename does not depend on the notice";
    }
}

TEST(MainDialogCommanderTest, TheGameHotKeysAreDebounced)
{
    Panel p;
    p.controller->initialize();
    ASSERT_EQ(p.hotKeyRows.size(), 19u);
    EXPECT_EQ(p.hotKeyRows[14].key, 68);
    EXPECT_EQ(p.hotKeyRows[14].modifiers, 0x0E000000u);
    EXPECT_EQ(p.hotKeyRows[16].key, 145);
    EXPECT_EQ(p.hotKeyRows[16].modifiers, 0x08000000u);
    // Outside game mode: the minimise key toggles the bar at once, the game keys do nothing.
    p.actions.at(PanelKeyMinimize)();
    p.actions.at(PanelKeyMinimize)();
    EXPECT_EQ(p.root.count(MinimizeButtonPressedCmd::kId), 2);
    p.actions.at(PanelKeyInteractive)();
    p.actions.at(PanelKeyHudPosition)();
    EXPECT_EQ(p.root.count(GameInteractiveModeCmd::kId), 0);
    EXPECT_EQ(p.root.count(GameChangeHUDPositionCmd::kId), 0);
    p.global->setCaptureGame(true);
    p.now = 5000;
    p.actions.at(PanelKeyMinimize)();
    p.now = 5150;
    p.actions.at(PanelKeyMinimize)();
    p.now = 5300;
    p.actions.at(PanelKeyMinimize)();
    EXPECT_EQ(p.root.count(ChangeMinimizeStateCmd::kId), 1) << "each press moves the last-press time";
    p.now = 5600;
    p.actions.at(PanelKeyMinimize)();
    EXPECT_EQ(p.root.count(ChangeMinimizeStateCmd::kId), 2);
    p.actions.at(PanelKeyInteractive)();
    p.actions.at(PanelKeyHudTab)();
    EXPECT_EQ(p.root.count(GameInteractiveModeCmd::kId), 1);
    EXPECT_EQ(p.root.count(GameSwitchHudTabCmd::kId), 1);
}

// Sign out forgets the account; the Remember me choice stays as the user left it.
TEST(MainDialogCommanderTest, SignOutForgetsTheAccountAndHidesTheTray)
{
    for (const bool remembered : {true, false}) {
        SCOPED_TRACE(remembered ? "remembered" : "not remembered");
        Panel p;
        p.global->setUserName("demo");
        p.global->setRememberUser(remembered);
        if (remembered)
            p.global->setPassword("strevix-demo");
        else
            p.global->keepForSession("password", "strevix-demo");
        p.global->setRtmpQuorvanChannel("demo");
        p.controller->initialize();
        p.controller->mainWindow()->signOutButton()->click();
        EXPECT_EQ(p.global->getUserName(), "");
        EXPECT_EQ(p.global->getPassword(), "");
        EXPECT_EQ(p.global->getRtmpQuorvanChannel(), "");
        EXPECT_EQ(p.global->getRememberUser(), remembered);
        ASSERT_FALSE(p.root.shownMasks.empty());
        EXPECT_EQ(p.root.shownMasks.back(), HubWindow::Login);
        EXPECT_EQ(p.root.count(ShowTrayIconCmd::kId), 1);
        EXPECT_EQ(p.cleared, std::vector<int>{PanelKeyRecord});
    }
}

// The tray's "Show Strevix" and "Refresh" send the show-all command through the tree, where the
// control bar's controller answers it too (a bar minimised during a show comes back).
TEST(MainDialogCommanderTest, TheTraysShowAndRefreshReachEveryWindowsController)
{
    Panel p;
    p.controller->initialize();
    MainWindow* w = p.controller->mainWindow();
    w->trayItem(MainWindow::TrayShow)->trigger();
    EXPECT_EQ(p.root.count(MinimizeAllWindowsCmd::kId), 1);
    w->trayItem(MainWindow::TrayRefresh)->trigger();
    EXPECT_EQ(p.root.count(MinimizeAllWindowsCmd::kId), 2);
}

TEST(MainDialogCommanderTest, TheTrayToolTipNamesTheHookedGame)
{
    Panel p;
    p.controller->initialize();
    EXPECT_EQ(p.controller->mainWindow()->trayToolTip(), "Strevix 20.2.61");
    GameHookedProcessInfoCmd hooked(1, "game.bin");
    p.exec(hooked);
    EXPECT_EQ(p.controller->mainWindow()->trayToolTip(), "Strevix 20.2.61\nHooked process: game.bin");
    GameHookedProcessInfoCmd gone(0, "game.bin");
    p.exec(gone);
    EXPECT_EQ(p.controller->mainWindow()->trayToolTip(), "Strevix 20.2.61");
}

// The game capture asks at each game-mode start whether the page is logged in to Twitter: the
// answer is the page's last report, "success" alone meaning logged in.
TEST(MainDialogCommanderTest, TwitterStatusIsThePagesLastLoginReport)
{
    Panel p;
    p.controller->initialize();
    auto status = [&] {
        TwitterStatusCmd asked;
        p.exec(asked);
        return asked.result;
    };
    EXPECT_FALSE(status()) << "no report yet";
    QtExtObject* page = p.controller->mainWindow()->pageObject();
    page->Strevix_LoginResult("success");
    EXPECT_TRUE(status());
    EXPECT_TRUE(status()) << "asking does not forget it";
    page->Strevix_LoginResult("Success");
    EXPECT_FALSE(status());
    page->Strevix_LoginResult("success");
    page->Strevix_LoginResult("failed");
    EXPECT_FALSE(status());
}

TEST(MainDialogCommanderTest, LinksOpenOnlyForHttpAndTheFlashInstallerIsNotAvailable)
{
    Panel p;
    p.controller->initialize();
    MainWindow* w = p.controller->mainWindow();
    auto* view = static_cast<NullWebView*>(w->mainView());
    view->clickLink(QUrl("https://example.org/a?b=c"));
    view->clickLink(QUrl("file:///etc/passwd"));
    view->clickLink(QUrl("javascript:alert(1)"));
    view->clickLink(QUrl("DOWNLOADFLASHINSTREVIX"));
    ASSERT_EQ(p.opened.size(), 1u);
    EXPECT_EQ(p.opened[0], "https://example.org/a?b=c");
}

TEST(MainDialogCommanderTest, TheTrayMenuStates)
{
    Panel p;
    p.global->setMenucrashitem(true);
    p.controller->initialize();
    EXPECT_TRUE(p.controller->mainWindow()->trayItem(MainWindow::TrayCrash)->isVisible());
    MainWindow* w = p.controller->mainWindow();
    w->initTrayIcon(); // a second call changes nothing
    EXPECT_FALSE(w->trayItem(MainWindow::TrayStop)->isEnabled());
    EXPECT_TRUE(w->trayItem(MainWindow::TrayGoLive)->isEnabled());
    w->setTrayMenuEnabled(false, true);
    for (int i = 0; i < MainWindow::TrayItemCount; ++i)
        EXPECT_EQ(w->trayItem(MainWindow::TrayItem(i))->isEnabled(), i == MainWindow::TrayCrash) << i;
    w->setTrayMenuEnabled(true, true);
    EXPECT_TRUE(w->trayItem(MainWindow::TrayStop)->isEnabled());
    EXPECT_TRUE(w->trayItem(MainWindow::TrayShowControlBar)->isEnabled());
    EXPECT_FALSE(w->trayItem(MainWindow::TrayGoLive)->isEnabled());
    EXPECT_FALSE(w->trayItem(MainWindow::TrayLogoff)->isEnabled());
    EXPECT_FALSE(w->trayItem(MainWindow::TrayOpenAtLogin)->isEnabled());
    EXPECT_FALSE(w->trayItem(MainWindow::TrayExit)->isEnabled());
    p.global->setMenucrashitem(false);
    p.controller->applySettingsToPanel();
    EXPECT_FALSE(w->trayItem(MainWindow::TrayCrash)->isVisible()) << "menucrashitem is off";
}

TEST(MainDialogCommanderTest, ShowTrayIconDecidesWhetherTheLastWindowEndsTheProgram)
{
    Panel p;
    p.controller->initialize();
    ShowTrayIconCmd show(true);
    p.exec(show);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    ShowTrayIconCmd hide(false);
    p.exec(hide);
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

} // namespace

// Exit during a show (the panel's close button, the tray's Exit) asks first; only a Yes quits.
// Idle, or testing the sound, it quits at once.
TEST(MainDialogCommanderTest, ExitDuringABroadcastAsksAndOnlyYesQuits)
{
    struct Case {
        BroadcastState state;
        MessageBoxAnswer answer;
        bool asks, quits;
    };
    using A = MessageBoxAnswer;
    const Case cases[] = {
        {BroadcastState::Idle, A::None, false, true},
        {BroadcastState::AudioTest, A::None, false, true},
        {BroadcastState::Starting, A::No, true, false},
        {BroadcastState::OnAir, A::No, true, false},
        {BroadcastState::OnAir, A::None, true, false},
        {BroadcastState::OnAir, A::Yes, true, true},
        {BroadcastState::WaitingToReconnect, A::Yes, true, true},
    };
    for (const Case& c : cases) {
        for (const bool tray : {false, true}) {
            SCOPED_TRACE(std::string(broadcastStateName(c.state)) + " answer " + std::to_string(int(c.answer)) +
                         (tray ? " tray" : " close button"));
            BroadcastState state = c.state;
            Panel p([&state](MainDialogCommander::Seams& s) { s.broadcastState = [&state] { return state; }; });
            p.controller->initialize();
            p.root.boxAnswer = c.answer;
            if (tray)
                p.controller->onbtnExitPressed();
            else
                p.controller->onbtnCloseClicked(false);
            EXPECT_EQ(p.root.asked.size(), c.asks ? 1u : 0u);
            if (c.asks && !p.root.asked.empty()) {
                EXPECT_TRUE(p.root.asked[0].contains("on air")) << p.root.asked[0].toStdString();
            }
            EXPECT_EQ(p.root.count(QuitCmd::kId), c.quits ? 1 : 0);
        }
    }
}
