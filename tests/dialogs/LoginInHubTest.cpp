// The login controller as the UI hub's controller of the login window: the window it makes (at
// initialize, or at the hub's first show) is the one the hub shows, hides and reports, the
// remembered user is filled in before it shows, and a failed login brings it back through the hub.
#include "dialogs/LoginCommander.h"
#include "tests/dialogs/LoginWait.h"
#include "dialogs/login/LoginWindow.h"

#include "core/settings/Sections.h"
#include "os/Keyring.h"
#include "tests/ui/services/ServiceTestSupport.h"
#include "tools/rtmp/NginxPeer.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Edit.h"
#include "ui/shell/UICommander.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class LoginInHub : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::mkdir(dir.c_str(), 0700);
        global = std::make_shared<settings::GlobalSettings>();
        global->setKeyring(std::make_shared<os::MemoryKeyring>());
        global->init(dir + "/strevix_global.xml", "global");
        global->load();

        UICommander::Seams seams;
        seams.login = [this](CommandTarget* parent, const char* name) {
            LoginCommander::Seams login;
            login.commandRoot = &root;
            login.global = global;
            login.guide.servers = {"login-guide-never-used.invalid"};
            // Read at each login: a port nothing listens on, so the connection is refused.
            login.readGuide = [this] {
                ChannelGuideConfig config;
                config.servers = {"127.0.0.1"};
                config.port = refusedPort;
                config.timeoutMs = 600;
                ++guideReads;
                return config;
            };
            controller = new LoginCommander(parent, name, std::move(login));
            return controller;
        };
        hub = new UICommander(&root, "UICommander", std::move(seams));
        root.addChild(hub);
    }
    void TearDown() override
    {
        root.removeChild(hub);
        delete hub;
        rtmptest::removeTree(dir);
    }

    LoginWindow* window() const { return dynamic_cast<LoginWindow*>(hub->holderOf(HubWindow::Login)->firstWindow(HubWindow::Login)); }
    void showWindows(HubWindows mask)
    {
        ShowWindowsCmd show(mask);
        root.execCommand(&show);
    }
    HubWindows visibleMask()
    {
        GetVisibleWindowsCmd visible;
        root.execCommand(&visible);
        return visible.windows;
    }

    std::string dir = rtmptest::makeTempDir("strevix-login-hub");
    std::shared_ptr<settings::GlobalSettings> global;
    RecordingRoot root;
    UICommander* hub = nullptr;
    LoginCommander* controller = nullptr;
    int refusedPort = rtmptest::freeLoopbackPort();
    int guideReads = 0;
};

TEST_F(LoginInHub, TheHubHoldsTheLoginControllerWhoseWindowComesWithInitialize)
{
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(hub->holderOf(HubWindow::Login), controller);
    EXPECT_EQ(window(), nullptr) << "no window before initialize";

    controller->initialize();
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window(), controller->loginWindow());
    EXPECT_FALSE(window()->isVisible());
    EXPECT_FALSE(visibleMask().has(HubWindow::Login));

    showWindows(HubWindow::Login);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_TRUE(visibleMask().has(HubWindow::Login));

    showWindows({});
    EXPECT_FALSE(window()->isVisible());
}

// Start-up shows the login window before the tree is initialized: the hub's show makes it, with
// the remembered user, and the later initialize keeps that window and what was typed into it.
TEST_F(LoginInHub, TheHubsFirstShowMakesTheWindowAndInitializeKeepsIt)
{
    global->setUserName("anna");
    global->setRememberUser(true);
    showWindows(HubWindow::Login);
    LoginWindow* shown = window();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_TRUE(visibleMask().has(HubWindow::Login));
    EXPECT_EQ(shown->userNameEdit()->text(), "anna");

    shown->passwordEdit()->setText("typed before the tree was ready");
    controller->initialize();
    EXPECT_EQ(window(), shown);
    EXPECT_EQ(hub->holderOf(HubWindow::Login)->windows(HubWindow::Login).size(), 1u);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->passwordEdit()->text(), "typed before the tree was ready");
}

TEST_F(LoginInHub, TheRememberedUserIsFilledInEachTimeTheHubShowsTheWindow)
{
    controller->initialize();
    global->setUserName("anna");
    global->setPassword("k3y-of-anna");
    global->setRememberUser(true);
    window()->userNameEdit()->setText("typed");

    showWindows(HubWindow::Login);
    EXPECT_EQ(window()->userNameEdit()->text(), "anna");
    EXPECT_EQ(window()->passwordEdit()->text(), "k3y-of-anna");
    EXPECT_TRUE(window()->rememberBox()->isChecked());

    // Without a remembered user the edits keep what they hold and the box is cleared.
    global->setRememberUser(false);
    window()->userNameEdit()->setText("typed");
    showWindows(HubWindow::Login);
    EXPECT_EQ(window()->userNameEdit()->text(), "typed");
    EXPECT_FALSE(window()->rememberBox()->isChecked());
}

TEST_F(LoginInHub, AJoinedWindowIsKeptAndNoOtherIsMade)
{
    LoginWindow own(nullptr);
    controller->attachWindow(&own);
    controller->initialize();
    EXPECT_EQ(window(), &own);
    EXPECT_EQ(hub->holderOf(HubWindow::Login)->windows(HubWindow::Login).size(), 1u);

    LoginWindow other(nullptr);
    controller->attachWindow(&other);
    EXPECT_EQ(window(), &other) << "a new join replaces the old one";
    EXPECT_EQ(hub->holderOf(HubWindow::Login)->windows(HubWindow::Login).size(), 1u);
}

TEST_F(LoginInHub, QuitClosesTheLoginWindow)
{
    controller->initialize();
    showWindows(HubWindow::Login);
    ASSERT_TRUE(window()->isVisible());
    QuitCmd quit;
    root.execCommand(&quit);
    EXPECT_FALSE(window()->isVisible());
}

TEST_F(LoginInHub, ARefusedConnectionTellsConnectionFailedAndTheHubShowsTheLoginWindowAgain)
{
    controller->initialize();
    showWindows(HubWindow::Login);
    LoginCmd login;
    login.userName = "demo";
    login.password = "strevix-demo";
    root.execCommand(&login);
    ASSERT_TRUE(finishLogin(*controller));

    EXPECT_EQ(guideReads, 1) << "the installation's servers are read at the login";
    ASSERT_EQ(root.posted().size(), 1u);
    EXPECT_EQ(root.posted()[0].text, "Connection failed");
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(visibleMask() & (HubWindow::Login | HubWindow::Main), HubWindow::Login);
    EXPECT_EQ(window()->userNameEdit()->text(), "demo");
}

} // namespace
