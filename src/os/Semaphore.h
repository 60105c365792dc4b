#pragma once

#include <semaphore.h>

// Counting semaphore (maximum count INT_MAX) over a POSIX semaphore. Failures of the system
// calls are thrown as std::runtime_error.
class Semaphore {
public:
    explicit Semaphore(int initialCount = 0);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Raises the count by n; a count already at its maximum stays there.
    void release(int n = 1);
    // Takes one unit, waiting as long as it takes.
    void wait();
    // True when a unit was taken within ms milliseconds.
    bool waitFor(unsigned ms);
    // Current count (for diagnostics and tests).
    int count() const;

private:
    mutable sem_t m_sem;
};
