// Packet hand-off from a sender thread to a worker thread: through a ThreadWrapperCommander
// against a plain mutex + condition-variable queue doing the same job. Two measures each:
// throughput (bursts of packets, packets per second) and latency (one packet at a time, the
// p50 and p99 of the time from send to receipt on the worker). After the runs the ratios
// wrapper / plain queue are printed.
#include "core/CommandTarget.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/Packet.h"
#include "core/ThreadWrapperCommander.h"
#include "os/Time.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int burst = 256;
constexpr int latencySamples = 20000;
constexpr int warmUpRounds = 2000;

GlobalMemoryAllocator& pool()
{
    static GlobalMemoryAllocator* const allocator = new GlobalMemoryAllocator;
    return *allocator;
}

Packet* makePacket()
{
    auto* packet = new Packet(1024, 0, "Bench", Packet::Video, &pool());
    packet->timeStamp = elapsedMs();
    return packet;
}

// Receipt side shared by both variants: counts packets and keeps their latencies.
class Receipts {
public:
    void reserve(std::size_t n) { m_latencies.reserve(n); }
    void take(Packet* packet, bool keepLatency)
    {
        const double latency = elapsedMs() - packet->timeStamp;
        delete packet;
        std::lock_guard lock(m_mutex);
        if (keepLatency && m_latencies.size() < m_latencies.capacity())
            m_latencies.push_back(latency);
        ++m_count;
        m_changed.notify_all();
    }
    void awaitCount(long n)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count >= n; });
    }
    long count()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    std::vector<double> latencies()
    {
        std::lock_guard lock(m_mutex);
        return m_latencies;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    long m_count = 0;
    std::vector<double> m_latencies;
};

// ---- the wrapper --------------------------------------------------------------------------

class BenchSender : public CommandTarget {
public:
    BenchSender() : CommandTarget(nullptr, "BenchSender", false) {}
    void ReceivePacket(Packet* packet, int) override { delete packet; }
};

class BenchSink : public CommandTarget {
public:
    explicit BenchSink(Receipts& receipts) : CommandTarget(nullptr, "BenchSink", false), m_receipts(receipts) {}
    void ReceivePacket(Packet* packet, int) override { m_receipts.take(packet, keepLatency); }
    std::atomic<bool> keepLatency{false};

private:
    Receipts& m_receipts;
};

struct WrapperRig {
    Receipts receipts;
    BenchSender sender;
    BenchSink sink{receipts};
    ThreadWrapperCommander wrapper{nullptr, "BenchWrapper", true};
    WrapperRig()
    {
        sender.connect(&wrapper, 0, 0);
        wrapper.connect(&sink, 0, 0);
        wrapper.initialize();
    }
    ~WrapperRig() { wrapper.stopThreads(false); }
    void send(Packet* packet) { sender.sendPacket(packet, 0); }
    void keepLatency(bool keep) { sink.keepLatency = keep; }
};

// ---- the plain queue ----------------------------------------------------------------------

struct PlainRig {
    Receipts receipts;
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Packet*> queue;
    bool stop = false;
    std::atomic<bool> keep{false};
    std::thread worker;

    PlainRig()
    {
        worker = std::thread([this] {
            for (;;) {
                Packet* packet;
                {
                    std::unique_lock lock(mutex);
                    ready.wait(lock, [this] { return stop || !queue.empty(); });
                    if (queue.empty())
                        return;
                    packet = queue.front();
                    queue.pop_front();
                }
                receipts.take(packet, keep);
            }
        });
    }
    ~PlainRig()
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        ready.notify_one();
        worker.join();
    }
    void send(Packet* packet)
    {
        {
            std::lock_guard lock(mutex);
            queue.push_back(packet);
        }
        ready.notify_one();
    }
    void keepLatency(bool value) { keep = value; }
};

// ---- measures -----------------------------------------------------------------------------

std::map<std::string, double> g_results;

template <class Rig>
void throughput(benchmark::State& state)
{
    Rig rig;
    long sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < burst; ++i)
            rig.send(makePacket());
        sent += burst;
        rig.receipts.awaitCount(sent);
    }
    state.SetItemsProcessed(sent);
}

// Value at share p of the sorted values.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t index = std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())));
    return values[index];
}

template <class Rig>
void latency(benchmark::State& state, const char* name)
{
    Rig rig;
    rig.receipts.reserve(latencySamples);
    long sent = 0;
    for (int i = 0; i < warmUpRounds; ++i) {
        rig.send(makePacket());
        rig.receipts.awaitCount(++sent);
    }
    rig.keepLatency(true);
    for (auto _ : state) {
        for (int i = 0; i < latencySamples; ++i) {
            rig.send(makePacket());
            rig.receipts.awaitCount(++sent);
        }
        state.PauseTiming();
        const std::vector<double> values = rig.receipts.latencies();
        state.counters["p50_us"] = percentile(values, 0.50) * 1000.0;
        state.counters["p99_us"] = percentile(values, 0.99) * 1000.0;
        g_results[std::string(name) + ".p50"] = state.counters["p50_us"];
        g_results[std::string(name) + ".p99"] = state.counters["p99_us"];
        state.ResumeTiming();
    }
    state.SetItemsProcessed(sent);
}

void wrapperThroughput(benchmark::State& state) { throughput<WrapperRig>(state); }
void plainThroughput(benchmark::State& state) { throughput<PlainRig>(state); }
void wrapperLatency(benchmark::State& state) { latency<WrapperRig>(state, "wrapper"); }
void plainLatency(benchmark::State& state) { latency<PlainRig>(state, "plain"); }

BENCHMARK(wrapperThroughput)->UseRealTime();
BENCHMARK(plainThroughput)->UseRealTime();
BENCHMARK(wrapperLatency)->UseRealTime()->Iterations(1);
BENCHMARK(plainLatency)->UseRealTime()->Iterations(1);

// Keeps packets per second of the throughput runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.real_accumulated_time <= 0.0)
                continue;
            const auto items = run.counters.find("items_per_second");
            if (items != run.counters.end())
                m_rates[run.benchmark_name()] = items->second.value;
        }
    }

    void printRatios() const
    {
        const auto rate = [this](const char* name) {
            const auto it = m_rates.find(name);
            return it == m_rates.end() ? 0.0 : it->second;
        };
        std::printf("\nthread wrapper / mutex + condition-variable queue\n");
        std::printf("  packets per second: %10.0f / %10.0f   ratio %6.3f\n", rate("wrapperThroughput/real_time"),
                    rate("plainThroughput/real_time"),
                    rate("plainThroughput/real_time") > 0 ? rate("wrapperThroughput/real_time") / rate("plainThroughput/real_time") : 0.0);
        for (const char* p : {"p50", "p99"}) {
            const double w = g_results[std::string("wrapper.") + p];
            const double q = g_results[std::string("plain.") + p];
            std::printf("  latency %s (us):   %10.2f / %10.2f   ratio %6.3f\n", p, w, q, q > 0 ? w / q : 0.0);
        }
    }

private:
    std::map<std::string, double> m_rates;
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
