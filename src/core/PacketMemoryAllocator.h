#pragma once

#include <cstddef>
#include <cstdint>

// Source of packet buffers. allocate() returns the buffer together with the allocator that
// must free it (for the pooled allocator a bucket, not the allocator asked). This plain form
// allocates with array new and frees with array delete.
class PacketMemoryAllocator {
public:
    struct Block {
        uint8_t* buffer = nullptr;
        PacketMemoryAllocator* owner = nullptr;
    };

    PacketMemoryAllocator() = default;
    PacketMemoryAllocator(const PacketMemoryAllocator&) = delete;
    PacketMemoryAllocator& operator=(const PacketMemoryAllocator&) = delete;

    // Size 0, or memory that cannot be had, gives a null buffer.
    virtual Block allocate(std::size_t size);
    // A null buffer is ignored.
    virtual void free(uint8_t* buffer);
    virtual ~PacketMemoryAllocator();
};
