#include "core/MemoryAllocator.h"

#include "core/DebugLog.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The pool behind the buckets.
uint8_t* poolTake(std::size_t bytes)
{
    return static_cast<uint8_t*>(std::malloc(bytes));
}

void poolGive(void* block)
{
    std::free(block);
}

} // namespace

MemoryAllocator::MemoryAllocator(std::size_t blockSize)
    : m_blockSize(blockSize)
{
}

MemoryAllocator::~MemoryAllocator()
{
    releaseFreeBlocks();
    if (m_byteCount > 0)
        logf2("*** MemoryAllocator %d exit with memory size %d", static_cast<long long>(m_blockSize),
              static_cast<long long>(m_byteCount));
}

uint8_t* MemoryAllocator::takeFront()
{
    FreeBlock* block = m_head;
    m_head = block->next;
    if (!m_head)
        m_tail = nullptr;
    --m_freeCount;
    return reinterpret_cast<uint8_t*>(block);
}

MemoryAllocator::FreeBlock* MemoryAllocator::detachFront(std::size_t count)
{
    FreeBlock* chain = nullptr;
    FreeBlock** end = &chain;
    for (; count > 0 && m_head; --count) {
        FreeBlock* block = reinterpret_cast<FreeBlock*>(takeFront());
        block->next = nullptr;
        *end = block;
        end = &block->next;
        m_byteCount -= static_cast<int64_t>(m_blockSize);
    }
    return chain;
}

int64_t MemoryAllocator::giveBack(FreeBlock* chain)
{
    int64_t bytes = 0;
    while (chain) {
        FreeBlock* next = chain->next;
        poolGive(chain);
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
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_head)
            return { takeFront(), this };
    }
    // A new block: the system allocation runs outside the lock.
    uint8_t* block = poolTake(std::max(m_blockSize, sizeof(FreeBlock)));
    if (block) {
        grownBytes = static_cast<int64_t>(m_blockSize);
        std::lock_guard<std::mutex> lock(m_lock);
        m_byteCount += grownBytes;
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
    FreeBlock* block = reinterpret_cast<FreeBlock*>(buffer);
    block->next = nullptr;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_tail)
        m_tail->next = block;
    else
        m_head = block;
    m_tail = block;
    ++m_freeCount;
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
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const int64_t blockSize = static_cast<int64_t>(m_blockSize);
        const int64_t freeBytes = static_cast<int64_t>(m_freeCount) * blockSize;
        const int64_t usedBytes = m_byteCount - freeBytes;
        if (freeBytes <= 0 || freeBytes < usedBytes)
            return 0;
        const int64_t release = (2 * freeBytes - m_byteCount) / blockSize + 1;
        chain = detachFront(static_cast<std::size_t>(release));
    }
    return giveBack(chain);
}

int64_t MemoryAllocator::releaseFreeBlocks()
{
    FreeBlock* chain = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        chain = detachFront(m_freeCount);
    }
    return giveBack(chain);
}

int64_t MemoryAllocator::byteCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_byteCount;
}

std::size_t MemoryAllocator::freeBlockCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_freeCount;
}
