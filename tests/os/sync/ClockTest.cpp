#include "os/Clock.h"
#include "tests/core/support/FakeClock.h"

#include <gtest/gtest.h>

TEST(Clock, StoppedClockReturnsStartTimeWithoutReadingTheSystem)
{
    FakeClock clock;
    clock.setSystemTime(5000);
    clock.reset(250);
    const int reads = clock.systemReads();
    EXPECT_DOUBLE_EQ(clock.getTime(), 250);
    EXPECT_EQ(clock.systemReads(), reads);
    EXPECT_FALSE(clock.isRunning());
}

TEST(Clock, RunsFromItsStartTimeAndResumesAfterStop)
{
    FakeClock clock;
    clock.setSystemTime(1000);
    clock.reset(0);
    clock.start();
    EXPECT_TRUE(clock.isRunning());
    clock.setSystemTime(1400);
    EXPECT_DOUBLE_EQ(clock.getTime(), 400);
    clock.stop();
    clock.setSystemTime(9000); // time passing while stopped does not count
    EXPECT_DOUBLE_EQ(clock.getTime(), 400);
    clock.start();
    clock.setSystemTime(9100);
    EXPECT_DOUBLE_EQ(clock.getTime(), 500);
    EXPECT_DOUBLE_EQ(clock.lastDelta(), 100);
}

TEST(Clock, SetTimeWhileRunningAndWhileStopped)
{
    FakeClock clock;
    clock.setSystemTime(100);
    clock.reset(0);
    clock.setTime(30); // stopped: the start time
    EXPECT_DOUBLE_EQ(clock.getTime(), 30);
    clock.start();
    clock.setTime(2000);
    clock.advanceSystemTime(5);
    EXPECT_DOUBLE_EQ(clock.getTime(), 2005);
}

TEST(Clock, ManualModeAdvancesByExactlyTheStep)
{
    FakeClock clock;
    clock.reset(0);
    clock.start();
    clock.setManualMode(true, 40);
    clock.update();
    clock.update();
    EXPECT_DOUBLE_EQ(clock.getTime(), 120); // the read updates once more
    clock.advance();
    clock.stop();
    EXPECT_DOUBLE_EQ(clock.getTime(), 200);
    EXPECT_EQ(clock.step(), 40);
}

TEST(Clock, SharedClockIsOneInstance)
{
    EXPECT_EQ(&Clock::shared(), &Clock::shared());
}
