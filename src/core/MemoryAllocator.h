#pragma once

#include "core/PacketMemoryAllocator.h"

#include <mutex>

// One size class of the packet pool: blocks of one size on a free list, under a short lock. Freed blocks go back
// to the list and are handed out again in the order they were freed; memory goes back to the
// system only through trim(), releaseFreeBlocks() and destruction.
class MemoryAllocator : public PacketMemoryAllocator {
public:
    explicit MemoryAllocator(std::size_t blockSize);
    ~MemoryAllocator() override;

    // Size 0 or larger than the block size gives a null buffer. The owner is always this.
    Block allocate(std::size_t size) override;
    void free(uint8_t* buffer) override;
    // Gives back to the system free blocks: when the free bytes are at least the bytes in use,
    // (2 * free - byteCount) / blockSize + 1 blocks from the front of the list.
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

private:
    // Free blocks form a FIFO list linked through their own first bytes, so the list never
    // allocates; every block is at least one pointer long for that.
    struct FreeBlock {
        FreeBlock* next;
    };
    uint8_t* takeFront();
    // Detaches up to count blocks from the front of the list (lock held); returns the chain.
    FreeBlock* detachFront(std::size_t count);
    // Gives a detached chain back to the system (no lock needed); returns its bytes.
    int64_t giveBack(FreeBlock* chain);

    FreeBlock* m_head = nullptr;
    FreeBlock* m_tail = nullptr;
    std::size_t m_freeCount = 0;
    const std::size_t m_blockSize;
    int64_t m_byteCount = 0;
    mutable std::mutex m_lock;
};
