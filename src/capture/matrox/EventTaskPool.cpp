#include "capture/matrox/EventTaskPool.h"

#include "os/TaskPool.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace matrox {

struct CEventTaskPool::Job {
    CEventTaskPool* pool;
    Function function;
    void* argument;
};

// The process-wide part: one lock, the registered events, the waiters' wake events.
struct CEventTaskPool::Registry {
    struct Entry {
        MvEventHandle event;
        Job* job;
    };
    std::mutex lock;
    std::vector<Entry> entries; // entry i belongs to group i / 63
    std::vector<CEventGuard*> wake; // one per started waiter, null until it waits
    unsigned reservedTotal = 0;

    static Registry& get()
    {
        static Registry* r = new Registry(); // never destroyed: detached waiters may outlive main
        return *r;
    }

    void signalGroup(std::size_t group)
    {
        if (group < wake.size() && wake[group])
            wake[group]->Set();
    }

    // Removes entry `index` by moving the last entry into its place. Returns the removed job.
    Job* removeAt(std::size_t index)
    {
        Job* job = entries[index].job;
        job->pool->m_indexes.erase(unsigned(index));
        const std::size_t last = entries.size() - 1;
        if (index < last) {
            entries[index] = entries[last];
            auto& moved = entries[index].job->pool->m_indexes;
            moved.erase(unsigned(last));
            moved.insert(unsigned(index));
            signalGroup(last / kEventsPerWaiter);
        }
        entries.pop_back();
        return job;
    }

    static void waiter(void* argument);
};

namespace {
// What a new waiter starts with: its group and an engine to wait through (that of the pool
// that needed it), so that every started waiter runs its loop and leaves its slot itself.
struct WaiterStart {
    std::size_t group;
    Ref<IMvFlexEngine> engine;
};
} // namespace

void CEventTaskPool::Registry::waiter(void* argument)
{
    std::unique_ptr<WaiterStart> start(static_cast<WaiterStart*>(argument));
    const std::size_t group = start->group;
    Registry& r = get();
    Ref<IMvFlexEngine> engine = std::move(start->engine);
    // The group's slot stays until this thread leaves it, so an engine that cannot give an
    // event now is asked again.
    std::unique_ptr<CEventGuard> made;
    while (!made) {
        try {
            made = std::make_unique<CEventGuard>(engine.get(), false);
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    CEventGuard& wake = *made;
    {
        std::lock_guard<std::mutex> l(r.lock);
        r.wake[group] = &wake;
    }
    MvEventHandle handles[kEventsPerWaiter + 1];
    for (;;) {
        std::uint32_t n = 0;
        const std::size_t base = kEventsPerWaiter * group;
        {
            std::lock_guard<std::mutex> l(r.lock);
            if (base < r.entries.size()) {
                for (std::size_t i = base; i < r.entries.size() && n < kEventsPerWaiter; ++i)
                    handles[n++] = r.entries[i].event;
            } else if (base >= r.reservedTotal && group + 1 == r.wake.size()) {
                // Not needed any more, and the highest group: end, and let the group below look.
                r.wake.pop_back();
                if (group > 0)
                    r.signalGroup(group - 1);
                break;
            }
        }
        handles[n] = wake.handle();
        const std::uint32_t result = engine->WaitForMultipleObjects(n + 1, handles, false, kMvInfinite);
        if (result >= n) {
            if (result == kMvWaitFailed)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            wake.Reset();
            continue;
        }
        Job* job = nullptr;
        {
            std::lock_guard<std::mutex> l(r.lock);
            const std::size_t index = base + result;
            if (index < r.entries.size() && r.entries[index].event == handles[result])
                job = r.removeAt(index);
        }
        if (!job)
            continue;
        try {
            job->function(job->argument);
        } catch (...) { // catch-all: waiter
        }
        job->pool->endJob(job);
    }
}

CEventTaskPool::CEventTaskPool(IMvFlexEngine* engine) : m_engine(Ref<IMvFlexEngine>::share(engine)) {}

CEventTaskPool::~CEventTaskPool()
{
    try {
        CancelAll();
    } catch (...) { // catch-all: teardown
    }
    Registry& r = Registry::get();
    std::lock_guard<std::mutex> l(r.lock);
    r.reservedTotal -= m_reserved;
    for (std::size_t g = (r.reservedTotal + kEventsPerWaiter - 1) / kEventsPerWaiter; g < r.wake.size(); ++g)
        r.signalGroup(g);
}

void CEventTaskPool::Schedule(MvEventHandle event, Function function, void* argument)
{
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_canceling)
            throw std::runtime_error("cannot schedule job while job is being canceled");
        ++m_pending;
    }
    Job* job = new Job{this, function, argument};
    Registry& r = Registry::get();
    try {
        std::lock_guard<std::mutex> l(r.lock);
        const std::size_t n = r.entries.size();
        if (m_indexes.size() + 1 > m_reserved) {
            if (r.reservedTotal / kEventsPerWaiter + 1 > r.wake.size()) {
                const std::size_t group = r.wake.size();
                r.wake.push_back(nullptr);
                auto* start = new WaiterStart{group, m_engine};
                try {
                    utils::ThreadStartCritical(&Registry::waiter, start);
                } catch (...) { // catch-all: undo
                    delete start;
                    r.wake.pop_back();
                    throw;
                }
            }
            ++r.reservedTotal;
            ++m_reserved;
        }
        m_indexes.insert(unsigned(n));
        r.entries.push_back({event, job});
        r.signalGroup(n / kEventsPerWaiter);
    } catch (...) { // catch-all: undo
        delete job;
        std::lock_guard<std::mutex> l(m_lock);
        if (--m_pending == 0)
            m_idle.notify_all();
        throw;
    }
}

void CEventTaskPool::endJob(Job* job)
{
    delete job;
    std::lock_guard<std::mutex> l(m_lock);
    if (--m_pending == 0) {
        m_canceling = false;
        m_idle.notify_all();
    }
}

void CEventTaskPool::CancelAll()
{
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_pending == 0)
            return;
        m_canceling = true;
        ++m_pending;
    }
    std::vector<Job*> dropped;
    {
        Registry& r = Registry::get();
        std::lock_guard<std::mutex> l(r.lock);
        while (!m_indexes.empty()) {
            const unsigned index = *m_indexes.rbegin();
            r.signalGroup(index / kEventsPerWaiter);
            dropped.push_back(r.removeAt(index));
        }
    }
    for (Job* job : dropped)
        endJob(job);
    // Jobs that a waiter took before the removal are running: wait for them. The waiter's last
    // touch of this pool is under m_lock, so once the count reads 0 here the pool may go.
    std::unique_lock<std::mutex> l(m_lock);
    --m_pending;
    m_idle.wait(l, [this] { return m_pending == 0; });
    m_canceling = false;
}

unsigned CEventTaskPool::waiterCountForTests()
{
    Registry& r = Registry::get();
    std::lock_guard<std::mutex> l(r.lock);
    return unsigned(r.wake.size());
}

std::size_t CEventTaskPool::registeredCountForTests()
{
    Registry& r = Registry::get();
    std::lock_guard<std::mutex> l(r.lock);
    return r.entries.size();
}

} // namespace matrox
