#include "core/GlobalMemoryAllocator.h"

#include "core/DebugLog.h"
#include "core/Log.h"
#include "os/Clock.h"
#include "os/Time.h"

namespace {

// Entry x: number of significant bits of x.
struct BitLengthTable {
    int bits[256];
    constexpr BitLengthTable() : bits()
    {
        for (int x = 1; x < 256; ++x)
            bits[x] = bits[x / 2] + 1;
    }
};
constexpr BitLengthTable g_bitLength;

} // namespace

MemoryLimitListener::~MemoryLimitListener() = default;

GlobalMemoryAllocator::GlobalMemoryAllocator(Clock* clock)
    : MemoryAllocator(0)
    , m_clock(clock)
{
    for (int i = 0; i < bucketCount; ++i)
        m_buckets[i] = std::make_unique<MemoryAllocator>(std::size_t(1) << i);
}

GlobalMemoryAllocator::~GlobalMemoryAllocator() = default;

int GlobalMemoryAllocator::bucketIndex(std::size_t size)
{
    if (size >= (std::size_t(1) << (bucketCount - 1)))
        return -1;
    const uint32_t v = static_cast<uint32_t>(size);
    if (v >> 24)
        return g_bitLength.bits[v >> 24] + 24;
    if (v >> 16)
        return g_bitLength.bits[v >> 16] + 16;
    if (v >> 8)
        return g_bitLength.bits[v >> 8] + 8;
    return g_bitLength.bits[v];
}

double GlobalMemoryAllocator::now() const
{
    return m_clock ? m_clock->getTime() : elapsedMs();
}

void GlobalMemoryAllocator::releasedBytes(int64_t bytes)
{
    if (bytes == 0)
        return;
    const int64_t total = m_total.fetch_sub(bytes) - bytes;
    if (total <= limit())
        m_overLimit.store(false);
}

void GlobalMemoryAllocator::maybeTrim()
{
    const unsigned calls = m_callCounters[threadShard()].calls.fetch_add(1, std::memory_order_relaxed) + 1;
    if (calls % 64 != 63)
        return;
    const double t = now();
    if (t - m_lastTrimTime.load(std::memory_order_relaxed) <= 1000.0)
        return;
    // One trim at a time; a thread that finds one running leaves it to that one.
    if (m_trimming.exchange(true, std::memory_order_acquire))
        return;
    int index = m_trimIndex.load(std::memory_order_relaxed) + 1;
    if (index >= bucketCount)
        index = 0;
    m_trimIndex.store(index, std::memory_order_relaxed);
    releasedBytes(m_buckets[index]->trimBlocks());
    m_lastTrimTime.store(t, std::memory_order_relaxed);
    m_trimming.store(false, std::memory_order_release);
}

GlobalMemoryAllocator::Block GlobalMemoryAllocator::allocate(std::size_t size)
{
    maybeTrim();
    if (size == 0)
        log("ASSERT: GlobalMemoryAllocator::AllocateMemory : allocated size is 0");
    const int index = bucketIndex(size);
    if (index < 0)
        return { nullptr, this };

    int64_t grown = 0;
    const Block block = m_buckets[index]->take(size, grown);
    if (grown == 0)
        return block; // the total did not change, so it did not cross the limit either
    const int64_t total = m_total.fetch_add(grown) + grown;
    if (total > limit() && !m_overLimit.exchange(true)) {
        logf1("GlobalMemoryAllocator: Allocated to much %d Mb", static_cast<long long>(total / 1048576));
        log("GlobalMemoryAllocator: Memory alert, and Stop ...");
        freeUnused();
        if (MemoryLimitListener* listener = m_listener.load())
            listener->memoryLimitExceeded(total);
    }
    return block;
}

void GlobalMemoryAllocator::free(uint8_t*)
{
}

void GlobalMemoryAllocator::freeUnused()
{
    for (auto& b : m_buckets)
        releasedBytes(b->releaseFreeBlocks());
}

int64_t GlobalMemoryAllocator::totalAllocated() const
{
    return m_total.load();
}

void GlobalMemoryAllocator::setLimit(int64_t bytes)
{
    m_limit.store(bytes, std::memory_order_relaxed);
    if (m_total.load() <= bytes)
        m_overLimit.store(false);
}

void GlobalMemoryAllocator::setLimitListener(MemoryLimitListener* listener)
{
    m_listener.store(listener);
}
