// The processing chain at 720p30 (UYVY source, colour conversion, scaling, correction, frame
// grid, per-profile copies, I420) with the encoders replaced by a null sink, for one and for four
// profiles, against ffmpeg's scale/format (and split) filters on the same frames in the same run,
// each of its outputs scaled with the swscale filter nearest to the one our chain takes for that
// size (the half-size colour conversion's 2x2 box: area). ffmpeg's start-up and first frame are
// measured apart (the same command for one frame) and taken off; every figure is the least of
// three runs. Prints frames per second, CPU
// time per frame, bytes written per output frame and the ratios.
#include "core/CommandPacket.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "os/Keyring.h"
#include "pipeline/ColorCorrectionCommander.h"
#include "pipeline/ColorspaceConverterCommander.h"
#include "pipeline/ConstantFrameRate.h"
#include "pipeline/MultiQualityCommander.h"
#include "pipeline/PipelineEnvironment.h"
#include "pipeline/RescalerCommander.h"
#include "bench/support/SwsFilter.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kDistinct = 60;
constexpr int kLoops = 5; // 300 frames
constexpr int kRuns = 3;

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

struct Measure {
    double fps = 0.0;
    double cpuMsPerFrame = 0.0;
};

// Counts the bytes of the pictures that pass and hands them on (or deletes them at the end).
class CountingStage : public CommandTarget {
public:
    explicit CountingStage(bool end) : CommandTarget(nullptr, "CountingStage", false), m_end(end) {}
    void ReceivePacket(Packet* p, int pin) override
    {
        if (p->type == Packet::Video) {
            bytes += p->length;
            ++frames;
        }
        if (m_end)
            delete p;
        else
            sendPacket(p, pin);
    }
    void ReceiveCommandPacket(CommandPacket* p, int pin) override
    {
        if (m_end)
            delete p;
        else
            CommandTarget::ReceiveCommandPacket(p, pin);
    }
    long long bytes = 0;
    long long frames = 0;

private:
    bool m_end;
};

std::vector<std::vector<uint8_t>> makeFrames()
{
    std::vector<std::vector<uint8_t>> frames(kDistinct, std::vector<uint8_t>(kWidth * kHeight * 2));
    for (int f = 0; f < kDistinct; ++f)
        for (int i = 0; i < kWidth * kHeight * 2; ++i)
            frames[f][i] = static_cast<uint8_t>((i * 7 + f * 13 + (i / (kWidth * 2)) * 3) & 0xff);
    return frames;
}

Measure runChain(const std::vector<std::vector<uint8_t>>& input, settings::QuorvanSettings& root, int level,
                 GlobalMemoryAllocator& pool, double& bytesPerOutput)
{
    root.setCurrentLevel(level);
    ColorspaceConverterCommander colour(nullptr, "ColorspaceConverterCommander");
    RescalerCommander rescaler(nullptr, "RescalerCommander");
    ColorCorrectionCommander correction(nullptr, "ColorCorrectionCommander");
    ConstantFrameRate grid(nullptr, "ConstantFrameRateCommander");
    MultiQualityCommander copies(nullptr, "MultiQualityCommander");
    CountingStage afterFirst(false), afterCopies(false), sink(true);
    colour.connect(&afterFirst, 1, 0);
    afterFirst.connect(&rescaler, 0, 0);
    rescaler.connect(&correction, 0, 0);
    correction.connect(&grid, 0, 0);
    grid.connect(&copies, 0, 0);
    copies.connect(&afterCopies, 0, 0);
    afterCopies.connect(&colour, 0, 0);
    colour.connect(&sink, 0, 0);
    rescaler.initialize();
    auto start = [](CommandTarget& stage, int pin) {
        auto* m = new CommandPacket();
        m->kind = CommandPacket::Start;
        stage.deliverCommandPacket(m, pin);
    };
    start(colour, 1);

    const int total = kDistinct * kLoops;
    const double wall0 = wallNow(), cpu0 = cpuNow(RUSAGE_SELF);
    for (int n = 0; n < total; ++n) {
        auto* f = new VideoFrame(kWidth * kHeight * 2, n, &pool);
        std::copy(input[n % kDistinct].begin(), input[n % kDistinct].end(), f->data);
        f->width = kWidth;
        f->height = kHeight;
        f->stride = kWidth * 2;
        f->pixelFormat = PixelUYVY;
        f->sourceKind = VideoFrame::SourceCaptureDevice;
        f->timeStamp = n * 1000.0 / 30.0;
        colour.ReceivePacket(f, 1);
    }
    auto* stop = new CommandPacket();
    stop->kind = CommandPacket::Stop;
    colour.deliverCommandPacket(stop, 1);
    const double wall = wallNow() - wall0, cpu = cpuNow(RUSAGE_SELF) - cpu0;
    const double outputs = sink.frames > 0 ? double(sink.frames) : 1.0;
    bytesPerOutput = double(afterFirst.bytes + afterCopies.bytes + sink.bytes) / outputs;
    return Measure{total / wall, cpu * 1000.0 / total};
}

std::string swsFilterFor(int dw, int dh) { return benchsws::filterFor(kWidth, kHeight, dw, dh); }

std::string scaleTo(int w, int h, const std::string& filter)
{
    return "scale=" + std::to_string(w) + ":" + std::to_string(h) + ":flags=" + filter + ",format=yuv420p";
}

Measure runFfmpeg(const std::string& file, const std::string& filter)
{
    // frames 1: a file of the first frame alone.
    auto cpuOf = [&](int frames, double& wall) {
        const std::string command = "ffmpeg -v error -nostdin -stream_loop " + std::to_string(frames == 1 ? 0 : kLoops - 1) +
                                    " -f rawvideo -pix_fmt uyvy422 -s " + std::to_string(kWidth) + "x" +
                                    std::to_string(kHeight) + " -r 30 -i " + file + (frames == 1 ? ".first" : "") + " " +
                                    filter + " -f null -";
        const double wall0 = wallNow(), cpu0 = cpuNow(RUSAGE_CHILDREN);
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
        wall = wallNow() - wall0;
        return cpuNow(RUSAGE_CHILDREN) - cpu0;
    };
    // Each the least of three runs: on a shared machine the spread is wider than the work.
    const int total = kDistinct * kLoops;
    double wall = 1e9, wallOne = 1e9, cpu = 1e9, cpuOne = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        double w = 0;
        cpu = std::min(cpu, cpuOf(total, w));
        wall = std::min(wall, w);
        cpuOne = std::min(cpuOne, cpuOf(1, w));
        wallOne = std::min(wallOne, w);
    }
    return Measure{(total - 1) / (wall - wallOne), (cpu - cpuOne) * 1000.0 / (total - 1)};
}

// The least of three chain runs.
Measure bestChain(const std::vector<std::vector<uint8_t>>& input, settings::QuorvanSettings& root, int level,
                  GlobalMemoryAllocator& pool, double& bytesPerOutput)
{
    Measure best{0.0, 1e9};
    for (int run = 0; run < kRuns; ++run) {
        const Measure m = runChain(input, root, level, pool, bytesPerOutput);
        best = Measure{std::max(best.fps, m.fps), std::min(best.cpuMsPerFrame, m.cpuMsPerFrame)};
    }
    return best;
}

void print(const char* name, const Measure& m) { std::printf("%-34s %8.1f fps %8.3f ms CPU/frame\n", name, m.fps, m.cpuMsPerFrame); }

} // namespace

int main()
{
    const std::string folder = "/tmp/strevix_pipeline_bench_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    const auto frames = makeFrames();
    const std::string raw = folder + "frames.uyvy";
    {
        std::ofstream out(raw, std::ios::binary);
        for (const auto& f : frames)
            out.write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
        std::ofstream first(raw + ".first", std::ios::binary);
        first.write(reinterpret_cast<const char*>(frames[0].data()), static_cast<std::streamsize>(frames[0].size()));
    }

    GlobalMemoryAllocator pool;
    settings::QuorvanSettings root(folder, std::make_shared<os::MemoryKeyring>());
    root.loadAll();
    const struct {
        int level, width, height;
    } sizes[] = {{0, 320, 180}, {1, 640, 360}, {2, 640, 360}, {3, 960, 540}, {4, 1280, 720}, {8, 1280, 720}};
    for (const auto& s : sizes) {
        auto g = root.getGeneralSettings(s.level);
        g->setWidgetWidth(s.width);
        g->setWidgetHeight(s.height);
        g->setFramesPerSecond(30.0);
    }
    root.getGeneralSettings(2)->setWidgetWidth(480);
    root.getGeneralSettings(2)->setWidgetHeight(270);
    root.getGlobalSettings()->setList("hd_high_med_mobile", "quality",
                                      {"HD Quality", "High Quality", "Medium Quality", "Mobile Quality"});
    root.loadStreamLevels();
    PipelineEnvironment env;
    env.settings = &root;
    env.allocator = &pool;
    setPipelineEnvironment(env);

    double bytesOne = 0.0, bytesFour = 0.0;
    const Measure one = bestChain(frames, root, 1, pool, bytesOne);
    const Measure four = bestChain(frames, root, 8, pool, bytesFour);
    // The half-size conversion averages 2x2 blocks: swscale's area filter at exactly half size.
    const Measure ffOne = runFfmpeg(raw, "-vf " + scaleTo(640, 360, "area"));
    const std::string fourOutputs = "-filter_complex \"split=4[a][b][c][d];[a]format=yuv420p[o1];[b]" +
                             scaleTo(960, 540, swsFilterFor(960, 540)) + "[o2];[c]" +
                             scaleTo(480, 270, swsFilterFor(480, 270)) + "[o3];[d]" +
                             scaleTo(320, 180, swsFilterFor(320, 180)) +
                             "[o4]\" -map \"[o1]\" -f null - -map \"[o2]\" -f null - -map \"[o3]\" -f null - -map "
                             "\"[o4]\"";
    const Measure ffFour = runFfmpeg(raw, fourOutputs);
    std::printf("anchor: ffmpeg on the same UYVY frames from a raw file, swscale straight to yuv420p per output "
                "(one: area 640x360; four: 1280x720, 960x540 %s, 480x270 %s, 320x180 %s), start-up taken off\n",
                swsFilterFor(960, 540).c_str(), swsFilterFor(480, 270).c_str(), swsFilterFor(320, 180).c_str());
    print("chain 720p UYVY -> 640x360 I420", one);
    print("ffmpeg scale,format 640x360", ffOne);
    print("chain 720p UYVY -> 4 profiles I420", four);
    print("ffmpeg split=4 scale,format", ffFour);
    std::printf("bytes written per output frame: one profile %.0f, four profiles %.0f\n", bytesOne, bytesFour);
    std::printf("ratio fps chain/ffmpeg: one profile %.2f, four profiles %.2f\n", one.fps / ffOne.fps,
                four.fps / ffFour.fps);
    std::printf("ratio CPU/frame chain/ffmpeg: one profile %.2f, four profiles %.2f\n",
                one.cpuMsPerFrame / ffOne.cpuMsPerFrame, four.cpuMsPerFrame / ffFour.cpuMsPerFrame);
    setPipelineEnvironment({});
    std::filesystem::remove_all(folder);
    return 0;
}
