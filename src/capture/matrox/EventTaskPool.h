#pragma once
// Jobs that run once an engine event is signalled. The waiting is shared by the process: each
// waiter thread watches up to 63 registered events plus a wake event of its own (64 handles,
// the most one engine wait takes) and runs a job on the spot when its event fires. A job runs
// at most once; an owner that wants to keep listening schedules again from inside the job.
#include "capture/matrox/MatroxEngine.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace matrox {

class CEventTaskPool {
public:
    using Function = void (*)(void* argument);
    static constexpr unsigned kEventsPerWaiter = 63;

    explicit CEventTaskPool(IMvFlexEngine* engine);
    // Cancels every job, then gives back the pool's slots.
    ~CEventTaskPool();
    CEventTaskPool(const CEventTaskPool&) = delete;
    CEventTaskPool& operator=(const CEventTaskPool&) = delete;

    // function(argument) runs once, on a waiter thread, after `event` is signalled. Throws
    // std::runtime_error "cannot schedule job while job is being canceled" while CancelAll runs,
    // and what utils::ThreadStartCritical throws when a waiter cannot be started.
    void Schedule(MvEventHandle event, Function function, void* argument);
    // Drops every waiting job of this pool (its function never runs) and returns once every
    // running one has ended. Never call it from a job of the same pool.
    void CancelAll();

    // Waiter threads running now, and entries registered, over all pools.
    static unsigned waiterCountForTests();
    static std::size_t registeredCountForTests();

    struct Job;
    struct Registry;

private:
    friend struct Registry;
    void endJob(Job* job);

    Ref<IMvFlexEngine> m_engine;
    std::set<unsigned> m_indexes; // registry positions of this pool's entries (registry lock)
    unsigned m_reserved = 0;      // most entries registered at once (registry lock)
    std::mutex m_lock;
    std::condition_variable m_idle; // notified under m_lock when m_pending drops to 0
    int m_pending = 0;
    bool m_canceling = false;
};

} // namespace matrox
