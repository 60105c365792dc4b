// Nine-slice scaling and the vertical stretch of skin images.
#include "core/text/ImageHelpers.h"

#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <cstdlib>

namespace {

// Rows coloured by their index so the copied rows can be told apart.
QImage rowImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(y, x, 0, 255));
    return image;
}

TEST(ImageHelpersTest, StretchRepeatsTheMiddleRow)
{
    const QImage src = rowImage(3, 4);
    const QImage same = stretchImageVertically(src, 4);
    EXPECT_EQ(same, src);
    const QImage tall = stretchImageVertically(src, 8);
    ASSERT_EQ(tall.height(), 8);
    ASSERT_EQ(tall.width(), 3);
    const int expected[8] = {0, 1, 2, 2, 2, 2, 2, 3};
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(qRed(tall.pixel(0, y)), expected[y]) << y;
    const QImage shortImage = stretchImageVertically(rowImage(1, 10), 4);
    ASSERT_EQ(shortImage.height(), 4);
    EXPECT_EQ(qRed(shortImage.pixel(0, 0)), 0);
    EXPECT_EQ(qRed(shortImage.pixel(0, 3)), 9);
}

TEST(ImageHelpersTest, NineSliceKeepsCornersAndStretchesTheRest)
{
    QImage src(10, 10, QImage::Format_ARGB32);
    src.fill(qRgba(0, 0, 255, 255));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            src.setPixel(x, y, qRgba(255, 0, 0, 255));
    const QImage out = buildNineSliceImage(src, 40, 30, 2, 2);
    ASSERT_EQ(out.size(), QSize(40, 30));
    EXPECT_EQ(out.pixel(1, 1), qRgba(255, 0, 0, 255));
    EXPECT_EQ(out.pixel(2, 2), qRgba(0, 0, 255, 255));
    EXPECT_EQ(out.pixel(39, 29), qRgba(0, 0, 255, 255));
    EXPECT_EQ(out.pixel(20, 0), qRgba(0, 0, 255, 255));
}

TEST(ImageHelpersTest, MissingSkinImagesGiveTransparentFrames)
{
    const QImage frame = buildEditFrame(20, 10);
    ASSERT_EQ(frame.size(), QSize(20, 10));
    EXPECT_EQ(qAlpha(frame.pixel(5, 5)), 0);
    const QImage empty = scaleNineSlice(QImage(), 0, 0, 1, 1, 1, 1);
    EXPECT_TRUE(empty.isNull());
}

TEST(ImageHelpersTest, TextIconIsDrawnAtDoubleSizeAndHalved)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "image_helpers_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    const QImage icon = renderTextIcon(QStringLiteral("M"), 0, 0, 8, QStringLiteral("DejaVu Sans"), false, true,
                                       0xFFFFFFFFu);
    ASSERT_EQ(icon.size(), QSize(16, 16));
    EXPECT_TRUE(icon.hasAlphaChannel());
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            opaque += qAlpha(icon.pixel(x, y)) > 128;
    EXPECT_GT(opaque, 0) << "the letter was drawn";
    EXPECT_EQ(qAlpha(icon.pixel(15, 15)), 0) << "the rest stays transparent";
}

} // namespace
