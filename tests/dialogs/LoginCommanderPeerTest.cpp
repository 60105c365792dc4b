// The login controller against the local service: the road from LOGIN to the main window in
// its exact order, and what the user is told when a step fails.
#include "dialogs/LoginCommander.h"
#include "dialogs/LoginView.h"
#include "tests/dialogs/LoginWait.h"

#include "core/settings/Sections.h"
#include "os/Keyring.h"
#include "tests/core/support/CountingKeyring.h"
#include "tests/core/support/LogCapture.h"
#include "tests/ui/services/ServiceTestSupport.h"
#include "tools/service/LocalService.h"
#include "ui/services/ServiceCommands.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using servicetest::LocalService;

namespace {

class FakeView : public LoginView {
public:
    QString userName() const override { return user; }
    QString password() const override { return pass; }
    bool rememberChecked() const override { return remember; }
    void setUserName(const QString& text) override { user = text; }
    void setPassword(const QString& text) override { pass = text; }
    void setRemember(bool checked) override { remember = checked; }
    void close() override { closed = true; }

    QString user, pass;
    bool remember = false;
    bool closed = false;
};

// Marks a call of the settings' save among the commands.
constexpr int kSaved = -1;

class LoginRoot : public RecordingRoot {
public:
    void execCommand(Command* command) override
    {
        if (auto* visible = dynamic_cast<GetVisibleWindowsCmd*>(command))
            visible->windows = visibleWindows;
        if (auto* question = dynamic_cast<MessageCheckBoxCmd*>(command))
            question->result = compositionAnswer;
        if (auto* info = dynamic_cast<ChannelsInfoCmd*>(command)) {
            for (const ChannelInfo& c : *info->channels)
                channels.push_back(c.shortName);
        }
        if (auto* progress = dynamic_cast<ShowInitializingProgressCmd*>(command); progress && progress->cancellable)
            cancellable.push_back(progress->text);
        RecordingRoot::execCommand(command);
    }
    HubWindows visibleWindows;
    std::vector<QString> cancellable; // the wait box's texts that came with its close
    MessageBoxAnswer compositionAnswer = CompositionNo;
    std::vector<std::string> channels;
};

class LoginPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        ASSERT_TRUE(service.ready());
        ::mkdir(dir.c_str(), 0700);
        global = std::make_shared<settings::GlobalSettings>();
        global->setKeyring(keyring);
        global->init(dir + "/strevix_global.xml", "global");
        global->load();
    }
    void TearDown() override { rtmptest::removeTree(dir); }

    std::unique_ptr<LoginCommander> makeController(int timeoutMs = 600)
    {
        LoginCommander::Seams parts;
        parts.commandRoot = &root;
        parts.global = global;
        parts.saveAll = [this] {
            global->save();
            root.executed.push_back({kSaved, 0, {}, {}});
            root.ids.push_back(kSaved);
        };
        parts.compositionEnabled = [this] { return composition; };
        parts.setComposition = [this](bool on) {
            composition = on;
            return true;
        };
        parts.guide.servers = {"127.0.0.1"};
        parts.guide.port = service.port();
        parts.guide.namespaceUri = "http://authservice.zelmora.com";
        parts.guide.timeoutMs = timeoutMs;
        auto controller = std::make_unique<LoginCommander>(nullptr, "LoginCommander", parts);
        controller->setView(&view);
        return controller;
    }
    void type(const QString& user, const QString& password, bool remember = true)
    {
        view.user = user;
        view.pass = password;
        view.remember = remember;
    }

    LocalService service{STREVIX_SOURCE_DIR};
    std::string dir = rtmptest::makeTempDir("strevix-login");
    std::shared_ptr<CountingKeyring> keyring = std::make_shared<CountingKeyring>();
    std::shared_ptr<settings::GlobalSettings> global;
    LoginRoot root;
    FakeView view;
    bool composition = false;
};

} // namespace

TEST_F(LoginPeer, TheRoadToTheMainWindowInItsOrder)
{
    LogCapture capture;
    auto login = makeController();
    type(LocalService::kDemoUser, LocalService::kDemoPassword);
    login->login();
    ASSERT_TRUE(finishLogin(*login));

    EXPECT_EQ(root.ids, (std::vector<int>{GetVisibleWindowsCmd::kId, ShowWindowsCmd::kId, ShowInitializingProgressCmd::kId,
                                            ShowInitializingProgressCmd::kId, kSaved, ChannelsInfoCmd::kId,
                                            ShowWindowsCmd::kId, ShowTrayIconCmd::kId, StartUpdateCmd::kId,
                                            LoadWebViewCmd::kId}));
    EXPECT_EQ(root.executed[1].windows, HubWindow::WaitBox);
    EXPECT_EQ(root.executed[2].text, "Logging in");
    EXPECT_EQ(root.executed[3].text, "Waiting for channels list");
    EXPECT_EQ(root.executed[6].windows, HubWindow::Main);
    EXPECT_EQ(root.channels, (std::vector<std::string>{"demo", "demo-pro", "friends-live"}));
    EXPECT_TRUE(root.posted().empty());
    EXPECT_EQ(global->getRtmpQuorvanChannel(), "demo");
    EXPECT_TRUE(global->getRememberUser());

    // The password is in the keyring, and nowhere in the settings file or the log.
    EXPECT_EQ(keyring->contents().at("password"), LocalService::kDemoPassword);
    EXPECT_EQ(rtmptest::readFile(dir + "/strevix_global.xml").find(LocalService::kDemoPassword), std::string::npos);
    EXPECT_EQ(rtmptest::readFile(capture.path()).find(LocalService::kDemoPassword), std::string::npos);
    bool counted = false;
    for (const std::string& line : capture.infoTexts())
        counted = counted || line == "Channels received number: 3";
    EXPECT_TRUE(counted);
    // The next login with the waiting window already up does not show it again.
    root.clear();
    root.visibleWindows = HubWindow::WaitBox;
    login->login();
    ASSERT_TRUE(finishLogin(*login));
    ASSERT_GE(root.executed.size(), 2u);
    EXPECT_EQ(root.executed[1].id, ShowInitializingProgressCmd::kId);
}

struct FailureCase {
    const char* name;
    const char* mode;     // the service's answers; "down" stops it
    const char* password;
    const char* title;
    const char* text;
    bool saved;
};

class LoginFailures : public LoginPeer, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoginFailures, ToldAndBackToTheLoginWindow)
{
    const FailureCase& c = GetParam();
    if (std::string(c.mode) == "down")
        service.stop();
    else
        service.setMode(c.mode);
    global->setUserName("before");
    auto login = makeController();
    type(LocalService::kDemoUser, QString::fromUtf8(c.password));
    login->login();
    ASSERT_TRUE(finishLogin(*login));

    ASSERT_EQ(root.posted().size(), 1u);
    EXPECT_EQ(root.posted()[0].title, c.title);
    EXPECT_EQ(root.posted()[0].text, QString(c.text).replace("||", "\n"));
    EXPECT_EQ(root.posted()[0].boxKind, MessageBoxKind::Ok);
    ASSERT_FALSE(root.executed.empty());
    EXPECT_EQ(root.executed.back().id, ShowWindowsCmd::kId);
    EXPECT_EQ(root.executed.back().windows, HubWindow::Login);
    EXPECT_EQ(root.count(kSaved), c.saved ? 1 : 0);
    EXPECT_EQ(root.count(ChannelsInfoCmd::kId), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoginFailures,
    ::testing::Values(
        FailureCase{"WrongPassword", "normal", "wrong", "Error", "Login failed", false},
        FailureCase{"HighestLatinCodePasses", "normal", "\x7f", "Error", "Login failed", false},
        FailureCase{"NoConnection", "down", "strevix-demo", "Error", "Connection failed", false},
        FailureCase{"NoAnswerIsNoVerdict", "silent", "strevix-demo", "Error", "Connection failed", false},
        FailureCase{"ServiceFault", "fault", "strevix-demo", "Error", "Connection failed", false},
        FailureCase{"NoChannels", "listfault", "strevix-demo", "Error",
                    "Connection with server failed,||channels list is not received", true},
        FailureCase{"AccentedPassword", "normal", "caf\xc3\xa9", "Invalid password format",
                    "Your password must contain only latin letters||and digits.||Please change your password and retry.",
                    false},
        FailureCase{"Code128", "normal", "\xc2\x80", "Invalid password format",
                    "Your password must contain only latin letters||and digits.||Please change your password and retry.",
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginPeer, RefusedEntriesAreNeitherStoredNorSent)
{
    struct Case {
        const char* user;
        const char* password;
        const char* text;
    } cases[] = {
        {"someone", "caf\xc3\xa9",
         "Your password must contain only latin letters\nand digits.\nPlease change your password and retry."},
        {"", LocalService::kDemoPassword, "Enter your user name to log in."},
        {"  ", LocalService::kDemoPassword, "Enter your user name to log in."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        global->setUserName("before");
        root.clear();
        const std::size_t boxes = root.posted().size();
        auto login = makeController();
        type(c.user, QString::fromUtf8(c.password));
        login->login();
        ASSERT_TRUE(finishLogin(*login));
        ASSERT_EQ(root.posted().size(), boxes + 1);
        EXPECT_EQ(root.posted().back().text, c.text);
        EXPECT_EQ(global->getUserName(), "before");
        EXPECT_EQ(root.count(GetVisibleWindowsCmd::kId), 0);
        EXPECT_TRUE(service.requestsTo(LocalService::kSoapPath).empty());
    }
}

TEST_F(LoginPeer, LoginCmdFillsTheEditsAndLogsIn)
{
    global->setRtmpQuorvanChannel("friends-live");
    auto login = makeController();
    LoginCmd command(std::string(LocalService::kDemoUser), std::string(LocalService::kDemoPassword));
    login->execCommand(&command);
    ASSERT_TRUE(finishLogin(*login));
    EXPECT_EQ(view.user, LocalService::kDemoUser);
    EXPECT_EQ(root.count(StartUpdateCmd::kId), 1);
    EXPECT_EQ(global->getRtmpQuorvanChannel(), "friends-live") << "a chosen channel stays";
}

TEST_F(LoginPeer, CompositionQuestionAndItsAnswers)
{
    composition = true;
    root.compositionAnswer = CompositionAlways;
    auto login = makeController();
    type(LocalService::kDemoUser, LocalService::kDemoPassword);
    login->login();
    ASSERT_TRUE(finishLogin(*login));
    EXPECT_EQ(root.count(MessageCheckBoxCmd::kId), 1);
    EXPECT_FALSE(composition);
    EXPECT_EQ(global->getCheckaero(), CheckAeroSwitchOff);

    // Switched off without asking from now on.
    composition = true;
    login->login();
    ASSERT_TRUE(finishLogin(*login));
    EXPECT_EQ(root.count(MessageCheckBoxCmd::kId), 1);
    EXPECT_FALSE(composition);

    // Never: nothing asked, nothing switched.
    global->setCheckaero(CheckAeroNever);
    composition = true;
    login->login();
    ASSERT_TRUE(finishLogin(*login));
    EXPECT_EQ(root.count(MessageCheckBoxCmd::kId), 1);
    EXPECT_TRUE(composition);
}

// Without Remember me the keyring is never asked, and the login, the channel list among it, goes
// through with the password typed; a password remembered before is taken out of the keyring.
TEST_F(LoginPeer, WithoutRememberMeTheKeyringIsNotAsked)
{
    auto login = makeController();
    type(LocalService::kDemoUser, LocalService::kDemoPassword, false);
    login->login();
    ASSERT_TRUE(finishLogin(*login));
    EXPECT_EQ(root.count(StartUpdateCmd::kId), 1) << "the login did not reach the main window";
    EXPECT_EQ(root.channels.size(), 3u);
    EXPECT_EQ(keyring->calls, 0);
    EXPECT_TRUE(keyring->contents().empty());
    EXPECT_FALSE(global->getRememberUser());
    EXPECT_EQ(global->getPassword(), LocalService::kDemoPassword) << "the session keeps the password";

    // Remembered once, then not: the stored copy is removed and the session's is used.
    type(LocalService::kDemoUser, LocalService::kDemoPassword, true);
    login->login();
    ASSERT_TRUE(finishLogin(*login));
    EXPECT_EQ(keyring->contents().at("password"), LocalService::kDemoPassword);
    type(LocalService::kDemoUser, LocalService::kDemoPassword, false);
    login->login();
    ASSERT_TRUE(finishLogin(*login));
    EXPECT_EQ(root.count(StartUpdateCmd::kId), 3);
    EXPECT_TRUE(keyring->contents().empty());
    EXPECT_EQ(global->getPassword(), LocalService::kDemoPassword);
}

TEST_F(LoginPeer, RememberedUserFillsTheWindow)
{
    global->setUserName("demo");
    global->setPassword("kept");
    global->setRememberUser(true);
    auto login = makeController();
    login->fillRememberedUser();
    EXPECT_EQ(view.user, "demo");
    EXPECT_EQ(view.pass, "kept");
    EXPECT_TRUE(view.remember);
    global->setRememberUser(false);
    view.user = "typed";
    login->fillRememberedUser();
    EXPECT_EQ(view.user, "typed");
    EXPECT_FALSE(view.remember);
}

// The channel guide is asked off the GUI thread: LOGIN returns at once while a silent service
// is asked (its time-out is long), a second LOGIN meanwhile is not sent, and the program's end
// (QuitCmd, or the controller going) ends the request at once with nothing told to the user.
TEST_F(LoginPeer, ASilentServiceNeitherHoldsTheGuiThreadNorTheEnd)
{
    service.setMode("silent");
    for (const bool byQuit : {true, false}) {
        SCOPED_TRACE(byQuit ? "QuitCmd" : "the controller deleted");
        root.clear();
        root.postedCommands.commands.clear();
        const size_t sentBefore = service.requestsTo(LocalService::kSoapPath).size();
        auto login = makeController(20000);
        type(LocalService::kDemoUser, LocalService::kDemoPassword);
        QElapsedTimer clock;
        clock.start();
        login->login();
        EXPECT_LT(clock.elapsed(), 1000) << "LOGIN waited for the service";
        EXPECT_TRUE(login->requestPending());
        // The service has the request, and keeps it without a word.
        ASSERT_TRUE(waitUntil([&] { return service.requestsTo(LocalService::kSoapPath).size() > sentBefore; }, 10000));
        login->login();
        clock.restart();
        if (byQuit) {
            QuitCmd quit;
            login->execCommand(&quit);
            EXPECT_TRUE(finishLogin(*login, 5000));
            login.reset();
        } else {
            login.reset();
        }
        EXPECT_LT(clock.elapsed(), 3000) << "the end waited for the service";
        QCoreApplication::processEvents();
        EXPECT_TRUE(root.posted().empty()) << root.posted().front().text.toStdString();
        EXPECT_EQ(root.count(ChannelsInfoCmd::kId), 0);
        EXPECT_EQ(service.requestsTo(LocalService::kSoapPath).size(), sentBefore + 1) << "the second LOGIN was sent";
    }
}

// A login given up while the service is silent (the wait box's close, Escape or window close
// show the login window through the hub; Escape in the login window) ends at once: LOGIN answers
// again, nothing of the abandoned request is told or done when it ends, and the next login,
// started straight away, goes through. The wait box offers its close only when it is the window
// up for the login.
TEST_F(LoginPeer, AGivenUpLoginIsDroppedAndTheNextOneGoesThrough)
{
    for (const bool fromTheWaitBox : {true, false}) {
        SCOPED_TRACE(fromTheWaitBox ? "the hub shows the login window" : "Escape in the login window");
        service.setMode("silent");
        root.clear();
        root.cancellable.clear();
        root.channels.clear();
        root.postedCommands.commands.clear();
        root.visibleWindows = fromTheWaitBox ? HubWindows() : HubWindows(HubWindow::Login);
        const size_t sentBefore = service.requestsTo(LocalService::kSoapPath).size();
        auto login = makeController(20000);
        type(LocalService::kDemoUser, LocalService::kDemoPassword);
        login->login();
        ASSERT_TRUE(waitUntil([&] { return service.requestsTo(LocalService::kSoapPath).size() > sentBefore; }, 10000));
        EXPECT_EQ(root.cancellable, fromTheWaitBox ? std::vector<QString>{"Logging in"} : std::vector<QString>{});

        QElapsedTimer clock;
        clock.start();
        if (fromTheWaitBox)
            login->beforeShow(HubWindow::Login);
        else
            login->abandonRequest();
        EXPECT_FALSE(login->requestPending());
        EXPECT_LT(clock.elapsed(), 500) << "giving up waited for the service";

        service.setMode("normal");
        clock.restart();
        login->login();
        EXPECT_LT(clock.elapsed(), 3000) << "the next LOGIN waited for the abandoned request";
        ASSERT_TRUE(finishLogin(*login));
        EXPECT_TRUE(root.posted().empty()) << root.posted().front().text.toStdString();
        EXPECT_EQ(root.count(ChannelsInfoCmd::kId), 1);
        EXPECT_EQ(root.channels, (std::vector<std::string>{"demo", "demo-pro", "friends-live"}));
        // Nothing is left over to come later.
        QCoreApplication::processEvents();
        EXPECT_TRUE(root.posted().empty());
        EXPECT_EQ(root.count(ChannelsInfoCmd::kId), 1);
    }
}
