// The real program on an X server of the test's own, against the local service: the login window
// comes up at start-up, a person's mouse and keys (xdotool) log in, a wrong password is told in a
// box and the demo account's channels arrive. The screenshots are kept in <build>/screenshots.
#include "tests/capture/desktop/XvfbServer.h"
#include "tests/core/settings/SecretServicePeer.h"
#include "tests/ui/kit/ScreenshotCheck.h"
#include "tools/service/LocalService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>

using servicetest::LocalService;

namespace {

// A SIGTERM that reaches this test process is counted instead of ending it before it stops its
// peers: one is raised on a thread of the test after its teardown, once its private keyring and
// session bus are gone (its source is not known yet). Children get the default action back at exec.
volatile std::sig_atomic_t g_terminations = 0;
void countTermination(int)
{
    g_terminations = g_terminations + 1;
}

const std::string kReferenceDir = std::string(STREVIX_SOURCE_DIR) + "/tests/app/reference";

// Where the controls sit in the login window and the Ok button in a message box.
constexpr int kUserNameX = 200, kUserNameY = 84;
constexpr int kPasswordX = 200, kPasswordY = 108;
constexpr int kLoginX = 266, kLoginY = 162;

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool waitFor(const std::function<bool()>& done, int ms)
{
    for (int waited = 0; waited < ms; waited += 100) {
        if (done())
            return true;
        QThread::msleep(100);
    }
    return done();
}

struct WindowBox {
    QString id;
    int x = 0, y = 0, width = 0, height = 0;
};

class LoginProgram : public testing::Test {
protected:
    void SetUp() override
    {
        struct sigaction count{};
        count.sa_handler = countTermination;
        sigemptyset(&count.sa_mask);
        ::sigaction(SIGTERM, &count, nullptr);
        ASSERT_TRUE(xvfb.ready());
        ASSERT_TRUE(service.ready());
        // The password goes to a keyring of the test's own (which also moves HOME and the XDG
        // folders under the test's folder); no prompt of a session keyring can come up.
        ASSERT_TRUE(SecretServicePeer::available());
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(keyring.startAnswering(folder.toStdString() + "/"));
        data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Strevix/";
        writeSettings();
    }
    void TearDown() override
    {
        if (program.state() != QProcess::NotRunning && program.processId() > 0) {
            ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
            if (!program.waitForFinished(30000))
                program.kill();
            program.waitForFinished(5000);
        }
        const int beforeStop = g_terminations;
        keyring.stop();
        if (g_terminations)
            std::printf("SIGTERM received by the test process: %d during the run, %d when its keyring stopped\n",
                        beforeStop, int(g_terminations) - beforeStop);
        if (!qEnvironmentVariableIsSet("STREVIX_KEEP_PEER_DIR"))
            QDir(folder).removeRecursively();
    }

    // A fresh user: the shipped settings files, the global one pointed at the local service.
    void writeSettings()
    {
        QDir().mkpath(data);
        const QDir shipped = QFileInfo(QStringLiteral(STREVIX_PROGRAM)).dir();
        for (const QString& name : shipped.entryList({"strevix_global.xml", "level_*.xml"}, QDir::Files))
            ASSERT_TRUE(QFile::copy(shipped.filePath(name), data + name)) << name.toStdString();
        QString xml = readAll(data + "strevix_global.xml");
        ASSERT_TRUE(xml.contains("<global>"));
        const QString port = QString::number(service.port());
        const std::pair<QString, QString> values[] = {
            {"channel_guide_server", "127.0.0.1"}, {"channel_guide_balancer", "127.0.0.1"},
            {"channel_guide_port", port},          {"channel_guide_scheme", "http"},
            {"update_host", "127.0.0.1:" + port},  {"stats_host", "127.0.0.1:" + port},
        };
        for (const auto& [key, value] : values) {
            const QRegularExpression element("<" + key + ">[^<]*</" + key + ">|<" + key + "/>");
            const QString set = "<" + key + ">" + value + "</" + key + ">";
            if (xml.contains(element))
                xml.replace(element, set);
            else
                xml.replace("<global>", "<global>\n  " + set);
        }
        QFile file(data + "strevix_global.xml");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml.toUtf8());
    }

    void startProgram()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(xvfb.name()));
        env.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setStandardOutputFile(folder + "/program.out");
        program.start(STREVIX_PROGRAM, {});
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    QString log() const { return readAll(data + "qt.log"); }

    // xdotool on the test's X server; its output.
    QString xdo(const QStringList& args) const
    {
        QProcess tool;
        QProcessEnvironment env;
        env.insert("DISPLAY", QString::fromStdString(xvfb.name()));
        env.insert("PATH", "/usr/bin:/bin");
        tool.setProcessEnvironment(env);
        tool.start("xdotool", args);
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    // The program's visible top-level windows.
    std::vector<WindowBox> visibleWindows() const
    {
        std::vector<WindowBox> out;
        const QString pid = QString::number(program.processId());
        for (const QString& id : xdo({"search", "--onlyvisible", "--pid", pid}).split('\n', Qt::SkipEmptyParts)) {
            WindowBox box{id};
            const QString shell = xdo({"getwindowgeometry", "--shell", id});
            for (const QString& line : shell.split('\n')) {
                const QStringList pair = line.split('=');
                if (pair.size() != 2)
                    continue;
                const int value = pair[1].toInt();
                if (pair[0] == "X") box.x = value;
                if (pair[0] == "Y") box.y = value;
                if (pair[0] == "WIDTH") box.width = value;
                if (pair[0] == "HEIGHT") box.height = value;
            }
            out.push_back(box);
        }
        return out;
    }
    bool isVisible(const QString& id) const
    {
        for (const WindowBox& box : visibleWindows())
            if (box.id == id)
                return true;
        return false;
    }
    void click(const WindowBox& window, int x, int y) const
    {
        xdo({"mousemove", QString::number(window.x + x), QString::number(window.y + y)});
        xdo({"click", "1"});
        QThread::msleep(200);
    }
    void type(const QString& text) const { xdo({"type", "--delay", "20", text}); }
    void expectScreenLikeReference(const std::string& name) const
    {
        const ScreenshotResult shot = captureAndCompare(xvfb, name, 1280, 1024, kReferenceDir);
        ASSERT_TRUE(shot.captured) << name;
        ASSERT_TRUE(shot.hasReference) << "no reference picture for " << name << " (see " << shot.shot << ")";
        EXPECT_GE(shot.differing, 0) << "not compared: " << shot.shot;
        EXPECT_LE(shot.differing, shot.total / 2000) << "the screen differs from the reference: " << shot.diff;
    }

    QString folder = QDir::tempPath() + "/strevix-login-program-" + QString::number(::getpid());
    XvfbServer xvfb{"1280x1024x24"};
    LocalService service{STREVIX_SOURCE_DIR};
    SecretServicePeer keyring;
    QString data;
    QProcess program;
};

TEST_F(LoginProgram, TheLoginWindowAtStartUpLogsInTheDemoAccountAfterAWrongPassword)
{
    startProgram();

    // Start-up ends by showing the login window alone (the wait box of the start-up goes first).
    std::vector<WindowBox> windows;
    ASSERT_TRUE(waitFor([&] {
        windows = visibleWindows();
        return windows.size() == 1 && windows.front().height == 276;
    }, 60000)) << windows.size() << " windows\n" << log().toStdString();
    const WindowBox login = windows.front();
    EXPECT_EQ(login.width, 396);
    EXPECT_EQ(login.height, 276);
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

    ASSERT_GT(program.processId(), 0);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(log().contains("------- PROGRAM END -------"));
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
    click(prefs, 198, 180); // Zoom out
    xdo({"key", "F9"});
    click(prefs, 565, 396); // SAVE
    ASSERT_TRUE(waitFor([&] { return !isVisible(prefs.id); }, 10000)) << log().toStdString();
    EXPECT_TRUE(isVisible(panel.id));

    const QString custom = readAll(data + "level_custom.xml");
    EXPECT_TRUE(custom.contains("<widget_width>1024</widget_width>")) << custom.toStdString();
    EXPECT_TRUE(readAll(data + "strevix_global.xml").contains("<settings_level>10</settings_level>"));
    EXPECT_TRUE(readAll(data + "strevix_global.xml").contains("<SH_ZOOMOUT>120 0 ")) << log().toStdString();
}

} // namespace
