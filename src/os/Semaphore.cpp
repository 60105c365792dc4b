#include "os/Semaphore.h"

#include <cerrno>
#include <ctime>
#include <stdexcept>

Semaphore::Semaphore(int initialCount)
{
    if (initialCount < 0 || sem_init(&m_sem, 0, static_cast<unsigned>(initialCount)) != 0)
        throw std::runtime_error("CreateSemaphore failed");
}

Semaphore::~Semaphore()
{
    sem_destroy(&m_sem);
}

void Semaphore::release(int n)
{
    // Like the system call it stands for, a release past the maximum is not reported.
    for (int i = 0; i < n; ++i) {
        if (sem_post(&m_sem) != 0)
            break;
    }
}

void Semaphore::wait()
{
    while (sem_wait(&m_sem) != 0) {
        if (errno != EINTR)
            throw std::runtime_error("WaitForSingleObject(semaphore) failed");
    }
}

bool Semaphore::waitFor(unsigned ms)
{
    timespec due {};
    clock_gettime(CLOCK_MONOTONIC, &due);
    due.tv_sec += ms / 1000;
    due.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (due.tv_nsec >= 1000000000L) {
        due.tv_sec += 1;
        due.tv_nsec -= 1000000000L;
    }
    for (;;) {
        if (sem_clockwait(&m_sem, CLOCK_MONOTONIC, &due) == 0)
            return true;
        if (errno == ETIMEDOUT)
            return false;
        if (errno != EINTR)
            throw std::runtime_error("WaitForSingleObject(semaphore) failed");
    }
}

int Semaphore::count() const
{
    int value = 0;
    sem_getvalue(&m_sem, &value);
    return value < 0 ? 0 : value;
}
