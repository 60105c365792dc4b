#include "pipeline/ProcessorLoad.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string fixture(const char* name)
{
    std::ifstream file(std::string(STREVIX_TEST_SOURCE_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(ProcessorLoad, TwoSnapshotsOfProcStatGiveTheBusyShare)
{
    ProcessorTimes before, after;
    ASSERT_TRUE(parseProcessorTimes(fixture("proc_stat_before.txt"), before));
    ASSERT_TRUE(parseProcessorTimes(fixture("proc_stat_after.txt"), after));
    // Deltas: user 60 + nice 10, system 30 + irq 5 + softirq 5 + steal 10, idle 100 + iowait 20.
    EXPECT_DOUBLE_EQ(after.user - before.user, 70.0);
    EXPECT_DOUBLE_EQ(after.idle - before.idle, 120.0);
    // The kernel figure carries the idle time, as the load formula expects.
    EXPECT_DOUBLE_EQ(after.kernel - before.kernel, 170.0);
    EXPECT_DOUBLE_EQ(processorLoadPercent(before, after), 50.0);
}

TEST(ProcessorLoad, ReadingsWithoutElapsedTimeSayNothing)
{
    ProcessorTimes same;
    ASSERT_TRUE(parseProcessorTimes(fixture("proc_stat_before.txt"), same));
    EXPECT_LT(processorLoadPercent(same, same), 0.0);
    ProcessorTimes later = same;
    later.user -= 10.0; // a counter that went backwards
    later.kernel -= 10.0;
    EXPECT_LT(processorLoadPercent(same, later), 0.0);
}

TEST(ProcessorLoad, OlderKernelsWithFourFieldsAreRead)
{
    ProcessorTimes times;
    ASSERT_TRUE(parseProcessorTimes("cpu 10 0 5 85\n", times));
    EXPECT_DOUBLE_EQ(times.user, 10.0);
    EXPECT_DOUBLE_EQ(times.idle, 85.0);
    EXPECT_DOUBLE_EQ(times.kernel, 90.0);
}

class UnreadableProcStat : public ::testing::TestWithParam<const char*> {};

TEST_P(UnreadableProcStat, IsRefusedAndLeavesTheTimesAlone)
{
    ProcessorTimes times{1.0, 2.0, 3.0};
    EXPECT_FALSE(parseProcessorTimes(GetParam(), times));
    EXPECT_DOUBLE_EQ(times.idle, 1.0);
    EXPECT_DOUBLE_EQ(times.user, 2.0);
    EXPECT_DOUBLE_EQ(times.kernel, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Texts, UnreadableProcStat,
                         ::testing::Values("", "cpu0 1 2 3 4 5 6 7\n", "cpu  1 2 3\n", "cpu  1 x 3 4\n",
                                           "intr 5 6 7 8\n"));

TEST(ProcessorLoad, TheSystemCanBeRead)
{
    ProcessorTimes times;
    ASSERT_TRUE(readProcessorTimes(times));
    EXPECT_GE(times.kernel, times.idle);
}

} // namespace
