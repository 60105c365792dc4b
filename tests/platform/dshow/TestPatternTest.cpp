#include "platform/dshow/TestPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

TEST(TestPattern, CounterStripReadsBackAndBarsMove)
{
    TestPattern p;
    for (std::uint32_t n : {0u, 1u, 41u, 0x80000001u}) {
        p.render(n, 320, 240);
        EXPECT_EQ(TestPattern::readCounter(p.y(), 320, 240, 320), std::int64_t(n));
    }
    p.render(0, 640, 480);
    const std::uint8_t a = p.y()[240 * 640 + 100];
    p.render(20, 640, 480);
    EXPECT_NE(p.y()[240 * 640 + 100], a) << "bars move with the frame number";
}

TEST(TestPattern, PackedLayoutsCarryTheLuma)
{
    TestPattern p;
    p.render(7, 64, 32);
    std::vector<std::uint8_t> yuy2(64 * 32 * 2), nv12(64 * 32 * 3 / 2);
    p.toYuy2(yuy2.data());
    p.toNv12(nv12.data());
    EXPECT_EQ(TestPattern::readCounter(yuy2.data(), 64, 32, 128, 2), 7);
    EXPECT_EQ(TestPattern::readCounter(nv12.data(), 64, 32, 64), 7);
    EXPECT_EQ(yuy2[1], p.u()[0]);
    EXPECT_EQ(nv12[64 * 32 + 1], p.v()[0]);
}

// The luma of a picture scaled to another size (bilinear) and stretched to full range, as a
// player that decodes a stream to grey frames hands it on.
std::vector<std::uint8_t> greyScaled(const std::uint8_t* y, int w, int h, int toW, int toH)
{
    std::vector<std::uint8_t> out(std::size_t(toW) * toH);
    for (int row = 0; row < toH; ++row)
        for (int x = 0; x < toW; ++x) {
            const double sx = std::clamp((x + 0.5) * w / toW - 0.5, 0.0, w - 1.0);
            const double sy = std::clamp((row + 0.5) * h / toH - 0.5, 0.0, h - 1.0);
            const int x0 = int(sx), y0 = int(sy), x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
            const double fx = sx - x0, fy = sy - y0;
            const auto at = [&](int xx, int yy) { return double(y[std::size_t(yy) * w + xx]); };
            const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                             (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
            out[std::size_t(row) * toW + x] = std::uint8_t(std::clamp((v - 16) * 255 / 219 + 0.5, 0.0, 255.0));
        }
    return out;
}

// The camera's HD picture scaled down to each size a show codes keeps its number readable off a
// grey frame of that size.
TEST(TestPattern, CounterReadsOffAScaledGreyFrame)
{
    TestPattern p;
    for (std::uint32_t n : {0u, 5u, 0x5A5A5A5Au, 0xFFFFFFFFu}) {
        p.render(n, 1920, 1080);
        for (const auto& [w, h] : {std::pair{1280, 720}, std::pair{852, 480}, std::pair{640, 360}, std::pair{426, 240}}) {
            const std::vector<std::uint8_t> grey = greyScaled(p.y(), 1920, 1080, w, h);
            EXPECT_EQ(TestPattern::readCounter(grey.data(), w, h, w), std::int64_t(n)) << w << "x" << h;
        }
    }
}

} // namespace
