#include "os/Time.h"
#include "os/WaitableTimer.h"

#include <gtest/gtest.h>

TEST(WaitableTimer, FiresOnceNotBeforeItsDueTime)
{
    WaitableTimer timer;
    const double before = elapsedMs();
    timer.set(2.5);
    timer.wait();
    EXPECT_GE(elapsedMs() - before, 2.5);
    // One-shot and auto-reset: without a new set nothing fires again.
    EXPECT_FALSE(timer.waitFor(3));
}

TEST(WaitableTimer, ZeroOrNegativeDueTimeFiresAtOnce)
{
    WaitableTimer timer;
    for (double ms : { 0.0, -5.0 }) {
        timer.set(ms);
        EXPECT_TRUE(timer.waitFor(1000)) << ms;
    }
}

TEST(WaitableTimer, ArmingAgainReplacesTheDueTime)
{
    WaitableTimer timer;
    timer.set(60000.0);
    timer.set(0.0);
    EXPECT_TRUE(timer.waitFor(1000));
    EXPECT_FALSE(timer.waitFor(0));
}

TEST(WaitableTimer, UnarmedTimerDoesNotFire)
{
    WaitableTimer timer;
    EXPECT_FALSE(timer.waitFor(2));
}

TEST(ElapsedMs, IsMonotonicAndStartsNearProgramStart)
{
    const double a = elapsedMs();
    const double b = getTimeMs();
    EXPECT_GE(a, 0.0);
    EXPECT_LE(a, b);
}
