#include "video/effects/DropLogPacer.h"
#include "video/effects/EffectQueue.h"

#include "core/Packet.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// n entries whose packets carry their position as tag.
void fill(EffectQueue& q, int n)
{
    for (int i = 0; i < n; ++i) {
        EffectEntry e;
        e.packet = new Packet(1, i, "Entry", Packet::Video);
        q.push(e);
    }
}

std::vector<int> missing(const EffectQueue& q, int n)
{
    std::vector<bool> present(static_cast<std::size_t>(n), false);
    for (std::size_t i = 0; i < q.size(); ++i)
        present[static_cast<std::size_t>(q.at(i).packet->tag)] = true;
    std::vector<int> out;
    for (int i = 0; i < n; ++i)
        if (!present[static_cast<std::size_t>(i)])
            out.push_back(i);
    return out;
}

std::vector<int> everyThird(int from, int to)
{
    std::vector<int> out;
    for (int i = from; i <= to; i += 3)
        out.push_back(i);
    return out;
}

struct TrimCase {
    int entries;
    std::vector<int> dropped;
};
class Trim : public ::testing::TestWithParam<TrimCase> {};

TEST_P(Trim, SpreadsTheLossesAndKeepsTheOrder)
{
    const TrimCase& c = GetParam();
    EffectQueue q;
    fill(q, c.entries);
    EXPECT_EQ(q.trim(100), static_cast<int>(c.dropped.size()));
    EXPECT_EQ(missing(q, c.entries), c.dropped);
    EXPECT_EQ(q.front().packet->tag, 0);
    for (std::size_t i = 1; i < q.size(); ++i)
        EXPECT_LT(q.at(i - 1).packet->tag, q.at(i).packet->tag);
}

INSTANTIATE_TEST_SUITE_P(LimitHundred, Trim,
                         ::testing::Values(TrimCase{105, {}}, TrimCase{106, {18, 36, 54, 72, 90}},
                                           TrimCase{150, everyThird(3, 147)}));

TEST(EffectQueue, WrapsAroundAndGrowsWithoutLosingOrder)
{
    EffectQueue q;
    fill(q, 10);
    for (int i = 0; i < 8; ++i)
        q.dropFront();
    for (int i = 0; i < 40; ++i) {
        EffectEntry e;
        e.packet = new Packet(1, 100 + i, "Entry", Packet::Video);
        q.push(e);
    }
    ASSERT_EQ(q.size(), 42u);
    EXPECT_EQ(q.front().packet->tag, 8);
    EXPECT_EQ(q.at(2).packet->tag, 100);
    EXPECT_EQ(q.at(41).packet->tag, 139);
    Packet* taken = q.takeFront();
    EXPECT_EQ(taken->tag, 8);
    delete taken;
    q.clear();
    EXPECT_TRUE(q.empty());
    EXPECT_EQ(q.takeFront(), nullptr);
}

TEST(DropLogPacer, IntervalGrowsByTwoSecondsPerLineUpToAMinute)
{
    DropLogPacer pacer;
    pacer.reset(0.0);
    EXPECT_FALSE(pacer.due(1000.0)); // not more than the interval yet
    double now = 0.0;
    for (int line = 0; line < 5; ++line) {
        now += pacer.interval() + 1.0;
        EXPECT_TRUE(pacer.due(now));
        EXPECT_FALSE(pacer.due(now + 1.0));
    }
    EXPECT_DOUBLE_EQ(pacer.interval(), 11000.0);
    for (int line = 0; line < 40; ++line) {
        now += pacer.interval() + 1.0;
        EXPECT_TRUE(pacer.due(now));
    }
    EXPECT_DOUBLE_EQ(pacer.interval(), 60000.0);
    pacer.reset(now);
    EXPECT_DOUBLE_EQ(pacer.interval(), 1000.0);
}

} // namespace
