#include "capture/matrox/EventTaskPool.h"

#include "os/TaskPool.h"

#include <chrono>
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
    Ref<IMvFlexEngine> engine;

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

void CEventTaskPool::Registry::waiter(void* argument)
{
    const std::size_t group = reinterpret_cast<std::uintptr_t>(argument);
    Registry& r = get();
    Ref<IMvFlexEngine> engine;
    {
        std::lock_guard<std::mutex> l(r.lock);
        engine = r.engine;
        if (!engine) {
            if (group + 1 == r.wake.size())
                r.wake.pop_back();
            return;
        }
    }
    CEventGuard wake(engine.get(), false);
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
        } catch (...) {
        }
        job->pool->endJob(job);
    }
}

CEventTaskPool::CEventTaskPool(IMvFlexEngine* engine) : m_engine(Ref<IMvFlexEngine>::share(engine))
{
    Registry& r = Registry::get();
    std::lock_guard<std::mutex> l(r.lock);
    if (!r.engine)
        r.engine = m_engine;
}

CEventTaskPool::~CEventTaskPool()
{
    try {
        CancelAll();
    } catch (...) {
    }
    Registry& r = Registry::get();
    Ref<IMvFlexEngine> released;
    std::lock_guard<std::mutex> l(r.lock);
    r.reservedTotal -= m_reserved;
    if (r.reservedTotal == 0)
        released = std::move(r.engine);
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
                try {
                    utils::ThreadStartCritical(&Registry::waiter, reinterpret_cast<void*>(std::uintptr_t(group)));
                } catch (...) {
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
    } catch (...) {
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
