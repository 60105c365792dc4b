#include "dialogs/devices/CropModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct FitCase {
    int w, h;
    QRect expected;
};

class Fit : public ::testing::TestWithParam<FitCase> {};

TEST_P(Fit, PictureRectangleKeepsTheFrameShape)
{
    CropModel m;
    m.fitImageRect(GetParam().w, GetParam().h);
    EXPECT_EQ(m.pictureRect(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Fit,
                         ::testing::Values(FitCase{640, 480, {45, 83, 480, 360}}, FitCase{1920, 1080, {45, 128, 480, 270}},
                                           FitCase{1280, 720, {45, 128, 480, 270}}, FitCase{1080, 1920, {183, 83, 202, 360}},
                                           FitCase{720, 576, {60, 83, 450, 360}}, FitCase{0, 480, {45, 83, 480, 360}}));

TEST(Fit, SameSizeAgainKeepsTheScalesAndANewShapeResetsThem)
{
    CropModel m;
    EXPECT_TRUE(m.fitImageRect(1920, 1080));
    EXPECT_TRUE(m.takePicture(1920, 1080));
    EXPECT_FLOAT_EQ(m.horizontalScale(), 4.0f);
    EXPECT_FALSE(m.fitImageRect(1920, 1080));
    EXPECT_FALSE(m.takePicture(1920, 1080)) << "scales are taken once per rectangle";
    EXPECT_TRUE(m.fitImageRect(640, 480));
    EXPECT_EQ(m.horizontalScale(), 0.0f);
}

struct StoredCase {
    CropValues stored;
    bool kept;
};

class Stored : public ::testing::TestWithParam<StoredCase> {};

TEST_P(Stored, ValuesThatLeaveNoPictureAreReset)
{
    CropModel m;
    m.setCropValues(GetParam().stored);
    m.fitImageRect(640, 480);
    m.takePicture(640, 480);
    EXPECT_EQ(m.cropValues(), GetParam().kept ? GetParam().stored : CropValues{});
}

INSTANTIATE_TEST_SUITE_P(Values, Stored,
                         ::testing::Values(StoredCase{{10, 20, 30, 40}, true}, StoredCase{{-1, 0, 0, 0}, false},
                                           StoredCase{{240, 0, 0, 240}, false}, StoredCase{{239, 0, 0, 240}, true},
                                           StoredCase{{0, 320, 320, 0}, false}, StoredCase{{0, 0, 0, -5}, false}));

// A picture of 480 x 360 device pixels: one device pixel per preview pixel.
CropModel onePerPixel(const CropValues& stored = {})
{
    CropModel m;
    m.setCropValues(stored);
    m.fitImageRect(480, 360);
    m.takePicture(480, 360);
    return m;
}

TEST(Drag, ShiftLetsTheLeftEdgeStopThirtyPixelsBeforeTheRight)
{
    CropModel m = onePerPixel();
    m.setAspect(4, 3);
    m.setFreeAspect(true);
    EXPECT_EQ(m.hover({45, 200}), Qt::SizeHorCursor);
    m.press({45, 200});
    EXPECT_TRUE(m.drag({600, 200}));
    EXPECT_EQ(m.displayValues().left, 450);
    EXPECT_EQ(m.pictureRect().width() - m.displayValues().left - m.displayValues().right, 30);
    EXPECT_EQ(m.cropValues().left, 450);
    m.release();
    EXPECT_FALSE(m.drag({500, 200}));
}

TEST(Drag, HoverZonesAtEdgesAndCorners)
{
    CropModel m = onePerPixel({40, 40, 40, 40});
    struct Case {
        QPoint at;
        int shape;
    };
    // The crop's corners are at (85, 123) and (485, 403).
    for (const Case& c : {Case{{85, 123}, Qt::SizeFDiagCursor}, Case{{85, 403}, Qt::SizeBDiagCursor},
                          Case{{485, 123}, Qt::SizeBDiagCursor}, Case{{485, 403}, Qt::SizeFDiagCursor},
                          Case{{94, 250}, Qt::SizeHorCursor}, Case{{476, 250}, Qt::SizeHorCursor},
                          Case{{250, 114}, Qt::SizeVerCursor}, Case{{250, 412}, Qt::SizeVerCursor},
                          Case{{250, 250}, Qt::SizeAllCursor}, Case{{75, 250}, Qt::ArrowCursor},
                          Case{{60, 90}, Qt::ArrowCursor}})
        EXPECT_EQ(m.hover(c.at), c.shape) << c.at.x() << "," << c.at.y();
}

TEST(Drag, MovingAgainstTheBorderIsRefusedAndTheDistanceIsLost)
{
    CropModel m = onePerPixel({40, 40, 40, 40});
    ASSERT_EQ(m.hover({285, 263}), Qt::SizeAllCursor);
    m.press({285, 263});
    m.drag({185, 263});
    EXPECT_EQ(m.cropValues(), (CropValues{40, 40, 40, 40})) << "left would be -60";
    m.drag({195, 263});
    EXPECT_EQ(m.displayValues().left, 50) << "moved by the 10 pixels since the refusal";
    EXPECT_EQ(m.displayValues().right, 30);
    m.drag({195, 283});
    EXPECT_EQ(m.cropValues(), (CropValues{60, 30, 50, 20}));
}

TEST(Drag, CornerMostlyVerticalMovesTheSideEdgeToKeepTheAspect)
{
    CropModel m;
    m.fitImageRect(640, 480);
    m.takePicture(640, 480);
    m.setAspect(4, 3);
    m.hover({45, 83});
    m.press({45, 83});
    m.drag({50, 120});
    const CropValues v = m.cropValues();
    EXPECT_EQ(v.top, 49);
    EXPECT_EQ(v.left, 65) << "left follows the height";
    EXPECT_NEAR(double(640 - v.left - v.right) / (480 - v.top - v.bottom), 4.0 / 3.0, 0.01);
    m.release();

    CropModel h;
    h.fitImageRect(640, 480);
    h.takePicture(640, 480);
    h.setAspect(4, 3);
    h.hover({45, 83});
    h.press({45, 83});
    h.drag({120, 90});
    EXPECT_EQ(h.cropValues().left, 100);
    EXPECT_EQ(h.cropValues().top, 75) << "top follows the width";
}

TEST(Drag, FirstWidthChangeMovesTheRightEdgeAndARefusalRestores)
{
    CropModel m;
    m.setCropValues({90, 0, 0, 90});
    m.fitImageRect(640, 480);
    m.takePicture(640, 480);
    m.setAspect(16, 9);
    m.applyEditValue(CropTypedLeft, 20);
    EXPECT_EQ(m.cropValues(), (CropValues{90, 87, 20, 90}));

    CropModel full;
    full.fitImageRect(640, 480);
    full.takePicture(640, 480);
    full.setAspect(4, 3);
    full.applyEditValue(CropTypedLeft, 20);
    EXPECT_EQ(full.cropValues(), CropValues{}) << "the right edge would have to be negative";
}

TEST(Steps, TopReachesThirtyPixelsTheOthersStopOneEarlier)
{
    CropModel m = onePerPixel();
    for (int i = 0; i < 400; ++i)
        m.stepEdge(CropTopUp);
    EXPECT_EQ(m.cropValues().top, 330);
    CropModel b = onePerPixel();
    for (int i = 0; i < 400; ++i)
        b.stepEdge(CropBottomUp);
    EXPECT_EQ(b.cropValues().bottom, 329);
    CropModel r = onePerPixel();
    for (int i = 0; i < 500; ++i)
        r.stepEdge(CropRightUp);
    EXPECT_EQ(r.cropValues().right, 449);
    for (int i = 0; i < 500; ++i)
        r.stepEdge(CropRightDown);
    EXPECT_EQ(r.cropValues().right, 0) << "never below 0";
}

TEST(Steps, NothingGrowsBeforeAPictureArrives)
{
    CropModel m;
    m.stepEdge(CropLeftUp);
    m.applyEditValue(CropTypedTop, 12);
    EXPECT_EQ(m.cropValues(), CropValues{});
}

TEST(Typed, ValuesWithinTheLimitsAreTaken)
{
    struct Case {
        int code, typed, expected;
    };
    for (const Case& c : {Case{CropTypedLeft, 100, 100}, Case{CropTypedLeft, 450, 0}, Case{CropTypedLeft, 449, 449},
                          Case{CropTypedTop, 330, 330}, Case{CropTypedTop, 331, 0}, Case{CropTypedBottom, -3, 0},
                          Case{CropTypedRight, 0, 0}}) {
        CropModel m = onePerPixel();
        m.applyEditValue(c.code, c.typed);
        const CropValues v = m.cropValues();
        const int got = c.code == CropTypedLeft ? v.left : c.code == CropTypedTop ? v.top : c.code == CropTypedRight ? v.right : v.bottom;
        EXPECT_EQ(got, c.expected) << c.code << " " << c.typed;
    }
    CropModel m = onePerPixel();
    m.applyEditValue(CropTypedLeft, 100);
    m.applyEditValue(CropTypedLeft, 5000);
    EXPECT_EQ(m.cropValues().left, 100) << "a value past the limit keeps the previous one";
}

TEST(Units, CropIsInDeviceFramePixels)
{
    // A 1280 x 720 frame shown in a 480 x 270 rectangle: 2.667 device pixels per preview pixel.
    CropModel m;
    m.fitImageRect(1280, 720);
    m.takePicture(1280, 720);
    m.setFreeAspect(true);
    m.hover({45, 200});
    m.press({45, 200});
    m.drag({75, 200});
    EXPECT_EQ(m.displayValues().left, 30);
    EXPECT_EQ(m.cropValues().left, 80);
}

} // namespace
