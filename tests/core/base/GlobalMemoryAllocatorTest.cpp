#include "core/GlobalMemoryAllocator.h"
#include "core/Packet.h"
#include "tests/core/support/FakeClock.h"
#include "tests/core/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

struct BucketCase {
    std::size_t size;
    int bucket;
};
void PrintTo(const BucketCase& c, std::ostream* os)
{
    *os << c.size;
}

class GlobalBuckets : public testing::TestWithParam<BucketCase> {};
TEST_P(GlobalBuckets, RequestIsServedByTheNextPowerOfTwoAbove)
{
    const BucketCase c = GetParam();
    EXPECT_EQ(GlobalMemoryAllocator::bucketIndex(c.size), c.bucket);
    if (c.bucket <= 0)
        return;
    GlobalMemoryAllocator pool;
    const auto block = pool.allocate(c.size);
    ASSERT_NE(block.buffer, nullptr);
    EXPECT_EQ(block.owner, &pool.bucket(c.bucket));
    EXPECT_EQ(pool.bucket(c.bucket).blockSize(), std::size_t(1) << c.bucket);
    EXPECT_EQ(pool.totalAllocated(), int64_t(1) << c.bucket);
    block.owner->free(block.buffer);
}
INSTANTIATE_TEST_SUITE_P(Table, GlobalBuckets,
                         testing::Values(BucketCase { 1, 1 }, BucketCase { 2, 2 }, BucketCase { 3, 2 },
                                         BucketCase { 255, 8 }, BucketCase { 256, 9 },
                                         BucketCase { 512, 10 }, BucketCase { 1000, 10 },
                                         BucketCase { 1023, 10 }, BucketCase { 1024, 11 },
                                         BucketCase { 65535, 16 }, BucketCase { 65536, 17 },
                                         BucketCase { (1u << 24) + 1, 25 },
                                         BucketCase { (1u << 26) - 1, 26 },
                                         BucketCase { 1u << 26, -1 },
                                         BucketCase { std::size_t(1) << 40, -1 },
                                         BucketCase { 0, 0 }));

TEST(GlobalMemoryAllocator, ZeroSizeLogsAndGivesNoBuffer)
{
    LogCapture capture;
    GlobalMemoryAllocator pool;
    EXPECT_EQ(pool.allocate(0).buffer, nullptr);
    EXPECT_EQ(capture.infoTexts(),
              std::vector<std::string> { "ASSERT: GlobalMemoryAllocator::AllocateMemory : allocated size is 0" });
}

TEST(GlobalMemoryAllocator, TooLargeGivesAPacketOfLengthZero)
{
    GlobalMemoryAllocator pool;
    Packet packet(1 << 26, 0, "x", 0, &pool);
    EXPECT_EQ(packet.data, nullptr);
    EXPECT_EQ(packet.length, 0);
    EXPECT_EQ(pool.totalAllocated(), 0);
}

TEST(GlobalMemoryAllocator, FreeUnusedRecomputesTheTotal)
{
    GlobalMemoryAllocator pool;
    {
        Packet a(100, 0, "x", 0, &pool);
        Packet b(5000, 0, "x", 0, &pool);
        Packet kept(5000, 0, "x", 0, &pool);
        EXPECT_EQ(pool.totalAllocated(), 128 + 8192 * 2);
        pool.freeUnused();
        EXPECT_EQ(pool.totalAllocated(), 128 + 8192 * 2) << "all in use";
    }
    pool.freeUnused();
    EXPECT_EQ(pool.totalAllocated(), 0);
}

namespace {

class CountingListener : public MemoryLimitListener {
public:
    void memoryLimitExceeded(int64_t total) override
    {
        ++alerts;
        lastTotal = total;
    }
    int alerts = 0;
    int64_t lastTotal = 0;
};

// Allocations that go through allocate() without changing the trimmed buckets: 4096-byte
// requests (8192-byte bucket) whose block goes straight back.
void churn(GlobalMemoryAllocator& pool, int calls)
{
    for (int i = 0; i < calls; ++i) {
        const auto block = pool.allocate(1 << 12);
        block.owner->free(block.buffer);
    }
}

} // namespace

TEST(GlobalMemoryAllocator, AlertIsRaisedOncePerCrossingOfTheLimit)
{
    LogCapture capture;
    GlobalMemoryAllocator pool;
    CountingListener listener;
    pool.setLimitListener(&listener);
    pool.setLimit(1048576);

    auto a = std::make_unique<Packet>(600000, 0, "x", 0, &pool); // a 1 MiB block: at the limit
    EXPECT_EQ(listener.alerts, 0);
    auto b = std::make_unique<Packet>(600000, 0, "x", 0, &pool); // 2 MiB: above
    EXPECT_NE(b->data, nullptr) << "the buffer is returned all the same";
    EXPECT_EQ(listener.alerts, 1);
    EXPECT_EQ(listener.lastTotal, 2097152);
    auto c = std::make_unique<Packet>(100, 0, "x", 0, &pool); // still above: no second alert
    EXPECT_NE(c->data, nullptr);
    EXPECT_EQ(listener.alerts, 1);

    const std::vector<std::string> lines = capture.infoTexts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "GlobalMemoryAllocator: Allocated to much 2 Mb"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "GlobalMemoryAllocator: Memory alert, and Stop ..."), 1);

    // Back below the limit, then above again: a new crossing, a new alert.
    b.reset();
    c.reset();
    pool.freeUnused();
    EXPECT_EQ(pool.totalAllocated(), 1048576);
    b = std::make_unique<Packet>(600000, 0, "x", 0, &pool);
    EXPECT_EQ(listener.alerts, 2);
    pool.setLimitListener(nullptr);
}

TEST(GlobalMemoryAllocator, TrimsOneBucketASecondInTurn)
{
    FakeClock clock;
    clock.reset(0);
    clock.start();
    GlobalMemoryAllocator pool(&clock);

    // Ten free 2-byte blocks (bucket 1) and ten free 4-byte blocks (bucket 2).
    std::vector<PacketMemoryAllocator::Block> blocks;
    for (int i = 0; i < 10; ++i) {
        blocks.push_back(pool.allocate(1));
        blocks.push_back(pool.allocate(2));
    }
    for (const auto& block : blocks)
        block.owner->free(block.buffer);
    const int callsSoFar = 20;

    // Within the first second nothing is trimmed, however many calls.
    churn(pool, 200);
    EXPECT_EQ(pool.bucket(1).freeBlockCount(), 10u);

    // After the second has passed, the next 64th call trims bucket 1: all free, so
    // (2 * 20 - 20) / 2 + 1 = 11 blocks, i.e. the whole list.
    clock.advanceSystemTime(1500);
    const int toNext63 = (63 - (callsSoFar + 200) % 64 + 64) % 64;
    churn(pool, toNext63 - 1);
    EXPECT_EQ(pool.bucket(1).freeBlockCount(), 10u);
    churn(pool, 1);
    EXPECT_EQ(pool.bucket(1).freeBlockCount(), 0u);
    EXPECT_EQ(pool.bucket(2).freeBlockCount(), 10u);

    // The next bucket waits for the next second.
    churn(pool, 128);
    EXPECT_EQ(pool.bucket(2).freeBlockCount(), 10u);
    clock.advanceSystemTime(1001);
    churn(pool, 64);
    EXPECT_EQ(pool.bucket(2).freeBlockCount(), 0u);
    EXPECT_EQ(pool.totalAllocated(), 8192) << "only the churn block is left";
}

TEST(GlobalMemoryAllocator, ThreadsShareThePoolWithoutLosingBytes)
{
    GlobalMemoryAllocator pool;
    std::atomic<int> failures { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool, &failures, t] {
            for (int i = 0; i < 2000; ++i) {
                Packet packet(100 + (i % 7) * 1000 + t, i, "x", 0, &pool);
                if (!packet.data)
                    ++failures;
                else
                    packet.data[0] = 1;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    int64_t sum = 0;
    for (int i = 0; i < GlobalMemoryAllocator::bucketCount; ++i)
        sum += pool.bucket(i).byteCount();
    EXPECT_EQ(pool.totalAllocated(), sum);
    pool.freeUnused();
    EXPECT_EQ(pool.totalAllocated(), 0);
}
