// Desktop grab of a 1920x1080 Xvfb screen against ffmpeg's x11grab on the same screen, and the
// sample callback's copy into a pooled frame against a plain memcpy of the same bytes (run before
// the desktop cases and again after them; the printed figure is the last run's).
#include "tests/core/support/XvfbServer.h"
#include "capture/CaptureEnvironment.h"
#include "capture/DesktopGrabberX11.h"
#include "capture/DeviceCallbackHandler.h"
#include "core/CommandTarget.h"
#include "core/Packet.h"

#include <benchmark/benchmark.h>

#include <ctime>

#include <sys/resource.h>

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

void BM_SampleCallbackCopyAgainstMemcpy720pYuy2(benchmark::State& state);
BENCHMARK(BM_SampleCallbackCopyAgainstMemcpy720pYuy2)->MinTime(1.0);

double g_grabMs = 0, g_ffmpegMs = 0, g_copyNs = 0, g_memcpyNs = 0, g_copyFaults = 0, g_memcpyFaults = 0;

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
    // Its start-up is timed apart (the same command for one frame) and taken off.
    auto wallMs = [](int frames) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = screen().run({"ffmpeg", "-loglevel", "error", "-f", "x11grab", "-framerate", "1000",
                                      "-video_size", "1920x1080", "-i", screen().name() + ".0", "-frames:v",
                                      std::to_string(frames), "-f", "null", "-"});
        return ok ? std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() : -1.0;
    };
    const int frames = 400;
    for (auto _ : state) {
        const double ms = wallMs(frames), startup = wallMs(1);
        if (ms < 0 || startup < 0) {
            state.SkipWithError("ffmpeg x11grab failed");
            return;
        }
        g_ffmpegMs = (ms - startup) / (frames - 1);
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

double threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

long minorFaults()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt;
}

// The callback's copy into a pooled frame and a plain memcpy of the same bytes, taken in turn
// in one loop on this thread's CPU clock: whatever state the process is in (a case run before,
// another process on the machine) weighs on both alike. The page faults each side takes are
// counted too: a copy into fresh pages costs a fault per page, many times the copy itself.
void BM_SampleCallbackCopyAgainstMemcpy720pYuy2(benchmark::State& state)
{
    Recycler target;
    DeviceCallbackHandlerVideo handler;
    handler.Start(40);
    handler.SetTarget(&target, 0);
    std::vector<std::uint8_t> sample(std::size_t(kStride) * kH, 0x55), out(sample.size());
    double copyNs = 0, memcpyNs = 0;
    long copyFaults = 0, memcpyFaults = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        long f0 = minorFaults();
        double t0 = threadCpuNs();
        handler.OnFirstSample(double(n));
        handler.SampleCB(double(n), int(sample.size()), sample.data(), kW, kH, 9, kStride, false, nullptr);
        copyNs += threadCpuNs() - t0;
        copyFaults += minorFaults() - f0;
        f0 = minorFaults();
        t0 = threadCpuNs();
        std::memcpy(out.data(), sample.data(), sample.size());
        benchmark::DoNotOptimize(out.data());
        memcpyNs += threadCpuNs() - t0;
        memcpyFaults += minorFaults() - f0;
        ++n;
    }
    handler.Stop();
    g_copyNs = copyNs / double(n);
    g_memcpyNs = memcpyNs / double(n);
    g_copyFaults = double(copyFaults) / double(n);
    g_memcpyFaults = double(memcpyFaults) / double(n);
    state.counters["copy_us"] = g_copyNs / 1000;
    state.counters["memcpy_us"] = g_memcpyNs / 1000;
    state.counters["copy_faults"] = g_copyFaults;
    state.SetBytesProcessed(n * std::int64_t(sample.size()));
}
BENCHMARK(BM_SampleCallbackCopyAgainstMemcpy720pYuy2)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_grabMs > 0 && g_ffmpegMs > 0) {
        std::printf("anchor: ffmpeg -f x11grab of the same screen to the null muxer, wall time per frame with its "
                    "start-up (a one-frame run) taken off\n");
        std::printf("desktop grab 1920x1080: %.3f ms/frame, ffmpeg x11grab %.3f ms/frame, ratio %.2f\n", g_grabMs,
                    g_ffmpegMs, g_grabMs / g_ffmpegMs);
    }
    if (g_copyNs > 0 && g_memcpyNs > 0) {
        std::printf("anchor: memcpy of the same 1280x720 YUY2 bytes into one reused buffer, in turn with the callback's "
                    "copy in one loop (thread CPU time)\n");
        std::printf("sample callback copy 1280x720 YUY2: %.1f us, memcpy %.1f us, ratio %.2f; page faults per "
                    "frame %.2f against %.2f\n",
                    g_copyNs / 1000, g_memcpyNs / 1000, g_copyNs / g_memcpyNs, g_copyFaults, g_memcpyFaults);
    }
    benchmark::Shutdown();
    return 0;
}
