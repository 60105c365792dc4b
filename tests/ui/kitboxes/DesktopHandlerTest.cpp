#include "ui/kit/DesktopHandler.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Two screens side by side; the left one has a 40-pixel task bar at its bottom.
class TwoScreens : public DesktopHandlerQT {
public:
    void screens(std::vector<ScreenInfo>& list) const override
    {
        list = {{0, QRect(0, 0, 1920, 1040), QRect(0, 0, 1920, 1080)},
                {1, QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}};
    }
    void primaryScreen(ScreenInfo& screen) const override { screen = screenInfo(0); }
};

TEST(DesktopHandlerTest, ScreenOfRectTakesTheLargestOverlapTheLaterOnATieAndTheLastWhenOffScreen)
{
    TwoScreens desktop;
    struct Case {
        QRect rect;
        int screen;
    } cases[] = {
        {QRect(100, 100, 200, 200), 0},
        {QRect(1800, 100, 200, 200), 0},   // 120 columns left, 80 right
        {QRect(1880, 100, 200, 200), 1},   // 40 left, 160 right
        {QRect(1820, 100, 200, 200), 1},   // 100 each: the later screen
        {QRect(5000, 5000, 10, 10), 1},    // touches no screen
        {QRect(1900, 1050, 40, 40), 0},    // only the taller left screen reaches y 1050
    };
    for (const Case& c : cases) {
        ScreenInfo screen;
        desktop.screenOfRect(c.rect, screen);
        EXPECT_EQ(screen.index, c.screen) << c.rect.x() << "," << c.rect.y();
    }
    ScreenInfo point;
    desktop.screenOfPoint(QPoint(1920, 0), point);
    EXPECT_EQ(point.index, 1);
    EXPECT_EQ(desktop.virtualDesktopRect(), QRect(0, 0, 3200, 1080));
}

TEST(DesktopHandlerTest, FitRectCentresOrClampsInTheChosenGeometry)
{
    TwoScreens desktop;
    const ScreenInfo left = desktop.screenInfo(0);
    struct Case {
        QRect rect;
        int flags;
        QRect expected;
    } cases[] = {
        {QRect(10, 10, 400, 200), DesktopHandlerQT::Centre, QRect(760, 420, 400, 200)},
        {QRect(10, 10, 400, 200), DesktopHandlerQT::Centre | DesktopHandlerQT::FullGeometry, QRect(760, 440, 400, 200)},
        {QRect(10, 10, 401, 201), DesktopHandlerQT::Centre, QRect(759, 419, 401, 201)}, // odd sizes round down
        {QRect(-50, 900, 400, 200), DesktopHandlerQT::Clamp, QRect(0, 840, 400, 200)},
        {QRect(-50, 900, 400, 200), DesktopHandlerQT::FullGeometry, QRect(0, 880, 400, 200)},
        {QRect(1700, -5, 400, 200), DesktopHandlerQT::Clamp, QRect(1520, 0, 400, 200)},
        {QRect(300, 300, 400, 200), DesktopHandlerQT::Clamp, QRect(300, 300, 400, 200)},
        // Larger than the area: its corner and its size.
        {QRect(300, 300, 2500, 1100), DesktopHandlerQT::Clamp, QRect(0, 0, 1920, 1040)},
        {QRect(300, 300, 2500, 100), DesktopHandlerQT::Centre, QRect(0, 470, 1920, 100)},
    };
    for (const Case& c : cases) {
        QRect rect = c.rect;
        desktop.fitRect(rect, c.flags, &left);
        EXPECT_EQ(rect, c.expected) << "flags " << c.flags << " from " << c.rect.x() << "," << c.rect.y();
    }
    // Without a screen the rectangle's own is used: this one lies mostly on the right screen.
    QRect right(3000, 900, 400, 300);
    desktop.clampRect(right, true);
    EXPECT_EQ(right, QRect(2800, 724, 400, 300));
}

TEST(DesktopHandlerTest, FitWidgetMovesButNeverResizes)
{
    TwoScreens desktop;
    QWidget reference;
    reference.setGeometry(2000, 100, 300, 300); // on the right screen
    QWidget big;
    big.setGeometry(50, 50, 2000, 300);
    desktop.fitWidget(&big, nullptr);
    EXPECT_EQ(big.geometry(), QRect(0, 370, 2000, 300));

    QWidget box;
    box.setGeometry(0, 0, 396, 246);
    desktop.fitWidget(&box, &reference);
    EXPECT_EQ(box.geometry(), QRect(1920 + (1280 - 396) / 2, (1024 - 246) / 2, 396, 246));
    box.setGeometry(1600, -20, 396, 246); // mostly on the left screen, past its right edge
    desktop.clampWidget(&box, nullptr);
    EXPECT_EQ(box.geometry(), QRect(1524, 0, 396, 246));
}

TEST(DesktopHandlerTest, TheRealDesktopListsItsScreens)
{
    const auto desktop = createDesktopHandler();
    std::vector<ScreenInfo> list;
    desktop->screens(list);
    ASSERT_FALSE(list.empty());
    ScreenInfo primary;
    desktop->primaryScreen(primary);
    EXPECT_EQ(primary.index, 0);
    EXPECT_FALSE(primary.full.isEmpty());
}

} // namespace
