// Captions rendered with text styles.
#include "ui/kit/TextStyle.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

namespace {

const QString kFont = QStringLiteral("Arial");

// First row (from the top) holding a pixel close to the colour, or -1.
int firstRowWith(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 200 && std::abs(qRed(p) - qRed(colour)) < 30 && std::abs(qGreen(p) - qGreen(colour)) < 30)
                return y;
        }
    return -1;
}

TEST(TextStyleTest, DoubleSizeRendersAtTwiceTheSizeWithDoubledShadowThenHalves)
{
    const QImage big = TextStyle(20, kFont, false, true, false, 0xFFFFFFFF, 0, false, 0, 0).renderText("GO LIVE");
    const QImage caption = styleButtonCaption.renderText("GO LIVE");
    ASSERT_FALSE(big.isNull());
    EXPECT_EQ(styleButtonCaption.shadowDx(), 2);
    EXPECT_EQ(caption.size(), QSize((big.width() + 2 - 1) / 2, (big.height() + 2 - 1) / 2));
}

TEST(TextStyleTest, AnUpwardShadowPushesTheTextDownAndSitsOnTheTopRow)
{
    const TextStyle plain(20, kFont, false, true, false, 0xFFFFFFFF, 0, false, 0, 0);
    const TextStyle raised(20, kFont, false, true, false, 0xFFFFFFFF, 0xFFFF0000, true, 0, -1);
    const QImage a = plain.renderText("Hello"), b = raised.renderText("Hello");
    EXPECT_EQ(b.height(), a.height() + 1);
    EXPECT_EQ(firstRowWith(b, qRgb(255, 255, 255)), firstRowWith(a, qRgb(255, 255, 255)) + 1);
    EXPECT_EQ(firstRowWith(b, qRgb(255, 0, 0)), firstRowWith(a, qRgb(255, 255, 255)));
}

TEST(TextStyleTest, ShadowColourZeroDrawsOnlyTheTextAndAlphaIsIgnored)
{
    const QImage text = TextStyle(20, kFont, false, true, false, 0x00FFFFFF, 0, true, 2, 2).renderText("X");
    EXPECT_GE(firstRowWith(text, qRgb(255, 255, 255)), 0) << "alpha 0 still draws opaque white";
    const QImage shadowed = TextStyle(20, kFont, false, true, false, 0xFFFFFFFF, 0xFF000000, false, 3, 0).renderText("X");
    const QImage unshadowed = TextStyle(20, kFont, false, true, false, 0xFFFFFFFF, 0, false, 3, 0).renderText("X");
    EXPECT_EQ(shadowed.size(), unshadowed.size()) << "without the flag the shadow stays inside";
    EXPECT_NE(shadowed, unshadowed) << "but it is drawn";
}

TEST(TextStyleTest, EveryLineOfAMultiLineTextIsRendered)
{
    const QImage one = styleWindowTitle.renderText("AUDIO");
    const QImage two = styleWindowTitle.renderText("AUDIO\nMIXER");
    EXPECT_GT(two.height(), one.height() * 18 / 10);
}

} // namespace
