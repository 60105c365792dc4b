#pragma once
// Two process-wide thread services: a work pool (at most 16 shared worker threads running
// queued jobs) and a timer pool (one shared waiting thread starting jobs at absolute due
// times). Each user makes its own pool object; the threads behind them are shared, and end
// with the last pool of their kind: its destructor returns once they have ended.
#include <cstdint>
#include <map>
#include <memory>
#include <set>

namespace win32 {

struct PoolState;

// Due times are absolute wall-clock times in 100-ns units since 1 January 1601.
using DueTime = std::int64_t;

// The current time in the due-time base; add an interval to it for the next job.
DueTime currentTimeViaTimer();

class CWorkTaskPool {
public:
    using Function = void (*)(void* argument);
    static constexpr int kMaxWorkers = 16;

    CWorkTaskPool();
    ~CWorkTaskPool();
    CWorkTaskPool(const CWorkTaskPool&) = delete;
    CWorkTaskPool& operator=(const CWorkTaskPool&) = delete;

    // Queues function(argument); throws std::runtime_error "work task pool is stopping" once the
    // pool is being destroyed.
    void post(Function function, void* argument);

    static int workerCountForTests();

private:
    friend struct WorkShared;
    bool m_stopping = false; // guarded by the shared work lock
    std::unique_ptr<PoolState> m_state;
};

class CTimerTaskPool {
public:
    // A job: invoke(user) runs on a work-pool thread when its due time has come.
    using Invoke = void (*)(void* user);

    explicit CTimerTaskPool(Invoke invoke);
    ~CTimerTaskPool();
    CTimerTaskPool(const CTimerTaskPool&) = delete;
    CTimerTaskPool& operator=(const CTimerTaskPool&) = delete;

    // Throws std::runtime_error "job is being canceled" while cancelAll runs.
    void schedule(void* user, DueTime due);
    // Removes every job that has not started and waits for the ones that run.
    void cancelAll();

    struct Job;

private:
    friend struct TimerShared;
    Invoke m_invoke;
    std::set<Job*> m_entries; // guarded by the shared timer lock
    std::unique_ptr<PoolState> m_state;
};

} // namespace win32

namespace utils {

// Starts a detached thread running routine(argument) at the highest real-time priority the
// process may use; without the right it keeps normal priority (logged once). Exceptions of the
// routine are swallowed. Throws base::CErrnoException "_beginthreadex failed" when no thread
// can be started.
void ThreadStartCritical(void (*routine)(void*), void* argument);

} // namespace utils
