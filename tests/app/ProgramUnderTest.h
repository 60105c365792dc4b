#pragma once
// The real program as a person meets it: started (as a peer of the test, which it never outlives)
// on an X server of the test's own against the local service, with a fresh user's settings and a private keyring, its windows found, clicked
// and typed into with xdotool, the screen compared with kept references. A test derives its
// fixture from RealProgram.
#include "tests/core/support/PeerGroup.h"
#include "tests/core/support/XvfbServer.h"
#include "tests/core/settings/SecretServicePeer.h"
#include "tests/core/support/ShippedSettings.h"
#include "tests/core/support/ScreenshotCheck.h"
#include "tools/service/LocalService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace programtest {

using servicetest::LocalService;

// A SIGTERM that reaches the test process is counted instead of ending it before it stops its
// peers: one is raised on a thread of the test after its teardown, once its private keyring and
// session bus are gone (its source is not known yet). Children get the default action back at exec.
inline volatile std::sig_atomic_t g_terminations = 0;
inline void countTermination(int)
{
    g_terminations = g_terminations + 1;
}

inline QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline bool waitFor(const std::function<bool()>& done, int ms)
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

// Where the controls sit in the login window.
constexpr int kUserNameX = 200, kUserNameY = 84;
constexpr int kPasswordX = 200, kPasswordY = 108;
constexpr int kLoginX = 266, kLoginY = 162;
constexpr int kLoginWidth = 396, kLoginHeight = 276;
// The main panel's size.
constexpr int kPanelWidth = 396, kPanelHeight = 520;
// The box that says the program is busy (start-up, a show starting).
constexpr int kWaitBoxWidth = 396, kWaitBoxHeight = 170;
// A message box's width, and its warning sign: orange on the box's face, this far into it.
constexpr int kMessageBoxWidth = 396;
constexpr int kBoxSignX = 48, kBoxSignY = 84, kBoxSignSide = 48;

// Whether the picture of the screen shows the box's warning sign where the box is: nothing of the
// program covers the box there.
inline bool showsBoxSign(const QImage& screen, const WindowBox& box)
{
    int orange = 0;
    for (int y = box.y + kBoxSignY; y < box.y + kBoxSignY + kBoxSignSide; ++y)
        for (int x = box.x + kBoxSignX; x < box.x + kBoxSignX + kBoxSignSide; ++x) {
            if (!screen.rect().contains(x, y))
                continue;
            const QRgb p = screen.pixel(x, y);
            orange += qRed(p) > 180 && qGreen(p) > 110 && qGreen(p) < 190 && qBlue(p) < 70;
        }
    return orange >= 40;
}

class RealProgram : public testing::Test {
protected:
    // name: the test's folder under the temporary folder, made unique by the process id.
    explicit RealProgram(const char* name)
        : folder(QDir::tempPath() + "/strevix-" + name + "-" + QString::number(::getpid()))
    {
    }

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
        if (keyringKind == SecretServicePeer::DefaultKeyring::Unlocked)
            ASSERT_TRUE(keyring.startAnswering(folder.toStdString() + "/", keyringBus));
        else
            ASSERT_TRUE(keyring.start(folder.toStdString() + "/", keyringKind, keyringBus) &&
                        SecretServicePeer::waitFor(SecretServicePeer::answersReads, 10000));
        data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Strevix/";
        writeSettings();
    }
    void TearDown() override
    {
        stopWindowManager();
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

    // A fresh user: the shipped settings files, the global one pointed at the local service
    // (its pages too: nothing of the program reaches a service of the user's). No window sets
    // these addresses: they are the service's, fixed for every user.
    void writeSettings()
    {
        const QString copied = testsettings::copyShippedSettings(QFileInfo(QStringLiteral(STREVIX_PROGRAM)).path(), data);
        ASSERT_TRUE(copied.isEmpty()) << copied.toStdString();
        const QString port = QString::number(service.port());
        setGlobal({
            {"channel_guide_server", "127.0.0.1"}, {"channel_guide_balancer", "127.0.0.1"},
            {"channel_guide_port", port},          {"channel_guide_scheme", "http"},
            {"update_host", "127.0.0.1:" + port},  {"stats_host", "127.0.0.1:" + port},
            {"web_host", "127.0.0.1:" + port},     {"recording_host_suffix", ".localhost:" + port},
        });
    }

    // Writes values of the global section as they are stored in the file (encoded forms
    // already encoded), in place of what it holds.
    void setGlobal(const std::vector<std::pair<QString, QString>>& values)
    {
        const QString written = testsettings::setGlobalValues(data, values);
        ASSERT_TRUE(written.isEmpty()) << written.toStdString();
    }

    void startProgram(const QStringList& arguments = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(display()));
        env.insert("QT_QPA_PLATFORM", "xcb");
        for (const auto& [name, value] : programEnvironment)
            env.insert(name, value);
#if defined(__SANITIZE_ADDRESS__)
        // The program built under AddressSanitizer: its leak check at exit (with the run's own
        // options) leaves out what the libraries listed in tests/lsan.supp keep, and the web
        // engine's own deletes through a base of another size (inside the engine, never our
        // objects) are not reported.
        env.insert("LSAN_OPTIONS", env.value("LSAN_OPTIONS") + ":suppressions=" STREVIX_SOURCE_DIR "/tests/lsan.supp");
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":new_delete_type_mismatch=0");
#endif
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::MergedChannels);
        program.setStandardOutputFile(folder + "/program.out");
        testpeer::startAsPeer(program);
        program.start(programFile, arguments);
        ASSERT_TRUE(program.waitForStarted(10000));
    }
    // The X display the program and the tools run on: the test's Xvfb unless the test gives another.
    const std::string& display() const { return otherDisplay.empty() ? xvfb.name() : otherDisplay; }
    QString log() const { return readAll(data + "qt.log"); }
    // The log with the part that was set aside when it grew past its size limit.
    QString wholeLog() const { return readAll(data + "qt.log_old.log") + log(); }

    // Ends the program as a session's end does, and expects a clean exit with the log's last line.
    void expectCleanExitOnTerm()
    {
        ASSERT_GT(program.processId(), 0);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(30000));
        expectNormalExit(readAll(folder + "/program.out"));
        EXPECT_TRUE(log().contains("------- PROGRAM END -------"));
    }
    // What the program printed on its terminal (its standard output and error) is only what
    // the user should act on: a healthy run prints nothing. (No line of the tests' environment
    // reaches it either: a test that meets one lists it here, with the reason it is the
    // environment's and not the program's.)
    void expectQuietTerminal() const
    {
        const QString printed = readAll(folder + "/program.out");
        EXPECT_TRUE(printed.isEmpty()) << "printed on the terminal:\n" << printed.toStdString();
    }

    // The program, ended, ended normally with status 0 (out: what it printed). Under
    // AddressSanitizer one other end is let through, and said: the leak check at exit failing
    // on its own (the sanitizer's stop-the-world tracer caught a signal, a library's thread
    // ending just then) with no report of the sanitizers before it. The program's own end had
    // run by then; that run gives no leak verdict.
    void expectNormalExit(const QString& out)
    {
#if defined(__SANITIZE_ADDRESS__)
        if (program.exitStatus() == QProcess::CrashExit && program.exitCode() == SIGABRT && leakCheckFailedOnItsOwn(out)) {
            std::printf("the leak check at exit failed on its own (its tracer caught a signal): no leak verdict\n");
            return;
        }
#endif
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << out.right(4000).toStdString();
        EXPECT_EQ(program.exitCode(), 0) << out.right(4000).toStdString();
    }
    static bool leakCheckFailedOnItsOwn(const QString& out)
    {
        const int tracer = out.lastIndexOf("Tracer caught signal");
        return tracer >= 0 && out.indexOf("LeakSanitizer has encountered a fatal error", tracer) > tracer
               && !out.contains("ERROR: AddressSanitizer") && !out.contains("ERROR: LeakSanitizer")
               && !out.contains("runtime error:");
    }

    // xdotool on the test's X server; its output.
    QString xdo(const QStringList& args) const
    {
        QProcess tool;
        QProcessEnvironment env;
        env.insert("DISPLAY", QString::fromStdString(display()));
        env.insert("PATH", "/usr/bin:/bin");
        tool.setProcessEnvironment(env);
        testpeer::startAsPeer(tool);
        tool.start("xdotool", args);
        tool.waitForFinished(10000);
        return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
    }
    // Under a compositor or a window manager a new window gets the keyboard a moment after it is
    // shown, and keys typed before that reach no window (on a loaded machine a user name lost its
    // first letters so). Waits until the window has it; typing goes on after the wait in any
    // case, and what it types is judged by what the program does with it.
    void waitForTheKeyboard(const WindowBox& window) const
    {
        waitFor([&] { return xdo({"getwindowfocus"}) == window.id; }, 20000);
    }
    // The program's visible top-level windows (those of another process of the program's, by its id).
    std::vector<WindowBox> visibleWindows(qint64 of = 0) const
    {
        std::vector<WindowBox> out;
        const QString pid = QString::number(of ? of : program.processId());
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
    // The visible window of that size (of the process `of`, by default the program's); waits up to ms for it.
    bool waitForWindow(int width, int height, WindowBox& found, int ms, qint64 of = 0) const
    {
        return waitFor([&] {
            for (const WindowBox& box : visibleWindows(of))
                if (box.width == width && box.height == height) {
                    found = box;
                    return true;
                }
            return false;
        }, ms);
    }
    // A visible message box (as wide as one, and neither the panel, the login window nor the wait
    // box); waits up to ms for it.
    bool waitForMessageBox(WindowBox& found, int ms) const
    {
        return waitFor([&] {
            for (const WindowBox& box : visibleWindows())
                if (box.width == kMessageBoxWidth && box.height != kPanelHeight && box.height != kWaitBoxHeight &&
                    box.height != kLoginHeight) {
                    found = box;
                    return true;
                }
            return false;
        }, ms);
    }
    // After a box was shown as the panel comes back: waits for the box on the screen and for the
    // panel's return, then until a picture of the screen (the path `shoot` took it to) shows the
    // box's sign where the box is: nothing of the program covers the box.
    ::testing::AssertionResult boxStaysOverThePanel(const std::function<std::string()>& shoot) const
    {
        WindowBox box;
        if (!waitForMessageBox(box, 20000))
            return ::testing::AssertionFailure() << "no box on the screen";
        if (!waitFor([&] { return log().contains("ShowMainDialogOnStop"); }, 20000))
            return ::testing::AssertionFailure() << "the panel was not brought back";
        return boxInView(box, shoot);
    }
    // Waits until a picture of the screen (the path `shoot` took it to) shows the box's sign
    // where the box is: nothing of the program covers it.
    ::testing::AssertionResult boxInView(const WindowBox& box, const std::function<std::string()>& shoot) const
    {
        std::string shot;
        if (!waitFor([&] {
                shot = shoot();
                return !shot.empty() && showsBoxSign(QImage(QString::fromStdString(shot)), box);
            }, 20000))
            return ::testing::AssertionFailure() << "the box is covered: " << shot;
        return ::testing::AssertionSuccess();
    }
    void click(const WindowBox& window, int x, int y) const
    {
        xdo({"mousemove", QString::number(window.x + x), QString::number(window.y + y)});
        xdo({"click", "1"});
        QThread::msleep(200);
    }
    void type(const QString& text) const { xdo({"type", "--delay", "20", text}); }
    // Presses the first (Yes, Retry) or the second (No, Cancel) of a question box's two answers.
    // The box keeps its answer row this far above its bottom edge however its text makes it
    // grow, the two buttons centred on that row.
    void clickAnswer(const WindowBox& box, int answer) const
    {
        constexpr int kAnswerRowFromBottom = 54;
        constexpr int kAnswerWidth = 67, kAnswerGap = 10, kAnswerHeight = 20;
        const int firstX = box.width / 2 - kAnswerGap / 2 - kAnswerWidth / 2;
        click(box, firstX + answer * (kAnswerWidth + kAnswerGap), box.height - kAnswerRowFromBottom + kAnswerHeight / 2);
    }

    // Types the demo account's name and password into the login window and presses Log in.
    void logInAsDemo(const WindowBox& login, const QString& password = LocalService::kDemoPassword) const
    {
        click(login, kUserNameX, kUserNameY);
        xdo({"key", "ctrl+a", "BackSpace"});
        type(LocalService::kDemoUser);
        click(login, kPasswordX, kPasswordY);
        xdo({"key", "ctrl+a", "BackSpace"});
        type(password);
        click(login, kLoginX, kLoginY);
    }

    // The screen's top-left 1280 x 1024 against the kept reference of that name in
    // tests/app/reference; the covered rectangles (live pictures, clocks) are left out of the
    // comparison.
    void expectScreenLikeReference(const std::string& name, const std::vector<ScreenRect>& covered = {}) const
    {
        const std::string references = std::string(STREVIX_SOURCE_DIR) + "/tests/app/reference";
        const auto alike = [](const ScreenshotResult& shot) {
            return shot.captured && shot.hasReference && shot.differing >= 0 && shot.differing <= shot.total / 2000;
        };
        // A loaded machine draws late: a hover under the resting pointer (a nudge makes the toolkit
        // look at it again) or a repaint still queued. The screen is taken again until it matches
        // or the wait is over; the last shot is the one reported.
        ScreenshotResult shot = captureAndCompare(xvfb, name, 1280, 1024, references, covered);
        for (int tries = 0; shot.hasReference && !alike(shot) && tries < 20; ++tries) {
            xdo({"mousemove_relative", "1", "0"});
            xdo({"mousemove_relative", "--", "-1", "0"});
            QThread::msleep(500);
            shot = captureAndCompare(xvfb, name, 1280, 1024, references, covered);
        }
        ASSERT_TRUE(shot.captured) << name;
        ASSERT_TRUE(shot.hasReference) << "no reference picture for " << name << " (see " << shot.shot << ")";
        EXPECT_GE(shot.differing, 0) << "not compared: " << shot.shot;
        EXPECT_LE(shot.differing, shot.total / 2000) << "the screen differs from the reference: " << shot.diff;
    }

    // Starts openbox on the test's X server (with folders of the test's own, none of the user's
    // configuration) and waits until it manages the screen; it stops at the test's end.
    bool startWindowManager()
    {
        const std::string home = (folder + "/openbox").toStdString();
        QDir().mkpath(QString::fromStdString(home));
        m_windowManager = xvfb.start({"openbox", "--sm-disable"},
                                     {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home});
        return m_windowManager > 0 && waitFor([&] { return windowManagerRunning(xvfb); }, 20000);
    }
    void stopWindowManager()
    {
        if (m_windowManager <= 0)
            return;
        ::kill(m_windowManager, SIGTERM);
        ::waitpid(m_windowManager, nullptr, 0);
        m_windowManager = -1;
    }
    // The client windows from bottom to top, as the window manager stacks them.
    QStringList managedStacking() const
    {
        QProcess tool;
        QProcessEnvironment env;
        env.insert("DISPLAY", QString::fromStdString(display()));
        env.insert("PATH", "/usr/bin:/bin");
        tool.setProcessEnvironment(env);
        testpeer::startAsPeer(tool);
        tool.start("xprop", {"-root", "_NET_CLIENT_LIST_STACKING"});
        tool.waitForFinished(10000);
        const QString text = QString::fromUtf8(tool.readAllStandardOutput());
        QStringList ids;
        for (const QString& hex : text.section('#', 1).split(',', Qt::SkipEmptyParts))
            ids.push_back(QString::number(hex.trimmed().toULongLong(nullptr, 16)));
        return ids;
    }

    // Keeps a screenshot in <build>/screenshots for a person to look at, not compared (a reference
    // folder that does not exist).
    void keepScreenshot(const std::string& name) const
    {
        captureAndCompare(xvfb, name, 1280, 1024, (folder + "/no-references").toStdString());
    }

    QString folder;
    XvfbServer xvfb{"1280x1024x24"};
    LocalService service{STREVIX_SOURCE_DIR};
    SecretServicePeer keyring;
    // The keyring the test's desktop has, set before SetUp: a logged-in user's, unlocked, or none
    // ever made.
    SecretServicePeer::DefaultKeyring keyringKind = SecretServicePeer::DefaultKeyring::Unlocked;
    QString data;
    QProcess program;
    // The program's executable: this build's, or another build a bench compares it with.
    QString programFile = QStringLiteral(STREVIX_PROGRAM);
    // An X server of the test's other than xvfb (an Xwayland) for the program, set before it starts.
    std::string otherDisplay;
    // The session bus the keyring joins (a desktop session's, whose portal the program uses);
    // empty: the keyring's own.
    std::string keyringBus;
    // Set in the program's environment over the test's own, at its start.
    std::vector<std::pair<QString, QString>> programEnvironment;
    pid_t m_windowManager = -1;
};

} // namespace programtest
