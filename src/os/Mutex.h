#pragma once

#include <chrono>
#include <mutex>
#include <thread>

// Re-entrant mutex: the thread that holds it may lock it again and must unlock it as often.
// Meets BasicLockable/Lockable, so std::lock_guard and std::unique_lock work with it.
class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

using MutexLocker = std::lock_guard<Mutex>;

// Takes the lock's mutex within ms milliseconds (a path that must not wait on a holder that may
// never let go); false when it was not had.
template <class Lock>
bool lockWithin(Lock& lock, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
