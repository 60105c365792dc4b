#pragma once

// Test allocator that counts the blocks it has handed out and not yet been given back, so a
// test can prove that every packet buffer was freed (or that none was). It can also be told
// to refuse every request.
#include "core/PacketMemoryAllocator.h"

#include <atomic>

class CountingAllocator : public PacketMemoryAllocator {
public:
    Block allocate(std::size_t size) override
    {
        if (size == 0 || refuse.load())
            return { nullptr, this };
        ++allocations;
        ++live;
        return { new uint8_t[size], this };
    }

    void free(uint8_t* buffer) override
    {
        if (!buffer)
            return;
        --live;
        ++frees;
        delete[] buffer;
    }

    // Blocks handed out and not freed.
    std::atomic<int> live { 0 };
    std::atomic<int> allocations { 0 };
    std::atomic<int> frees { 0 };
    // When set, every request gets a null buffer.
    std::atomic<bool> refuse { false };
};
