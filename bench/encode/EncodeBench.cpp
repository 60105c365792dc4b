// The H.264 stage against the x264 command line and the AAC stage against ffmpeg's AAC encoder,
// on the same input in the same run. Prints frames per second, CPU time per frame and the ratios.

#include "audio/encoder/MP3EncoderCommander.h"
#include "publish/h264/H264EncoderConfig.h"
#include "publish/h264/H264vSoftsEncoderCommander.h"

#include "core/AudioFrame.h"
#include "core/SampleFormat.h"
#include "core/VideoFrame.h"
#include "core/text/TextHelpers.h"

#include "tests/platform/codeckit/SyntheticMedia.h"
#include "tests/publish/h264/StageHarness.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr int kDistinctFrames = 60;
constexpr int kFrames = 120;
constexpr int kKeyInterval = 60;
constexpr int kAudioSeconds = 60;

struct Measure {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    int units = 0;
};
std::map<std::string, Measure> g_results;

double cpuNow(int who)
{
    rusage u{};
    getrusage(who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

double wallNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string tempPath(const std::string& name) { return "/tmp/strevix_bench_" + std::to_string(getpid()) + "_" + name; }

// The same pictures for both sides: in memory for the stage, as a raw file for x264.
struct VideoInput {
    int width, height;
    std::vector<std::vector<uint8_t>> frames;
    std::string file;
};

VideoInput& videoInput(int w, int h)
{
    static std::map<int, VideoInput> inputs;
    VideoInput& in = inputs[w];
    if (in.frames.empty()) {
        in.width = w;
        in.height = h;
        in.frames.resize(kDistinctFrames);
        for (int i = 0; i < kDistinctFrames; ++i)
            synthetic::yuvPicture(w, h, i, in.frames[i]);
        in.file = tempPath(std::to_string(w) + ".yuv");
        FILE* f = std::fopen(in.file.c_str(), "wb");
        for (int i = 0; i < kFrames; ++i)
            std::fwrite(in.frames[i % kDistinctFrames].data(), 1, in.frames[i % kDistinctFrames].size(), f);
        std::fclose(f);
    }
    return in;
}

int benchThreads() { return encoderThreadCount(getProcessorCount(), false, 0, false, 0); }
int bitrateFor(int h) { return h >= 1080 ? 4000 : 2500; }

// Runs a command line of the benchmark and returns the CPU time its process used.
double runChild(const std::string& command, double* wall)
{
    const double cpu0 = cpuNow(RUSAGE_CHILDREN);
    const double t0 = wallNow();
    const int rc = std::system(command.c_str());
    *wall = wallNow() - t0;
    if (rc != 0)
        std::fprintf(stderr, "benchmark command failed (%d): %s\n", rc, command.c_str());
    return cpuNow(RUSAGE_CHILDREN) - cpu0;
}

void H264Stage(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    VideoInput& in = videoInput(w, h);
    PostedCommands posts;
    Measure m;
    for (auto _ : state) {
        harness::RecordingRoot root;
        harness::PacketSink sink(nullptr);
        H264vSoftsEncoderCommander stage(&root, "H264vSoftsEncoderCommander");
        stage.setConfigFolder("/nonexistent/"); // the kit's defaults: speed 7, High profile
        stage.connect(&sink, 0, 0);
        ApplyVideoSettingsCmd apply(w, h, 30.0, 0, bitrateFor(h), 0, kKeyInterval, 0, 0, 0);
        stage.execCommand(&apply);
        SetEncoderProfileCmd profile(settings::LevelCustom, 1);
        stage.execCommand(&profile);
        const double cpu0 = cpuNow(RUSAGE_SELF), t0 = wallNow();
        stage.deliverCommandPacket(harness::marker(CommandPacket::Start, 10), 0);
        for (int i = 0; i < kFrames; ++i) {
            auto* f = new VideoFrame(0, i);
            std::vector<uint8_t>& pic = in.frames[i % kDistinctFrames];
            f->setExternalBuffer(pic.data(), static_cast<int>(pic.size()));
            f->pixelFormat = PixelYUV12;
            f->width = w;
            f->height = h;
            f->timeStamp = 1000.0 + i * (1000.0 / 30.0);
            stage.ReceivePacket(f, 0);
            sink.packets.clear();
        }
        stage.deliverCommandPacket(harness::marker(CommandPacket::Stop, 10), 0);
        m.wallSeconds += wallNow() - t0;
        m.cpuSeconds += cpuNow(RUSAGE_SELF) - cpu0;
        m.units += kFrames;
    }
    state.counters["fps"] = m.units / m.wallSeconds;
    state.counters["cpu_ms_per_frame"] = 1000.0 * m.cpuSeconds / m.units;
    g_results["stage" + std::to_string(h)] = m;
}

void X264CommandLine(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    VideoInput& in = videoInput(w, h);
    const int kbps = bitrateFor(h);
    const std::string command =
        "x264 --quiet --no-progress --demuxer raw --input-csp i420 --input-res " + std::to_string(w) + "x" +
        std::to_string(h) + " --fps 30 --preset veryfast --profile high --bitrate " + std::to_string(kbps) +
        " --vbv-maxrate " + std::to_string(kbps * 13 / 10) + " --vbv-bufsize " + std::to_string(kbps * 13 / 10) +
        " --qpmin 10 --qpmax 51 --keyint " + std::to_string(kKeyInterval) + " --no-scenecut --bframes 0 --threads " +
        std::to_string(benchThreads() > 1 ? benchThreads() : 1) + " -o /dev/null " + in.file + " 2>/dev/null";
    Measure m;
    for (auto _ : state) {
        double wall = 0;
        m.cpuSeconds += runChild(command, &wall);
        m.wallSeconds += wall;
        m.units += kFrames;
    }
    state.counters["fps"] = m.units / m.wallSeconds;
    state.counters["cpu_ms_per_frame"] = 1000.0 * m.cpuSeconds / m.units;
    g_results["x264" + std::to_string(h)] = m;
}

const std::vector<int16_t>& audioInput(std::string* file)
{
    static std::vector<int16_t> pcm;
    static std::string path;
    if (pcm.empty()) {
        pcm = synthetic::tone(44100, 2, 44100 * kAudioSeconds);
        path = tempPath("audio.pcm");
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(pcm.data(), 2, pcm.size(), f);
        std::fclose(f);
    }
    *file = path;
    return pcm;
}

void AacStage(benchmark::State& state)
{
    std::string file;
    const std::vector<int16_t>& pcm = audioInput(&file);
    PostedCommands posts;
    Measure m;
    constexpr int block = 441;
    for (auto _ : state) {
        harness::RecordingRoot root;
        harness::PacketSink sink(nullptr);
        MP3EncoderCommander stage(&root, "MP3EncoderCommander");
        stage.connect(&sink, 0, 0);
        stage.initialize();
        const double cpu0 = cpuNow(RUSAGE_SELF), t0 = wallNow();
        stage.deliverCommandPacket(harness::marker(CommandPacket::Start, 1), 0);
        const size_t frames = pcm.size() / 2;
        for (size_t pos = 0; pos + block <= frames; pos += block) {
            auto* f = new AudioFrame(0, 0);
            f->setExternalBuffer(reinterpret_cast<uint8_t*>(const_cast<int16_t*>(pcm.data() + pos * 2)), block * 4);
            f->channels = 2;
            f->sampleRate = 44100;
            f->sampleFormat = SampleS16Le;
            f->samplePosition = static_cast<int64_t>(pos);
            stage.ReceivePacket(f, 0);
            sink.packets.clear();
        }
        stage.deliverCommandPacket(harness::marker(CommandPacket::Stop, 1), 0);
        m.wallSeconds += wallNow() - t0;
        m.cpuSeconds += cpuNow(RUSAGE_SELF) - cpu0;
        m.units += static_cast<int>(frames / 1024);
    }
    state.counters["units_per_s"] = m.units / m.wallSeconds;
    state.counters["cpu_us_per_unit"] = 1e6 * m.cpuSeconds / m.units;
    g_results["aacStage"] = m;
}

void FfmpegAac(benchmark::State& state)
{
    std::string file;
    const std::vector<int16_t>& pcm = audioInput(&file);
    const std::string command = "ffmpeg -v error -y -f s16le -ar 44100 -ac 2 -i " + file +
                                " -c:a aac -b:a 128k -f adts /dev/null";
    Measure m;
    for (auto _ : state) {
        double wall = 0;
        m.cpuSeconds += runChild(command, &wall);
        m.wallSeconds += wall;
        m.units += static_cast<int>(pcm.size() / 2 / 1024);
    }
    state.counters["units_per_s"] = m.units / m.wallSeconds;
    state.counters["cpu_us_per_unit"] = 1e6 * m.cpuSeconds / m.units;
    g_results["aacFfmpeg"] = m;
}

void printRatio(const char* what, const char* ours, const char* theirs)
{
    auto a = g_results.find(ours), b = g_results.find(theirs);
    if (a == g_results.end() || b == g_results.end() || a->second.units == 0 || b->second.units == 0)
        return;
    const double cpuA = a->second.cpuSeconds / a->second.units, cpuB = b->second.cpuSeconds / b->second.units;
    const double fpsA = a->second.units / a->second.wallSeconds, fpsB = b->second.units / b->second.wallSeconds;
    std::printf("%-28s CPU per unit ours/theirs = %.3f   throughput ours/theirs = %.3f\n", what, cpuA / cpuB,
                fpsA / fpsB);
}

} // namespace

BENCHMARK(H264Stage)->Args({1280, 720})->Args({1920, 1080})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(X264CommandLine)->Args({1280, 720})->Args({1920, 1080})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AacStage)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FfmpegAac)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatio("H.264 stage / x264, 720p30", "stage720", "x264720");
    printRatio("H.264 stage / x264, 1080p30", "stage1080", "x2641080");
    printRatio("AAC stage / ffmpeg aac", "aacStage", "aacFfmpeg");
    for (const char* name : {"1280.yuv", "1920.yuv", "audio.pcm"})
        std::remove(tempPath(name).c_str());
    return 0;
}
