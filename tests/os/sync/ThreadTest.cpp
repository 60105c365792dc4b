#include "os/Event.h"
#include "os/OsLog.h"
#include "os/Semaphore.h"
#include "os/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_linesMutex;
std::vector<std::string> g_lines;

void captureLine(const char* text)
{
    std::lock_guard<std::mutex> lock(g_linesMutex);
    g_lines.push_back(text);
}

// Routes the os layer's lines into g_lines for the life of the object.
struct OsLogCapture {
    OsLogCapture()
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        g_lines.clear();
        setOsLogSink(&captureLine);
    }
    ~OsLogCapture() { setOsLogSink(nullptr); }
    int count(const std::string& part) const
    {
        std::lock_guard<std::mutex> lock(g_linesMutex);
        int n = 0;
        for (const std::string& line : g_lines)
            n += line.find(part) != std::string::npos;
        return n;
    }
};

} // namespace

TEST(Thread, RunsTheRoutineWithTheUserPointerAndKeepsItsResult)
{
    Thread thread;
    Semaphore started(0);
    std::atomic<bool> currentInside { false };
    int value = 41;
    thread.setStartSemaphore(&started);
    thread.setFunction([&](void* user) {
        currentInside = thread.isCurrent();
        return *static_cast<int*>(user) + 1;
    });
    thread.start(&value);
    EXPECT_TRUE(started.waitFor(60000));
    ASSERT_TRUE(thread.join(60000));
    EXPECT_EQ(thread.result(), 42);
    EXPECT_TRUE(currentInside.load());
    EXPECT_FALSE(thread.isCurrent());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_NE(thread.threadId(), 0);
    EXPECT_NE(thread.threadId(), Thread::currentId());
}

TEST(Thread, CooperativeStopEndsALoopingRoutine)
{
    Thread thread;
    Event running;
    thread.setFunction([&](void*) {
        running.set();
        while (!thread.stopRequested()) {
        }
        return 1;
    });
    thread.start(nullptr);
    ASSERT_TRUE(running.waitFor(60000));
    EXPECT_TRUE(thread.isRunning());
    thread.requestStop();
    EXPECT_TRUE(thread.join(60000));
    EXPECT_EQ(thread.result(), 1);
}

TEST(Thread, JoinTimesOutDetachesAndAllowsANewRun)
{
    // The stuck routine's event outlives the test, as a detached thread may outlive its owner.
    auto release = std::make_shared<Event>();
    auto finished = std::make_shared<Event>();
    Thread thread;
    thread.setName("stuck");
    thread.setFunction([release, finished](void*) {
        release->wait();
        finished->set();
        return 0;
    });
    thread.start(nullptr);
    OsLogCapture capture;
    EXPECT_FALSE(thread.join(5));
    EXPECT_EQ(capture.count("Thread stuck ("), 1);
    EXPECT_EQ(capture.count(") did not stop within 5 ms, detached"), 1);
    // The detached run does not block the next one.
    thread.setFunction([](void*) { return 7; });
    thread.start(nullptr);
    EXPECT_TRUE(thread.join(60000));
    EXPECT_EQ(thread.result(), 7);
    release->set();
    EXPECT_TRUE(finished->waitFor(60000));
}

TEST(Thread, StartingTwiceWithoutJoinThrows)
{
    Event release;
    Thread thread;
    thread.setFunction([&](void*) { release.wait(); return 0; });
    thread.start(nullptr);
    EXPECT_THROW(thread.start(nullptr), std::runtime_error);
    release.set();
    EXPECT_TRUE(thread.join(60000));
}

TEST(Thread, NeverStartedThreadCountsAsJoined)
{
    Thread thread;
    EXPECT_TRUE(thread.join(0));
    EXPECT_FALSE(thread.isRunning());
    EXPECT_FALSE(thread.isCurrent());
}

TEST(Thread, TimeCriticalRequestRunsWithOrWithoutTheRightAndLogsARefusalOnce)
{
    OsLogCapture capture;
    for (int i = 0; i < 3; ++i) {
        Thread thread;
        thread.setTimeCritical(true);
        thread.setFunction([](void*) { return 3; });
        thread.start(nullptr);
        ASSERT_TRUE(thread.join(60000));
        EXPECT_EQ(thread.result(), 3);
    }
    EXPECT_LE(capture.count("time-critical priority refused"), 1);
}

TEST(Thread, DestructorStopsARunningThread)
{
    std::atomic<bool> ended { false };
    {
        Thread thread;
        thread.setFunction([&](void*) {
            while (!thread.stopRequested()) {
            }
            ended = true;
            return 0;
        });
        thread.start(nullptr);
    }
    EXPECT_TRUE(ended.load());
}
