// The tray's "Show Strevix" during a show, on a real X server with a window manager (openbox) or
// without one as the program is built: the UI hub with the real main panel and control bar
// controllers, the bar minimised from its own button, and the tray entry bringing it back,
// mapped again, leaving the panel shown or hidden as the show has it. The screenshots stay in
// <build>/screenshots.
#include "core/Commands.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "dialogs/controlbar/BroadcastDialogCommander.h"
#include "dialogs/controlbar/BroadcastWindow.h"
#include "dialogs/main/MainDialogCommander.h"
#include "dialogs/main/MainWindow.h"
#include "os/Keyring.h"
#include "tests/core/support/CommandRootFake.h"
#include "ui/kit/Menu.h"
#include "ui/kit/WebView.h"
#include "ui/shell/UICommander.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/core/support/StackingCheck.h"

#if STREVIX_SCREENSHOT_WM
#define ShowFromTrayTest ShowFromTrayUnderOpenboxTest
#else
#define ShowFromTrayTest ShowFromTrayWithoutManagerTest
#endif

namespace {

class ShowFromTrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(stacking::serverAsBuilt());
        WebView::useNullViews(true);
        store = std::make_unique<settings::QuorvanSettings>(dir.path().toStdString() + "/",
                                                            std::make_shared<os::MemoryKeyring>());
        store->loadAll();
        UICommander::Seams seams;
        seams.mainDialog = [this](CommandTarget* parent, const char* name) {
            MainDialogCommander::Seams s;
            s.commandRoot = &root;
            s.settings = store.get();
            s.saveAll = [] {};
            s.openUrl = [](const QString&) { return true; };
            s.broadcastState = [] { return BroadcastState::OnAir; };
            s.videoSources = [] { return std::vector<PanelVideoSource>{}; };
            s.registerHotKeys = [](const std::vector<settings::HotKeyEntry>&, const std::map<int, std::function<void()>>&) {};
            s.clearHotKey = [](int) {};
            s.sendNotice = [](const QUrl&) {};
            panel = new MainDialogCommander(parent, name, std::move(s));
            return panel;
        };
        seams.broadcastDialog = [this](CommandTarget* parent, const char* name) {
            BroadcastDialogCommander::Seams s;
            s.commandRoot = &root;
            s.global = [this] { return store->getGlobalSettings(); };
            s.general = [this] { return store->getCurrentGeneralSettings(); };
            s.saveAll = [] { return true; };
            s.cameraMode = [] { return false; };
            s.postCommand = [](Command* c) { delete c; };
            s.startTimer = false;
            bar = new BroadcastDialogCommander(parent, name, std::move(s));
            return bar;
        };
        hub = new UICommander(&root, "UICommander", std::move(seams));
        root.addChild(hub);
        panel->initialize();
        bar->initialize();
    }
    void TearDown() override
    {
        if (hub) {
            root.removeChild(hub);
            delete hub;
        }
    }
    void run(Command& command) { root.execCommand(&command); }

    QTemporaryDir dir;
    std::unique_ptr<settings::QuorvanSettings> store;
    CommandRootFake root;
    UICommander* hub = nullptr;
    MainDialogCommander* panel = nullptr;
    BroadcastDialogCommander* bar = nullptr;
};

void shoot(const std::string& name)
{
    std::string shot = "tray_show_";
    shot.append(stacking::variant()).append("_").append(name);
    captureAndCompare(*screenshotServer(), shot, 1024, 768, "");
}

// The show's windows with the panel among them, and without it (the preferences' "minimise on
// start": the panel is hidden while on air and stays so).
TEST_F(ShowFromTrayTest, ShowStrevixBringsBackTheBarMinimisedDuringAShow)
{
    StartBroadcastCmd start;
    bar->execCommand(&start);
    BroadcastWindow* window = bar->bar();
    MainWindow* main = panel->mainWindow();
    struct Case {
        const char* name;
        HubWindows shown;
    };
    for (const Case& c : {Case{"with_panel", HubWindow::Main | HubWindow::ControlBar},
                          Case{"panel_hidden", HubWindows(HubWindow::ControlBar)}}) {
        const bool withPanel = c.shown.has(HubWindow::Main);
        ShowWindowsCmd onAir(c.shown);
        run(onAir);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000)) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return stacking::viewable(window) && main->isVisible() == withPanel; }, 10000))
            << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return stacking::painted(window); }, 10000)) << c.name;
        shoot(std::string(c.name) + "_on_air");

        // The bar's own minimise button.
        MinimizeButtonPressedCmd minimize;
        run(minimize);
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, 10000)) << c.name;
        if (STREVIX_SCREENSHOT_WM) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !stacking::viewable(window); }, 10000))
                << c.name << ": the manager left the minimised bar on screen";
        }
        shoot(std::string(c.name) + "_bar_minimised");

        main->trayItem(MainWindow::TrayShow)->trigger();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !window->isMinimized() && stacking::viewable(window) && stacking::painted(window); }, 10000))
            << c.name << ": the bar did not come back: minimised " << window->isMinimized() << ", viewable "
            << stacking::viewable(window) << ", on screen " << stacking::painted(window);
        EXPECT_TRUE(window->isVisible()) << c.name;
        EXPECT_EQ(main->isVisible(), withPanel) << c.name << ": the panel stays as it was";
        shoot(std::string(c.name) + "_bar_back");
    }
}

} // namespace
