#include "video/kernels/CpuFeatures.h"

#include <atomic>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace kernels {
namespace {

std::atomic<uint32_t> g_ecx{0};
std::atomic<uint32_t> g_edx{0};
std::atomic<int> g_queryCount{0};
std::atomic<bool> g_forcePortable{false};

void queryDone() {}

void queryOnce();

// Two threads arriving together may both run CPUID; they store the same words, so the race is
// harmless. The pointer is atomic so that it is also well defined.
std::atomic<void (*)()> g_query{&queryOnce};

void queryOnce()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) ecx = edx = 0;
#endif
    g_ecx.store(ecx, std::memory_order_relaxed);
    g_edx.store(edx, std::memory_order_relaxed);
    g_queryCount.fetch_add(1, std::memory_order_relaxed);
    g_query.store(&queryDone, std::memory_order_release);
}

uint32_t edx()
{
    g_query.load(std::memory_order_acquire)();
    return g_edx.load(std::memory_order_relaxed);
}

uint32_t ecx()
{
    g_query.load(std::memory_order_acquire)();
    return g_ecx.load(std::memory_order_relaxed);
}

}  // namespace

int hasSse3() { return static_cast<int>(ecx() & 1u); }
int hasSse2() { return static_cast<int>((edx() >> 26) & 1u); }
int hasSse() { return static_cast<int>((edx() >> 25) & 1u); }
int hasMmx() { return static_cast<int>((edx() >> 23) & 1u); }

bool simdEnabled()
{
#if defined(__SSE2__)
    return hasSse2() != 0 && !g_forcePortable.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void setForcePortable(bool force) { g_forcePortable.store(force, std::memory_order_relaxed); }
bool forcePortable() { return g_forcePortable.load(std::memory_order_relaxed); }
int featureQueryCount() { return g_queryCount.load(std::memory_order_relaxed); }

}  // namespace kernels
