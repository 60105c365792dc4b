#include "capture/DesktopGrabberCommander.h"
#include "capture/DesktopGrabberX11.h"

#include "tests/core/support/XvfbServer.h"
#include "tests/core/support/CollectingSink.h"
#include "tests/core/support/CommandRootFake.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/VideoFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

unsigned long pattern(int x, int y) { return (unsigned(x * 7) & 0xff) << 16 | (unsigned(y * 3) & 0xff) << 8 | ((x ^ y) & 0xff); }

class Desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(xvfb.ready()) << "Xvfb did not start";
        painter = std::make_unique<ScreenPainter>(xvfb.name());
    }
    std::vector<std::uint8_t> grab(DesktopGrabberBase& g, int left, int top, int w, int h)
    {
        std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
        g.grab(out.data(), left, top, w, h);
        return out;
    }
    XvfbServer xvfb;
    std::unique_ptr<ScreenPainter> painter;
};

TEST_F(Desktop, KnownPictureComesBackPixelForPixel)
{
    painter->paint(pattern);
    DesktopGrabberX11 g(false, nullptr, 0, 0, xvfb.name().c_str());
    const int left = 13, top = 21, w = 300, h = 200;
    const auto px = grab(g, left, top, w, h);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long want = pattern(x + left, y + top);
            const std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            wrong += p[0] != (want & 0xff) || p[1] != ((want >> 8) & 0xff) || p[2] != ((want >> 16) & 0xff);
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(Desktop, CursorIsDrawnWhereXdotoolPutIt)
{
    painter->paint([](int, int) { return 0x808080ul; });
    ASSERT_TRUE(xvfb.run({"xdotool", "mousemove", "200", "150"}));
    DesktopGrabberX11 withCursor(true, nullptr, 0, 0, xvfb.name().c_str());
    const auto px = grab(withCursor, 0, 0, painter->width(), painter->height());
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    for (int y = 0; y < painter->height(); ++y)
        for (int x = 0; x < painter->width(); ++x) {
            const std::uint8_t* p = &px[(std::size_t(y) * painter->width() + x) * 4];
            if (p[0] != 0x80 || p[1] != 0x80 || p[2] != 0x80) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
    ASSERT_GE(maxX, 0) << "no cursor pixels";
    EXPECT_LE(minX, 200);
    EXPECT_GE(maxX, 200 - 16);
    EXPECT_LE(maxX - minX, 64);
    EXPECT_LE(std::abs(minY - 150), 32);
    DesktopGrabberX11 without(false, nullptr, 0, 0, xvfb.name().c_str());
    const auto plain = grab(without, 0, 0, painter->width(), painter->height());
    for (std::size_t i = 0; i < plain.size(); i += 4)
        ASSERT_EQ(plain[i], 0x80) << "no cursor without the flag";
}

class HighlightAlpha : public Desktop, public ::testing::WithParamInterface<int> {};

TEST_P(HighlightAlpha, BlendFollowsTheRoundedFormula)
{
    const int alpha = GetParam();
    painter->paint([](int, int) { return 0x204060ul; });
    ASSERT_TRUE(xvfb.run({"xdotool", "mousemove", "100", "100"}));
    std::vector<std::uint8_t> highlight(8 * 8 * 4);
    for (std::size_t i = 0; i < highlight.size(); i += 4) {
        highlight[i] = 200;     // blue
        highlight[i + 1] = 10;  // green
        highlight[i + 2] = 250; // red
        highlight[i + 3] = std::uint8_t(alpha);
    }
    DesktopGrabberX11 g(false, highlight.data(), 8, 8, xvfb.name().c_str());
    const int w = 200, h = 200;
    const auto px = grab(g, 0, 0, w, h);
    auto blend = [&](int src, int old) {
        const int v = alpha * src + (255 - alpha) * old;
        return (v + (v >> 8) + 1) >> 8;
    };
    const std::uint8_t* inside = &px[(std::size_t(98) * w + 98) * 4];
    EXPECT_EQ(inside[0], blend(200, 0x60));
    EXPECT_EQ(inside[1], blend(10, 0x40));
    EXPECT_EQ(inside[2], blend(250, 0x20));
    const std::uint8_t* outside = &px[(std::size_t(120) * w + 120) * 4];
    EXPECT_EQ(outside[0], 0x60);
    // The cursor near the edge of the rectangle: only the visible part is drawn, nothing breaks.
    const auto edge = grab(g, 98, 98, 50, 50);
    EXPECT_EQ(edge[0], blend(200, 0x60));
}

INSTANTIATE_TEST_SUITE_P(Alphas, HighlightAlpha, ::testing::Values(0, 1, 64, 128, 200, 254, 255));

class DesktopCommander : public Desktop {
protected:
    void SetUp() override
    {
        Desktop::SetUp();
        posted.handler = [this](Command& c) {
            if (c.id() == BroadcastErrorNotifyCmd::kId)
                errors.push_back(static_cast<BroadcastErrorNotifyCmd&>(c).code);
        };
        DesktopGrabberCommander::Seams parts;
        const std::string display = xvfb.name();
        parts.settings = [display, this] {
            DesktopGrabberSettings s;
            s.display = display;
            s.sourceTimeOut = 1000;
            s.recordCursor = recordCursor;
            return s;
        };
        parts.now = [this] { return clock; };
        commander = std::make_unique<DesktopGrabberCommander>(nullptr, parts);
        commander->connect(&sink, 2, 0);
        commander->initialize();
        auto* start = new CommandPacket();
        start->kind = CommandPacket::Start;
        commander->deliverCommandPacket(start, 0);
    }
    void tick()
    {
        auto* t = new CommandPacket();
        t->kind = CommandPacket::Tick;
        commander->deliverCommandPacket(t, 0);
    }
    void area(int l, int t, int w, int h)
    {
        CaptureAreaCmd cmd(l, t, w, h);
        commander->execCommand(&cmd);
    }
    bool recordCursor = false;
    double clock = 1000;
    PostedCommands posted;
    std::vector<BroadcastError> errors;
    CollectingSink sink;
    std::unique_ptr<DesktopGrabberCommander> commander;
};

TEST_F(DesktopCommander, FramesCarryTheRectangleAndTheTimeOutIsPostedOnce)
{
    painter->paint(pattern);
    ASSERT_TRUE(commander->hasGrabber());
    StartSourceCmd source;
    source.sources = VideoSource::Desktop;
    commander->execCommand(&source);
    tick(); // 0 x 0: empty
    EXPECT_TRUE(sink.packets.empty());
    clock += 1500;
    tick();
    tick();
    tick();
    EXPECT_EQ(errors, std::vector<BroadcastError>{BroadcastError::DesktopRecording}) << "one report per outage";
    area(10, 20, 64, 48);
    tick();
    ASSERT_EQ(sink.of<VideoFrame>().size(), 1u);
    VideoFrame* f = sink.of<VideoFrame>()[0];
    EXPECT_EQ(f->width, 64);
    EXPECT_EQ(f->height, 48);
    EXPECT_EQ(f->stride, 256);
    EXPECT_EQ(f->length, 64 * 48 * 4 + 256);
    EXPECT_EQ(f->pixelFormat, 2);
    EXPECT_EQ(f->sourceId, 31);
    EXPECT_EQ(f->sourceKind, 1);
    EXPECT_EQ(f->data[0], pattern(10, 20) & 0xff);
}

TEST_F(DesktopCommander, RectangleIsClampedToTheScreen)
{
    area(600, 400, 200, 200);
    tick();
    ASSERT_EQ(sink.of<VideoFrame>().size(), 1u);
    VideoFrame* f = sink.of<VideoFrame>()[0];
    EXPECT_EQ(f->width, 40);
    EXPECT_EQ(f->height, 80);
    area(-100, -100, 2000000000, 2000000000);
    tick();
    ASSERT_EQ(sink.of<VideoFrame>().size(), 2u);
    EXPECT_EQ(sink.of<VideoFrame>()[1]->width, 640);
    area(700, 10, 50, 50); // wholly outside
    tick();
    EXPECT_EQ(sink.packets.size(), 2u);
}

// What keeps the desktop fresh for the health monitor is a picture grabbed, not a picture that
// changed: a still screen stays fresh; ticks that grab nothing do not; a stopped source is never
// stale.
TEST_F(DesktopCommander, AStillScreenIsFreshAndTicksThatGrabNothingAreNot)
{
    painter->paint(pattern);
    area(0, 0, 64, 48);
    for (int i = 0; i < 100; ++i) {
        clock += 33;
        tick();
    }
    ASSERT_EQ(sink.of<VideoFrame>().size(), 100u);
    EXPECT_EQ(commander->pictureWatch().staleMs(clock), 0.0) << "a still screen";
    area(700, 10, 50, 50); // outside the screen: nothing to grab
    const double lastGrab = clock;
    for (int i = 0; i < 60; ++i) {
        clock += 33;
        tick();
    }
    EXPECT_EQ(commander->pictureWatch().staleMs(clock), clock - lastGrab);
    area(0, 0, 64, 48);
    clock += 33;
    tick();
    EXPECT_EQ(commander->pictureWatch().staleMs(clock), 0.0) << "back";
    commander->OnStopCommandPacket();
    EXPECT_EQ(commander->pictureWatch().staleMs(clock + 60000), 0.0) << "stopped";
}

TEST(DesktopHighlight, SizeBelowOneIsOnePixel)
{
    EXPECT_EQ(DesktopGrabberCommander::makeHighlight(0).size(), 4u);
    EXPECT_EQ(DesktopGrabberCommander::makeHighlight(16).size(), 16u * 16 * 4);
}

} // namespace
