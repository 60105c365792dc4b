// The login controller joined to the real login window, against the local service: what is typed
// into the window's fields and the button clicked decide what happens.
#include "dialogs/LoginCommander.h"
#include "dialogs/login/LoginWindow.h"
#include "tests/dialogs/LoginWait.h"

#include "core/settings/Sections.h"
#include "os/Keyring.h"
#include "tests/core/support/LogCapture.h"
#include "tests/ui/services/ServiceTestSupport.h"
#include "tools/service/LocalService.h"
#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Edit.h"
#include "ui/services/ServiceCommands.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using servicetest::LocalService;

namespace {

class ChannelRoot : public RecordingRoot {
public:
    void execCommand(Command* command) override
    {
        if (auto* info = dynamic_cast<ChannelsInfoCmd*>(command)) {
            for (const ChannelInfo& c : *info->channels)
                channels.push_back(c.shortName);
        }
        if (auto* visible = dynamic_cast<GetVisibleWindowsCmd*>(command))
            visible->windows = visibleWindows;
        RecordingRoot::execCommand(command);
    }
    std::vector<std::string> channels;
    HubWindows visibleWindows;
};

class LoginWindowJoin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.ready());
        ::mkdir(dir.c_str(), 0700);
        global = std::make_shared<settings::GlobalSettings>();
        global->setKeyring(std::make_shared<os::MemoryKeyring>());
        global->init(dir + "/strevix_global.xml", "global");
        global->load();

        LoginCommander::Seams parts;
        parts.commandRoot = &root;
        parts.global = global;
        parts.openUrl = [this](const QString& url) {
            opened.push_back(url);
            return true;
        };
        parts.guide.servers = {"127.0.0.1"};
        parts.guide.port = service.port();
        parts.guide.namespaceUri = "http://authservice.zelmora.com";
        parts.guide.timeoutMs = 600;
        controller = std::make_unique<LoginCommander>(nullptr, "LoginCommander", parts);
        controller->attachWindow(&window);
        window.show();
        window.activateWindow();
    }
    void TearDown() override { rtmptest::removeTree(dir); }

    void type(const char* user, const char* password)
    {
        QTest::keyClicks(window.userNameEdit(), user);
        QTest::keyClicks(window.passwordEdit(), password);
    }
    static void click(Button* button)
    {
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    }

    LocalService service{STREVIX_SOURCE_DIR};
    std::string dir = rtmptest::makeTempDir("strevix-login-window");
    std::shared_ptr<settings::GlobalSettings> global;
    ChannelRoot root;
    std::vector<QString> opened;
    class LoginWindow window{nullptr};
    std::unique_ptr<LoginCommander> controller;
};

const std::vector<std::string> kDemoChannels{"demo", "demo-pro", "friends-live"};

TEST_F(LoginWindowJoin, TheDemoAccountTypedAndLoginClickedGivesItsChannels)
{
    LogCapture capture;
    type(LocalService::kDemoUser, LocalService::kDemoPassword);
    click(window.loginButton());
    ASSERT_TRUE(finishLogin(*controller));

    EXPECT_EQ(root.channels, kDemoChannels);
    EXPECT_TRUE(root.posted().empty());
    EXPECT_EQ(global->getUserName(), LocalService::kDemoUser);
    EXPECT_FALSE(global->getRememberUser()) << "the box was left clear";
    EXPECT_EQ(rtmptest::readFile(capture.path()).find(LocalService::kDemoPassword), std::string::npos);
}

TEST_F(LoginWindowJoin, ReturnInThePasswordFieldLogsInWithTheTickedBox)
{
    type(LocalService::kDemoUser, LocalService::kDemoPassword);
    QCursor::setPos(window.rememberBox()->mapToGlobal(QPoint(8, 8))); // the box takes a release only under the cursor
    QTest::mouseClick(window.rememberBox(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    ASSERT_TRUE(window.rememberBox()->isChecked());
    QTest::keyClick(window.passwordEdit(), Qt::Key_Return);
    ASSERT_TRUE(finishLogin(*controller));

    EXPECT_EQ(root.channels, kDemoChannels);
    EXPECT_TRUE(global->getRememberUser());
}

TEST_F(LoginWindowJoin, AWrongPasswordIsToldInABoxAndTheLoginWindowComesBack)
{
    type(LocalService::kDemoUser, "not-the-password");
    click(window.loginButton());
    ASSERT_TRUE(finishLogin(*controller));

    ASSERT_EQ(root.posted().size(), 1u);
    EXPECT_EQ(root.posted()[0].title, "Error");
    EXPECT_EQ(root.posted()[0].text, "Login failed");
    ASSERT_FALSE(root.executed.empty());
    EXPECT_EQ(root.executed.back().id, ShowWindowsCmd::kId);
    EXPECT_EQ(root.executed.back().windows, HubWindow::Login);
    EXPECT_TRUE(root.channels.empty());
}

TEST_F(LoginWindowJoin, TheOtherButtonsQuitOrOpenTheAccountPages)
{
    click(window.cancelButton());
    click(window.closeButton());
    EXPECT_EQ(root.count(QuitCmd::kId), 2);

    click(window.forgotButton());
    click(window.registerButton());
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[0].contains("/myaccount/retrievepassword")) << opened[0].toStdString();
    EXPECT_TRUE(opened[1].contains("/myaccount/launchchannel")) << opened[1].toStdString();
    EXPECT_TRUE(service.requestsTo(LocalService::kSoapPath).empty()) << "no button but LOGIN logs in";
}

TEST_F(LoginWindowJoin, TheRememberedUserFillsTheWindow)
{
    global->setUserName(LocalService::kDemoUser);
    global->setPassword(LocalService::kDemoPassword);
    global->setRememberUser(true);
    controller->fillRememberedUser();
    EXPECT_EQ(window.userNameEdit()->text(), LocalService::kDemoUser);
    EXPECT_EQ(window.passwordEdit()->text(), LocalService::kDemoPassword);
    EXPECT_TRUE(window.rememberBox()->isChecked());

    click(window.loginButton());
    ASSERT_TRUE(finishLogin(*controller));
    EXPECT_EQ(root.channels, kDemoChannels);
}

// While a silent service is asked, the login window stays up alone (no wait box over its
// buttons) with LOGIN disabled, and CANCEL quits; LOGIN comes back with the answer.
TEST_F(LoginWindowJoin, WhileTheServiceIsAskedTheWindowStaysAndCancelQuits)
{
    service.setMode("silent");
    root.visibleWindows = HubWindow::Login;
    type(LocalService::kDemoUser, LocalService::kDemoPassword);
    click(window.loginButton());
    ASSERT_TRUE(controller->requestPending());
    EXPECT_FALSE(window.loginButton()->isEnabled());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(root.count(ShowWindowsCmd::kId), 0) << "a window set came up over the login window";
    click(window.cancelButton());
    EXPECT_EQ(root.count(QuitCmd::kId), 1);
    QuitCmd quit; // the root hands the program's quit back to the tree
    controller->execCommand(&quit);
    ASSERT_TRUE(finishLogin(*controller, 5000));
    EXPECT_TRUE(window.loginButton()->isEnabled());
    EXPECT_TRUE(root.posted().empty());
}

TEST_F(LoginWindowJoin, AGoneControllerLeavesNoHandlerOnTheWindow)
{
    controller.reset();
    type(LocalService::kDemoUser, LocalService::kDemoPassword);
    click(window.loginButton());
    QTest::keyClick(window.passwordEdit(), Qt::Key_Return);
    EXPECT_TRUE(root.executed.empty());
}

} // namespace
