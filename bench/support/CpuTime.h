#pragma once
// CPU time for the benchmarks' comparisons: this process's, and a child's once it ends.
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <ctime>

namespace benchcpu {

// CPU seconds this process has used so far (all threads).
inline double processSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// CPU seconds (user + system) of the children that ended and were waited for so far.
inline double childrenSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

// Waits for the child and returns its CPU seconds (user + system); -1 when it could not be
// waited for or did not exit with 0.
inline double childSeconds(pid_t pid)
{
    if (pid <= 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

} // namespace benchcpu
