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
std::atomic<bool> g_avx2{false};
std::atomic<int> g_queryCount{0};
std::atomic<KernelLevel> g_level{KernelLevel::Avx2};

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
    // AVX2 needs the instruction set (leaf 7, EBX bit 5) and the YMM state enabled by the
    // operating system (OSXSAVE, then XCR0 bits 1 and 2).
    bool avx2 = false;
    unsigned a7 = 0, b7 = 0, c7 = 0, d7 = 0;
    if ((ecx & (1u << 27)) && __get_cpuid_count(7, 0, &a7, &b7, &c7, &d7) && (b7 & (1u << 5))) {
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        avx2 = (lo & 6u) == 6u;
    }
    g_avx2.store(avx2, std::memory_order_relaxed);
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

int hasAvx2()
{
    edx();
    return g_avx2.load(std::memory_order_relaxed) ? 1 : 0;
}

void setKernelLevel(KernelLevel level) { g_level.store(level, std::memory_order_relaxed); }
KernelLevel kernelLevel() { return g_level.load(std::memory_order_relaxed); }

bool simdEnabled()
{
#if defined(__SSE2__)
    return hasSse2() != 0 && kernelLevel() != KernelLevel::Portable;
#else
    return false;
#endif
}

bool avx2Enabled()
{
#if defined(__x86_64__)
    return hasAvx2() != 0 && kernelLevel() == KernelLevel::Avx2;
#else
    return false;
#endif
}

void setForcePortable(bool force) { setKernelLevel(force ? KernelLevel::Portable : KernelLevel::Avx2); }
bool forcePortable() { return kernelLevel() == KernelLevel::Portable; }
int featureQueryCount() { return g_queryCount.load(std::memory_order_relaxed); }

}  // namespace kernels
