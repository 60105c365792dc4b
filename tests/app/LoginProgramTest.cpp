// The real program on an X server of the test's own, against the local service: the login window
// comes up at start-up, a person's mouse and keys (xdotool) log in, a wrong password is told in a
// box and the demo account's channels arrive. The screenshots are kept in <build>/screenshots.
#include "tests/app/ProgramUnderTest.h"

#include "core/text/CredentialScrambler.h"

#include <QRect>
#include <QRegularExpression>

using namespace programtest;

namespace {

class LoginProgram : public RealProgram {
protected:
    LoginProgram() : RealProgram("login-program") {}

    // Waits for the start-up to end with the login window alone on the screen (the wait box of
    // the start-up goes first).
    void waitForTheLoginWindowAlone(WindowBox& login)
    {
        std::vector<WindowBox> windows;
        ASSERT_TRUE(waitFor([&] {
            windows = visibleWindows();
            return windows.size() == 1 && windows.front().height == kLoginHeight;
        }, 60000)) << windows.size() << " windows\n" << log().toStdString();
        login = windows.front();
    }

    // Waits for a box that is neither the login window nor the wait box of the start-up.
    void waitForABoxOverTheStartUp(WindowBox& notice)
    {
        ASSERT_TRUE(waitFor([&] {
            for (const WindowBox& box : visibleWindows())
                if (box.height != kLoginHeight && box.height != kWaitBoxHeight) {
                    notice = box;
                    return true;
                }
            return false;
        }, 60000)) << log().toStdString() << readAll(folder + "/program.out").toStdString();
    }
};

TEST_F(LoginProgram, TheLoginWindowAtStartUpLogsInTheDemoAccountAfterAWrongPassword)
{
    startProgram();

    // Start-up ends by showing the login window alone.
    WindowBox login;
    waitForTheLoginWindowAlone(login);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(login.width, kLoginWidth);
    EXPECT_EQ(login.height, kLoginHeight);
    QThread::msleep(500);
    expectScreenLikeReference("program_login_window");

    // A wrong password: "Login failed" in a box over the login window, which stays.
    click(login, kUserNameX, kUserNameY);
    type(LocalService::kDemoUser);
    click(login, kPasswordX, kPasswordY);
    type("not-the-password");
    click(login, kLoginX, kLoginY);
    ASSERT_TRUE(waitFor([&] { return log().contains("LoginCommander: user demo is not authorized"); }, 30000))
        << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return visibleWindows().size() == 2; }, 20000)) << "no message box";
    QThread::msleep(500);
    expectScreenLikeReference("program_login_failed");
    EXPECT_FALSE(log().contains("Channels received number"));

    // Ok closes the box; the right password logs in.
    for (const WindowBox& box : visibleWindows())
        if (box.id != login.id)
            click(box, box.width / 2, box.height - 52);
    ASSERT_TRUE(waitFor([&] { return visibleWindows().size() == 1; }, 10000)) << "the box stayed";
    ASSERT_TRUE(isVisible(login.id));
    click(login, kPasswordX, kPasswordY);
    xdo({"key", "ctrl+a", "BackSpace"});
    type(LocalService::kDemoPassword);
    click(login, kLoginX, kLoginY);

    ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 30000)) << log().toStdString();
    const QString text = log();
    EXPECT_TRUE(text.contains("LoginCommander: user demo is authorized"));
    for (const char* channel : {"short name - demo\n", "short name - demo-pro\n", "short name - friends-live\n"})
        EXPECT_TRUE(text.contains(channel)) << channel;
    EXPECT_TRUE(waitFor([&] { return !isVisible(login.id); }, 10000)) << "the login window stayed";

    // The service saw both operations, the second login's listing last.
    std::vector<std::string> operations;
    for (const servicetest::ServiceRequest& request : service.requestsTo(LocalService::kSoapPath)) {
        const std::string body = request.body();
        operations.push_back(body.find("authenticateUser") != std::string::npos ? "authenticateUser"
                             : body.find("listChannels") != std::string::npos   ? "listChannels"
                                                                                 : "other");
    }
    EXPECT_EQ(operations, (std::vector<std::string>{"authenticateUser", "authenticateUser", "listChannels"}));

    // The password is in the keyring alone.
    EXPECT_FALSE(text.contains(LocalService::kDemoPassword));
    EXPECT_FALSE(readAll(data + "strevix_global.xml").contains(LocalService::kDemoPassword));

    expectCleanExitOnTerm();
}

// The login window shows before the rest of start-up is done: what is typed and clicked the moment
// it appears waits for that rest, and the login then goes its whole way to the channels.
TEST_F(LoginProgram, CredentialsGivenTheMomentTheLoginWindowAppearsLogIn)
{
    startProgram();
    WindowBox login;
    waitForTheLoginWindowAlone(login);
    if (HasFatalFailure())
        return;
    click(login, kUserNameX, kUserNameY);
    type(LocalService::kDemoUser);
    click(login, kPasswordX, kPasswordY);
    type(LocalService::kDemoPassword);
    click(login, kLoginX, kLoginY);
    ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 30000)) << log().toStdString();
    const QString text = log();
    const qsizetype ready = text.indexOf("savePowerScheme");
    ASSERT_GE(ready, 0) << text.toStdString();
    EXPECT_LT(ready, text.indexOf("LoginCommander: try to connect to server")) << "the login ran before start-up was done";
    EXPECT_TRUE(waitFor([&] { return !isVisible(login.id); }, 10000)) << "the login window stayed";
    expectCleanExitOnTerm();
}

// A user remembered with no password remembered (the keyring was not there, or refused it) starts
// at the login window: nothing is sent to the service and no "Login failed" comes up.
TEST_F(LoginProgram, ARememberedUserWithoutAPasswordStartsAtTheLoginWindowWithoutAnError)
{
    // Remembered at an earlier run by the login window's "remember me".
    setGlobal({{"remember_user", "true"},
               {"user_name", QString::fromStdString(scrambleCredential(LocalService::kDemoUser))}});
    startProgram();
    WindowBox login;
    waitForTheLoginWindowAlone(login);
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(log().contains("LoginCommander: try to connect to server")) << log().toStdString();
    EXPECT_TRUE(service.requestsTo(LocalService::kSoapPath).empty());
    keepScreenshot("program_login_remembered_user");
    expectCleanExitOnTerm();
}

// Started where no session bus runs, the program logs in without one and leaves nothing behind
// when it ends: no bus of its own, nor a keyring or accessibility service activated on it. Every
// process it starts inherits a mark of the test's in its environment; none has it after the end.
TEST_F(LoginProgram, WithoutASessionBusTheProgramStartsNoneAndLeavesNothingRunning)
{
    const QString runtime = folder + "/empty-runtime";
    ASSERT_TRUE(QDir().mkpath(runtime));
    const QString mark = "STREVIX_TEST_MARK_" + QString::number(::getpid());
    programEnvironment = {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"XDG_RUNTIME_DIR", runtime}, {mark, "1"}};
    startProgram();
    WindowBox login;
    waitForTheLoginWindowAlone(login);
    if (HasFatalFailure())
        return;
    QThread::msleep(500);
    click(login, kUserNameX, kUserNameY);
    type(LocalService::kDemoUser);
    click(login, kPasswordX, kPasswordY);
    type(LocalService::kDemoPassword);
    click(login, kLoginX, kLoginY);
    ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 30000)) << log().toStdString();
    EXPECT_TRUE(log().contains("Session bus: none runs, none is started")) << log().toStdString();
    expectCleanExitOnTerm();

    // What the program started is gone with it.
    const auto marked = [&] {
        QStringList found;
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            QFile environ("/proc/" + pid + "/environ");
            if (pid.toInt() > 0 && environ.open(QIODevice::ReadOnly) && environ.readAll().contains(mark.toUtf8() + "=1"))
                found << readAll("/proc/" + pid + "/cmdline").replace(QChar('\0'), QChar(' '));
        }
        return found;
    };
    QStringList left;
    EXPECT_TRUE(waitFor([&] { return (left = marked()).isEmpty(); }, 10000)) << left.join("\n").toStdString();
}

// The X server's root window, as xdotool numbers windows.
static QString rootWindowOf(const std::string& display)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(display));
    tool.setProcessEnvironment(env);
    tool.start("xwininfo", {"-root"});
    tool.waitForFinished(10000);
    const QRegularExpressionMatch id =
        QRegularExpression("Window id: (0x[0-9a-f]+)").match(QString::fromUtf8(tool.readAllStandardOutput()));
    return id.hasMatch() ? QString::number(id.captured(1).toULongLong(nullptr, 16)) : QString();
}

// What the private keyring holds of the program's, as secret-tool lists it.
static QString programSecrets()
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels); // it lists the attributes on stderr
    tool.start("secret-tool", {"search", "--all", "--unlock", "server", "Strevix"});
    return tool.waitForFinished(20000) ? QString::fromUtf8(tool.readAll()) : QString("secret-tool hung");
}

// A login given on the command line without -rememberuser is for that run alone: while it runs
// and after it is killed (no exit code of its own runs) neither the settings nor the keyring
// hold it, and the next plain start is at the login window, asking the service nothing.
TEST_F(LoginProgram, AOneTimeLoginFromTheCommandLineIsNotRememberedAfterAKill)
{
    startProgram({QString("-username=") + LocalService::kDemoUser, QString("-password=") + LocalService::kDemoPassword});
    ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 60000)) << log().toStdString();
    // The login saves every settings file once the user is authorised.
    const QString global = readAll(data + "strevix_global.xml");
    EXPECT_FALSE(global.contains(QString::fromStdString(scrambleCredential(LocalService::kDemoUser))));
    EXPECT_FALSE(global.contains("<remember_user>true")) << global.toStdString();
    EXPECT_FALSE(programSecrets().contains("attribute.user = password")) << programSecrets().toStdString();

    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_FALSE(readAll(data + "strevix_global.xml").contains(QString::fromStdString(scrambleCredential(LocalService::kDemoUser))));
    EXPECT_FALSE(programSecrets().contains("attribute.user = password"));

    const std::size_t asked = service.requestsTo(LocalService::kSoapPath).size();
    startProgram();
    WindowBox login;
    waitForTheLoginWindowAlone(login);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(service.requestsTo(LocalService::kSoapPath).size(), asked);
    expectCleanExitOnTerm();
}

// A desktop where no keyring was ever made: the login asked to be remembered stores no password
// (the keyring would ask the user, in a window over the panel, for a new keyring's password); the
// user is logged in, the log says why the password is kept for this run only, and no window but
// the program's comes up.
class LoginWithoutADefaultKeyring : public LoginProgram {
protected:
    LoginWithoutADefaultKeyring() { keyringKind = SecretServicePeer::DefaultKeyring::None; }
};

TEST_F(LoginWithoutADefaultKeyring, ARememberedLoginAsksForNoNewKeyringAndLogsIn)
{
    startProgram({QString("-username=") + LocalService::kDemoUser, QString("-password=") + LocalService::kDemoPassword,
                  "-rememberuser"});
    ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 60000)) << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return log().contains("the desktop keyring has no default keyring"); }, 30000))
        << log().toStdString();
    EXPECT_EQ(keyring.log().find("prompt"), std::string::npos) << keyring.log();
    EXPECT_FALSE(programSecrets().contains("attribute.user = password")) << programSecrets().toStdString();
    keepScreenshot("login_without_default_keyring");
    // On a loaded machine a window of the login that its process does not name yet (one seen was
    // 340 x 59, at the foot of the login window) may still be going when the channels are in.
    QStringList others;
    EXPECT_TRUE(waitFor([&] {
        QStringList programs{rootWindowOf(display())};
        for (const WindowBox& box : visibleWindows())
            programs << box.id;
        others.clear();
        for (const QString& id : xdo({"search", "--onlyvisible", "--name", ""}).split('\n', Qt::SkipEmptyParts))
            if (!programs.contains(id))
                others << id + " " + xdo({"getwindowname", id}) + " " + xdo({"getwindowgeometry", id}).simplified();
        return others.isEmpty();
    }, 10000)) << "windows not the program's:\n" << others.join("\n").toStdString();
    expectCleanExitOnTerm();
}

// "Remember me" ticked where the password cannot be kept (no default keyring, or no keyring
// service at all): the login window says so under the box at once, and says nothing while the
// box is clear; with the unlocked keyring of a logged-in user it says nothing either.
constexpr int kRememberX = 141, kRememberY = 129;
// The note's place, under the box and above LOGIN; its text is orange.
bool showsRememberNote(const QString& shot, const WindowBox& login)
{
    const QImage screen(shot);
    int orange = 0;
    for (int y = login.y + 139; y < login.y + 151; ++y)
        for (int x = login.x + 135; x < login.x + 375; ++x) {
            const QRgb p = screen.pixel(x, y);
            orange += qRed(p) > 170 && qGreen(p) > 90 && qGreen(p) < 190 && qBlue(p) < 90;
        }
    return orange >= 30;
}

TEST_F(LoginWithoutADefaultKeyring, RememberMeSaysTheKeyringCannotKeepThePassword)
{
    startProgram();
    WindowBox login;
    waitForTheLoginWindowAlone(login);
    if (HasFatalFailure())
        return;
    const std::string clear = captureAndCompare(xvfb, "login_remember_clear", 1280, 1024, (folder + "/none").toStdString()).shot;
    EXPECT_FALSE(showsRememberNote(QString::fromStdString(clear), login)) << clear;
    click(login, kRememberX, kRememberY);
    ASSERT_TRUE(waitFor([&] { return log().contains("LoginCommander: Remember me keeps no password here"); }, 20000))
        << log().toStdString();
    std::string ticked;
    EXPECT_TRUE(waitFor([&] {
        ticked = captureAndCompare(xvfb, "login_remember_no_default_keyring", 1280, 1024, (folder + "/none").toStdString()).shot;
        return showsRememberNote(QString::fromStdString(ticked), login);
    }, 10000)) << ticked;
    EXPECT_EQ(keyring.log().find("prompt"), std::string::npos) << keyring.log();
    // Cleared again, the note goes.
    click(login, kRememberX, kRememberY);
    EXPECT_TRUE(waitFor([&] {
        return !showsRememberNote(QString::fromStdString(
                                      captureAndCompare(xvfb, "login_remember_cleared", 1280, 1024, (folder + "/none").toStdString()).shot),
                                  login);
    }, 10000));
    expectCleanExitOnTerm();
}

// A desktop with no keyring service on its bus: the same note; with a logged-in user's keyring,
// none.
TEST_F(LoginProgram, RememberMeSaysNothingWithAKeyringAndTellsWhereThereIsNone)
{
    for (const bool service : {true, false}) {
        SCOPED_TRACE(service ? "a keyring" : "no keyring service");
        if (!service)
            programEnvironment.push_back({"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder + "/no-bus"});
        startProgram();
        WindowBox login;
        waitForTheLoginWindowAlone(login);
        if (HasFatalFailure())
            return;
        click(login, kRememberX, kRememberY);
        std::string shot;
        const bool noted = waitFor([&] {
            shot = captureAndCompare(xvfb, service ? "login_remember_keyring" : "login_remember_no_keyring", 1280, 1024,
                                     (folder + "/none").toStdString()).shot;
            return showsRememberNote(QString::fromStdString(shot), login);
        }, service ? 3000 : 20000);
        EXPECT_EQ(noted, !service) << shot << "\n" << log().right(3000).toStdString();
        EXPECT_EQ(log().contains("LoginCommander: Remember me keeps no password here"), !service);
        expectCleanExitOnTerm();
    }
}

// Settings files of an older and of a newer version: the program starts with the user's values
// (the video folder, the volume), keeps the files as they were beside them and tells the user in
// a box over the start-up, once; the next start says nothing.
TEST_F(LoginProgram, SettingsOfAnotherVersionAreCarriedOverAndTheUserIsTold)
{
    for (const char* version : {"1.0.0", "99.0.0"}) {
        SCOPED_TRACE(version);
        writeSettings();
        for (const QString& name : QDir(data).entryList({"*.xml*"}, QDir::Files)) {
            if (name.contains(".old"))
                QFile::remove(data + name);
            else if (name.startsWith("level_") || name == "strevix_global.xml") {
                QString text = readAll(data + name);
                text.replace(QRegularExpression("<version>[^<]*</version>"), QString("<version>%1</version>").arg(version));
                QFile file(data + name);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(text.toUtf8());
            }
        }
        // Values the user set at an earlier version (the preferences' DESKTOP tab, the mixer).
        setGlobal({{"video_save_folder", "L2hvbWUvdmlkZW9z"}, {"AudioVolume", "50000"}});
        startProgram();
        WindowBox notice;
        waitForABoxOverTheStartUp(notice);
        if (HasFatalFailure())
            return;
        keepScreenshot(std::string("program_settings_carried_over_") + (version[0] == '1' ? "older" : "newer"));
        const QString global = readAll(data + "strevix_global.xml");
        EXPECT_TRUE(global.contains("<video_save_folder>L2hvbWUvdmlkZW9z</video_save_folder>")) << global.toStdString();
        EXPECT_TRUE(global.contains("<AudioVolume>50000</AudioVolume>"));
        EXPECT_TRUE(global.contains("<web_host>127.0.0.1:" + QString::number(service.port()) + "</web_host>"));
        EXPECT_TRUE(global.contains("<version>20.2.61</version>"));
        EXPECT_TRUE(readAll(data + "strevix_global.xml.old").contains(QString("<version>%1</version>").arg(version)));
        // Ok goes on to the login window.
        click(notice, notice.width / 2, notice.height - 52);
        WindowBox login;
        waitForTheLoginWindowAlone(login);
        if (HasFatalFailure())
            return;
        expectCleanExitOnTerm();
        EXPECT_TRUE(readAll(data + "strevix_global.xml").contains("<video_save_folder>L2hvbWUvdmlkZW9z</video_save_folder>"));
        // The next start goes to the login window with no box.
        startProgram();
        waitForTheLoginWindowAlone(login);
        if (HasFatalFailure())
            return;
        expectCleanExitOnTerm();
    }
}

// A data folder that cannot be written (a read-only file system, which stops root as well): a box
// over the start-up names the folder and why, the warning reaches the terminal, and Ok goes on to
// the login window; no log file is made there.
TEST_F(LoginProgram, ADataFolderThatCannotBeWrittenIsToldBeforeTheLoginWindow)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a read-only mount needs root";
    const std::string folderText = QDir::cleanPath(data).toStdString();
    ASSERT_EQ(std::system(("mount --bind '" + folderText + "' '" + folderText + "' && mount -o remount,ro,bind '"
                           + folderText + "' '" + folderText + "'").c_str()),
              0);
    struct Unmount {
        std::string folder;
        ~Unmount() { std::system(("umount -l '" + folder + "'").c_str()); }
    } unmount{folderText};

    startProgram();
    WindowBox notice;
    waitForABoxOverTheStartUp(notice);
    if (HasFatalFailure())
        return;
    QThread::msleep(500);
    keepScreenshot("program_data_folder_read_only");
    const QString out = readAll(folder + "/program.out");
    EXPECT_TRUE(out.contains("The data folder " + QDir::cleanPath(data)
                             + " cannot be written: it is on a read-only file system."))
        << out.toStdString();

    // Ok goes on to the login window.
    click(notice, notice.width / 2, notice.height - 52);
    WindowBox login;
    waitForTheLoginWindowAlone(login);
    if (HasFatalFailure())
        return;
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    expectNormalExit(readAll(folder + "/program.out"));
    EXPECT_FALSE(QFile::exists(data + "qt.log"));
}

// Under a window manager (openbox) the panel's own windows, the video-source chooser and the
// promotions box, are over the panel after the login, and again after the panel is clicked.
TEST_F(LoginProgram, UnderAWindowManagerThePanelsWindowsStayOverItAfterTheLogin)
{
    ASSERT_TRUE(startWindowManager());
    startProgram();
    WindowBox login;
    waitForTheLoginWindowAlone(login);
    if (HasFatalFailure())
        return;
    logInAsDemo(login);
    ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 30000)) << log().toStdString();
    WindowBox panel;
    ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 30000)) << log().toStdString();
    // The program's other windows that lie on the panel: the chooser and the promotions box.
    const auto own = [&] {
        QStringList ids;
        const QRect area(panel.x, panel.y, panel.width, panel.height);
        for (const WindowBox& box : visibleWindows())
            if (box.id != panel.id && area.contains(QRect(box.x, box.y, box.width, box.height)))
                ids.push_back(box.id);
        return ids;
    };
    const auto over = [&] {
        const QStringList stacking = managedStacking();
        const QStringList ids = own();
        const int base = stacking.indexOf(panel.id);
        if (ids.size() != 2 || base < 0)
            return false;
        for (const QString& id : ids)
            if (stacking.indexOf(id) <= base)
                return false;
        return true;
    };
    EXPECT_TRUE(waitFor(over, 10000)) << "after the login: panel " << panel.id.toStdString() << ", own "
                                      << own().join(" ").toStdString() << ", stacking "
                                      << managedStacking().join(" ").toStdString();
    QThread::msleep(500);
    keepScreenshot("program_panel_under_openbox");
    // A click on the panel (its logo) raises it; its windows come with it.
    click(panel, 120, 45);
    EXPECT_TRUE(waitFor(over, 10000)) << "after a click: stacking " << managedStacking().join(" ").toStdString();
    keepScreenshot("program_panel_under_openbox_clicked");
    expectCleanExitOnTerm();
}

// After logging in, the main panel's Preferences button opens the preferences; a new output size
// and a hot key typed by a person are saved (the size into the Custom level) and the main window
// comes back.
TEST_F(LoginProgram, PreferencesFromTheMainPanelSaveAnOutputSizeAndAHotKey)
{
    startProgram();
    std::vector<WindowBox> windows;
    ASSERT_TRUE(waitFor([&] {
        windows = visibleWindows();
        return windows.size() == 1 && windows.front().height == 276;
    }, 60000)) << log().toStdString();
    const WindowBox login = windows.front();
    click(login, kUserNameX, kUserNameY);
    type(LocalService::kDemoUser);
    click(login, kPasswordX, kPasswordY);
    type(LocalService::kDemoPassword);
    click(login, kLoginX, kLoginY);

    auto findWindow = [&](int width, int height, WindowBox& found) {
        for (const WindowBox& box : visibleWindows())
            if (box.width == width && box.height == height) {
                found = box;
                return true;
            }
        return false;
    };
    WindowBox panel;
    ASSERT_TRUE(waitFor([&] { return findWindow(396, 520, panel); }, 60000)) << log().toStdString();
    QThread::msleep(1000);
    click(panel, 308, 410); // Preferences
    WindowBox prefs;
    ASSERT_TRUE(waitFor([&] { return findWindow(651, 447, prefs); }, 20000)) << log().toStdString();
    QThread::msleep(500);

    click(prefs, 155, 77); // VIDEO
    click(prefs, 182, 178); // the width field
    xdo({"key", "ctrl+a", "BackSpace"});
    type("1024");
    click(prefs, 495, 77); // HOTKEYS
    QThread::msleep(500);
    keepScreenshot("preferences_hot_keys_shipped"); // the shipped keys, Shift+Ctrl+F1 to F9
    click(prefs, 198, 180); // Zoom out
    xdo({"key", "F9"});
    // Broadcast Start takes F6, then its menu's "Reset to default" gives the shipped key back.
    click(prefs, 198, 107);
    xdo({"key", "F6"});
    QThread::msleep(300);
    keepScreenshot("preferences_hot_key_typed");
    xdo({"mousemove", QString::number(prefs.x + 198), QString::number(prefs.y + 107)});
    xdo({"click", "3"});
    QThread::msleep(500);
    keepScreenshot("preferences_hot_key_menu");
    xdo({"key", "Down", "Down", "Return"});
    QThread::msleep(300);
    keepScreenshot("preferences_hot_key_reset");
    click(prefs, 565, 396); // SAVE
    ASSERT_TRUE(waitFor([&] { return !isVisible(prefs.id); }, 10000)) << log().toStdString();
    // SAVE hides the preferences, then shows the panel again: two map requests that a loaded X
    // server answers one after the other.
    EXPECT_TRUE(waitFor([&] { return isVisible(panel.id); }, 10000)) << log().toStdString();

    const QString custom = readAll(data + "level_custom.xml");
    EXPECT_TRUE(custom.contains("<widget_width>1024</widget_width>")) << custom.toStdString();
    EXPECT_TRUE(readAll(data + "strevix_global.xml").contains("<settings_level>10</settings_level>"));
    EXPECT_TRUE(readAll(data + "strevix_global.xml").contains("<SH_ZOOMOUT>120 0 ")) << log().toStdString();
    EXPECT_TRUE(readAll(data + "strevix_global.xml").contains("<SH_RECORD>112 100663296 112 100663296</SH_RECORD>"))
        << "Reset to default did not give the shipped start key back";
}

// No ingest answers: GO LIVE ends with a box that says why as the panel comes back, and the box is
// over the panel (its sign on the screen where the box is), under openbox and without a window
// manager. The screen is kept as failed_start_box[_openbox].png.
class FailedStartProgram : public RealProgram, public testing::WithParamInterface<bool> {
protected:
    FailedStartProgram() : RealProgram("failed-start-program") {}
};

TEST_P(FailedStartProgram, TheBoxOfAStartThatFailsIsOverThePanel)
{
    constexpr int kGoLiveX = 196, kGoLiveY = 240;
    if (GetParam()) {
        ASSERT_TRUE(startWindowManager());
    }
    startProgram();
    WindowBox login, panel;
    ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << log().toStdString();
    logInAsDemo(login);
    ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 60000)) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number"); }, 30000)) << log().toStdString();
    ASSERT_TRUE(waitFor([&] {
        click(panel, kGoLiveX, kGoLiveY);
        return log().contains("Button broadcast pressed");
    }, 30000)) << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return log().contains("MessageBoxCommander: the user is shown the box"); }, 90000))
        << log().toStdString();
    const std::string name = std::string("failed_start_box") + (GetParam() ? "_openbox" : "");
    EXPECT_TRUE(boxStaysOverThePanel([&] {
        const ScreenshotResult shot = captureAndCompare(xvfb, name, 1280, 1024, (folder + "/no-references").toStdString());
        return shot.captured ? shot.shot : std::string();
    }));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FailedStartProgram, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Openbox" : "NoManager"; });

} // namespace
