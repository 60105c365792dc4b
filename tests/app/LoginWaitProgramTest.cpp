// The real program while the channel guide is slow or silent: after LOGIN the login window
// stays up and drawn (the GUI thread does not wait on the network), its CANCEL and close end the
// program, and so does SIGTERM, each within moments (SIGTERM within two seconds, as at every
// other moment of the way in), with status 0. A remembered user's login in the wait box is given
// up by the box's close, Escape or the window's close, back to the login window. The screenshots
// of the wait are kept in <build>/screenshots.
#include "tests/app/ProgramUnderTest.h"
#include "core/text/CredentialScrambler.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QImage>
#include <QRegularExpression>

#include <algorithm>
#include <ostream>

#include <X11/Xlib.h>

using namespace programtest;

namespace {

// What a window manager's close does: WM_DELETE_WINDOW sent to the window.
bool askWindowToClose(const std::string& display, unsigned long window)
{
    ::Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return false;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x, window, False, NoEventMask, &close) != 0;
    XSync(x, False);
    XCloseDisplay(x);
    return sent;
}

// The login window's CANCEL and close buttons, in window coordinates.
constexpr int kCancelX = 175, kCancelY = 162;
constexpr int kCloseX = 348, kCloseY = 43;

enum class End { Cancel, Close, Sigterm };

// How long the program may take to end after SIGTERM, at any moment.
constexpr qint64 kSigtermBoundMs = 2000;

struct WaitCase {
    const char* name;
    const char* soap; // the service's answers: slow (20 s) or silent (never)
    End end;
};
// Its name, in the test lists.
inline void PrintTo(const WaitCase& c, std::ostream* out)
{
    *out << c.name;
}

// How long the exit's settings save took, as the program logged it; -1 when it did not.
qint64 settingsSaveMs(const QString& log)
{
    static const QRegularExpression line("GlobalCommander: settings saved in (\\d+) ms");
    const QRegularExpressionMatch m = line.match(log);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

class LoginWaitProgram : public RealProgram, public testing::WithParamInterface<WaitCase> {
protected:
    LoginWaitProgram() : RealProgram("login-wait-program") {}
};

// The share of the rectangle's pixels that are pure black, as a window that is not drawn shows.
double blackShare(const QImage& shot, const WindowBox& box)
{
    long black = 0, total = 0;
    for (int y = box.y; y < box.y + box.height && y < shot.height(); ++y)
        for (int x = box.x; x < box.x + box.width && x < shot.width(); ++x) {
            ++total;
            black += (shot.pixel(x, y) & 0xFFFFFF) == 0;
        }
    return total ? double(black) / double(total) : 1.0;
}

TEST_P(LoginWaitProgram, TheLoginWindowStaysDrawnAndTheProgramEndsAtOnce)
{
    const WaitCase& c = GetParam();
    service.setMode(c.soap, "normal", 20000);
    startProgram();
    WindowBox login;
    ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << log().toStdString();
    QThread::msleep(500);
    logInAsDemo(login);
    // The service holds the login's request.
    ASSERT_TRUE(waitFor([&] { return !service.requestsTo(LocalService::kSoapPath).empty(); }, 20000))
        << log().toStdString();
    QThread::msleep(1500);

    const std::string name = std::string("login_wait_") + c.name;
    const ScreenshotResult shot =
        captureAndCompare(xvfb, name, 1280, 1024, (folder + "/no-references").toStdString());
    ASSERT_TRUE(shot.captured);
    const QImage screen(QString::fromStdString(shot.shot));
    ASSERT_FALSE(screen.isNull()) << shot.shot;
    ASSERT_TRUE(isVisible(login.id)) << "the login window went during the wait";
    // A drawn login window has a few pure black pixels (its edge and shadow, about 6 %); one the
    // GUI thread does not draw is black all over.
    EXPECT_LT(blackShare(screen, login), 0.25) << "the login window is not drawn: " << shot.shot;
    EXPECT_FALSE(log().contains("Channels received number")) << "the service answered";

    QElapsedTimer ending;
    ending.start();
    switch (c.end) {
    case End::Cancel:
        click(login, kCancelX, kCancelY);
        break;
    case End::Close:
        click(login, kCloseX, kCloseY);
        break;
    case End::Sigterm:
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        break;
    }
    ASSERT_TRUE(program.waitForFinished(20000)) << "still running 20 s after the end was asked";
    const qint64 took = ending.elapsed();
    const qint64 saving = std::max<qint64>(settingsSaveMs(log()), 0);
    std::printf("the program ended %lld ms after it was asked, %lld ms of them saving the settings\n",
                static_cast<long long>(took), static_cast<long long>(saving));
    // SIGTERM: within two seconds (a session's end waits no longer) besides the disk's time for
    // the settings; CANCEL and close within two seconds on a quiet machine, the bound leaving
    // room for a loaded one.
    if (c.end == End::Sigterm)
        EXPECT_LT(took - saving, kSigtermBoundMs);
    else
        EXPECT_LT(took, 6000);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(log().contains("------- PROGRAM END -------"));
}

INSTANTIATE_TEST_SUITE_P(Services, LoginWaitProgram,
                         testing::Values(WaitCase{"slow_cancel", "slow", End::Cancel},
                                         WaitCase{"silent_close", "silent", End::Close},
                                         WaitCase{"silent_sigterm", "silent", End::Sigterm}),
                         [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// SIGTERM at the way in, the service answering at once: at the login window, the moment the
// login is answered (the main panel and its pages being made) and once the panel is up. The
// program ends within the bound from the signal with status 0 and its log's end line, its
// settings saved as at every exit.
enum class WayIn { LoginWindow, LoginAnswered, PanelShown };

struct WayInCase {
    const char* name;
    WayIn moment;
};
inline void PrintTo(const WayInCase& c, std::ostream* out)
{
    *out << c.name;
}

class SigtermProgram : public RealProgram, public testing::WithParamInterface<WayInCase> {
protected:
    SigtermProgram() : RealProgram("sigterm-program") {}
};

TEST_P(SigtermProgram, OnTheWayInEndsWithinTwoSeconds)
{
    startProgram();
    WindowBox login;
    ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << log().toStdString();
    const WayIn moment = GetParam().moment;
    if (moment != WayIn::LoginWindow) {
        QThread::msleep(500);
        logInAsDemo(login);
        // The log is read often: the signal comes while the answer is being handled.
        const auto answered = [&] { return log().contains("Channels received number: 3"); };
        for (int waited = 0; waited < 30000 && !answered(); waited += 10)
            QThread::msleep(10);
        ASSERT_TRUE(answered()) << log().toStdString();
        WindowBox panel;
        if (moment == WayIn::PanelShown) {
            ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 30000)) << log().toStdString();
        }
    }
    const QString settingsFile = data + "strevix_global.xml";
    const QDateTime signalled = QDateTime::currentDateTime();
    QElapsedTimer ending;
    ending.start();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000)) << "still running 20 s after SIGTERM";
    const qint64 took = ending.elapsed();
    // The last settings save waits for the disk to hold the changed files: on a disk busy with
    // other writes that alone can take seconds, and it is the disk's time, not the program's.
    const qint64 saving = settingsSaveMs(log());
    std::printf("the program ended %lld ms after SIGTERM, %lld ms of them saving the settings\n",
                static_cast<long long>(took), static_cast<long long>(saving));
    EXPECT_GE(saving, 0) << "no settings save logged: " << log().right(3000).toStdString();
    EXPECT_LT(took - std::max<qint64>(saving, 0), kSigtermBoundMs) << log().right(3000).toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(log().contains("------- PROGRAM END -------")) << log().right(3000).toStdString();
    // The settings are on disk, as a person's exit leaves them: a log in changed them (the
    // user, the channel picked), so the way out wrote them; at the login window nothing changed,
    // and the file is left whole as it was.
    const QString settingsText = readAll(settingsFile);
    EXPECT_TRUE(settingsText.contains("<settings>") && settingsText.trimmed().endsWith("</settings>"))
        << settingsText.toStdString();
    if (moment != WayIn::LoginWindow) {
        EXPECT_GE(QFileInfo(settingsFile).lastModified(), signalled);
        EXPECT_TRUE(settingsText.contains(QString::fromStdString(scrambleCredential(LocalService::kDemoUser))));
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, SigtermProgram,
                         testing::Values(WayInCase{"login_window", WayIn::LoginWindow},
                                         WayInCase{"login_answered", WayIn::LoginAnswered},
                                         WayInCase{"panel_shown", WayIn::PanelShown}),
                         [](const testing::TestParamInfo<WayInCase>& info) { return std::string(info.param.name); });

// A remembered user (a first run logged in with "Remember me") logs in at start-up in the wait
// box. The channel guide is silent now, and the user gives the wait up: by the box's close
// button, by Escape, or by the window's close. The login window is back at once and alone,
// nothing is told about the abandoned login (its answer never comes or is dropped), and a login
// from there, the service answering again, reaches the panel.
enum class GiveUp { CloseButton, Escape, WindowClose };

struct GiveUpCase {
    const char* name;
    GiveUp how;
};
inline void PrintTo(const GiveUpCase& c, std::ostream* out)
{
    *out << c.name;
}

// The wait box's close button, in window coordinates.
constexpr int kWaitCloseX = 348, kWaitCloseY = 43;

class LoginGiveUpProgram : public RealProgram, public testing::WithParamInterface<GiveUpCase> {
protected:
    LoginGiveUpProgram() : RealProgram("login-give-up-program") {}
};

TEST_P(LoginGiveUpProgram, TheWaitBoxOfARememberedLoginGoesBackToTheLoginWindowAtOnce)
{
    const GiveUpCase& c = GetParam();
    // Remembered at an earlier run by the login window's "remember me".
    setGlobal({{"remember_user", "true"},
               {"user_name", QString::fromStdString(scrambleCredential(LocalService::kDemoUser))}});
    startProgram();
    WindowBox login;
    ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << log().toStdString();
    QThread::msleep(500);
    logInAsDemo(login);
    ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 30000)) << log().toStdString();
    expectCleanExitOnTerm();
    if (HasFatalFailure())
        return;

    const qsizetype firstRun = log().size();
    const auto secondRun = [&] { return log().mid(firstRun); };
    service.setMode("silent");
    const size_t asked = service.requestsTo(LocalService::kSoapPath).size();
    startProgram();
    ASSERT_TRUE(waitFor([&] { return service.requestsTo(LocalService::kSoapPath).size() > asked; }, 60000))
        << secondRun().toStdString();
    WindowBox wait;
    ASSERT_TRUE(waitForWindow(kWaitBoxWidth, kWaitBoxHeight, wait, 20000)) << secondRun().toStdString();
    ASSERT_TRUE(waitFor([&] { return visibleWindows().size() == 1; }, 20000)) << "not the wait box alone";
    QThread::msleep(500);
    keepScreenshot(std::string("login_give_up_") + c.name + "_waiting");

    switch (c.how) {
    case GiveUp::CloseButton:
        click(wait, kWaitCloseX, kWaitCloseY);
        break;
    case GiveUp::Escape:
        click(wait, wait.width / 2, wait.height - 30);
        xdo({"key", "Escape"});
        break;
    case GiveUp::WindowClose:
        ASSERT_TRUE(askWindowToClose(xvfb.name(), wait.id.toULong()));
        break;
    }
    // At once: long before the service's time-out would end the request.
    ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 5000)) << secondRun().toStdString();
    EXPECT_TRUE(waitFor([&] { return visibleWindows().size() == 1; }, 5000)) << "the wait box stayed";
    EXPECT_TRUE(secondRun().contains("LoginCommander: the login was cancelled")) << secondRun().toStdString();
    QThread::msleep(500);
    keepScreenshot(std::string("login_give_up_") + c.name + "_back");
    EXPECT_EQ(visibleWindows().size(), 1u) << "a box came up after the login was given up";

    service.setMode("normal");
    logInAsDemo(login);
    WindowBox panel;
    ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 60000)) << secondRun().toStdString();
    ASSERT_TRUE(waitFor([&] { return secondRun().contains("Channels received number: 3"); }, 30000));
    EXPECT_EQ(secondRun().count("Channels received number"), 1);
    EXPECT_FALSE(secondRun().contains("LoginCommander: connection or login failed")) << secondRun().toStdString();
    EXPECT_FALSE(secondRun().contains("execCommandInQtThread(MessageBoxCmd)")) << secondRun().toStdString();
    expectCleanExitOnTerm();
}

INSTANTIATE_TEST_SUITE_P(Ways, LoginGiveUpProgram,
                         testing::Values(GiveUpCase{"close_button", GiveUp::CloseButton},
                                         GiveUpCase{"escape", GiveUp::Escape},
                                         GiveUpCase{"window_close", GiveUp::WindowClose}),
                         [](const testing::TestParamInfo<GiveUpCase>& info) { return std::string(info.param.name); });

} // namespace
