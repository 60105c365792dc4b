// The capture area: dragging its handles, the clamps after a drag, and the zoom around the mouse.
#include "FakeScreens.h"

#include "core/HandledEvent.h"
#include "dialogs/controlbar/CaptureAreaFrame.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

class Counter : public HandledEvent {
public:
    void invoke() override { ++calls; }
    int calls = 0;
};

class CaptureArea : public testing::Test {
protected:
    fake_screens::Scope screens {true};
    std::unique_ptr<CaptureAreaFrame> frame = std::make_unique<CaptureAreaFrame>();
    Counter changed;
    void SetUp() override
    {
        frame->setCursorSource([] { return QPoint(-10000, -10000); }); // outside: zoom about the centre
        frame->setAreaChangedHandler(&changed);
    }
};

} // namespace

TEST_F(CaptureArea, DraggingTheTopEdgePastTheBottomKeepsTheMinimumHeightAndTheBottom)
{
    frame->setAreaRect(QRect(100, 100, 400, 300));
    frame->dragHandle(0, 500, 0);
    EXPECT_EQ(frame->areaRect(), QRect(100, 280, 400, 120));
    frame->dragHandle(-500, 0, 8); // the right edge past the left
    EXPECT_EQ(frame->areaRect(), QRect(100, 280, 160, 120));
    EXPECT_EQ(changed.calls, 3);
}

TEST_F(CaptureArea, EdgesAndTheWholeAreaStopAtTheVirtualDesktop)
{
    frame->setAreaRect(QRect(100, 100, 400, 300));
    frame->dragHandle(0, -500, 10); // top-left corner up and nowhere sideways
    EXPECT_EQ(frame->areaRect(), QRect(100, 0, 400, 400));
    frame->dragHandle(-5000, 2000, 4); // the mover: stops at the left and the bottom of the desktop
    EXPECT_EQ(frame->areaRect(), QRect(0, 680, 400, 400));
    frame->dragHandle(9000, 0, 13);
    EXPECT_EQ(frame->areaRect().right(), 3199); // two screens: 3200 wide
}

TEST_F(CaptureArea, AfterADragAnAreaAcrossTwoScreensGoesOntoTheOneItOverlapsMost)
{
    frame->setAreaRect(QRect(1700, 100, 400, 300)); // 220 px on the left screen, 180 on the right
    frame->finishDrag();
    EXPECT_EQ(frame->areaRect(), QRect(1520, 100, 400, 300));
    frame->setAreaRect(QRect(0, 0, 3200, 1080)); // the whole desktop at creation
    frame->finishDrag();
    EXPECT_EQ(frame->areaRect(), QRect(0, 0, 1920, 1080));
}

TEST_F(CaptureArea, HoldingZoomInAcceleratesToTheCapAndStopsAtTheMinimums)
{
    frame->setAreaRect(QRect(0, 0, 1600, 900));
    frame->startZoomIn();
    EXPECT_FLOAT_EQ(frame->speed(), CaptureAreaFrame::kInitialSpeed);
    float lastWidth = float(frame->areaRect().width());
    float lastShare = 0;
    for (int i = 0; i < 40; ++i) {
        frame->tick(33.0);
        const float width = float(frame->areaRect().width());
        const float share = (lastWidth - width) / lastWidth; // the step as a share of the width
        EXPECT_GE(share + 0.002f, lastShare) << "tick " << i; // never slower
        EXPECT_LE(share, CaptureAreaFrame::kMaximumSpeed + 0.002f) << "tick " << i;
        lastShare = share, lastWidth = width;
    }
    for (int i = 0; i < 2000; ++i)
        frame->tick(1000.0);
    EXPECT_FLOAT_EQ(frame->speed(), CaptureAreaFrame::kMaximumSpeed);
    EXPECT_EQ(frame->areaRect().size(), QSize(160, 120));
    frame->stopZoomIn();
    EXPECT_EQ(frame->speed(), 0.0f);
    const int before = changed.calls;
    frame->tick(33.0);
    EXPECT_EQ(changed.calls, before); // no zoom running: nothing moves
}

// A short click on a zoom button (press and release before the bar's next tick) zooms one
// visible step; held for two seconds of 33 ms ticks the area zooms a few times, not tenfold.
TEST_F(CaptureArea, AClickZoomsOneStepAndTwoSecondsHeldZoomAFewTimes)
{
    struct Case {
        bool in;
        QRect start;
    };
    for (const Case& c : {Case{true, QRect(0, 0, 1920, 1080)}, Case{false, QRect(400, 200, 640, 360)}}) {
        SCOPED_TRACE(c.in ? "zoom in" : "zoom out");
        frame->setAreaRect(c.start);
        const int clicks = changed.calls;
        c.in ? frame->startZoomIn() : frame->startZoomOut();
        c.in ? frame->stopZoomIn() : frame->stopZoomOut();
        const double clickFactor = double(frame->areaRect().width()) / c.start.width();
        EXPECT_EQ(changed.calls, clicks + 1) << "the click's area goes out";
        EXPECT_NEAR(clickFactor, c.in ? 0.95 : 1.05, 0.01);
        EXPECT_NEAR(double(frame->areaRect().height()) / c.start.height(), clickFactor, 0.01) << "the shape stays";

        frame->setAreaRect(c.start);
        c.in ? frame->startZoomIn() : frame->startZoomOut();
        for (int i = 0; i < 60; ++i)
            frame->tick(33.0);
        c.in ? frame->stopZoomIn() : frame->stopZoomOut();
        const double held = double(frame->areaRect().width()) / c.start.width();
        const double times = c.in ? 1.0 / held : held;
        EXPECT_GT(times, 2.0);
        EXPECT_LT(times, 4.0);
    }
}

TEST_F(CaptureArea, ZoomKeepsTheShapeAndThePointUnderTheMouse)
{
    frame->setAreaRect(QRect(200, 100, 800, 600));
    frame->setCursorSource([] { return QPoint(400, 250); });
    frame->zoomAround(QPointF(400, 250), -80.0f);
    const QRect r = frame->areaRect();
    EXPECT_EQ(r.width(), 720);
    EXPECT_EQ(r.height(), 540);
    // (400, 250) lay at a quarter of the width and a quarter of the height; it still does.
    EXPECT_NEAR(r.x() + r.width() * 0.25, 400, 1.0);
    EXPECT_NEAR(r.y() + r.height() * 0.25, 250, 1.0);
}

TEST_F(CaptureArea, ZoomOutNeverGrowsPastTheScreen)
{
    frame->setAreaRect(QRect(2000, 100, 640, 480));
    frame->startZoomOut();
    for (int i = 0; i < 500; ++i)
        frame->tick(100.0);
    EXPECT_EQ(frame->areaRect(), QRect(1920, 0, 1280, 1024));
}

TEST(CaptureAreaHandles, MarksSitOnTheBorderOrTenPixelsOutside)
{
    // Area (100, 200) to (499, 499): X 100, Y 200, R 499, B 499.
    struct Case {
        int kind, margin;
        QPoint at;
    };
    const Case cases[] = {
        {0, 0, {100, 200}},  {1, 0, {450, 200}},  {2, 0, {100, 490}},  {3, 0, {450, 490}},
        {4, 0, {274, 190}},  {5, 0, {90, 324}},   {13, 0, {490, 490}}, {0, 10, {90, 190}},
        {13, 10, {500, 500}}, {4, 10, {274, 180}}, {5, 10, {80, 324}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureAreaFrame::handlePosition(c.kind, CaptureAreaFrame::handleSize(c.kind), 100, 200, 499, 499,
                                                   c.margin),
                  c.at)
            << "kind " << c.kind << " margin " << c.margin;
}

TEST(CaptureAreaHandles, HandlesFollowTheAreaAndShowAndHideTogether)
{
    fake_screens::Scope screens(false);
    CaptureAreaFrame frame;
    std::vector<std::unique_ptr<CornerWindow>> handles;
    for (int kind = 0; kind < 14; ++kind)
        handles.push_back(std::make_unique<CornerWindow>(kind, &frame, nullptr));
    ASSERT_EQ(frame.handles().size(), 14u);
    frame.setAreaRect(QRect(100, 200, 400, 300));
    EXPECT_EQ(handles[13]->pos(), QPoint(500, 500));
    EXPECT_EQ(handles[5]->size(), QSize(20, 50));
    EXPECT_FALSE(frame.handlesVisible());
    frame.showHandles();
    EXPECT_TRUE(frame.handlesVisible());
    frame.hideHandles();
    EXPECT_FALSE(frame.handlesVisible());
    handles.pop_back();
    EXPECT_EQ(frame.handles().size(), 13u); // a deleted handle leaves the frame
}

// The screen grab takes every window over the area: no handle covers any pixel of it, at the
// screen's edges and for the whole screen too, and each still touches the area's border.
TEST(CaptureAreaHandles, NoHandleCoversTheAreaAndEachTouchesItsBorder)
{
    fake_screens::Scope screens(false);
    CaptureAreaFrame frame;
    std::vector<std::unique_ptr<CornerWindow>> handles;
    for (int kind = 0; kind < 14; ++kind)
        handles.push_back(std::make_unique<CornerWindow>(kind, &frame, nullptr));
    const QRect areas[] = {
        QRect(0, 0, 1920, 1080),    // the whole screen
        QRect(5, 3, 400, 300),      // a few pixels from the corner
        QRect(100, 200, 400, 300),  // well inside
        QRect(1760, 960, 160, 120), // the smallest area, in the bottom-right corner
    };
    for (const QRect& area : areas) {
        frame.setAreaRect(area);
        for (const auto& handle : handles) {
            const QRect at = handle->geometry();
            EXPECT_FALSE(at.intersects(area)) << "kind " << handle->kind() << " over " << area.x() << "," << area.y();
            EXPECT_TRUE(at.adjusted(-1, -1, 1, 1).intersects(area))
                << "kind " << handle->kind() << " away from " << area.x() << "," << area.y();
        }
    }
}
