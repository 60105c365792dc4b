// The real program on a Wayland desktop, through its Xwayland: headless sway (tools/screencast)
// is the window manager of the program's X windows, and the windows that open beside the main
// panel must open beside it there too, wherever sway put the panel. The hot keys: the user is
// told how they behave where the desktop binds none, and where its portal offers global
// shortcuts (a portal of the test's own, tools/hotkeys) they are bound there and run there. A
// screen show (the desktop portal's screen cast, PipeWire, WirePlumber, the program's keyring
// stand-in on the session's bus) airs sway's desktop to an nginx of the test's own, with the
// control bar docked along the bottom of sway's screen as the program puts it.
#include "tests/app/ShowProgramUnderTest.h"
#include "tools/hotkeys/GlobalShortcutsPortalStub.h"
#include "tools/screencast/WaylandSessionPeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

using namespace programtest;

namespace {

// The pictures kept for a person to look at: sway's screen (grim) and what the ingest aired.
QString shotsFolder()
{
    return QString::fromUtf8(STREVIX_BINARY_DIR) + "/screenshots/xwayland";
}

// sway and its session refuse root: the whole test runs as the session's user, who writes the
// kept pictures into a folder of the build's made over to them first.
class SessionUser : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(shotsFolder()));
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(shotsFolder().toLocal8Bit().constData(), 65534, 65534), 0);
        }
        ASSERT_TRUE(wayland_peer::dropRootForSession()) << "cannot leave root for sway";
    }
};
const auto* const g_user = ::testing::AddGlobalTestEnvironment(new SessionUser);

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;

// The windows' sizes and places, "WxH+X+Y" each, for a failing test's message.
std::string describe(const std::vector<WindowBox>& windows)
{
    std::string text;
    for (const WindowBox& box : windows)
        text += " " + std::to_string(box.width) + "x" + std::to_string(box.height) + "+" + std::to_string(box.x) + "+" +
                std::to_string(box.y);
    return text;
}

// The fixture `Program` (a RealProgram) on a headless sway session of its own, without the desktop
// portal: the program's windows open on its Xwayland. The program's keyring is on a bus of its
// own, or on the session's (where the program looks for the portal) when `onSessionBus`.
template <class Program>
class OnSway : public Program {
protected:
    explicit OnSway(const char* name, bool onSessionBus = false) : Program(name), m_onSessionBus(onSessionBus) {}

    void SetUp() override
    {
        wayland_peer::WaylandSessionPeer::Options options;
        options.width = kScreenWidth;
        options.height = kScreenHeight;
        options.portal = false;
        session = std::make_unique<wayland_peer::WaylandSessionPeer>(options);
        ASSERT_TRUE(session->ready()) << session->failure() << "\n" << session->logs();
        this->otherDisplay = session->xwaylandDisplay();
        // The program's keyring and folders are the test's own, as on an X server.
        if (m_onSessionBus)
            this->keyringBus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString();
        Program::SetUp();
    }
    void TearDown() override
    {
        Program::TearDown();
        session.reset();
    }

    std::unique_ptr<wayland_peer::WaylandSessionPeer> session;

private:
    bool m_onSessionBus;
};

class XwaylandProgram : public OnSway<RealProgram> {
protected:
    XwaylandProgram() : OnSway("xwayland-program") {}

    // The program's visible window of that size, waited for.
    WindowBox windowOfSize(int width, int height, int ms = 60000)
    {
        WindowBox box;
        if (waitForWindow(width, height, box, ms))
            return box;
        const std::string seen = describe(visibleWindows());
        const std::string shot = folder.toStdString() + "/no-window.png";
        session->screenshot(shot);
        ADD_FAILURE() << "no " << width << "x" << height << " window; the program's windows:" << seen << " (" << shot
                      << ")";
        return box;
    }

    // Starts the program and logs in through its login window: the panel then.
    void startAndLogIn(WindowBox& panel)
    {
        startProgram();
        const WindowBox login = windowOfSize(kLoginWidth, kLoginHeight);
        if (HasFailure())
            return;
        waitForTheKeyboard(login);
        logInAsDemo(login);
        panel = windowOfSize(kPanelWidth, kPanelHeight);
    }

    // Waits until the compositor's picture shows light text (a page's) in the rectangle, where
    // the panel itself shows none; the last picture is kept as <folder>/<name>.png.
    bool showsTextAt(const QRect& rect, const QString& name)
    {
        const QString shot = folder + "/" + name + ".png";
        return waitFor([&] {
            if (!session->screenshot(shot.toStdString()))
                return false;
            const QImage picture(shot);
            for (int y = rect.top(); y <= rect.bottom(); ++y)
                for (int x = rect.left(); x <= rect.right(); ++x)
                    if (picture.rect().contains(x, y) && qGray(picture.pixel(x, y)) > 200)
                        return true;
            return false;
        }, 20000);
    }
};

// Where the separate windows sit on the panel (panel coordinates), and their sizes.
constexpr int kPromotionsX = 28, kPromotionsY = 432, kPromotionsWidth = 340, kPromotionsHeight = 59;
constexpr int kCameraListX = 34, kCameraListY = 362, kCameraListWidth = 329;
constexpr int kChatPageX = 28, kChatPageY = 139, kChatPageWidth = 340, kChatPageHeight = 350;
constexpr int kChatTabX = 150, kChatTabY = 125;
constexpr int kPreferencesX = 300, kPreferencesY = 416;
constexpr int kPreferencesWidth = 651, kPreferencesHeight = 447;
constexpr int kHotKeysTabX = 470, kHotKeysTabY = 75;
constexpr int kReachLineX = 42, kReachLineY = 366;

// sway floats the login window and the panel (centred, wherever they ask to be) and puts the
// panel's promotions box, camera list and chat page where they belong on it.
TEST_F(XwaylandProgram, TheWindowsOfThePanelOpenOnItWhereverTheDesktopPutsIt)
{
    WindowBox panel;
    startAndLogIn(panel);
    ASSERT_FALSE(HasFailure());
    // sway centres a floating window: the panel is not where the program would put it alone.
    EXPECT_EQ(panel.x, (kScreenWidth - kPanelWidth) / 2);

    const WindowBox promotions = windowOfSize(kPromotionsWidth, kPromotionsHeight);
    EXPECT_EQ(promotions.x, panel.x + kPromotionsX);
    EXPECT_EQ(promotions.y, panel.y + kPromotionsY);
    WindowBox cameras;
    EXPECT_TRUE(waitFor([&] {
        for (const WindowBox& box : visibleWindows())
            if (box.width == kCameraListWidth) {
                cameras = box;
                return true;
            }
        return false;
    }, 20000)) << "no camera list";
    EXPECT_EQ(cameras.x, panel.x + kCameraListX);
    EXPECT_EQ(cameras.y, panel.y + kCameraListY);
    // The promotions page's heading shows on the panel, the camera's name in the list's face.
    EXPECT_TRUE(showsTextAt(QRect(promotions.x + 8, promotions.y + 6, 120, 16), "xwayland_panel"));
    EXPECT_TRUE(showsTextAt(QRect(cameras.x + 8, cameras.y + 6, 120, 16), "xwayland_panel"));

    click(panel, kChatTabX, kChatTabY);
    const WindowBox chat = windowOfSize(kChatPageWidth, kChatPageHeight, 20000);
    EXPECT_EQ(chat.x, panel.x + kChatPageX);
    EXPECT_EQ(chat.y, panel.y + kChatPageY);
    // The channel's chat is drawn: its white edit box along the page's bottom.
    EXPECT_TRUE(showsTextAt(QRect(chat.x + 12, chat.y + kChatPageHeight - 28, 150, 16), "xwayland_chat_page"));
}

// This desktop's portal offers no global shortcuts: the log and the preferences' hot-key tab say
// that the hot keys work only while a studio window has focus.
TEST_F(XwaylandProgram, WithoutGlobalShortcutsTheUserIsToldHowHotKeysBehave)
{
    WindowBox panel;
    startAndLogIn(panel);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(log().count("they work only while a Strevix window has focus"), 1) << log().toStdString();
    click(panel, kPreferencesX, kPreferencesY);
    const WindowBox preferences = windowOfSize(kPreferencesWidth, kPreferencesHeight, 30000);
    ASSERT_FALSE(HasFailure());
    click(preferences, kHotKeysTabX, kHotKeysTabY);
    EXPECT_TRUE(showsTextAt(QRect(preferences.x + kReachLineX, preferences.y + kReachLineY, 200, 12),
                            "xwayland_hot_keys_tab"));
}

// A desktop whose portal offers global shortcuts, on the program's session bus: the program binds
// its hot keys there (GO LIVE on Ctrl+Shift+F1, as a fresh user has it), and the desktop's press
// of the shortcut, whatever window has focus, starts the show.
TEST_F(XwaylandProgram, WithGlobalShortcutsTheDesktopsPressRunsTheHotKey)
{
    portal_stub::GlobalShortcutsPortalStub portal({});
    ASSERT_TRUE(portal.ready());
    WindowBox panel;
    startAndLogIn(panel);
    ASSERT_FALSE(HasFailure());
    portal_stub::Binding binding;
    ASSERT_TRUE(waitFor([&] {
        const auto bindings = portal.bindings();
        if (bindings.empty())
            return false;
        binding = bindings.back();
        return true;
    }, 30000)) << log().toStdString();
    QString trigger;
    for (const portal_stub::BoundShortcut& shortcut : binding.shortcuts)
        if (shortcut.id == "go-live")
            trigger = shortcut.trigger;
    EXPECT_EQ(trigger, "CTRL+SHIFT+F1");
    EXPECT_TRUE(waitFor([&] { return log().contains("Hot keys: bound on the desktop"); }, 20000));
    EXPECT_FALSE(log().contains("they work only while a Strevix window has focus")) << log().toStdString();

    portal.press(binding.session, "go-live");
    EXPECT_TRUE(waitFor([&] { return log().contains("MainDialogCommander:: Button broadcast pressed"); }, 20000))
        << log().toStdString();
}

// The desktop's quadrants, top row then bottom row.
constexpr unsigned kQuadrants[2][2] = {{0xc03030, 0x30c030}, {0x3030c0, 0xc0c030}};
// The panel's screen button.
constexpr int kScreenButtonX = 209, kSourceButtonsY = 410;

class XwaylandShow : public ShowProgram {
protected:
    XwaylandShow() : ShowProgram("xwayland-show") {}

    void SetUp() override
    {
        desktopFolder = rtmptest::makeTempDir("strevix-xwayland-show-desktop");
        ASSERT_FALSE(desktopFolder.empty());
        const std::string picture = desktopFolder + "/quadrants.png";
        ASSERT_TRUE(wayland_peer::writeQuadrants(picture, kScreenWidth, kScreenHeight, kQuadrants));
        // The ticker sits on the top seam, where no check looks.
        const auto options = wayland_peer::WaylandSessionPeer::Options::castShowing(picture, kScreenWidth, kScreenHeight,
                                                                                   STREVIX_SCREENCOPY_SHIM);
        session = std::make_unique<wayland_peer::WaylandSessionPeer>(options);
        ASSERT_TRUE(session->ready()) << session->failure() << "\n" << session->logs();
        otherDisplay = session->xwaylandDisplay();
        // The program asks the session's portal: its keyring joins that bus, not one of its own.
        keyringBus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").toStdString();
        ShowProgram::SetUp();
    }
    void TearDown() override
    {
        ShowProgram::TearDown();
        session.reset();
        if (!desktopFolder.empty())
            rtmptest::removeTree(desktopFolder);
    }

    // Starts the program, logs in, and goes live on SCREEN: on air once this returns.
    void goLiveOnScreen()
    {
    startProgram();
    WindowBox login;
    ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << "no login window\n" << session->logs();
    waitForTheKeyboard(login);
    logInAsDemo(login);
    ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 60000)) << "no panel\n" << log().toStdString();
    click(panel, kScreenButtonX, kSourceButtonsY);
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 90000)) << "not on air\n" << log().toStdString() << session->logs();
    }

    // A PNG of the build's screenshots, for a person to look at.
    static QString keptPicture(const QString& name) { return shotsFolder() + "/" + name + ".png"; }

    // The last picture of three seconds that a viewer pulls from the ingest, into png.
    bool pullPicture(const QString& png)
    {
        QFile::remove(png);
        const std::string url = nginx.url("live") + "/demo";
        return rtmptest::run({"ffmpeg", "-v", "error", "-nostdin", "-rw_timeout", "15000000", "-i", url, "-t", "3",
                              "-map", "0:v:0", "-update", "1", "-y", png.toStdString()}) == 0 &&
               QImage(png).width() > 0;
    }

    std::string desktopFolder;
    std::unique_ptr<wayland_peer::WaylandSessionPeer> session;
};

// The mean colour of the square of side 2·half + 1 around (x, y).
QRgb meanAround(const QImage& image, int x, int y, int half)
{
    long r = 0, g = 0, b = 0, n = 0;
    for (int yy = y - half; yy <= y + half; ++yy)
        for (int xx = x - half; xx <= x + half; ++xx)
            if (image.rect().contains(xx, yy)) {
                const QRgb p = image.pixel(xx, yy);
                r += qRed(p), g += qGreen(p), b += qBlue(p), ++n;
            }
    return n ? qRgb(int(r / n), int(g / n), int(b / n)) : qRgb(0, 0, 0);
}

bool near(QRgb seen, QRgb expected, int tolerance)
{
    return std::abs(qRed(seen) - qRed(expected)) <= tolerance && std::abs(qGreen(seen) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(seen) - qBlue(expected)) <= tolerance;
}

std::string hex(QRgb rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xffffff);
    return text;
}

// Places of the desktop whose picture stays while the show goes on: the background's four
// quadrants (top row then bottom row, above the control bar docked along the bottom) and the
// panel's chat page in the middle.
constexpr QPoint kSteadyPlaces[] = {{320, 320}, {1000, 320}, {320, 800}, {1000, 800}, {640, 560}};

// The aired picture's colour at a place of the desktop (of that size), which the show keeps
// whole and centred inside its own picture (the screen's aspect kept).
QRgb airedAt(const QImage& aired, QSize desktop, QPoint place)
{
    const double scale = std::min(double(aired.width()) / desktop.width(), double(aired.height()) / desktop.height());
    const double left = (aired.width() - desktop.width() * scale) / 2, top = (aired.height() - desktop.height() * scale) / 2;
    return meanAround(aired, int(left + place.x() * scale), int(top + place.y() * scale), std::max(1, int(12 * scale)));
}

// Where the ingest's picture differs from the desktop's at the steady places.
std::string differences(const QImage& desktop, const QImage& aired)
{
    std::string off;
    for (const QPoint& place : kSteadyPlaces) {
        const QRgb shown = meanAround(desktop, place.x(), place.y(), 12);
        const QRgb seen = airedAt(aired, desktop.size(), place);
        if (!near(seen, shown, 40))
            off += " (" + std::to_string(place.x()) + "," + std::to_string(place.y()) + ") aired " + hex(seen) +
                   ", desktop " + hex(shown) + ";";
    }
    return off;
}

TEST_F(XwaylandShow, AScreenShowAirsTheSwayDesktop)
{
    goLiveOnScreen();
    if (HasFatalFailure())
        return;

    // The control bar where the program docks it: along the whole bottom edge of sway's screen,
    // not tiled over a part of the desktop.
    WindowBox bar;
    EXPECT_TRUE(waitForWindow(kScreenWidth, kBarHeight, bar, 30000)) << "no docked control bar; the program's windows:"
                                                                     << describe(visibleWindows());
    EXPECT_EQ(bar.x, 0);
    EXPECT_EQ(bar.y, kScreenHeight - kBarHeight);

    // What a viewer gets beside the desktop as sway shows it just after, both kept for a person
    // to see. The first pictures may come before the stream's first frame is drawn: pulled
    // again until they agree (or two minutes are over).
    const QString desktop = keptPicture("xwayland_show_desktop"), aired = keptPicture("xwayland_show_ingest");
    std::string off = "nothing pulled from the ingest";
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 120000) {
        if (!pullPicture(aired) || !session->screenshot(desktop.toStdString()))
            continue;
        off = differences(QImage(desktop), QImage(aired));
        if (off.empty())
            break;
    }
    EXPECT_TRUE(off.empty()) << "the ingest's picture is not the desktop's:" << off << " (" << aired.toStdString()
                             << ", " << desktop.toStdString() << ")";
    // The desktop's own background, bare on sway's screen and on air: its four quadrants'
    // colours (the bar covers none of them).
    const QImage picture(aired), shown(desktop);
    const QSize screen(kScreenWidth, kScreenHeight);
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const QPoint place = kSteadyPlaces[quadrant];
        const QRgb colour = kQuadrants[quadrant / 2][quadrant % 2];
        const QRgb onScreen = meanAround(shown, place.x(), place.y(), 12);
        EXPECT_TRUE(near(onScreen, colour, 40)) << "sway shows " << hex(onScreen) << " at (" << place.x() << ","
                                                << place.y() << "), the background " << hex(colour);
        EXPECT_TRUE(near(airedAt(picture, screen, place), colour, 40))
            << "aired " << hex(airedAt(picture, screen, place)) << " at (" << place.x() << "," << place.y()
            << "), the background " << hex(colour);
    }
    // sway shows the bar's strip along the bottom, where the background is not.
    const QRgb barStrip = meanAround(shown, kScreenWidth * 3 / 4, kScreenHeight - kBarHeight / 2, 12);
    EXPECT_FALSE(near(barStrip, kQuadrants[1][1], 40)) << "no bar at the bottom of sway's screen: " << hex(barStrip);
    expectCleanExitOnTerm();
}

// The desktop portal's backend ends in the middle of a screen show, and with it the screen
// cast's stream (its node goes; the stream itself does not fail): the bar leaves PERFECT
// STREAMING within 5 s, the log says once why the picture stands, and a box tells the user,
// while the show goes on with the last picture. The box is not under the show's windows (sway
// keeps the windows it manages under the ones that bypass it, as the panel does there).
TEST_F(XwaylandShow, AScreenCastThatEndsMidShowLeavesPerfectAndIsTold)
{
    goLiveOnScreen();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return pullsLiveVideo(nginx.port(), "live", "demo"); }, 60000))
        << "no live picture at the ingest\n" << log().toStdString();
    ASSERT_FALSE(log().contains(kPictureFrozen)) << "a streaming screen cast is fresh\n" << log().toStdString();
    const qsizetype from = log().size();
    ASSERT_TRUE(session->stopPeer("portal-wlr"));
    ASSERT_TRUE(heldWithinFiveSeconds("the bar told the standing picture",
                                      [&] { return log().indexOf(kPictureFrozen, from) >= 0; }))
        << "the bar never told the standing picture\n" << log().mid(from).toStdString();
    EXPECT_TRUE(waitFor([&] { return log().indexOf("The screen cast of the desktop stopped", from) >= 0; }, 20000))
        << "no box\n" << log().mid(from).toStdString();
    // The box is in view over the panel and the control bar of the show, in sway's picture.
    WindowBox box;
    ASSERT_TRUE(waitForMessageBox(box, 20000)) << "no box on the screen";
    EXPECT_TRUE(boxInView(box, [&] {
        const std::string shot = keptPicture("xwayland_screen_cast_ended_box").toStdString();
        return session->screenshot(shot) ? shot : std::string();
    }));
    const QString why = "the screen cast's stream gives no new pictures: its last one stays on air";
    EXPECT_EQ(log().mid(from).count(why), 1) << log().mid(from).toStdString();
    // The show goes on: the ingest still gets pictures.
    EXPECT_TRUE(pullsLiveVideo(nginx.port(), "live", "demo")) << log().mid(from).toStdString();
    EXPECT_FALSE(log().mid(from).contains("Send error command")) << log().mid(from).toStdString();
    expectCleanExitOnTerm();
}

// No desktop portal runs and no ingest answers: GO LIVE on SCREEN cannot start, and the program
// tells why in a box as it brings the panel back. sway stacks the panel over the box when the panel is mapped after
// it: the user would see GO LIVE do nothing. The box stays over the panel, its sign in sway's
// picture where the box is.
TEST_F(XwaylandProgram, TheBoxOfAStartThatFailsStaysOverThePanel)
{
    WindowBox panel;
    startAndLogIn(panel);
    ASSERT_FALSE(HasFailure());
    click(panel, kScreenButtonX, kSourceButtonsY);
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return log().contains("MessageBoxCommander: the user is shown the box"); }, 60000))
        << log().toStdString();
    EXPECT_TRUE(boxStaysOverThePanel([&] {
        const std::string shot = (shotsFolder() + "/xwayland_box_over_panel.png").toStdString();
        return session->screenshot(shot) ? shot : std::string();
    }));
}

// A session without the desktop portal, an ingest that answers: GO LIVE on SCREEN stops at the
// screen cast, and the box that says the portal is not running stays over the panel that comes
// back with it (sway stacked the panel over it). sway's picture is kept as
// xwayland_portal_box_over_panel.png.
class XwaylandWithoutPortal : public OnSway<ShowProgram> {
protected:
    XwaylandWithoutPortal() : OnSway("xwayland-no-portal", true) {}
};

TEST_F(XwaylandWithoutPortal, ThePortalsBoxStaysOverThePanel)
{
    showPanel();
    ASSERT_FALSE(HasFatalFailure());
    click(panel, kScreenButtonX, kSourceButtonsY);
    pressGoLive();
    ASSERT_TRUE(waitFor([&] {
        return log().contains("MessageBoxCommander: the user is shown the box") &&
               log().contains("needs the desktop portal (xdg-desktop-portal), and it is not running");
    }, 90000)) << log().toStdString();
    EXPECT_TRUE(boxStaysOverThePanel([&] {
        const std::string shot = (shotsFolder() + "/xwayland_portal_box_over_panel.png").toStdString();
        return session->screenshot(shot) ? shot : std::string();
    }));
}

} // namespace
