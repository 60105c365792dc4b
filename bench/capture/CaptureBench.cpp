// Desktop grab of a 1920x1080 Xvfb screen against ffmpeg's x11grab on the same screen, and the
// sample callback's copy into a pooled frame against a plain memcpy of the same bytes.
#include "XvfbServer.h"
#include "capture/CaptureEnvironment.h"
#include "capture/DesktopGrabberX11.h"
#include "capture/DeviceCallbackHandler.h"
#include "core/CommandTarget.h"
#include "core/Packet.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

XvfbServer& screen()
{
    static XvfbServer server("1920x1080x24");
    return server;
}

double g_grabMs = 0, g_ffmpegMs = 0, g_copyNs = 0, g_memcpyNs = 0;

void BM_DesktopGrab1080p(benchmark::State& state)
{
    if (!screen().ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    DesktopGrabberX11 grabber(true, nullptr, 0, 0, screen().name().c_str());
    std::vector<std::uint8_t> frame(1920 * 1080 * 4);
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        grabber.grab(frame.data(), 0, 0, 1920, 1080);
        benchmark::DoNotOptimize(frame.data());
        ++n;
    }
    g_grabMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / double(n);
    state.counters["ms_per_frame"] = g_grabMs;
}
BENCHMARK(BM_DesktopGrab1080p)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FfmpegX11grab1080p(benchmark::State& state)
{
    if (!screen().ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const int frames = 200;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = screen().run({"ffmpeg", "-loglevel", "error", "-f", "x11grab", "-framerate", "1000",
                                      "-video_size", "1920x1080", "-i", screen().name() + ".0", "-frames:v",
                                      std::to_string(frames), "-f", "null", "-"});
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError("ffmpeg x11grab failed");
            return;
        }
        g_ffmpegMs = ms / frames;
        state.counters["ms_per_frame"] = g_ffmpegMs;
    }
}
BENCHMARK(BM_FfmpegX11grab1080p)->Unit(benchmark::kMillisecond)->Iterations(2);

class Recycler : public CommandTarget {
public:
    Recycler() : CommandTarget(nullptr, "Recycler", false) {}
    void ReceivePacket(Packet* p, int) override { delete p; }
    void AddPacket(Packet* p) override { delete p; }
};

constexpr int kW = 1280, kH = 720, kStride = kW * 2;

void BM_SampleCallbackCopy720pYuy2(benchmark::State& state)
{
    Recycler target;
    DeviceCallbackHandlerVideo handler;
    handler.Start(40);
    handler.SetTarget(&target, 0);
    std::vector<std::uint8_t> sample(std::size_t(kStride) * kH, 0x55);
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        handler.OnFirstSample(double(n));
        handler.SampleCB(double(n), int(sample.size()), sample.data(), kW, kH, 9, kStride, false, nullptr);
        ++n;
    }
    g_copyNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / double(n);
    handler.Stop();
    state.SetBytesProcessed(n * std::int64_t(sample.size()));
}
BENCHMARK(BM_SampleCallbackCopy720pYuy2)->MinTime(1.0);

void BM_Memcpy720pYuy2(benchmark::State& state)
{
    std::vector<std::uint8_t> sample(std::size_t(kStride) * kH, 0x55), out(sample.size());
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        std::memcpy(out.data(), sample.data(), sample.size());
        benchmark::DoNotOptimize(out.data());
        ++n;
    }
    g_memcpyNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / double(n);
    state.SetBytesProcessed(n * std::int64_t(sample.size()));
}
BENCHMARK(BM_Memcpy720pYuy2)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_grabMs > 0 && g_ffmpegMs > 0)
        std::printf("desktop grab 1920x1080: %.3f ms/frame, ffmpeg x11grab %.3f ms/frame, ratio %.2f\n", g_grabMs,
                    g_ffmpegMs, g_grabMs / g_ffmpegMs);
    if (g_copyNs > 0 && g_memcpyNs > 0)
        std::printf("sample callback copy 1280x720 YUY2: %.1f us, memcpy %.1f us, ratio %.2f\n", g_copyNs / 1000,
                    g_memcpyNs / 1000, g_copyNs / g_memcpyNs);
    benchmark::Shutdown();
    return 0;
}
