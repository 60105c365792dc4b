#include "core/ProgramEnd.h"

#include <atomic>

namespace {

std::atomic<bool> g_begun{false};
std::atomic<bool> g_displayGone{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

} // namespace

namespace program_end {

void begin(Reason reason) noexcept
{
    g_begun.store(true, std::memory_order_relaxed);
    if (reason == Reason::DisplayLost)
        g_displayGone.store(true, std::memory_order_relaxed);
}

bool begun() noexcept
{
    return g_begun.load(std::memory_order_relaxed);
}

bool displayGone() noexcept
{
    return g_displayGone.load(std::memory_order_relaxed);
}

} // namespace program_end
