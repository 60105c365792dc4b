#pragma once

// The calling process's resident bytes, as the kernel counts them (0 when it cannot be read).
#include <unistd.h>

#include <fstream>

inline long residentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}
