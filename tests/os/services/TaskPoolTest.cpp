#include "os/TaskPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using win32::CTimerTaskPool;
using win32::CWorkTaskPool;

namespace {

// A gate that a job blocks on until the test opens it.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    bool open = false;
    bool entered = false;
    void enterAndWait()
    {
        std::unique_lock lock(mutex);
        entered = true;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
    }
    void waitEntered()
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return entered; });
    }
    void release()
    {
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
};

} // namespace

TEST(WorkTaskPool, RunsEveryJobAndSurvivesAThrowingOne)
{
    std::atomic<int> ran{0};
    {
        CWorkTaskPool pool;
        EXPECT_EQ(CWorkTaskPool::workerCountForTests(), CWorkTaskPool::kMaxWorkers);
        pool.post([](void*) { throw std::runtime_error("job failure"); }, nullptr);
        for (int i = 0; i < 100; ++i)
            pool.post([](void* counter) { ++*static_cast<std::atomic<int>*>(counter); }, &ran);
    } // the destructor waits until the pool is idle
    EXPECT_EQ(ran.load(), 100);
}

TEST(WorkTaskPool, SharesOneSetOfWorkersBetweenPools)
{
    CWorkTaskPool first;
    CWorkTaskPool second;
    EXPECT_EQ(CWorkTaskPool::workerCountForTests(), CWorkTaskPool::kMaxWorkers);
}

TEST(WorkTaskPool, DestructorWaitsForARunningJob)
{
    Gate gate;
    std::atomic<bool> finished{false};
    struct Context {
        Gate* gate;
        std::atomic<bool>* finished;
    } context{&gate, &finished};
    std::thread destroyer;
    {
        auto pool = std::make_unique<CWorkTaskPool>();
        pool->post(
            [](void* arg) {
                auto* c = static_cast<Context*>(arg);
                c->gate->enterAndWait();
                c->finished->store(true);
            },
            &context);
        gate.waitEntered();
        std::atomic<bool> destroyed{false};
        destroyer = std::thread([&] {
            pool.reset();
            destroyed = true;
        });
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(destroyed.load());
        gate.release();
        destroyer.join();
        EXPECT_TRUE(destroyed.load());
    }
    EXPECT_TRUE(finished.load());
}

namespace {
struct Recorder {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<int> order;
    void add(int id)
    {
        std::lock_guard lock(mutex);
        order.push_back(id);
        cv.notify_all();
    }
    bool waitFor(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 5s, [&] { return order.size() >= count; });
    }
};
struct TimedJob {
    Recorder* recorder;
    int id;
};
void recordJob(void* user)
{
    auto* job = static_cast<TimedJob*>(user);
    job->recorder->add(job->id);
}
} // namespace

TEST(TimerTaskPool, RunsJobsInDueOrderAndBothOfOneDueTime)
{
    Recorder recorder;
    TimedJob late{&recorder, 3}, early{&recorder, 1}, sameA{&recorder, 2}, sameB{&recorder, 2};
    CTimerTaskPool pool(&recordJob);
    // The later jobs are due a second on, so however slowly this thread schedules them
    // (a loaded machine, a sanitizer), the late one is never due before the others exist.
    const auto now = win32::currentTimeViaTimer();
    const auto second = 1000LL * 10000LL;
    pool.schedule(&late, now + second + 60 * 10000);
    pool.schedule(&sameA, now + second + 30 * 10000);
    pool.schedule(&sameB, now + second + 30 * 10000);
    pool.schedule(&early, now);               // already due: wakes the waiting thread first
    ASSERT_TRUE(recorder.waitFor(4));
    EXPECT_EQ(recorder.order, (std::vector<int>{1, 2, 2, 3}));
}

TEST(TimerTaskPool, DestroyingWithoutJobsReturnsAndCancelDropsJobsNotDue)
{
    Recorder recorder;
    TimedJob job{&recorder, 7};
    {
        CTimerTaskPool idle(&recordJob);
    }
    {
        CTimerTaskPool pool(&recordJob);
        pool.schedule(&job, win32::currentTimeViaTimer() + 3600LL * 10000000LL); // an hour away
    }
    EXPECT_TRUE(recorder.order.empty());
}

TEST(TimerTaskPool, CancelWaitsForTheRunningJobAndRefusesNewOnes)
{
    static Gate gate;
    static std::atomic<bool> done{false};
    CTimerTaskPool pool([](void*) {
        gate.enterAndWait();
        done = true;
    });
    pool.schedule(nullptr, 0);
    gate.waitEntered();
    std::thread canceller([&] { pool.cancelAll(); });
    std::this_thread::sleep_for(20ms);
    EXPECT_THROW(pool.schedule(nullptr, 0), std::runtime_error);
    gate.release();
    canceller.join();
    EXPECT_TRUE(done.load());
}

namespace {
// A mark a job sets on the thread it runs on; the thread's own end (its thread-local objects
// going) counts it.
std::atomic<int> g_marksEnded{0};
struct ThreadEndMark {
    bool set = false;
    ~ThreadEndMark()
    {
        if (set)
            ++g_marksEnded;
    }
};
thread_local ThreadEndMark t_mark;
void markThisThread(void* marked)
{
    if (!t_mark.set) {
        t_mark.set = true;
        ++*static_cast<std::atomic<int>*>(marked);
    }
}
void setFlag(void* flag)
{
    static_cast<std::atomic<bool>*>(flag)->store(true);
}
bool waitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}
} // namespace

// The last pool to go ends the threads behind it before its destructor returns: nothing of
// the pools is still ending while the process goes on to its own end.
TEST(WorkTaskPool, TheLastPoolToGoHasItsWorkersEndedWhenItIsGone)
{
    g_marksEnded = 0;
    std::atomic<int> marked{0};
    {
        CWorkTaskPool pool;
        for (int i = 0; i < 200; ++i)
            pool.post(&markThisThread, &marked);
    }
    EXPECT_GT(marked.load(), 0);
    EXPECT_EQ(g_marksEnded.load(), marked.load());
    EXPECT_EQ(CWorkTaskPool::workerCountForTests(), 0);
}

TEST(TimerTaskPool, TheLastPoolToGoHasItsThreadsEndedWhenItIsGone)
{
    g_marksEnded = 0;
    std::atomic<int> marked{0};
    {
        CTimerTaskPool pool(&markThisThread);
        pool.schedule(&marked, 0);
        ASSERT_TRUE(waitUntil([&] { return marked.load() > 0; }));
    }
    EXPECT_EQ(g_marksEnded.load(), marked.load());
}

// Pools made and gone on two threads at once: a pool made while the last one is going gets
// threads of its own, and every job runs.
TEST(TaskPools, MadeAndGoneOnTwoThreadsAtOnceRunEveryJob)
{
    std::atomic<int> ran{0};
    const auto churn = [&] {
        for (int i = 0; i < 40; ++i) {
            {
                CWorkTaskPool pool;
                pool.post([](void* counter) { ++*static_cast<std::atomic<int>*>(counter); }, &ran);
            }
            std::atomic<bool> due{false};
            CTimerTaskPool timer(&setFlag);
            timer.schedule(&due, 0);
            if (!waitUntil([&] { return due.load(); }))
                return;
            ++ran;
        }
    };
    std::thread first(churn), second(churn);
    first.join();
    second.join();
    EXPECT_EQ(ran.load(), 2 * 40 * 2);
}
