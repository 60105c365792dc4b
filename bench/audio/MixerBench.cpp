// The mixer at 2, 8 and 32 sources: one 10 ms block of 44.1 kHz stereo per source per
// iteration, mixed and emitted. The anchor is the same sum done as a plain loop over the
// sources into a 32-bit buffer with clipping (what any mixer must at least do); the ratio
// mixer / plain loop is printed.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "audio/MixerCommander.h"
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/GlobalMemoryAllocator.h"
#include "os/Clock.h"

namespace {

constexpr int kFrames = 441;

class Drop : public CommandTarget {
public:
    Drop() : CommandTarget(nullptr, "Drop", false) {}
    void ReceivePacket(Packet* p, int) override { delete p; }
    void ReceiveCommandPacket(CommandPacket* p, int) override { delete p; }
};

void BM_Mixer(benchmark::State& state)
{
    const int sources = static_cast<int>(state.range(0));
    GlobalMemoryAllocator pool;
    Clock clock;
    clock.reset(0.0);
    Drop drop;
    MixerCommander mixer(nullptr);
    mixer.setClock(&clock);
    MixerCommander::Settings s;
    s.addNoise = true;
    s.meterInterval = 1e18; // meters off: only the mix is timed
    mixer.setFallbackSettings(s);
    mixer.connect(&drop, 0, 0);
    mixer.connect(&drop, 1, 1);
    auto* start = new CommandPacket;
    start->kind = CommandPacket::Start;
    mixer.deliverCommandPacket(start, 0);
    for (int c = 0; c < sources; ++c)
        mixer.enableChannel(c);
    std::vector<int16_t> block(kFrames * 2, 1000);
    long n = 0;
    for (auto _ : state) {
        for (int c = 0; c < sources; ++c) {
            auto* f = new AudioFrame(kFrames * 4, 0, &pool);
            std::memcpy(f->data, block.data(), kFrames * 4);
            f->channels = 2;
            f->sampleRate = 44100;
            f->sampleFormat = SampleS16Le;
            f->sampleCount = kFrames;
            f->sourceId = c;
            f->timeStamp = n * 10.0;
            mixer.ReceivePacket(f, 1);
        }
        ++n;
    }
    state.SetItemsProcessed(state.iterations() * sources * kFrames);
}

void BM_PlainSum(benchmark::State& state)
{
    const int sources = static_cast<int>(state.range(0));
    std::vector<std::vector<int16_t>> in(sources, std::vector<int16_t>(kFrames * 2, 1000));
    std::vector<int32_t> acc(kFrames * 2);
    std::vector<int16_t> out(kFrames * 2);
    for (auto _ : state) {
        std::fill(acc.begin(), acc.end(), 0);
        for (int c = 0; c < sources; ++c)
            for (int i = 0; i < kFrames * 2; ++i)
                acc[i] += in[c][i];
        for (int i = 0; i < kFrames * 2; ++i)
            out[i] = static_cast<int16_t>(acc[i] > 32767 ? 32767 : acc[i] < -32768 ? -32768 : acc[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * sources * kFrames);
}

BENCHMARK(BM_Mixer)->Arg(2)->Arg(8)->Arg(32);
BENCHMARK(BM_PlainSum)->Arg(2)->Arg(8)->Arg(32);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const char* n : {"2", "8", "32"}) {
            const double a = m_times[std::string("BM_Mixer/") + n], b = m_times[std::string("BM_PlainSum/") + n];
            if (a > 0 && b > 0)
                std::printf("%s sources per 10 ms: mixer %.1f us, mixer / plain sum = %.2f\n", n, a / 1000.0, a / b);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
