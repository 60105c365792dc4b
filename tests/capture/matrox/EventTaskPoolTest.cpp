// The event task pool: 63 events per waiter, a job per signalled event exactly once, cancels
// that drop waiting jobs and wait for running ones, and no job after its owner is gone.
#include "capture/matrox/EventTaskPool.h"
#include "tests/capture/matrox/MatroxTestSupport.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace matrox;

namespace {

class EventTaskPoolTest : public MatroxSimTest {
protected:
    void SetUp() override
    {
        MatroxSimTest::SetUp();
        mvsim::addBoard(mvsim::BoardSpec{});
        engine = engineFor(mvsim::BoardSpec{});
    }
    void TearDown() override
    {
        engine.reset();
        MatroxSimTest::TearDown();
    }
    std::vector<std::unique_ptr<CEventGuard>> makeEvents(int n)
    {
        std::vector<std::unique_ptr<CEventGuard>> events;
        for (int i = 0; i < n; ++i)
            events.push_back(std::make_unique<CEventGuard>(engine.get(), false));
        return events;
    }
    Ref<IMvFlexEngine> engine;
};

// Counts the runs of each job and wakes the test.
struct Counter {
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> runs;
    int total = 0;
    explicit Counter(int n) : runs(n, 0) {}
    struct Arg {
        Counter* counter;
        int index;
    };
    static void job(void* p)
    {
        auto* a = static_cast<Arg*>(p);
        std::lock_guard<std::mutex> l(a->counter->m);
        ++a->counter->runs[a->index];
        ++a->counter->total;
        a->counter->cv.notify_all();
    }
    bool waitTotal(int n)
    {
        return eventually(m, cv, [&] { return total >= n; });
    }
};

} // namespace

TEST_F(EventTaskPoolTest, MoreThan63EventsStartASecondWaiterAndEachJobRunsOnce)
{
    constexpr int kEvents = 64;
    auto events = makeEvents(kEvents);
    Counter counter(kEvents);
    std::vector<Counter::Arg> args;
    for (int i = 0; i < kEvents; ++i)
        args.push_back({&counter, i});
    {
        CEventTaskPool pool(engine.get());
        for (int i = 0; i < kEvents; ++i)
            pool.Schedule(events[i]->handle(), &Counter::job, &args[i]);
        EXPECT_GE(CEventTaskPool::waiterCountForTests(), 2u);
        // Position 63 is watched by the second waiter.
        events[63]->Set();
        ASSERT_TRUE(counter.waitTotal(1));
        EXPECT_EQ(counter.runs[63], 1);
        for (auto& e : events)
            e->Set();
        ASSERT_TRUE(counter.waitTotal(kEvents));
        // Signalled again: the jobs have run once and are gone.
        for (auto& e : events)
            e->Set();
        EXPECT_EQ(CEventTaskPool::registeredCountForTests(), 0u);
    }
    std::lock_guard<std::mutex> l(counter.m);
    for (int i = 0; i < kEvents; ++i)
        EXPECT_EQ(counter.runs[i], 1) << i;
}

TEST_F(EventTaskPoolTest, EntryMovedFromTheEndIsStillWatched)
{
    auto events = makeEvents(70);
    Counter counter(70);
    std::vector<Counter::Arg> args;
    for (int i = 0; i < 70; ++i)
        args.push_back({&counter, i});
    CEventTaskPool pool(engine.get());
    for (int i = 0; i < 70; ++i)
        pool.Schedule(events[i]->handle(), &Counter::job, &args[i]);
    // Removing position 5 moves the last entry (of the second group) into the first group.
    events[5]->Set();
    ASSERT_TRUE(counter.waitTotal(1));
    events[69]->Set();
    ASSERT_TRUE(counter.waitTotal(2));
    std::lock_guard<std::mutex> l(counter.m);
    EXPECT_EQ(counter.runs[69], 1);
}

TEST_F(EventTaskPoolTest, CancelAllDropsWaitingJobs)
{
    auto events = makeEvents(3);
    Counter counter(3);
    std::vector<Counter::Arg> args{{&counter, 0}, {&counter, 1}, {&counter, 2}};
    CEventTaskPool pool(engine.get());
    pool.CancelAll(); // nothing pending: returns at once
    for (int i = 0; i < 3; ++i)
        pool.Schedule(events[i]->handle(), &Counter::job, &args[i]);
    pool.CancelAll();
    EXPECT_EQ(CEventTaskPool::registeredCountForTests(), 0u);
    for (auto& e : events)
        e->Set();
    // A job scheduled after the cancel runs, and only it.
    CEventGuard marker(engine.get(), true);
    Counter::Arg last{&counter, 0};
    pool.Schedule(marker.handle(), &Counter::job, &last);
    ASSERT_TRUE(counter.waitTotal(1));
    std::lock_guard<std::mutex> l(counter.m);
    EXPECT_EQ(counter.total, 1);
}

namespace {
// A job that holds its waiter until told to go, and then tries to schedule again.
struct Blocking {
    std::mutex m;
    std::condition_variable cv;
    bool started = false, release = false, ended = false;
    std::string refused;
    CEventTaskPool* pool = nullptr;
    MvEventHandle again = 0;
    static void job(void* p)
    {
        auto* b = static_cast<Blocking*>(p);
        std::unique_lock<std::mutex> l(b->m);
        b->started = true;
        b->cv.notify_all();
        b->cv.wait(l, [&] { return b->release; });
        l.unlock();
        // The pool is canceling now: scheduling is refused.
        try {
            b->pool->Schedule(b->again, &Blocking::job, b);
        } catch (const std::runtime_error& e) {
            l.lock();
            b->refused = e.what();
            l.unlock();
        }
        l.lock();
        b->ended = true;
    }
};
} // namespace

TEST_F(EventTaskPoolTest, CancelAllWaitsForARunningJobWhichCannotScheduleAgain)
{
    CEventGuard fire(engine.get(), true);
    CEventGuard never(engine.get(), false);
    Blocking b;
    CEventTaskPool pool(engine.get());
    b.pool = &pool;
    b.again = never.handle();
    pool.Schedule(fire.handle(), &Blocking::job, &b);
    ASSERT_TRUE(eventually(b.m, b.cv, [&] { return b.started; }));
    std::thread canceller([&] { pool.CancelAll(); });
    // Let the job go only once the cancel is under way (it holds the pool canceling).
    // (the jobs scheduled before that are dropped by the cancel).
    for (int i = 0; i < 5000; ++i) {
        try {
            pool.Schedule(never.handle(), &Blocking::job, &b);
        } catch (const std::runtime_error&) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard<std::mutex> l(b.m);
        b.release = true;
        b.cv.notify_all();
    }
    canceller.join();
    std::lock_guard<std::mutex> l(b.m);
    EXPECT_TRUE(b.ended); // CancelAll returned after the job ended
    EXPECT_EQ(b.refused, "cannot schedule job while job is being canceled");
}

namespace {
// The owner of jobs: destroyed right after its pool. A job that ran after the owner is gone
// touches freed memory (the sanitizers see it) and counts a late run.
struct Owner {
    std::atomic<int> runs{0};
    std::atomic<bool>* gone;
    std::atomic<int>* late;
    static void job(void* p)
    {
        auto* o = static_cast<Owner*>(p);
        if (o->gone->load())
            ++*o->late;
        ++o->runs;
    }
};
} // namespace

TEST_F(EventTaskPoolTest, CancelFromAnotherThreadWhileEventsFireRunsNoJobTwiceNorLate)
{
    constexpr int kEvents = 200;
    auto events = makeEvents(kEvents);
    std::atomic<int> late{0};
    for (int round = 0; round < 20; ++round) {
        std::atomic<bool> gone{false};
        auto owner = std::make_unique<Owner>();
        owner->gone = &gone;
        owner->late = &late;
        for (auto& e : events)
            e->Reset();
        auto pool = std::make_unique<CEventTaskPool>(engine.get());
        for (auto& e : events)
            pool->Schedule(e->handle(), &Owner::job, owner.get());
        std::atomic<bool> stop{false};
        std::thread firer([&] {
            for (int i = 0; i < kEvents && !stop; ++i)
                events[i]->Set();
        });
        std::thread canceller([&] {
            pool->CancelAll();
            pool.reset();
            gone = true;
        });
        canceller.join();
        stop = true;
        firer.join();
        const int runs = owner->runs.load();
        EXPECT_LE(runs, kEvents);
        // Every event fires after this point: nothing may run any more.
        for (auto& e : events)
            e->Set();
        EXPECT_EQ(CEventTaskPool::registeredCountForTests(), 0u);
        EXPECT_EQ(owner->runs.load(), runs);
        owner.reset();
    }
    EXPECT_EQ(late.load(), 0);
}

TEST_F(EventTaskPoolTest, JobExceptionsAreSwallowedAndTheJobEnds)
{
    CEventGuard fire(engine.get(), true);
    CEventTaskPool pool(engine.get());
    pool.Schedule(fire.handle(), [](void*) { throw std::runtime_error("job failed"); }, nullptr);
    pool.CancelAll(); // waits for the job if it is running; the pool stays usable
    Counter counter(1);
    Counter::Arg arg{&counter, 0};
    pool.Schedule(fire.handle(), &Counter::job, &arg);
    ASSERT_TRUE(counter.waitTotal(1));
}
