// Packet pool against glibc malloc: each iteration takes a handful of blocks of one size and
// gives them back, at 1, 4 and 8 threads, for 1 KiB, 460 KiB and 8 MiB blocks. After the runs
// the ratio pool time / malloc time is printed for every size and thread count.
#include "core/GlobalMemoryAllocator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace {

constexpr int blocksPerIteration = 8;

GlobalMemoryAllocator& pool()
{
    static GlobalMemoryAllocator* const allocator = [] {
        auto* a = new GlobalMemoryAllocator;
        a->setLimit(int64_t(8) << 30);
        return a;
    }();
    return *allocator;
}

void poolAllocateFree(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    GlobalMemoryAllocator& allocator = pool();
    PacketMemoryAllocator::Block blocks[blocksPerIteration];
    for (auto _ : state) {
        for (auto& block : blocks) {
            block = allocator.allocate(size);
            if (block.buffer)
                block.buffer[0] = 1;
        }
        for (auto& block : blocks)
            block.owner->free(block.buffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blocksPerIteration);
}

void mallocFree(benchmark::State& state)
{
    const std::size_t size = static_cast<std::size_t>(state.range(0));
    void* blocks[blocksPerIteration];
    for (auto _ : state) {
        for (auto& block : blocks) {
            block = std::malloc(size);
            if (block)
                static_cast<volatile char*>(block)[0] = 1;
        }
        for (auto& block : blocks)
            std::free(block);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * blocksPerIteration);
}

void sizesAndThreads(benchmark::internal::Benchmark* b)
{
    for (int64_t size : { int64_t(1024), int64_t(460 * 1024), int64_t(8 * 1024 * 1024) })
        b->Arg(size);
    b->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
}

BENCHMARK(poolAllocateFree)->Apply(sizesAndThreads);
BENCHMARK(mallocFree)->Apply(sizesAndThreads);

// Keeps the time per iteration of every run, keyed by what follows the benchmark name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const std::string name = run.benchmark_name();
            const std::size_t slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            const std::string which = name.substr(0, slash);
            const std::string key = name.substr(slash + 1);
            const double perIteration = run.real_accumulated_time / static_cast<double>(run.iterations);
            (which == "poolAllocateFree" ? pool : malloc)[key] = perIteration;
        }
    }

    void printRatios() const
    {
        std::printf("\npool / glibc malloc time ratio (below 1: the pool is faster)\n");
        for (const auto& [key, poolTime] : pool) {
            const auto other = malloc.find(key);
            if (other == malloc.end() || other->second <= 0.0)
                continue;
            std::printf("  %-32s %8.3f\n", key.c_str(), poolTime / other->second);
        }
    }

private:
    std::map<std::string, double> pool;
    std::map<std::string, double> malloc;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
