// Float to 16-bit conversion and 44.1 to 48 kHz resampling: the sample library against
// libswresample on the same input, 10 ms blocks of stereo audio. The ratio of the two is
// printed at the end (library time / libswresample time; below 1 means faster).
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "audio/samples/SampleConverter.h"

namespace {

constexpr int kChannels = 2;
constexpr int kFrames = 441; // 10 ms at 44.1 kHz

std::vector<float> floatTone(int frames)
{
    std::vector<float> s(frames * kChannels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < kChannels; ++c)
            s[i * kChannels + c] = 0.8f * std::sin(2.0f * 3.14159265f * 1000.0f * i / 44100.0f + c);
    return s;
}

SwrContext* makeSwr(int inRate, int outRate, AVSampleFormat inFmt, AVSampleFormat outFmt)
{
    SwrContext* swr = nullptr;
    AVChannelLayout layout = AV_CHANNEL_LAYOUT_STEREO;
    swr_alloc_set_opts2(&swr, &layout, outFmt, outRate, &layout, inFmt, inRate, 0, nullptr);
    if (outRate != inRate)
        av_opt_set_int(swr, "filter_size", 1, 0), av_opt_set_int(swr, "linear_interp", 1, 0);
    swr_init(swr);
    return swr;
}

void BM_FloatToS16_Library(benchmark::State& state)
{
    auto in = floatTone(kFrames);
    std::vector<int16_t> out(kFrames * kChannels);
    SampleConverter* ctx = sampleConverterCreate();
    for (auto _ : state) {
        sampleConverterConvert(ctx, SampleF32Le, SampleS16Le, in.data(), out.data(), kFrames * kChannels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    sampleConverterFree(ctx);
    state.SetItemsProcessed(state.iterations() * kFrames * kChannels);
}

void BM_FloatToS16_Swr(benchmark::State& state)
{
    auto in = floatTone(kFrames);
    std::vector<int16_t> out(kFrames * kChannels);
    SwrContext* swr = makeSwr(44100, 44100, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S16);
    for (auto _ : state) {
        const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(in.data())};
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data())};
        benchmark::DoNotOptimize(swr_convert(swr, dst, kFrames, src, kFrames));
        benchmark::ClobberMemory();
    }
    swr_free(&swr);
    state.SetItemsProcessed(state.iterations() * kFrames * kChannels);
}

void BM_Resample44To48_Library(benchmark::State& state)
{
    auto f = floatTone(kFrames);
    std::vector<int16_t> in(f.size());
    for (size_t i = 0; i < f.size(); ++i)
        in[i] = static_cast<int16_t>(f[i] * 32767.0f);
    std::vector<int16_t> out(600 * kChannels);
    SampleConverter* ctx = sampleConverterCreate();
    resamplerInit(ctx, 44100, 48000);
    for (auto _ : state) {
        resampleLinear(ctx, in.data(), out.data(), kFrames, SampleS16Le, kChannels);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    sampleConverterFree(ctx);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

void BM_Resample44To48_Swr(benchmark::State& state)
{
    auto f = floatTone(kFrames);
    std::vector<int16_t> in(f.size());
    for (size_t i = 0; i < f.size(); ++i)
        in[i] = static_cast<int16_t>(f[i] * 32767.0f);
    std::vector<int16_t> out(600 * kChannels);
    SwrContext* swr = makeSwr(44100, 48000, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16);
    for (auto _ : state) {
        const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(in.data())};
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data())};
        benchmark::DoNotOptimize(swr_convert(swr, dst, 600, src, kFrames));
        benchmark::ClobberMemory();
    }
    swr_free(&swr);
    state.SetItemsProcessed(state.iterations() * kFrames);
}

BENCHMARK(BM_FloatToS16_Library);
BENCHMARK(BM_FloatToS16_Swr);
BENCHMARK(BM_Resample44To48_Library);
BENCHMARK(BM_Resample44To48_Swr);

// Collects the mean time per iteration and prints library / libswresample for each pair.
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
        ratio("FloatToS16");
        ratio("Resample44To48");
    }

private:
    void ratio(const std::string& what)
    {
        const double a = m_times["BM_" + what + "_Library"], b = m_times["BM_" + what + "_Swr"];
        if (a > 0 && b > 0)
            std::printf("%s: library / libswresample = %.3f\n", what.c_str(), a / b);
    }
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
