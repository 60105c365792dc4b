#include "core/MemoryAllocator.h"
#include "tests/core/support/ResidentBytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

TEST(MemoryAllocator, RefusesZeroAndOversizedRequests)
{
    MemoryAllocator bucket(1024);
    for (std::size_t size : { std::size_t(0), std::size_t(1025) }) {
        const auto block = bucket.allocate(size);
        EXPECT_EQ(block.buffer, nullptr) << size;
        EXPECT_EQ(block.owner, &bucket);
    }
    EXPECT_EQ(bucket.byteCount(), 0);
}

TEST(MemoryAllocator, FreedBlocksComeBackInTheOrderTheyWereFreed)
{
    MemoryAllocator bucket(64);
    uint8_t* a = bucket.allocate(64).buffer;
    uint8_t* b = bucket.allocate(1).buffer;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(bucket.byteCount(), 128);
    bucket.free(b);
    bucket.free(a);
    EXPECT_EQ(bucket.allocate(10).buffer, b);
    EXPECT_EQ(bucket.allocate(10).buffer, a);
    EXPECT_EQ(bucket.byteCount(), 128) << "reuse takes nothing new";
    bucket.free(a);
    bucket.free(b);
}

TEST(MemoryAllocator, TinyBlocksStillCirculate)
{
    MemoryAllocator bucket(1);
    uint8_t* a = bucket.allocate(1).buffer;
    ASSERT_NE(a, nullptr);
    bucket.free(a);
    EXPECT_EQ(bucket.allocate(1).buffer, a);
    bucket.free(a);
    EXPECT_EQ(bucket.byteCount(), 1);
}

struct TrimCase {
    int freeBlocks;
    int usedBlocks;
    std::size_t freeAfter;
};
void PrintTo(const TrimCase& c, std::ostream* os)
{
    *os << c.freeBlocks << "free" << c.usedBlocks << "used";
}

class MemoryAllocatorTrim : public testing::TestWithParam<TrimCase> {};
TEST_P(MemoryAllocatorTrim, ReleasesTheRuleAmountFromTheFront)
{
    const TrimCase c = GetParam();
    MemoryAllocator bucket(1024);
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < c.freeBlocks + c.usedBlocks; ++i)
        blocks.push_back(bucket.allocate(1024).buffer);
    for (int i = 0; i < c.freeBlocks; ++i)
        bucket.free(blocks[i]);
    bucket.trim();
    EXPECT_EQ(bucket.freeBlockCount(), c.freeAfter);
    EXPECT_EQ(bucket.byteCount(), int64_t(c.freeAfter + c.usedBlocks) * 1024);
    if (c.freeAfter > 0 && c.freeAfter < std::size_t(c.freeBlocks)) {
        // The blocks freed last stay.
        EXPECT_EQ(bucket.allocate(1).buffer, blocks[c.freeBlocks - c.freeAfter]);
        bucket.free(blocks[c.freeBlocks - c.freeAfter]);
    }
    for (int i = c.freeBlocks; i < c.freeBlocks + c.usedBlocks; ++i)
        bucket.free(blocks[i]);
}
INSTANTIATE_TEST_SUITE_P(Table, MemoryAllocatorTrim,
                         testing::Values(TrimCase { 10, 2, 1 },  // (20480 - 12288) / 1024 + 1 = 9 of 10
                                         TrimCase { 2, 10, 2 },  // free < used: nothing
                                         TrimCase { 5, 5, 4 },   // free == used: (10240 - 10240) / 1024 + 1 = 1
                                         TrimCase { 4, 0, 0 },   // all free: more than the list holds
                                         TrimCase { 0, 3, 0 })); // nothing free

TEST(MemoryAllocator, ReleaseFreeBlocksKeepsOnlyBlocksInUse)
{
    MemoryAllocator bucket(256);
    uint8_t* a = bucket.allocate(256).buffer;
    uint8_t* b = bucket.allocate(256).buffer;
    bucket.free(a);
    bucket.releaseFreeBlocks();
    EXPECT_EQ(bucket.freeBlockCount(), 0u);
    EXPECT_EQ(bucket.byteCount(), 256);
    bucket.free(b);
}

// Picture blocks the bucket gives back leave the process, also when other allocations lie
// after them and once the C library has seen a larger block come and go (it then keeps blocks
// of this size in its heap, where freeing them leaves them resident).
TEST(MemoryAllocator, PictureBlocksGivenBackLeaveTheProcess)
{
    constexpr std::size_t kBlock = std::size_t(4) << 20;
    constexpr int kBlocks = 8;
    {
        // An encoder's buffer, a larger picture: the C library's own mapping threshold grows.
        void* volatile larger = std::malloc(4 * kBlock);
        ASSERT_NE(larger, nullptr);
        std::memset(larger, 1, 4096);
        std::free(larger);
    }
    MemoryAllocator bucket(kBlock);
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < kBlocks; ++i) {
        blocks.push_back(bucket.allocate(kBlock).buffer);
        ASSERT_NE(blocks.back(), nullptr);
    }
    void* volatile after = std::malloc(64); // allocated after the blocks, still in use
    for (uint8_t* block : blocks)
        std::memset(block, 0x5a, kBlock);
    const long filled = residentBytes();
    for (uint8_t* block : blocks)
        bucket.free(block);
    EXPECT_EQ(bucket.releaseFreeBlocks(), static_cast<int64_t>(kBlocks * kBlock));
    EXPECT_GE(filled - residentBytes(), static_cast<long>(kBlocks * kBlock * 3 / 4));
    std::free(after);
}

// Threads keep their freed blocks on lists of their own. A block freed on one thread must still
// serve the next request on another before the bucket grows (a producer allocating what a
// consumer frees would otherwise grow it without end), and the whole-bucket operations must see
// blocks wherever they were freed.
TEST(MemoryAllocator, BlocksFreedOnOtherThreadsServeBeforeTheBucketGrows)
{
    MemoryAllocator bucket(512);
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::vector<uint8_t*> blocks;
    for (int i = 0; i < kThreads; ++i)
        blocks.push_back(bucket.allocate(512).buffer);
    const int64_t held = bucket.byteCount();
    ASSERT_EQ(held, 512 * kThreads);

    // Each round: every block is freed on a thread of its own, then the main thread takes them
    // all back.
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::thread> threads;
        for (uint8_t* block : blocks)
            threads.emplace_back([&bucket, block] { bucket.free(block); });
        for (auto& thread : threads)
            thread.join();
        ASSERT_EQ(bucket.freeBlockCount(), std::size_t(kThreads)) << "round " << round;
        for (auto& block : blocks)
            block = bucket.allocate(100).buffer;
        ASSERT_EQ(bucket.byteCount(), held) << "the bucket grew in round " << round;
        ASSERT_EQ(bucket.freeBlockCount(), 0u);
    }

    std::vector<std::thread> threads;
    for (uint8_t* block : blocks)
        threads.emplace_back([&bucket, block] { bucket.free(block); });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(bucket.releaseFreeBlocks(), held);
    EXPECT_EQ(bucket.byteCount(), 0);
}

// Many threads taking and freeing at once lose no block and hand none out twice.
TEST(MemoryAllocator, ConcurrentTakersNeverShareABlock)
{
    MemoryAllocator bucket(64);
    constexpr int kThreads = 8;
    constexpr int kIterations = 5000;
    std::atomic<int> shared { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&bucket, &shared, t] {
            uint8_t* mine[4];
            for (int i = 0; i < kIterations; ++i) {
                for (auto& block : mine) {
                    block = bucket.allocate(64).buffer;
                    block[0] = static_cast<uint8_t>(t);
                }
                for (auto* block : mine)
                    if (block[0] != static_cast<uint8_t>(t))
                        ++shared;
                for (auto* block : mine)
                    bucket.free(block);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(shared.load(), 0);
    EXPECT_EQ(bucket.byteCount(), static_cast<int64_t>(bucket.freeBlockCount()) * 64) << "every block is back";
}
