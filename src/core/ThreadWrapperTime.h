#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

// The time that a thread wrapper's rules run on: the stuck limit and the marker wait. Real
// time by default; tests give a wrapper a clock they move by hand.
class ThreadWrapperTime {
public:
    virtual ~ThreadWrapperTime();
    // Milliseconds (elapsedMs).
    virtual double now();
    // Waits on cv (lock held on entry and exit) until done() holds or timeoutMs have passed on
    // this clock. Returns done().
    virtual bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         double timeoutMs, const std::function<bool()>& done);

    // The real-time instance shared by every wrapper without a clock of its own.
    static ThreadWrapperTime& realTime();
};
