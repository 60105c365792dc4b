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

void MemoryAllocator::releaseFrontLocked()
{
    poolGive(takeFront());
    m_byteCount -= static_cast<int64_t>(m_blockSize);
}

MemoryAllocator::Block MemoryAllocator::allocate(std::size_t size)
{
    if (size == 0 || size > m_blockSize)
        return { nullptr, this };
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_head)
        return { takeFront(), this };
    uint8_t* block = poolTake(std::max(m_blockSize, sizeof(FreeBlock)));
    if (block)
        m_byteCount += static_cast<int64_t>(m_blockSize);
    return { block, this };
}

void MemoryAllocator::free(uint8_t* buffer)
{
    if (!buffer)
        return;
    FreeBlock* block = reinterpret_cast<FreeBlock*>(buffer);
    block->next = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_tail)
        m_tail->next = block;
    else
        m_head = block;
    m_tail = block;
    ++m_freeCount;
}

void MemoryAllocator::trim()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_blockSize == 0)
        return;
    const int64_t blockSize = static_cast<int64_t>(m_blockSize);
    const int64_t freeBytes = static_cast<int64_t>(m_freeCount) * blockSize;
    const int64_t usedBytes = m_byteCount - freeBytes;
    if (freeBytes <= 0 || freeBytes < usedBytes)
        return;
    int64_t release = (2 * freeBytes - m_byteCount) / blockSize + 1;
    while (release-- > 0 && m_head)
        releaseFrontLocked();
}

void MemoryAllocator::releaseFreeBlocks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    while (m_head)
        releaseFrontLocked();
}

int64_t MemoryAllocator::byteCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_byteCount;
}

std::size_t MemoryAllocator::freeBlockCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_freeCount;
}
