#include "os/TaskPool.h"

#include "os/OsLog.h"
#include "os/Thread.h"
#include "os/Win32Exceptions.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <pthread.h>
#include <sched.h>
#include <stdexcept>
#include <thread>
#include <vector>

namespace win32 {

// A pool's count of jobs posted and not yet finished, with its cancelling flag. The pool is
// idle when the count is 0. The count is changed and the waiters are woken under the one
// mutex, so a waiter that saw the pool idle may destroy it at once.
struct PoolState {
    std::mutex mutex;
    std::condition_variable idle;
    int pending = 0;
    bool cancelling = false;

    void add()
    {
        std::lock_guard lock(mutex);
        ++pending;
    }
    void done()
    {
        std::lock_guard lock(mutex);
        if (--pending == 0) {
            cancelling = false;
            idle.notify_all();
        }
    }
    void waitIdle()
    {
        std::unique_lock lock(mutex);
        idle.wait(lock, [&] { return pending == 0; });
    }
};

DueTime currentTimeViaTimer()
{
    // 1601-01-01 to 1970-01-01 in 100-ns units.
    constexpr std::int64_t kEpochDelta = 116444736000000000LL;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return kEpochDelta + std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
}

// ---- work pool -------------------------------------------------------------------------------

struct WorkShared {
    struct Record {
        CWorkTaskPool* pool;
        CWorkTaskPool::Function function;
        void* argument;
    };
    std::mutex lock;                 // the work lock
    std::condition_variable available;
    std::deque<Record> queue;
    int pools = 0;
    // The workers started for the pools of now; the last pool to go takes them and joins them,
    // so no worker is still ending when the process goes on to its own end.
    std::vector<std::thread> threads;
    // Bumped when the last pool goes: the workers started before it end (a pool made at once
    // after it starts workers of its own).
    std::uint64_t epoch = 0;

    static WorkShared& get()
    {
        static WorkShared* shared = new WorkShared; // lives as long as the process
        return *shared;
    }

    void workerLoop(std::uint64_t startedIn)
    {
        std::unique_lock guard(lock);
        for (;;) {
            if (epoch != startedIn)
                return;
            if (!queue.empty()) {
                Record job = queue.front();
                queue.pop_front();
                guard.unlock();
                try {
                    job.function(job.argument);
                } catch (...) { // catch-all: job
                    // A job's failure never reaches the pool; it still counts as done.
                }
                guard.lock();
                job.pool->m_state->done();
                continue;
            }
            available.wait(guard);
        }
    }
};

// Joins the threads that a last pool took; one that is the calling thread is let go instead.
static void joinLeaving(std::vector<std::thread>& leaving)
{
    for (std::thread& thread : leaving) {
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
}

CWorkTaskPool::CWorkTaskPool() : m_state(std::make_unique<PoolState>())
{
    WorkShared& shared = WorkShared::get();
    std::lock_guard guard(shared.lock);
    shared.threads.reserve(kMaxWorkers);
    while (shared.threads.size() < static_cast<std::size_t>(kMaxWorkers)) {
        try {
            const std::uint64_t epoch = shared.epoch;
            shared.threads.push_back(startReportedThread([&shared, epoch] { shared.workerLoop(epoch); }));
        } catch (const std::system_error&) {
            break;
        }
    }
    if (shared.threads.empty())
        throwLastError(L"win32::CWorkTaskPool::CWorkTaskPool: failed to create worker threads");
    ++shared.pools;
}

CWorkTaskPool::~CWorkTaskPool()
{
    WorkShared& shared = WorkShared::get();
    {
        std::lock_guard guard(shared.lock);
        m_stopping = true;
    }
    m_state->waitIdle(); // every job of this pool, queued or running, has finished
    std::vector<std::thread> leaving;
    {
        std::lock_guard guard(shared.lock);
        if (--shared.pools == 0) {
            ++shared.epoch;
            leaving.swap(shared.threads);
            shared.available.notify_all();
        }
    }
    joinLeaving(leaving);
}

void CWorkTaskPool::post(Function function, void* argument)
{
    WorkShared& shared = WorkShared::get();
    {
        std::lock_guard guard(shared.lock);
        if (m_stopping)
            throw std::runtime_error("work task pool is stopping");
        shared.queue.push_back({this, function, argument});
        m_state->add();
    }
    shared.available.notify_one();
}

int CWorkTaskPool::workerCountForTests()
{
    WorkShared& shared = WorkShared::get();
    std::lock_guard guard(shared.lock);
    return static_cast<int>(shared.threads.size());
}

// ---- timer pool ------------------------------------------------------------------------------

struct CTimerTaskPool::Job {
    CTimerTaskPool* pool;
    void* user;
    std::multimap<DueTime, Job*>::iterator entry;
};

struct TimerShared {
    std::mutex lock; // the timer lock
    std::condition_variable changed;
    std::multimap<DueTime, CTimerTaskPool::Job*> due;
    int pools = 0;
    // The waiting thread of the pools of now; the last pool to go takes it and joins it.
    std::thread thread;
    // Bumped when the last pool goes: the waiting thread started before it ends.
    std::uint64_t epoch = 0;
    std::uint64_t generation = 0; // bumped whenever the waiting thread must look again

    static TimerShared& get()
    {
        static TimerShared* shared = new TimerShared;
        return *shared;
    }

    static std::chrono::system_clock::time_point toTimePoint(DueTime due)
    {
        constexpr std::int64_t kEpochDelta = 116444736000000000LL;
        if (due <= kEpochDelta)
            return std::chrono::system_clock::time_point{}; // long past: due at once
        return std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds((due - kEpochDelta) * 100)));
    }

    static void runJob(void* argument)
    {
        auto* job = static_cast<CTimerTaskPool::Job*>(argument);
        CTimerTaskPool* pool = job->pool;
        try {
            pool->m_invoke(job->user);
        } catch (...) { // catch-all: job
        }
        delete job;
        pool->m_state->done();
    }

    void waitingThread(std::uint64_t startedIn)
    {
        CWorkTaskPool runner;
        std::unique_lock guard(lock);
        for (;;) {
            if (epoch != startedIn)
                break;
            if (due.empty()) {
                const auto seen = generation;
                changed.wait(guard, [&] { return generation != seen; });
                continue;
            }
            const DueTime next = due.begin()->first;
            const auto seen = generation;
            if (changed.wait_until(guard, toTimePoint(next), [&] { return generation != seen; }))
                continue; // something changed: take the next due time again
            while (!due.empty() && due.begin()->first <= next) {
                CTimerTaskPool::Job* job = due.begin()->second;
                job->pool->m_entries.erase(job);
                due.erase(due.begin());
                runner.post(&TimerShared::runJob, job);
            }
        }
        guard.unlock();
        // `runner` waits for the jobs still running as it goes out of scope.
    }

    void poke()
    {
        ++generation;
        changed.notify_all();
    }
};

CTimerTaskPool::CTimerTaskPool(Invoke invoke) : m_invoke(invoke), m_state(std::make_unique<PoolState>())
{
    TimerShared& shared = TimerShared::get();
    std::lock_guard guard(shared.lock);
    if (!shared.thread.joinable()) {
        const std::uint64_t epoch = shared.epoch;
        shared.thread = startReportedThread([&shared, epoch] { shared.waitingThread(epoch); });
    }
    ++shared.pools;
}

CTimerTaskPool::~CTimerTaskPool()
{
    cancelAll();
    TimerShared& shared = TimerShared::get();
    std::vector<std::thread> leaving;
    {
        std::lock_guard guard(shared.lock);
        if (--shared.pools == 0) {
            ++shared.epoch;
            leaving.push_back(std::move(shared.thread));
            shared.poke();
        }
    }
    joinLeaving(leaving); // the waiting thread's own work pool ends its workers as it goes
}

void CTimerTaskPool::schedule(void* user, DueTime due)
{
    auto* job = new Job{this, user, {}};
    {
        std::lock_guard guard(m_state->mutex);
        if (m_state->cancelling) {
            delete job;
            throw std::runtime_error("job is being canceled");
        }
        ++m_state->pending;
    }
    TimerShared& shared = TimerShared::get();
    std::lock_guard guard(shared.lock);
    job->entry = shared.due.emplace(due, job);
    m_entries.insert(job);
    shared.poke();
}

void CTimerTaskPool::cancelAll()
{
    {
        std::lock_guard guard(m_state->mutex);
        if (m_state->pending == 0)
            return;
        m_state->cancelling = true;
        ++m_state->pending; // our own count keeps the pool busy until the cancel ends
    }
    std::set<Job*> taken;
    {
        TimerShared& shared = TimerShared::get();
        std::lock_guard guard(shared.lock);
        for (Job* job : m_entries)
            shared.due.erase(job->entry);
        taken.swap(m_entries);
        shared.poke();
    }
    for (Job* job : taken) {
        delete job;
        m_state->done();
    }
    m_state->done();
    m_state->waitIdle(); // jobs already handed to the work pool finish first
}

} // namespace win32

namespace utils {

namespace {
struct StartRecord {
    void (*routine)(void*);
    void* argument;
};
std::atomic<bool> g_priorityWarned{false};
} // namespace

void ThreadStartCritical(void (*routine)(void*), void* argument)
{
    auto* record = new StartRecord{routine, argument};
    std::thread thread;
    try {
        thread = startReportedThread([record] {
            const StartRecord local = *record;
            delete record;
            if (!local.routine)
                return;
            try {
                local.routine(local.argument);
            } catch (...) { // catch-all: job
            }
        });
    } catch (const std::system_error& error) {
        delete record;
        throw base::CErrnoException("_beginthreadex failed", error.code().value());
    }
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    const int result = pthread_setschedparam(thread.native_handle(), SCHED_FIFO, &param);
    if (result != 0 && !g_priorityWarned.exchange(true))
        osLog("utils::ThreadStartCritical: no right to raise the thread priority, keeping normal priority");
    thread.detach();
}

} // namespace utils
