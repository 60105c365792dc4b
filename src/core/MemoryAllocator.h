#pragma once

#include "core/PacketMemoryAllocator.h"

#include <atomic>
#include <mutex>

// One size class of the packet pool: blocks of one size on free lists, each under a short lock.
// The free list is split into shards, one per thread as far as they go (threads take shards in
// turn at their first call), so that threads taking and freeing blocks of one size at once do
// not queue on one lock: a thread frees onto its own shard and takes from it first, then from
// the others before it asks the system for a new block. With one thread there is one list:
// freed blocks are handed out again in the order they were freed. Memory goes back to the
// system only through trim(), releaseFreeBlocks() and destruction, which see every shard.
class MemoryAllocator : public PacketMemoryAllocator {
public:
    static constexpr std::size_t kShardCount = 16;
    // Blocks of at least this size are mapped from the system, each on its own, and unmapped
    // when given back; smaller ones come from the C library's heap.
    static constexpr std::size_t kMappedBlockBytes = std::size_t(256) << 10;

    explicit MemoryAllocator(std::size_t blockSize);
    ~MemoryAllocator() override;

    // Size 0 or larger than the block size gives a null buffer. The owner is always this.
    Block allocate(std::size_t size) override;
    void free(uint8_t* buffer) override;
    // Gives back to the system free blocks: when the free bytes are at least the bytes in use,
    // (2 * free - byteCount) / blockSize + 1 blocks from the front of the lists (the shards in
    // turn).
    virtual void trim();

    // Gives every free block back to the system; returns the bytes given back.
    int64_t releaseFreeBlocks();

    // allocate() that also reports by how many bytes the bucket grew (0 or the block size).
    Block take(std::size_t size, int64_t& grownBytes);
    // trim() that returns the bytes given back.
    int64_t trimBlocks();

    std::size_t blockSize() const { return m_blockSize; }
    // Bytes of all blocks this bucket holds, in use and free.
    int64_t byteCount() const;
    std::size_t freeBlockCount() const;

    // The shard of the calling thread (the same for every allocator).
    static std::size_t threadShard();

private:
    // Free blocks form FIFO lists linked through their own first bytes, so a list never
    // allocates; every block is at least one pointer long for that.
    struct FreeBlock {
        FreeBlock* next;
    };
    // A shard's lock is held for a few pointer moves and almost never contended (a thread
    // meets another only when it takes from a shard not its own), so it spins, yielding the
    // processor after a short while, instead of sleeping in the kernel.
    class SpinLock {
    public:
        void lock();
        void unlock() { m_held.store(false, std::memory_order_release); }

    private:
        std::atomic<bool> m_held { false };
    };
    struct alignas(64) Shard {
        FreeBlock* head = nullptr;
        FreeBlock* tail = nullptr;
        std::size_t freeCount = 0;
        mutable SpinLock lock;

        // Lock held for both.
        uint8_t* popFront();
        void pushBack(FreeBlock* block);
    };
    // Detaches up to count blocks from the fronts of the shards (every shard lock held);
    // returns the chain.
    FreeBlock* detachFront(std::size_t count);
    // Gives a detached chain back to the system (no lock needed); returns its bytes.
    int64_t giveBack(FreeBlock* chain);
    // Takes the shard locks in order, for the whole-bucket operations.
    void lockAll() const;
    void unlockAll() const;

    Shard m_shards[kShardCount];
    const std::size_t m_blockSize;
    std::atomic<int64_t> m_byteCount { 0 };
};
