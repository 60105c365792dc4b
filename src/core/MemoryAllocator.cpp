#include "core/MemoryAllocator.h"

#include "core/DebugLog.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {

// The pool behind the buckets. Blocks of pictures and other large ones are mapped from the
// system one by one, so that a block the bucket gives back leaves the process at once: from
// the C library's heaps, where they would otherwise land once its own mapping threshold has
// grown past them, a freed block stays resident among the blocks still in use.
uint8_t* poolTake(std::size_t bytes)
{
    if (bytes < MemoryAllocator::kMappedBlockBytes)
        return static_cast<uint8_t*>(std::malloc(bytes));
    void* block = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<uint8_t*>(block);
}

void poolGive(void* block, std::size_t bytes)
{
    if (bytes < MemoryAllocator::kMappedBlockBytes)
        std::free(block);
    else
        ::munmap(block, bytes);
}

} // namespace

MemoryAllocator::MemoryAllocator(std::size_t blockSize)
    : m_blockSize(blockSize)
{
}

MemoryAllocator::~MemoryAllocator()
{
    releaseFreeBlocks();
    const int64_t bytes = m_byteCount.load();
    if (bytes > 0)
        logf2("*** MemoryAllocator %d exit with memory size %d", static_cast<long long>(m_blockSize),
              static_cast<long long>(bytes));
}

std::size_t MemoryAllocator::threadShard()
{
    static std::atomic<std::size_t> next { 0 };
    thread_local const std::size_t shard = next.fetch_add(1, std::memory_order_relaxed) % kShardCount;
    return shard;
}

void MemoryAllocator::SpinLock::lock()
{
    for (int spins = 0; m_held.exchange(true, std::memory_order_acquire); ++spins) {
        while (m_held.load(std::memory_order_relaxed)) {
            if (spins < 64) {
                ++spins;
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            } else {
                std::this_thread::yield();
            }
        }
    }
}

uint8_t* MemoryAllocator::Shard::popFront()
{
    FreeBlock* block = head;
    head = block->next;
    if (!head)
        tail = nullptr;
    --freeCount;
    return reinterpret_cast<uint8_t*>(block);
}

void MemoryAllocator::Shard::pushBack(FreeBlock* block)
{
    block->next = nullptr;
    if (tail)
        tail->next = block;
    else
        head = block;
    tail = block;
    ++freeCount;
}

void MemoryAllocator::lockAll() const
{
    for (const Shard& shard : m_shards)
        shard.lock.lock();
}

void MemoryAllocator::unlockAll() const
{
    for (const Shard& shard : m_shards)
        shard.lock.unlock();
}

MemoryAllocator::FreeBlock* MemoryAllocator::detachFront(std::size_t count)
{
    FreeBlock* chain = nullptr;
    FreeBlock** end = &chain;
    for (Shard& shard : m_shards) {
        for (; count > 0 && shard.head; --count) {
            FreeBlock* block = reinterpret_cast<FreeBlock*>(shard.popFront());
            block->next = nullptr;
            *end = block;
            end = &block->next;
            m_byteCount.fetch_sub(static_cast<int64_t>(m_blockSize), std::memory_order_relaxed);
        }
    }
    return chain;
}

int64_t MemoryAllocator::giveBack(FreeBlock* chain)
{
    int64_t bytes = 0;
    while (chain) {
        FreeBlock* next = chain->next;
        poolGive(chain, std::max(m_blockSize, sizeof(FreeBlock)));
        bytes += static_cast<int64_t>(m_blockSize);
        chain = next;
    }
    return bytes;
}

MemoryAllocator::Block MemoryAllocator::take(std::size_t size, int64_t& grownBytes)
{
    grownBytes = 0;
    if (size == 0 || size > m_blockSize)
        return { nullptr, this };
    // The thread's own shard first, then the others: a block freed on another thread (a
    // consumer's) is taken before the bucket grows.
    const std::size_t own = threadShard();
    for (std::size_t k = 0; k < kShardCount; ++k) {
        Shard& shard = m_shards[(own + k) % kShardCount];
        std::lock_guard<SpinLock> lock(shard.lock);
        if (shard.head)
            return { shard.popFront(), this };
    }
    // A new block: the system allocation runs outside the locks.
    uint8_t* block = poolTake(std::max(m_blockSize, sizeof(FreeBlock)));
    if (block) {
        grownBytes = static_cast<int64_t>(m_blockSize);
        m_byteCount.fetch_add(grownBytes, std::memory_order_relaxed);
    }
    return { block, this };
}

MemoryAllocator::Block MemoryAllocator::allocate(std::size_t size)
{
    int64_t grown = 0;
    return take(size, grown);
}

void MemoryAllocator::free(uint8_t* buffer)
{
    if (!buffer)
        return;
    Shard& shard = m_shards[threadShard()];
    std::lock_guard<SpinLock> lock(shard.lock);
    shard.pushBack(reinterpret_cast<FreeBlock*>(buffer));
}

void MemoryAllocator::trim()
{
    trimBlocks();
}

int64_t MemoryAllocator::trimBlocks()
{
    if (m_blockSize == 0)
        return 0;
    FreeBlock* chain = nullptr;
    lockAll();
    {
        const int64_t blockSize = static_cast<int64_t>(m_blockSize);
        std::size_t freeCount = 0;
        for (const Shard& shard : m_shards)
            freeCount += shard.freeCount;
        const int64_t byteCount = m_byteCount.load(std::memory_order_relaxed);
        const int64_t freeBytes = static_cast<int64_t>(freeCount) * blockSize;
        const int64_t usedBytes = byteCount - freeBytes;
        if (freeBytes > 0 && freeBytes >= usedBytes) {
            const int64_t release = (2 * freeBytes - byteCount) / blockSize + 1;
            chain = detachFront(static_cast<std::size_t>(release));
        }
    }
    unlockAll();
    return giveBack(chain);
}

int64_t MemoryAllocator::releaseFreeBlocks()
{
    lockAll();
    FreeBlock* chain = detachFront(static_cast<std::size_t>(-1));
    unlockAll();
    return giveBack(chain);
}

int64_t MemoryAllocator::byteCount() const
{
    return m_byteCount.load();
}

std::size_t MemoryAllocator::freeBlockCount() const
{
    std::size_t count = 0;
    for (const Shard& shard : m_shards) {
        std::lock_guard<SpinLock> lock(shard.lock);
        count += shard.freeCount;
    }
    return count;
}
