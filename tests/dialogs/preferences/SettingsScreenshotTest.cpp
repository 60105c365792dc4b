// Every tab of the preferences window on a real X server, filled by its controller from a
// settings tree, compared with its stored picture. The screenshots stay in <build>/screenshots.
#include "tests/core/support/XvfbServer.h"
#include "tests/core/support/ScreenshotCheck.h"
#include "tests/dialogs/preferences/PreferencesTestSupport.h"

#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Edit.h"

#include <QComboBox>

namespace {

class SettingsScreenshot : public PreferencesFixture {};

TEST_F(SettingsScreenshot, EveryTabDrawsLikeItsReference)
{
    const XvfbServer* server = screenshotServer();
    ASSERT_NE(server, nullptr) << "Xvfb did not start";
    CommandTarget::markGuiThread();
    sources = {{"USB Camera", "/dev/video0", "WEB CAM"}, {"Capture card", "card0", "Capture card", true, true}};
    auto global = store->getGlobalSettings();
    global->setCaptureDevice("/dev/video0");
    global->setRecordCursor(true);
    global->setHighlightCursor(true);
    global->setHighlightSize(60);
    global->setDisplayPrewievResult(true);
    global->setRtmpQuorvanChannel("mychannel");
    global->setText("SH_RECORD", "118 0 118 0");                       // F7
    global->setText("SH_STOP", "119 0 119 0");                         // F8
    global->setText("SH_ZOOMIN", "38 67108864 38 67108864");           // Ctrl+Up
    global->setText("SH_HUD_POSITION", "72 167772160 72 167772160");   // Shift+Alt+H
    store->getGameCaptureSettings()->setIconPosition(1);
    store->getGameCaptureSettings()->setGameFps(true);
    store->getGameCaptureSettings()->setGameFpsLimit(30);
    open(settings::LevelHigh);
    // Built and filled, never drawn: the tabs' pictures wait for the first draw.
    EXPECT_FALSE(w().tabBackgroundsPainted());
    controller->afterShow(HubWindow::Preferences, BroadcastState::Idle);
    controller->oneditHighlightMouseChanged();
    const char* names[] = {"prefs_general", "prefs_video", "prefs_audio", "prefs_desktop",
                           "prefs_game",    "prefs_hotkeys", "prefs_3dlive"};
    EmbeddedButton* SettingsWindow::*buttons[] = {&SettingsWindow::btnTabGeneral, &SettingsWindow::btnTabVideo,
                                                  &SettingsWindow::btnTabAudio,   &SettingsWindow::btnTabDesktop,
                                                  &SettingsWindow::btnTabGame,    &SettingsWindow::btnTabHotkeys,
                                                  &SettingsWindow::btnTab3DLive};
    for (int tab = 1; tab <= SettingsWindow::kTabCount; ++tab) {
        (w().*buttons[tab - 1])->click();
        ASSERT_EQ(w().currentTab(), tab);
        expectWindowLikeReference(*server, w(), names[tab - 1], STREVIX_TEST_SOURCE_DIR "/reference");
        EXPECT_TRUE(w().tabBackgroundsPainted());
    }
}

} // namespace
