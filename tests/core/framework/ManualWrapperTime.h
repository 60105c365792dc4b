#pragma once

// Wrapper time moved by the test: now() is what the test set, and a wait ends when its
// condition holds or the test has moved the time past its deadline.
#include "core/ThreadWrapperTime.h"

#include <atomic>
#include <chrono>
#include <thread>

class ManualWrapperTime : public ThreadWrapperTime {
public:
    double now() override { return m_now.load(); }

    bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, double timeoutMs,
                 const std::function<bool()>& done) override
    {
        const double deadline = m_now.load() + timeoutMs;
        ++m_waiters;
        bool result = true;
        while (!done()) {
            if (m_now.load() >= deadline) {
                result = false;
                break;
            }
            cv.wait_for(lock, std::chrono::milliseconds(1)); // notices moves of the time
        }
        --m_waiters;
        return result;
    }

    void advance(double ms) { m_now.fetch_add(ms); }
    int waiters() const { return m_waiters.load(); }

    // Spins (briefly, in real time) until n threads wait; false when that never happens.
    bool awaitWaiters(int n) const
    {
        for (int i = 0; i < 20000; ++i) {
            if (m_waiters.load() == n)
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return false;
    }

private:
    std::atomic<double> m_now{1000.0};
    std::atomic<int> m_waiters{0};
};
