#pragma once

#include <condition_variable>
#include <mutex>

// Manual-reset event, initially clear: once set it releases every waiter, now and later,
// until reset.
class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void set();
    void reset();
    // Waits until the event is set.
    void wait();
    // True when the event is set within ms milliseconds (0 tests without waiting).
    bool waitFor(unsigned ms);
    bool isSet() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set = false;
};
