// The MP4 file writer's cost.
//  - Write throughput and CPU per MB of a 10-second 720p H.264/AAC show, next to
//    `ffmpeg -i same.flv -c copy -f mp4` on the same input in the same run (ffmpeg's user +
//    system time from wait4, once whole and once less its start-up, measured as a remux of the
//    input's first 0.1 s); the ratio is printed. Ours starts from the samples in memory, ffmpeg
//    parses the FLV as well.
//  - A three-hour recording (830,000 samples: 30 pictures and 47 sound packets a second):
//    resident memory while it grows and the time Close takes to build the index; the memory
//    must stay flat.
#include "publish/recording/FileWriterMp4.h"

#include "core/AudioFrame.h"
#include "tools/rtmp/FlvFile.h"
#include "tools/rtmp/Subprocess.h"
#include "bench/support/CpuTime.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

using namespace rtmptest;

namespace {

std::string g_dir;
std::vector<FlvTag> g_tags;
int64_t g_mediaBytes = 0;

long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The fixture written as the recording stage would write it.
void writeShow(const std::string& path)
{
    FileWriterMp4 w;
    w.setName("Zelmora Strevix 20.2.61");
    w.Open(path);
    auto* video = new FileWriterStreamVideo;
    video->setSize(1280, 720);
    const int v = w.addTrack(video);
    int a = -1, packets = 0;
    std::vector<uint8_t> avcc;
    for (const FlvTag& tag : g_tags) {
        SampleRecord r;
        if (tag.isAvcHeader()) {
            avcc.assign(tag.body.begin() + 5, tag.body.end());
        } else if (tag.isVideoFrame()) {
            r.size = uint32_t(tag.body.size() - 5);
            r.keyFrame = tag.isKeyFrame();
            r.time = int64_t(tag.time) * 90;
            w.writeSample(v, r, tag.body.data() + 5, r.size);
        } else if (tag.isAudioFrame()) {
            if (a < 0) {
                auto* audio = new FileWriterStreamAudio;
                audio->setTimescale(44100);
                audio->setFormat(44100, 2, 64, AudioFrame::Aac);
                a = w.addTrack(audio);
            }
            r.size = uint32_t(tag.body.size() - 2);
            r.time = int64_t(packets++) * 1024;
            w.writeSample(a, r, tag.body.data() + 2, r.size);
        }
    }
    w.finishTracks();
    static_cast<FileWriterStreamVideo*>(w.findTrack(v))->setDecoderConfig(avcc.data(), avcc.size());
    w.Close();
}

void BM_Mp4WriteCpuPerMB(benchmark::State& state)
{
    const std::string path = g_dir + "/ours.mp4";
    double cpu = 0.0;
    for (auto _ : state) {
        const double before = benchcpu::processSeconds();
        writeShow(path);
        cpu += benchcpu::processSeconds() - before;
    }
    const double mb = double(g_mediaBytes) * state.iterations() / 1e6;
    state.SetBytesProcessed(g_mediaBytes * state.iterations());
    state.counters["cpu_ms_per_MB"] = cpu * 1000.0 / mb;
}
BENCHMARK(BM_Mp4WriteCpuPerMB)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ThreeHourRecording(benchmark::State& state)
{
    const std::string path = g_dir + "/long.mp4";
    for (auto _ : state) {
        FileWriterMp4 w;
        w.Open(path);
        const int v = w.addTrack(new FileWriterStreamVideo);
        auto* audio = new FileWriterStreamAudio;
        audio->setTimescale(48000);
        audio->setFormat(48000, 2, 128, AudioFrame::Aac);
        const int a = w.addTrack(audio);
        const uint8_t bytes[16] = {};
        const long startKiB = residentKiB();
        long peakKiB = startKiB;
        int64_t samples = 0, audioPackets = 0;
        for (int64_t second = 0; second < 3 * 3600; ++second) {
            for (int f = 0; f < 30; ++f) {
                SampleRecord r;
                r.size = sizeof bytes;
                r.keyFrame = f == 0;
                r.time = (second * 30 + f) * 3000;
                w.writeSample(v, r, bytes, sizeof bytes);
            }
            for (int p = 0; p < 47; ++p) {
                SampleRecord r;
                r.size = sizeof bytes;
                r.time = audioPackets++ * 1024;
                w.writeSample(a, r, bytes, sizeof bytes);
            }
            samples += 77;
            if (second % 600 == 0)
                peakKiB = std::max(peakKiB, residentKiB());
        }
        w.finishTracks();
        const auto closeStart = std::chrono::steady_clock::now();
        w.Close();
        const double closeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - closeStart).count();
        peakKiB = std::max(peakKiB, residentKiB());
        state.counters["samples"] = double(samples);
        state.counters["rss_growth_KiB"] = double(peakKiB - startKiB);
        state.counters["close_ms"] = closeMs;
    }
}
BENCHMARK(BM_ThreeHourRecording)->Unit(benchmark::kMillisecond)->Iterations(1);

// ffmpeg's CPU seconds for the same remux (limit: only the first seconds of it), -1 when it
// failed.
double ffmpegCpuSeconds(const char* limit = nullptr)
{
    std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-i", g_dir + "/bench.flv", "-c", "copy"};
    if (limit)
        argv.insert(argv.end(), {"-t", limit});
    argv.insert(argv.end(), {"-f", "mp4", g_dir + "/ffmpeg.mp4"});
    const pid_t pid = spawn(argv);
    return benchcpu::childSeconds(pid);
}

} // namespace

int main(int argc, char** argv)
{
    g_dir = makeTempDir("strevix-recording-bench");
    // A noisy picture, so that the show has the bit rate of a real one (some Mbit/s).
    if (run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=30,noise=alls=40:allf=t",
             "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "20", "-c:v", "libx264", "-preset",
             "ultrafast", "-bf", "0", "-g", "60", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-b:a", "128k",
             "-f", "flv", g_dir + "/bench.flv"}) != 0) {
        std::fprintf(stderr, "ffmpeg could not make the fixture\n");
        return 1;
    }
    g_tags = readFlv(g_dir + "/bench.flv");
    for (const FlvTag& t : g_tags)
        if (t.isVideoFrame() || t.isAudioFrame())
            g_mediaBytes += int64_t(t.body.size());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const double before = benchcpu::processSeconds();
    writeShow(g_dir + "/ours.mp4");
    const double ours = benchcpu::processSeconds() - before;
    // ffmpeg's cost of starting and reading the input's head, taken off its whole run.
    double theirs = 0.0, startup = 0.0;
    const int runs = 5;
    for (int i = 0; i < runs; ++i) {
        theirs += ffmpegCpuSeconds();
        startup += ffmpegCpuSeconds("0.1");
    }
    theirs /= runs;
    startup /= runs;
    const double mb = double(g_mediaBytes) / 1e6;
    const double work = theirs - startup;
    std::printf("MP4 write of %.1f MB: ours %.2f ms CPU/MB; ffmpeg -c copy -f mp4 %.2f ms CPU/MB whole process, "
                "%.2f ms CPU/MB after its start-up (%.0f ms); ratio ours/ffmpeg %.2f\n",
                mb, ours * 1000 / mb, theirs * 1000 / mb, work * 1000 / mb, startup * 1000,
                work > 0 ? ours / work : 0.0);
    benchmark::Shutdown();
    removeTree(g_dir);
    return 0;
}
