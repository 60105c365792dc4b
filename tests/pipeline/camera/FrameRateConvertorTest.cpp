#include "pipeline/FrameRateConvertor.h"

#include "core/Packet.h"
#include "tests/core/support/CountingAllocator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct RuleCase {
    const char* label;
    int d, s;
    bool reduced;
    int outD, outS;
};
class OutputRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(OutputRule, Table)
{
    int d = 0, s = 0;
    EXPECT_EQ(computeOutputFrameTiming(GetParam().d, GetParam().s, d, s), GetParam().reduced);
    EXPECT_EQ(d, GetParam().outD);
    EXPECT_EQ(s, GetParam().outS);
}

INSTANTIATE_TEST_SUITE_P(Devices, OutputRule,
                         ::testing::Values(RuleCase{"Sixty", 1000, 60000, true, 2000, 60000},
                                           RuleCase{"NtscSixty", 1001, 60000, true, 2002, 60000},
                                           RuleCase{"HundredTwenty", 1000, 120000, true, 4000, 120000},
                                           RuleCase{"Fifty", 1000, 50000, true, 2000, 50000},
                                           RuleCase{"Thirty", 1000, 30000, false, 1000, 30000},
                                           RuleCase{"Fifteen", 2000, 30000, false, 2000, 30000},
                                           RuleCase{"InvalidScale", 1000, 10, false, 1000, 30000},
                                           RuleCase{"ZeroDuration", 0, 30000, false, 1000, 30000}),
                         [](const auto& info) { return std::string(info.param.label); });

std::vector<int> passed(int d, int s, int count)
{
    int outD = 0, outS = 0;
    computeOutputFrameTiming(d, s, outD, outS);
    FrameRateConvertor c;
    c.init(d, s, outD, outS);
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        c.add(new Packet(0, i, "p", Packet::Video));
        if (Packet* p = c.take()) {
            out.push_back(p->tag);
            delete p;
        }
    }
    return out;
}

TEST(FrameRateConvertor, SixtyPassesEvenFrames)
{
    EXPECT_EQ(passed(1000, 60000, 8), (std::vector<int>{0, 2, 4, 6}));
}

TEST(FrameRateConvertor, NtscSixtyRunsAtHalfRate)
{
    EXPECT_EQ(passed(1001, 60000, 8), (std::vector<int>{0, 2, 4, 6}));
    EXPECT_EQ(passed(1000, 120000, 9), (std::vector<int>{0, 4, 8}));
}

TEST(FrameRateConvertor, PendingPicturesAreFreedByTheDestructor)
{
    CountingAllocator allocator;
    {
        FrameRateConvertor c;
        c.init(1000, 30000, 1000, 30000);
        c.add(new Packet(16, 0, "p", Packet::Video, &allocator));
        c.add(new Packet(16, 1, "p", Packet::Video, &allocator));
        ASSERT_EQ(allocator.live.load(), 2);
    }
    EXPECT_EQ(allocator.live.load(), 0) << "both pending pictures go with the convertor";
    EXPECT_EQ(allocator.frees.load(), 2);
}

} // namespace
