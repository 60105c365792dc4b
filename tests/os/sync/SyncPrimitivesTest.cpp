#include "os/Event.h"
#include "os/Mutex.h"
#include "os/Semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

TEST(Event, StartsClearAndStaysSetUntilReset)
{
    Event event;
    EXPECT_FALSE(event.waitFor(0));
    event.set();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(event.waitFor(0)) << "call " << i;
    event.reset();
    EXPECT_FALSE(event.waitFor(0));
    EXPECT_FALSE(event.waitFor(2));
}

TEST(Event, SetOnAnotherThreadReleasesEveryWaiter)
{
    Event event;
    std::atomic<int> released { 0 };
    std::thread a([&] { event.wait(); ++released; });
    std::thread b([&] { if (event.waitFor(60000)) ++released; });
    event.set();
    a.join();
    b.join();
    EXPECT_EQ(released.load(), 2);
}

TEST(Semaphore, WaitForTimesOutWithoutThrowing)
{
    Semaphore semaphore(0);
    bool taken = true;
    EXPECT_NO_THROW(taken = semaphore.waitFor(3));
    EXPECT_FALSE(taken);
}

TEST(Semaphore, CountsReleasedUnits)
{
    Semaphore semaphore(1);
    semaphore.release(2);
    EXPECT_EQ(semaphore.count(), 3);
    EXPECT_TRUE(semaphore.waitFor(0));
    EXPECT_TRUE(semaphore.waitFor(0));
    semaphore.wait();
    EXPECT_FALSE(semaphore.waitFor(0));
}

TEST(Semaphore, NegativeInitialCountIsRefused)
{
    try {
        Semaphore semaphore(-1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CreateSemaphore failed");
    }
}

TEST(Semaphore, ReleaseFromAnotherThreadWakesTheWaiter)
{
    Semaphore semaphore(0);
    std::thread producer([&] { semaphore.release(1); });
    EXPECT_TRUE(semaphore.waitFor(60000));
    producer.join();
}

TEST(Mutex, IsReentrantOnOneThread)
{
    Mutex mutex;
    mutex.lock();
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
    std::atomic<bool> otherGot { true };
    std::thread other([&] {
        otherGot = mutex.try_lock();
        if (otherGot)
            mutex.unlock();
    });
    other.join();
    EXPECT_FALSE(otherGot.load()) << "still held once by this thread";
    mutex.unlock();
    std::thread after([&] {
        otherGot = mutex.try_lock();
        if (otherGot)
            mutex.unlock();
    });
    after.join();
    EXPECT_TRUE(otherGot.load());
}
