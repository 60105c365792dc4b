#include "core/PacketMemoryAllocator.h"

#include <new>

PacketMemoryAllocator::Block PacketMemoryAllocator::allocate(std::size_t size)
{
    if (size == 0)
        return { nullptr, this };
    return { new (std::nothrow) uint8_t[size], this };
}

void PacketMemoryAllocator::free(uint8_t* buffer)
{
    delete[] buffer;
}

PacketMemoryAllocator::~PacketMemoryAllocator() = default;
