#include "os/Time.h"

#include <ctime>

namespace {

double monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double startMs()
{
    static const double start = monotonicMs();
    return start;
}

// Records the start before main, whatever the order of the other static initialisers.
[[maybe_unused]] const double g_recordedStart = startMs();

} // namespace

double elapsedMs()
{
    return monotonicMs() - startMs();
}
