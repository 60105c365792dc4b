// A screen show of the real program on a Wayland desktop: headless sway showing a picture of four
// coloured quadrants, with PipeWire, WirePlumber and the desktop portal with its wlroots backend
// (tools/screencast); the program runs through sway's Xwayland, on the session's bus (where its
// keyring stand-in runs too), and goes live in screen mode to an nginx of the test's own. What a
// viewer pulls from the ingest is sway's desktop.
#include "tests/app/ShowProgramUnderTest.h"
#include "tools/screencast/WaylandSessionPeer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace programtest;

namespace {

// sway and its session refuse root: the whole test runs as the session's user.
class SessionUser : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(wayland_peer::dropRootForSession()) << "cannot leave root for sway"; }
};
const auto* const g_user = ::testing::AddGlobalTestEnvironment(new SessionUser);

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;
// The desktop's quadrants, top row then bottom row.
constexpr unsigned kQuadrants[2][2] = {{0xc03030, 0x30c030}, {0x3030c0, 0xc0c030}};
// The panel's screen button.
constexpr int kScreenButtonX = 209, kSourceButtonsY = 410;

std::string colourArgument(unsigned rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "xc:#%06x", rgb);
    return text;
}

class XwaylandShow : public ShowProgram {
protected:
    XwaylandShow() : ShowProgram("xwayland-show") {}

    void SetUp() override
    {
        desktopFolder = rtmptest::makeTempDir("strevix-xwayland-show-desktop");
        ASSERT_FALSE(desktopFolder.empty());
        const std::string picture = desktopFolder + "/quadrants.png";
        const std::string half = std::to_string(kScreenWidth / 2) + "x" + std::to_string(kScreenHeight / 2);
        ASSERT_EQ(rtmptest::run({"convert", "-size", half, colourArgument(kQuadrants[0][0]),
                                 colourArgument(kQuadrants[0][1]), "+append", "(", "-size", half,
                                 colourArgument(kQuadrants[1][0]), colourArgument(kQuadrants[1][1]), "+append", ")",
                                 "-append", picture}),
                  0);
        wayland_peer::WaylandSessionPeer::Options options;
        options.width = kScreenWidth;
        options.height = kScreenHeight;
        options.background = picture;
        options.formatShim = STREVIX_SCREENCOPY_SHIM;
        // A small window that keeps the output drawing, on the top seam where no check looks.
        options.tickerX = kScreenWidth / 2 - 8;
        options.tickerSize = 16;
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

    // A PNG of the test's folder (kept with STREVIX_KEEP_PEER_DIR=1: the session's user may not
    // write the build's), for a person to look at.
    QString keptPicture(const QString& name) const { return folder + "/" + name + ".png"; }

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

// Places of the desktop whose picture stays while the show goes on: the background's two left
// quadrants (where sway leaves them bare beside the control bar it tiles), the control bar's
// body over the right ones, and the panel's chat page in the middle.
constexpr QPoint kSteadyPlaces[] = {{320, 320}, {320, 800}, {1000, 320}, {1000, 800}, {640, 560}};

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
    startProgram();
    WindowBox login;
    ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << "no login window\n" << session->logs();
    logInAsDemo(login);
    ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 60000)) << "no panel\n" << log().toStdString();
    click(panel, kScreenButtonX, kSourceButtonsY);
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 90000)) << "not on air\n" << log().toStdString() << session->logs();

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
    // Among what went on air, the desktop's own background: its left quadrants' colours.
    const QImage picture(aired);
    const QSize screen(kScreenWidth, kScreenHeight);
    EXPECT_TRUE(near(airedAt(picture, screen, kSteadyPlaces[0]), kQuadrants[0][0], 40))
        << hex(airedAt(picture, screen, kSteadyPlaces[0]));
    EXPECT_TRUE(near(airedAt(picture, screen, kSteadyPlaces[1]), kQuadrants[1][0], 40))
        << hex(airedAt(picture, screen, kSteadyPlaces[1]));
    expectCleanExitOnTerm();
}

} // namespace
