#pragma once

#include <mutex>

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
