#include "os/WaitableTimer.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <poll.h>
#include <stdexcept>
#include <sys/timerfd.h>
#include <unistd.h>

WaitableTimer::WaitableTimer()
    : m_fd(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK))
{
    if (m_fd < 0)
        throw std::runtime_error("CreateWaitableTimer failed");
}

WaitableTimer::~WaitableTimer()
{
    close(m_fd);
}

void WaitableTimer::set(double ms)
{
    // Due time in 100 ns units as the timer resolution has it; a zero value would disarm a
    // timerfd, so "now" is one nanosecond.
    double units = std::isfinite(ms) && ms > 0.0 ? std::floor(ms * 10000.0) : 0.0;
    if (units > 9.2e18)
        units = 9.2e18;
    const int64_t ns = static_cast<int64_t>(units) * 100;
    itimerspec due {};
    due.it_value.tv_sec = ns / 1000000000LL;
    due.it_value.tv_nsec = ns % 1000000000LL;
    if (ns == 0)
        due.it_value.tv_nsec = 1;
    if (timerfd_settime(m_fd, 0, &due, nullptr) != 0)
        throw std::runtime_error("SetWaitableTimer failed");
}

bool WaitableTimer::consume(int timeoutMs)
{
    for (;;) {
        uint64_t expirations = 0;
        if (read(m_fd, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations))
            return true;
        if (errno != EAGAIN && errno != EINTR)
            throw std::runtime_error("WaitForSingleObject failed");
        pollfd p { m_fd, POLLIN, 0 };
        const int r = poll(&p, 1, timeoutMs);
        if (r == 0)
            return false;
        if (r < 0 && errno != EINTR)
            throw std::runtime_error("WaitForSingleObject failed");
    }
}

void WaitableTimer::wait()
{
    consume(-1);
}

bool WaitableTimer::waitFor(unsigned timeoutMs)
{
    const int t = timeoutMs > 0x7fffffffu ? 0x7fffffff : static_cast<int>(timeoutMs);
    return consume(t);
}
