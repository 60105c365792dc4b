// Dragging frameless windows by their strip.
#include "KitTestSupport.h"
#include "ui/kit/CustomDialog.h"
#include "ui/kit/TopLevelWindow.h"

#include <gtest/gtest.h>

namespace {

class StripDialog : public CustomDialog {
public:
    StripDialog() : CustomDialog(nullptr)
    {
        setGeometry(100, 200, 300, 150);
        setMouseTracking(true);
    }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 60); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        ++moves;
        CustomDialog::mouseMoveEvent(event);
    }
    int moves = 0;
};

class StripWindow : public TopLevelWindow {
public:
    StripWindow() : TopLevelWindow(nullptr) { setGeometry(50, 60, 400, 300); }
    QRect dragArea() const override { return QRect(25, 0, width() - 50, 65); }
};

struct PressCase {
    QPoint at;
    Qt::MouseButton button;
    bool drags;
};

TEST(WindowDragTest, OnlyALeftPressInsideTheStripStartsADrag)
{
    const PressCase cases[] = {
        {{25, 0}, Qt::LeftButton, true},   {{24, 0}, Qt::LeftButton, false}, {{25, 60}, Qt::LeftButton, false},
        {{25, 59}, Qt::LeftButton, true},  {{274, 10}, Qt::LeftButton, true}, {{275, 10}, Qt::LeftButton, false},
        {{100, 10}, Qt::RightButton, false},
    };
    for (const PressCase& c : cases) {
        StripDialog dialog;
        sendMouse(dialog, QEvent::MouseButtonPress, c.at, c.button, dialog.pos() + c.at);
        EXPECT_EQ(dialog.dragging(), c.drags) << c.at.x() << "," << c.at.y();
    }
}

TEST(WindowDragTest, TheWindowFollowsTheMouseStepByStep)
{
    StripWindow window;
    const QPoint start(500, 400);
    sendMouse(window, QEvent::MouseButtonPress, {40, 10}, Qt::LeftButton, start);
    ASSERT_TRUE(window.dragging());
    sendMouse(window, QEvent::MouseMove, {50, 5}, Qt::LeftButton, start + QPoint(10, -5));
    EXPECT_EQ(window.pos(), QPoint(60, 55));
    sendMouse(window, QEvent::MouseMove, {47, 7}, Qt::LeftButton, start + QPoint(7, -3));
    EXPECT_EQ(window.pos(), QPoint(57, 57));
    EXPECT_EQ(window.size(), QSize(400, 300));

    // A right release does not end the drag; a left one does.
    sendMouse(window, QEvent::MouseButtonRelease, {47, 7}, Qt::RightButton, start + QPoint(7, -3));
    EXPECT_TRUE(window.dragging());
    sendMouse(window, QEvent::MouseButtonRelease, {47, 7}, Qt::LeftButton, start + QPoint(7, -3));
    EXPECT_FALSE(window.dragging());
    sendMouse(window, QEvent::MouseMove, {80, 80}, Qt::NoButton, start + QPoint(40, 40));
    EXPECT_EQ(window.pos(), QPoint(57, 57));
}

TEST(WindowDragTest, AMoveWithoutADragLeavesTheWindowAndReachesTheHandler)
{
    StripDialog dialog;
    sendMouse(dialog, QEvent::MouseMove, {40, 10}, Qt::NoButton, QPoint(300, 300));
    EXPECT_EQ(dialog.pos(), QPoint(100, 200));
    EXPECT_EQ(dialog.moves, 1);
}

} // namespace
