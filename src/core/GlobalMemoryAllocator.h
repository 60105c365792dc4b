#pragma once

#include "core/MemoryAllocator.h"

#include <atomic>
#include <memory>

class Clock;

// Told when the pool's total first goes above its limit; told again only after the total has
// been back at or below the limit. The root commander turns this into the memory-shortage
// alert and the broadcast error.
class MemoryLimitListener {
public:
    virtual ~MemoryLimitListener();
    virtual void memoryLimitExceeded(int64_t totalBytes) = 0;
};

// The packet pool: 27 buckets of power-of-two blocks (2^0 .. 2^26 bytes). A request of n bytes
// takes a block of 2^(bit length of n) bytes; 2^26 bytes or more get nothing. Buckets are
// trimmed in turn, at most one a second, driven by allocation traffic (every 64th call of a
// thread's shard looks at the clock). Only the lock of the thread's shard of the bucket is taken
// on the way; the total is kept with atomic additions.
class GlobalMemoryAllocator : public MemoryAllocator {
public:
    static constexpr int bucketCount = 27;
    static constexpr int64_t defaultLimit = 1073741824; // 1 GiB

    // clock: time source of the trim pacing in ms (null: elapsedMs).
    explicit GlobalMemoryAllocator(Clock* clock = nullptr);
    ~GlobalMemoryAllocator() override;

    Block allocate(std::size_t size) override;
    // Does nothing: packets free through the bucket that allocate returned.
    void free(uint8_t* buffer) override;

    // Gives every bucket's free blocks back; the total drops by what was given back.
    void freeUnused();
    int64_t totalAllocated() const;
    void setLimit(int64_t bytes);
    int64_t limit() const { return m_limit.load(std::memory_order_relaxed); }
    void setLimitListener(MemoryLimitListener* listener);

    // Bucket that serves a request of size bytes, or -1 when none does.
    static int bucketIndex(std::size_t size);
    MemoryAllocator& bucket(int index) { return *m_buckets[index]; }

private:
    void maybeTrim();
    double now() const;

    std::unique_ptr<MemoryAllocator> m_buckets[bucketCount];
    // Keeps the total in step with the buckets: every change of a bucket's byte count is added
    // here as it happens. Re-arms the limit alert when the total is back within the limit.
    void releasedBytes(int64_t bytes);

    std::atomic<int64_t> m_total { 0 };
    std::atomic<int64_t> m_limit { defaultLimit };
    // One call counter per shard (MemoryAllocator::threadShard), each on its own cache line.
    struct alignas(64) CallCounter {
        std::atomic<unsigned> calls { 0 };
    };
    CallCounter m_callCounters[kShardCount];
    std::atomic<double> m_lastTrimTime { 0.0 };
    std::atomic<int> m_trimIndex { 0 };
    std::atomic<bool> m_trimming { false };
    std::atomic<bool> m_overLimit { false };
    std::atomic<MemoryLimitListener*> m_listener { nullptr };
    Clock* m_clock;
};
