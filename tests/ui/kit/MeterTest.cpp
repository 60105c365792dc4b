// Level meters and menus.
#include "KitTestSupport.h"
#include "ui/kit/Menu.h"
#include "ui/kit/UvMeter.h"

#include <gtest/gtest.h>

namespace {

const QRgb kLit = qRgb(0, 200, 0), kBack = qRgb(30, 30, 30), kMark = qRgb(255, 255, 255);

// A vertical meter 10 x 100 with a 10 x 4 peak mark.
void verticalMeter(UvMeter& meter)
{
    meter.setOrientation(UvMeter::Vertical);
    meter.setGeometry(0, 0, 10, 100);
    meter.setLevelImage(solid(10, 100, kLit));
    meter.setBackgroundImage(solid(10, 100, kBack));
    meter.setPeakImage(solid(10, 4, kMark));
}

struct MeterCase {
    int orientation;
    double level, peak;
    int extent, peakAt;
};

TEST(UvMeterTest, LevelAndPeakPositionsFollowTheRange)
{
    // Range -42 .. 12 (54 dB); pictures 100 pixels long, the mark 4 pixels.
    const MeterCase cases[] = {
        {UvMeter::Vertical, -99, -99, 0, 96},     // defaults: background only, mark at the bottom
        {UvMeter::Horizontal, -99, -99, 0, 0},    // a horizontal one keeps it at the left
        {UvMeter::Vertical, 12, 12, 100, 0},      // the maximum fills to the top
        {UvMeter::Vertical, 40, 40, 100, 0},
        {UvMeter::Horizontal, 12, 12, 100, 96},
        {UvMeter::Horizontal, -15, -39.3, 50, 4},  // peak at 5 pixels is drawn at 4
        {UvMeter::Vertical, -15, 15.2, 50, 0},     // peak past the top: -5 becomes 0
    };
    for (const MeterCase& c : cases) {
        UvMeter meter(nullptr);
        meter.setOrientation(c.orientation);
        meter.setLevelImage(solid(100, 100, kLit));
        meter.setPeakImage(solid(4, 4, kMark));
        meter.setLevel(c.level);
        meter.setPeak(c.peak);
        EXPECT_EQ(meter.levelExtent(), c.extent) << c.orientation << " level " << c.level;
        EXPECT_EQ(meter.peakPosition(), c.peakAt) << c.orientation << " peak " << c.peak;
    }
}

TEST(UvMeterTest, AFullVerticalMeterIsLitToItsLastRow)
{
    UvMeter meter(nullptr);
    verticalMeter(meter);
    meter.setLevel(12);
    meter.setPeak(12);
    const QImage shown = meter.grab().toImage();
    EXPECT_EQ(shown.pixel(5, 99), kLit) << "the bottom row is painted";
    EXPECT_EQ(shown.pixel(5, 4), kLit);
    EXPECT_EQ(shown.pixel(5, 0), kMark);

    meter.setLevel(-42 + 54 * 0.3);   // 30 rows from the bottom
    meter.setPeak(-99);
    const QImage partly = meter.grab().toImage();
    EXPECT_EQ(partly.pixel(5, 69), kBack);
    EXPECT_EQ(partly.pixel(5, 70), kLit);
    EXPECT_EQ(partly.pixel(5, 95), kLit);
    EXPECT_EQ(partly.pixel(5, 96), kMark) << "the default peak sits at the bottom";
}

TEST(UvMeterTest, AnEmptyRangeOrNoPeakPictureDrawsWithoutFault)
{
    UvMeter meter(nullptr);
    verticalMeter(meter);
    meter.setMinimum(0);
    meter.setMaximum(0);
    meter.setLevel(0);
    EXPECT_EQ(meter.levelExtent(), 0);
    meter.grab();
    UvMeter bare(nullptr);
    bare.setGeometry(0, 0, 10, 100);
    bare.setLevelImage(solid(10, 100, kLit));
    bare.setPeak(12);
    EXPECT_NE(bare.grab().toImage().pixel(5, 0), kMark);
}

TEST(MenuTest, TheMenuHandlerRunsOnEveryOpeningAndAnItemOnItsTrigger)
{
    Menu menu(nullptr);
    MenuAction* item = new MenuAction("Go Live", &menu);
    menu.addAction(item);
    CountingHandler opened, triggered;
    menu.setActMenuItem(&opened);
    item->setActMenuItem(&triggered);
    menu.popup(QPoint(10, 10));
    menu.hide();
    menu.popup(QPoint(10, 10));
    menu.hide();
    EXPECT_EQ(opened.calls, 2);
    item->trigger();
    EXPECT_EQ(triggered.calls, 1);
    MenuAction silent("Quit", nullptr);
    silent.trigger();   // no handler: nothing happens
}

} // namespace
