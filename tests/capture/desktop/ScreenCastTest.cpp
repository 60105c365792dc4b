// The Wayland desktop grabber against a real session: headless sway showing a known picture, the
// desktop portal with its wlroots backend, PipeWire and WirePlumber (tools/screencast).
#include "capture/DesktopGrabberCommander.h"
#include "capture/DesktopGrabberScreenCast.h"
#include "capture/screencast/ScreenCastError.h"

#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/VideoFrame.h"
#include "tests/core/support/CollectingSink.h"
#include "tests/core/support/CommandRootFake.h"
#include "tools/screencast/WaylandSessionPeer.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace {

// The output's picture: four quadrants of known colours (0xRRGGBB).
constexpr unsigned kQuadrants[2][2] = {{0x3366cc, 0xcc3311}, {0x22aa44, 0xdddd22}};
constexpr int kWidth = 640, kHeight = 480;

// The session programs refuse root, and the portal looks at its caller: the whole test runs as
// the session's user. The portal's bus calls need an application object.
class SessionUser : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(wayland_peer::dropRootForSession()) << "cannot leave root for the Wayland session";
        static int argc = 1;
        static char name[] = "capture_screencast_peer_tests";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { app.reset(); }
    std::unique_ptr<QCoreApplication> app;
};
const auto* const g_user = ::testing::AddGlobalTestEnvironment(new SessionUser);

bool near(const std::uint8_t* bgrx, unsigned rgb)
{
    auto close = [](int a, int b) { return std::abs(a - b) <= 3; };
    return close(bgrx[0], int(rgb & 0xff)) && close(bgrx[1], int((rgb >> 8) & 0xff)) &&
           close(bgrx[2], int((rgb >> 16) & 0xff));
}

template <typename Condition>
bool waitFor(Condition condition, std::chrono::seconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

// The desktop source started as a show starts it, its pictures into sink; a tick of the show.
void startInto(DesktopGrabberCommander& commander, CollectingSink& sink)
{
    commander.connect(&sink, 2, 0);
    commander.initialize();
    auto* start = new CommandPacket();
    start->kind = CommandPacket::Start;
    commander.deliverCommandPacket(start, 0);
}
void tickOnce(DesktopGrabberCommander& commander)
{
    auto* tick = new CommandPacket();
    tick->kind = CommandPacket::Tick;
    commander.deliverCommandPacket(tick, 0);
}

class ScreenCast : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder = rtmptest::makeTempDir("strevix-screencast-picture");
        const std::string picture = folder + "/quadrants.png";
        wayland_peer::writeQuadrants(picture, kWidth, kHeight, kQuadrants);
        // The ticker sits on the top seam between two quadrants, where no check looks.
        const auto options = wayland_peer::WaylandSessionPeer::Options::castShowing(picture, kWidth, kHeight,
                                                                                   STREVIX_SCREENCOPY_SHIM);
        session = new wayland_peer::WaylandSessionPeer(options);
    }
    static void TearDownTestSuite()
    {
        delete session;
        session = nullptr;
        rtmptest::removeTree(folder);
    }
    void SetUp() override { ASSERT_TRUE(session->ready()) << session->failure() << "\n" << session->logs(); }

    // The grabbed rectangle once the stream has a picture and its top-left pixel shows the
    // quadrant's colour (the first frames may come before the background and the window settle).
    static std::vector<std::uint8_t> grabWhenDrawn(DesktopGrabberBase& g, int left, int top, int w, int h)
    {
        std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
        waitFor([&] {
            if (!g.hasPicture())
                return false;
            g.grab(px.data(), left, top, w, h);
            return near(px.data(), kQuadrants[top >= kHeight / 2][left >= kWidth / 2]);
        });
        return px;
    }

    static inline wayland_peer::WaylandSessionPeer* session = nullptr;
    static inline std::string folder;
};

TEST_F(ScreenCast, TheStreamIsTheOutputsPictureAndItsRectanglesAreItsQuadrants)
{
    std::string token;
    std::unique_ptr<DesktopGrabberBase> g;
    try {
        g = createDesktopGrabber(false, nullptr, 0, 0, DesktopSource{}, &token);
    } catch (const std::exception& e) {
        FAIL() << e.what() << "\n" << session->logs();
    }
    ASSERT_NE(dynamic_cast<DesktopGrabberScreenCast*>(g.get()), nullptr) << "a Wayland session takes the screen cast";
    ASSERT_TRUE(waitFor([&] { return g->hasPicture(); })) << session->logs();
    int w = 0, h = 0;
    g->screenSize(w, h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    // Each quadrant's rectangle, away from the seams, is that quadrant's colour all over.
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx) {
            const int left = qx * kWidth / 2 + 8, top = qy * kHeight / 2 + 8;
            const int rw = kWidth / 2 - 16, rh = kHeight / 2 - 16;
            const auto px = grabWhenDrawn(*g, left, top, rw, rh);
            int wrong = 0;
            for (std::size_t i = 0; i < px.size(); i += 4)
                wrong += !near(&px[i], kQuadrants[qy][qx]);
            EXPECT_EQ(wrong, 0) << "quadrant " << qx << "," << qy;
        }
    // A rectangle across the middle carries all four colours at its corners.
    const auto middle = grabWhenDrawn(*g, 0, 0, kWidth, kHeight);
    auto at = [&](int x, int y) { return &middle[(std::size_t(y) * kWidth + x) * 4]; };
    EXPECT_TRUE(near(at(kWidth / 2 + 4, kHeight / 2 - 4), kQuadrants[0][1]));
    EXPECT_TRUE(near(at(4, kHeight / 2 + 4), kQuadrants[1][0]));
    EXPECT_TRUE(near(at(kWidth - 4, kHeight - 4), kQuadrants[1][1]));
    // Outside the picture is an error of the grab, not a read out of bounds.
    std::vector<std::uint8_t> px(64 * 64 * 4);
    EXPECT_THROW(g->grab(px.data(), kWidth - 32, 0, 64, 64), ScreenCastError);
    g.reset();
    // The pick comes back with the token the portal gave.
    if (!token.empty()) {
        std::string again;
        ASSERT_NO_THROW(g = createDesktopGrabber(false, nullptr, 0, 0, DesktopSource{{}, token}, &again));
        EXPECT_FALSE(again.empty());
        EXPECT_TRUE(near(grabWhenDrawn(*g, 8, 8, 8, 8).data(), kQuadrants[0][0]));
    }
}

TEST_F(ScreenCast, TheDesktopSourceSendsTheStreamsRectangleAndKeepsTheToken)
{
    PostedCommands posted;
    std::vector<std::string> stored;
    DesktopGrabberCommander::Seams parts;
    parts.settings = [] {
        DesktopGrabberSettings s;
        s.sourceTimeOut = 60000;
        return s;
    };
    parts.storeScreenCastToken = [&](const std::string& token) { stored.push_back(token); };
    CollectingSink sink;
    DesktopGrabberCommander commander(nullptr, parts);
    startInto(commander, sink);
    EXPECT_FALSE(commander.hasGrabber()) << "the portal is asked at the first tick, not at the start";
    CaptureAreaCmd area(kWidth / 2 + 10, 20, 100, 60);
    commander.execCommand(&area);
    // The frames of the top-right quadrant's rectangle arrive once the session is open and drawn.
    const bool arrived = waitFor([&] {
        tickOnce(commander);
        const auto frames = sink.of<VideoFrame>();
        return (!frames.empty() && near(frames.back()->data, kQuadrants[0][1])) ||
               posted.count(BroadcastErrorNotifyCmd::kId) > 0;
    }, std::chrono::seconds(60));
    ASSERT_EQ(posted.count(BroadcastErrorNotifyCmd::kId), 0)
        << posted.of<BroadcastErrorNotifyCmd>()[0]->detail.toStdString() << "\n" << session->logs();
    ASSERT_TRUE(arrived) << session->logs();
    const VideoFrame* f = sink.of<VideoFrame>().back();
    EXPECT_EQ(f->width, 100);
    EXPECT_EQ(f->height, 60);
    EXPECT_EQ(f->sourceKind, VideoFrame::SourceDesktop);
    EXPECT_TRUE(near(f->data + (std::size_t(59) * 100 + 99) * 4, kQuadrants[0][1]));
    // This portal keeps picks: its token is handed to the settings once.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0].empty());
    commander.OnStopCommandPacket();
    EXPECT_FALSE(commander.hasGrabber()) << "the screen cast ends with the show";
}

// The portal's backend goes in the middle of a show, and with it the stream's node: the desktop
// source no longer counts its grabs as new pictures (the health monitor sees the desktop stand
// still), and the user is told once why. A session of its own, whose backend the test stops.
TEST(ScreenCastEnds, TheSourceStopsDeliveringAndTheUserIsToldOnce)
{
    const std::string pictures = rtmptest::makeTempDir("strevix-screencast-ends");
    ASSERT_FALSE(pictures.empty());
    const std::string picture = pictures + "/quadrants.png";
    ASSERT_TRUE(wayland_peer::writeQuadrants(picture, kWidth, kHeight, kQuadrants));
    wayland_peer::WaylandSessionPeer session(
        wayland_peer::WaylandSessionPeer::Options::castShowing(picture, kWidth, kHeight, STREVIX_SCREENCOPY_SHIM));
    ASSERT_TRUE(session.ready()) << session.failure() << "\n" << session.logs();
    PostedCommands posted;
    double clock = 1000.0;
    DesktopGrabberCommander::Seams parts;
    parts.settings = [] {
        DesktopGrabberSettings s;
        s.sourceTimeOut = 600000;
        return s;
    };
    parts.now = [&] { return clock; };
    CollectingSink sink;
    DesktopGrabberCommander commander(nullptr, parts);
    startInto(commander, sink);
    CaptureAreaCmd area(0, 0, 64, 64);
    commander.execCommand(&area);
    auto tick = [&] {
        clock += 33.0;
        tickOnce(commander);
    };
    // Streaming: each grab is fresh, a still background too (the stream is on, whatever it
    // sends).
    ASSERT_TRUE(waitFor([&] {
        tick();
        return !sink.of<VideoFrame>().empty() && commander.pictureWatch().staleMs(clock) == 0.0;
    }, std::chrono::seconds(60))) << session.logs();
    ASSERT_EQ(posted.count(BroadcastErrorNotifyCmd::kId), 0);
    ASSERT_TRUE(session.stopPeer("portal-wlr"));
    const std::size_t framesBefore = sink.of<VideoFrame>().size();
    // Told once the stream has stood still past a pause's length; ticks go on a while after.
    EXPECT_TRUE(waitFor([&] {
        tick();
        return posted.count(MessageBoxCmd::kId) > 0;
    }, std::chrono::seconds(30))) << session.logs();
    EXPECT_GE(commander.pictureWatch().staleMs(clock), DesktopGrabberCommander::kStillNoticeMs);
    for (int i = 0; i < 100; ++i)
        tick();
    const auto boxes = posted.of<MessageBoxCmd>();
    ASSERT_EQ(boxes.size(), 1u) << "told once";
    EXPECT_NE(boxes[0]->text.indexOf("The screen cast of the desktop stopped"), -1) << boxes[0]->text.toStdString();
    // The show goes on with the last picture: a stream whose node went away has not failed.
    EXPECT_EQ(posted.count(BroadcastErrorNotifyCmd::kId), 0);
    EXPECT_GT(sink.of<VideoFrame>().size(), framesBefore + 50);
    EXPECT_GT(commander.pictureWatch().staleMs(clock), DesktopGrabberCommander::kStillNoticeMs + 3000.0);
    commander.OnStopCommandPacket();
    EXPECT_EQ(commander.pictureWatch().staleMs(clock + 10000.0), 0.0) << "a stopped source is never stale";
    rtmptest::removeTree(pictures);
}

// Without the portal (or without anything of the desktop) the user learns what is missing, at the
// first screen-mode tick, once.
TEST(ScreenCastMissing, APortalThatIsNotThereIsNamedToTheUser)
{
    wayland_peer::WaylandSessionPeer::Options options;
    options.desktop = false;
    options.portal = false;
    wayland_peer::WaylandSessionPeer bus(options);
    ASSERT_TRUE(bus.ready()) << bus.failure();
    ::setenv("WAYLAND_DISPLAY", "wayland-none", 1);
    try {
        createDesktopGrabber(false, nullptr, 0, 0, DesktopSource{});
        ADD_FAILURE() << "a screen cast without a portal";
    } catch (const ScreenCastError& e) {
        EXPECT_EQ(e.failure(), ScreenCastFailure::NoPortal) << e.what();
    }
    PostedCommands posted;
    DesktopGrabberCommander commander(nullptr, {});
    CollectingSink sink;
    startInto(commander, sink);
    CaptureAreaCmd area(0, 0, 64, 64);
    commander.execCommand(&area);
    ASSERT_TRUE(waitFor([&] {
        for (int i = 0; i < 3; ++i)
            tickOnce(commander);
        return posted.count(BroadcastErrorNotifyCmd::kId) > 0;
    }));
    const auto errors = posted.of<BroadcastErrorNotifyCmd>();
    ASSERT_EQ(errors.size(), 1u) << "told once";
    EXPECT_EQ(errors[0]->code, BroadcastError::DesktopRecording);
    EXPECT_NE(errors[0]->detail.indexOf("desktop portal (xdg-desktop-portal)"), -1) << errors[0]->detail.toStdString();
    EXPECT_TRUE(sink.of<VideoFrame>().empty()) << "no picture on air";
    ::unsetenv("WAYLAND_DISPLAY");
}

} // namespace
