#pragma once
// An event of this process alone, manual-reset: set, it stays set (and releases every waiter)
// until it is reset.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace ludocap {

class LocalEvent {
public:
    explicit LocalEvent(bool initiallySet) : m_set(initiallySet) {}
    LocalEvent(const LocalEvent&) = delete;
    LocalEvent& operator=(const LocalEvent&) = delete;

    void set()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_set = true;
        }
        m_cond.notify_all();
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_set = false;
    }
    bool isSet() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_set;
    }
    // True when the event is set within ms milliseconds (0 tests without waiting).
    bool wait(unsigned ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_set; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set;
};

} // namespace ludocap
