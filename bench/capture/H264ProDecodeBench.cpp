// The H.264 recorder box's decode path (NAL packets through the device's callback, the codec-kit
// decoder and the video callback handler into pooled frames) against ffmpeg decoding the same
// 1280x720 60p stream with one thread to a null output. Prints pictures per second, CPU time per
// picture and the ratios.
#include "capture/CaptureEnvironment.h"
#include "capture/h264pro/BlackMagicH264DeviceEnumerator.h"
#include "core/Command.h"
#include "core/CommandTarget.h"
#include "core/Packet.h"
#include "platform/h264pro/SimulatedBox.h"

#include "bench/support/CpuTime.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>

extern char** environ;

namespace {

constexpr int kFrames = 600;

struct Stream {
    std::shared_ptr<std::vector<h264pro::EncodedUnit>> units;
    std::string file;
};

const Stream& stream()
{
    static Stream s = [] {
        Stream out;
        out.units = std::make_shared<std::vector<h264pro::EncodedUnit>>();
        h264pro::EncodingSettings settings;
        settings.width = 1280;
        settings.height = 720;
        settings.ticksPerFrame = 1000;
        settings.ticksPerSecond = 60000;
        h264pro::BoxEncoder encoder;
        if (!encoder.open(settings))
            return out;
        for (int i = 0; i < kFrames; ++i)
            encoder.encodeVideo(*out.units);
        out.file = "/tmp/strevix_bench_" + std::to_string(getpid()) + "_box.h264";
        std::ofstream f(out.file, std::ios::binary);
        for (const auto& u : *out.units)
            f.write(reinterpret_cast<const char*>(u.bytes.data()), std::streamsize(u.bytes.size()));
        return out;
    }();
    return s;
}

class PictureCounter : public CommandTarget {
public:
    PictureCounter() : CommandTarget(nullptr, "PictureCounter", false) {}
    void ReceivePacket(Packet* p, int) override { delete p; }
    void AddPacket(Packet* p) override
    {
        delete p;
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        cond.notify_all();
    }
    bool wait(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, std::chrono::seconds(120), [&] { return count >= n; });
    }
    std::mutex mutex;
    std::condition_variable cond;
    int count = 0;
};

struct BenchSettings : CaptureSettings {
    int bmh264Width() override { return 1280; }
    int bmh264Height() override { return 720; }
};

struct Measure {
    double wallSeconds = 0, cpuSeconds = 0;
    int pictures = 0;
};
Measure g_ours, g_ffmpeg;

double wallNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void BM_H264ProDecodePath720p60(benchmark::State& state)
{
    const Stream& s = stream();
    if (s.units->empty()) {
        state.SkipWithError("the box's encoder did not open");
        return;
    }
    BenchSettings settings;
    capture_env::setSettings(&settings);
    h264pro::BoxOptions options;
    options.replayVideo = s.units;
    for (auto _ : state) {
        auto box = h264pro::SimulatedBox::create(options);
        h264pro::BoxBus::instance().plugIn(box);
        BlackMagicH264DeviceEnumerator::Seams seams;
        seams.post = seams.device.post = [](Command* c) { delete c; };
        BlackMagicH264DeviceEnumerator enumerator(seams);
        std::vector<std::shared_ptr<CaptureDevBase>> devices;
        enumerator.GetDevices(devices);
        PictureCounter counter;
        devices.at(0)->SetVideoCallbackTarget(&counter, 0);
        const double cpu0 = benchcpu::processSeconds(), t0 = wallNow();
        if (!devices[0]->Start()) {
            state.SkipWithError("the device did not start");
            break;
        }
        // The decoder keeps the last picture until the stream goes on.
        const bool all = counter.wait(kFrames - 1);
        g_ours.wallSeconds += wallNow() - t0;
        g_ours.cpuSeconds += benchcpu::processSeconds() - cpu0;
        g_ours.pictures += counter.count;
        devices[0]->Stop();
        h264pro::BoxBus::instance().unplug(box);
        if (!all) {
            state.SkipWithError("pictures missing");
            break;
        }
    }
    capture_env::setSettings(nullptr);
    state.counters["fps"] = g_ours.pictures / g_ours.wallSeconds;
    state.counters["cpu_ms_per_picture"] = 1000.0 * g_ours.cpuSeconds / g_ours.pictures;
}
BENCHMARK(BM_H264ProDecodePath720p60)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FfmpegDecode720p60(benchmark::State& state)
{
    const Stream& s = stream();
    if (s.file.empty()) {
        state.SkipWithError("no stream");
        return;
    }
    for (auto _ : state) {
        std::vector<std::string> args = {"ffmpeg", "-v", "error", "-threads", "1", "-f", "h264", "-i", s.file,
                                         "-f", "null", "-"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        const double t0 = wallNow();
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("ffmpeg did not start");
            return;
        }
        const double cpu = benchcpu::childSeconds(pid);
        if (cpu < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        g_ffmpeg.wallSeconds += wallNow() - t0;
        g_ffmpeg.cpuSeconds += cpu;
        g_ffmpeg.pictures += kFrames;
    }
    state.counters["fps"] = g_ffmpeg.pictures / g_ffmpeg.wallSeconds;
    state.counters["cpu_ms_per_picture"] = 1000.0 * g_ffmpeg.cpuSeconds / g_ffmpeg.pictures;
}
BENCHMARK(BM_FfmpegDecode720p60)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_ours.pictures > 0 && g_ffmpeg.pictures > 0) {
        const double ours = g_ours.pictures / g_ours.wallSeconds, theirs = g_ffmpeg.pictures / g_ffmpeg.wallSeconds;
        const double oursCpu = g_ours.cpuSeconds / g_ours.pictures, theirsCpu = g_ffmpeg.cpuSeconds / g_ffmpeg.pictures;
        std::printf("box decode path 1280x720: %.1f pictures/s, ffmpeg -threads 1: %.1f pictures/s, ratio %.2f\n", ours,
                    theirs, ours / theirs);
        std::printf("CPU per picture: %.3f ms, ffmpeg %.3f ms, ratio %.2f\n", 1000 * oursCpu, 1000 * theirsCpu,
                    oursCpu / theirsCpu);
    }
    if (!stream().file.empty())
        std::remove(stream().file.c_str());
    benchmark::Shutdown();
    return 0;
}
