#include "platform/dshow/TestPattern.h"

#include <gtest/gtest.h>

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

} // namespace
