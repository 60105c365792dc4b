#include "core/ThreadWrapperTime.h"

#include "os/Time.h"

#include <chrono>

ThreadWrapperTime::~ThreadWrapperTime() = default;

double ThreadWrapperTime::now()
{
    return elapsedMs();
}

bool ThreadWrapperTime::waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                                double timeoutMs, const std::function<bool()>& done)
{
    if (timeoutMs < 0)
        timeoutMs = 0;
    return cv.wait_for(lock, std::chrono::duration<double, std::milli>(timeoutMs), done);
}

ThreadWrapperTime& ThreadWrapperTime::realTime()
{
    static ThreadWrapperTime instance;
    return instance;
}
