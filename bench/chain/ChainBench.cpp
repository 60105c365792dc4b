// The whole live chain on the real framework at one and at four profiles: the test camera's raw
// 1920x1080 I420 pictures (its own picture, not its JPEG encoding) answer the frame grabber's
// ticks (30 frames per second; "--fps N" for another rate) and pass the source, the processor
// chain (colour conversion, scaling, effects, colour correction, preview, frame grid,
// per-profile copies, the second colour pass) and the H.264 encoders, with the shipped level
// and encoder settings. Against it, in the same run, ffmpeg reads the same pictures from a raw
// file and runs split -> scale -> libx264 with each profile's size, bitrate, rate cap,
// quantiser range, key-frame interval, profile, speed preset and the x264 thread count the
// codec kit gives that profile. Compared: CPU seconds per second of media (the chain paced by
// its grabber, ffmpeg as fast as it goes; ffmpeg's start-up, a one-frame run, taken off).
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/ThreadWrapperCommander.h"
#include "core/VideoFrame.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "core/text/TextHelpers.h"
#include "os/Keyring.h"
#include "pipeline/EncoderCommander.h"
#include "pipeline/FrameGrabberCommander.h"
#include "pipeline/PipelineEnvironment.h"
#include "pipeline/ProcessorCommander.h"
#include "pipeline/SourceCommander.h"
#include "platform/codeckit/v4e.h"
#include "platform/dshow/TestPattern.h"
#include "publish/h264/CodecEnvironment.h"
#include "publish/h264/H264EncoderConfig.h"

#include "bench/support/CpuTime.h"
#include "bench/support/SwsFilter.h"
#include "tests/pipeline/e2e/EndToEndSupport.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kSeconds = 10;
// The chain runs at the pace of its grabber and must keep up with it for the figure to mean
// anything (checked below: each profile codes at least 97 % of its pictures).
int g_fps = 30;
// A preview view on screen: the preview stage copies every picture for it (ffmpeg shows none).
bool g_previewShown = true;
// The camera's own rate: nothing answers the grabber's query for the device's rate here, so
// the grabber takes its default of 30 frames per second, and the camera delivers at that rate.
constexpr double kDeviceFps = 30.0;
int distinctPictures() { return 2 * g_fps; } // two seconds of pictures, looped

std::vector<std::vector<uint8_t>> g_frames;
// Pictures the camera has handed to the chain (all runs).
std::atomic<long> g_cameraPictures{0};

// The camera: each tick is answered with the next picture, copied into a pooled frame as the
// device callback does.
class RawCamera : public e2etest::TickSource {
public:
    explicit RawCamera(CommandTarget* parent) : TickSource(parent, "RawCamera") {}

    // A tick with the frame flag asks for the device's next picture: the grabber leaves the
    // pace to the camera when the camera is not faster than the broadcast, and the camera
    // stage then waits for its device. Answered at once, such ticks would come as fast as the
    // chain takes them (hundreds a second), not at the camera's rate.
    void ReceiveCommandPacket(CommandPacket* p, int pin) override
    {
        if (p->kind == CommandPacket::Tick && p->frameFlag)
            waitForDeviceFrame();
        TickSource::ReceiveCommandPacket(p, pin);
    }

protected:
    void answer(double tickTime) override
    {
        const std::vector<uint8_t>& picture = g_frames[std::size_t(m_count % distinctPictures())];
        auto* f = new VideoFrame(int(picture.size()), m_count++, pipelineAllocator());
        if (!f->data) {
            delete f;
            return;
        }
        std::memcpy(f->data, picture.data(), picture.size());
        f->timeStamp = tickTime;
        f->width = kWidth;
        f->height = kHeight;
        f->stride = kWidth;
        f->pixelFormat = PixelYUV12;
        f->sourceKind = VideoFrame::SourceCaptureDevice;
        f->sourceId = 0;
        ++g_cameraPictures;
        sendPacket(f, 1);
    }

private:
    void waitForDeviceFrame()
    {
        using Clock = std::chrono::steady_clock;
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / kDeviceFps));
        const auto now = Clock::now();
        // A device not asked for a while has no burst of old pictures to hand over.
        if (m_nextFrame == Clock::time_point{} || now > m_nextFrame + period)
            m_nextFrame = now;
        std::this_thread::sleep_until(m_nextFrame);
        m_nextFrame += period;
    }

    int m_count = 0;
    std::chrono::steady_clock::time_point m_nextFrame{};
};

// The end of the chain: counts the coded pictures of each profile and frees them.
class CodedSink : public CommandTarget {
public:
    explicit CodedSink(CommandTarget* parent) : CommandTarget(parent, "CodedSink", false) {}
    void ReceivePacket(Packet* p, int pin) override
    {
        if (pin == 0 && p->type == Packet::Video) {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++perProfile[p->profileIndex];
        }
        delete p;
    }
    void ReceiveCommandPacket(CommandPacket* p, int) override { delete p; }
    std::map<int, long> counts()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return perProfile;
    }

private:
    std::mutex m_mutex;
    std::map<int, long> perProfile;
};

struct Profile {
    int level, width, height, kbps, maxKbps, qpMin, qpMax, keyInterval, profileIdc, speed, levelIdc;
    int threads;       // the encoder stage's thread count
    int x264Threads;   // what the codec kit codes with for it
};

struct Run {
    double cpuPerMediaSecond = 0;
    std::map<int, long> coded;
    long cameraPictures = 0; // taken by the chain while counting
};

std::string folderOf(const std::string& root) { return root + "Strevix/"; }

// The shipped level and encoder files in a fresh user data folder.
void installDefaults(const std::string& dataFolder)
{
    namespace fs = std::filesystem;
    fs::create_directories(dataFolder);
    for (const char* from : {STREVIX_SOURCE_DIR "/resources/defaults", STREVIX_SOURCE_DIR "/src/publish/h264/config"})
        for (const auto& entry : fs::directory_iterator(from))
            fs::copy_file(entry.path(), dataFolder + entry.path().filename().string(),
                          fs::copy_options::overwrite_existing);
}

std::vector<Profile> profilesOf(settings::QuorvanSettings& root, int level, const std::string& dataFolder)
{
    std::vector<Profile> out;
    std::vector<int> levels = root.getStreamLevels(level);
    // The thread count each encoder stage takes for itself (a single level counts no profiles).
    const int profiles = int(levels.size());
    if (levels.empty())
        levels = {level};
    for (int l : levels) {
        const int threads = encoderThreadCount(getProcessorCount(), false, profiles, root.getH264Settings(l)->getHighProfile(),
                                               root.getGlobalSettings()->getCountEncoderThreads());
        v4e_settings_t record{};
        loadEncoderConfig(record, l, false, dataFolder);
        applyThreadCount(record, threads);
        auto general = root.getGeneralSettings(l);
        out.push_back(Profile{l, general->getWidgetWidth(), general->getWidgetHeight(), int(record.rc.kbps),
                              int(record.rc.max_kbps), int(record.rc.qp_min), int(record.rc.qp_max),
                              general->getKeyFramesEvery(), int(record.profile_idc), int(record.speed.p),
                              int(record.level_idc), threads, v4e_engine_threads(&record)});
    }
    return out;
}

Run runChain(settings::QuorvanSettings& root, GlobalMemoryAllocator& pool, int level)
{
    root.setCurrentLevel(level);
    Run result;
    e2etest::Root tree;
    PipelineEnvironment env;
    env.root = &tree;
    env.settings = &root;
    env.allocator = &pool;
    env.broadcastState = [] { return BroadcastState::OnAir; };
    env.cameraMode = [] { return true; };
    env.audioPresent = [] { return false; };
    env.gameMode = [] { return false; };
    env.previewShown = [] { return g_previewShown; };
    setPipelineEnvironment(env);
    CommandTarget::setRoot(&tree);
    {
        auto* grabber = new FrameGrabberCommander(&tree);
        auto* source = new SourceCommander(&tree, "SourceCommander", [](SourceCommander* hub) {
            return SourceCommander::Sources{nullptr, new RawCamera(hub), nullptr, nullptr};
        });
        auto* processor = new ProcessorCommander(&tree, "ProcessorCommander");
        auto* encoder = new EncoderCommander(&tree, "EncoderCommander");
        auto* sink = new CodedSink(&tree);
        const std::vector<CommandTarget*> stages{encoder, processor, source, grabber, sink};
        for (CommandTarget* stage : stages)
            tree.addChild(stage);
        tree.connect(grabber, 0, 0);
        grabber->connect(source, 0, 9);
        source->connect(processor, 3, 0);
        source->connect(processor, 4, 0);
        source->connect(processor, 5, 3);
        processor->connect(encoder, 1, 0);
        processor->connect(encoder, 4, 2);
        encoder->connect(sink, 1, 0);
        encoder->connect(sink, 3, 1);
        tree.initialize();

        StartSourceCmd cameraOn(static_cast<unsigned char>(1));
        tree.execCommand(&cameraOn);
        auto* start = new CommandPacket();
        start->kind = CommandPacket::Start;
        start->profileIndex = level;
        tree.sendPacket(start, 0);
        tree.pump(300);
        BroadcastingModeCmd mode(1);
        tree.execCommand(&mode);
        StartSourceCmd cameraAgain(static_cast<unsigned char>(1));
        tree.execCommand(&cameraAgain);
        // Settles: the first key pictures and the encoders' look-ahead, then until no encoder
        // codes more pictures in a second than the camera hands over (here the six-thread 1080p
        // encoder comes out of its start up to two seconds behind and then catches up; counted
        // in the window, its catching up was charged to the chain: 312-352 coded for 300).
        tree.pump(1000);
        const std::size_t profiles = std::max<std::size_t>(1, root.getStreamLevels(level).size());
        for (int waited = 0; waited < 10; ++waited) {
            const std::map<int, long> before = sink->counts();
            const long camera = g_cameraPictures.load();
            tree.pump(1000);
            const std::map<int, long> after = sink->counts();
            // Every encoder has begun to code, and none codes faster than the camera.
            bool caughtUp = after.size() >= profiles;
            for (const auto& [profile, count] : after) {
                const auto it = before.find(profile);
                const long coded = count - (it == before.end() ? 0 : it->second);
                if (coded == 0 || coded > g_cameraPictures.load() - camera + 1)
                    caughtUp = false;
            }
            if (caughtUp)
                break;
        }

        const std::map<int, long> coded0 = sink->counts();
        const long pictures0 = g_cameraPictures.load();
        const double cpu0 = benchcpu::processSeconds();
        tree.pump(kSeconds * 1000);
        result.cpuPerMediaSecond = (benchcpu::processSeconds() - cpu0) / kSeconds;
        result.cameraPictures = g_cameraPictures.load() - pictures0;
        for (const auto& [profile, count] : sink->counts()) {
            const auto it = coded0.find(profile);
            result.coded[profile] = count - (it == coded0.end() ? 0 : it->second);
        }

        auto* stop = new CommandPacket();
        stop->kind = CommandPacket::Stop;
        tree.sendPacket(stop, 0);
        tree.pump(1500);
        tree.stopThreads(true);
        for (CommandTarget* stage : stages) {
            tree.removeChild(stage);
            delete stage;
        }
    }
    CommandTarget::setRoot(nullptr);
    setPipelineEnvironment({});
    return result;
}

const char* profileName(int idc) { return idc == 66 ? "baseline" : idc == 77 ? "main" : "high"; }
// The codec kit's speed (9 fastest, 0 slowest) as x264's preset.
const char* presetName(int speed)
{
    static const char* const names[] = {"ultrafast", "superfast", "veryfast", "faster",   "fast",
                                        "medium",    "slow",      "slower",   "veryslow", "placebo"};
    const int index = 9 - speed;
    return names[index < 0 ? 0 : index > 9 ? 9 : index];
}

std::string ffmpegCommand(const std::string& file, const std::vector<Profile>& profiles, bool firstFrameOnly)
{
    const int loops = kSeconds * g_fps / distinctPictures();
    std::string graph = "split=" + std::to_string(profiles.size());
    for (std::size_t i = 0; i < profiles.size(); ++i)
        graph += "[s" + std::to_string(i) + "]";
    graph += ";";
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const Profile& p = profiles[i];
        graph += "[s" + std::to_string(i) + "]";
        if (p.width == kWidth && p.height == kHeight)
            graph += "null";
        else
            graph += "scale=" + std::to_string(p.width) + ":" + std::to_string(p.height) +
                     ":flags=" + benchsws::filterFor(kWidth, kHeight, p.width, p.height);
        graph += "[o" + std::to_string(i) + "]" + (i + 1 < profiles.size() ? ";" : "");
    }
    // The one-picture run reads a file of the first picture alone.
    std::string command = "ffmpeg -v error -nostdin -stream_loop " + std::to_string(firstFrameOnly ? 0 : loops - 1) +
                          " -f rawvideo -pix_fmt yuv420p -s " + std::to_string(kWidth) + "x" +
                          std::to_string(kHeight) + " -r " + std::to_string(g_fps) + " -i " + file +
                          (firstFrameOnly ? ".first" : "") + " -filter_complex \"" + graph + "\"";
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const Profile& p = profiles[i];
        command += " -map \"[o" + std::to_string(i) + "]\" -c:v libx264 -preset " + presetName(p.speed) +
                   " -profile:v " + profileName(p.profileIdc) + " -b:v " + std::to_string(p.kbps) + "k -maxrate " +
                   std::to_string(p.maxKbps) + "k -bufsize " + std::to_string(p.maxKbps) + "k -qmin " +
                   std::to_string(p.qpMin) + " -qmax " + std::to_string(p.qpMax) + " -g " +
                   std::to_string(p.keyInterval) + " -sc_threshold 0 -bf 0 -threads " +
                   std::to_string(p.x264Threads) + (p.levelIdc > 0 ? " -level " + std::to_string(p.levelIdc) : "") +
                   " -f null -";
    }
    return command;
}

double ffmpegCpuPerMediaSecond(const std::string& file, const std::vector<Profile>& profiles)
{
    auto cpuOf = [&](bool first) {
        const double cpu0 = benchcpu::childrenSeconds();
        const std::string command = ffmpegCommand(file, profiles, first);
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
            return -1.0;
        }
        return benchcpu::childrenSeconds() - cpu0;
    };
    const double all = cpuOf(false), first = cpuOf(true);
    std::printf("  ffmpeg: %.3f s CPU for %d s of media, %.3f s of it for its start-up and one picture\n", all, kSeconds,
                first);
    return all < 0 || first < 0 ? -1.0 : (all - first) / (kSeconds - 1.0 / g_fps);
}

void describe(const char* name, const std::vector<Profile>& profiles)
{
    std::printf("%s:", name);
    for (const Profile& p : profiles)
        std::printf(" %dx%d %d kbps (cap %d) %s %s g%d %d thread(s), x264 %d;", p.width, p.height, p.kbps, p.maxKbps,
                    presetName(p.speed), profileName(p.profileIdc), p.keyInterval, p.threads, p.x264Threads);
    std::printf(" %d frames per second\n", g_fps);
}

} // namespace

int main(int argc, char** argv)
{
    // "chain": the chain alone (for a profiler), no ffmpeg; "--fps N": another frame rate;
    // "--no-preview": no preview view on screen, as in the anchor.
    bool chainOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "chain") == 0) {
            chainOnly = true;
        } else if (std::strcmp(argv[i], "--no-preview") == 0) {
            g_previewShown = false;
        } else if (std::strcmp(argv[i], "--fps") == 0 && i + 1 < argc) {
            g_fps = std::atoi(argv[++i]);
            if (g_fps < 1 || g_fps > 120) {
                std::fprintf(stderr, "--fps takes a frame rate from 1 to 120\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: %s [chain] [--fps N] [--no-preview]\n", argv[0]);
            return 2;
        }
    }
    const std::string top = "/tmp/strevix_chain_bench_" + std::to_string(getpid()) + "/";
    const std::string data = folderOf(top);
    installDefaults(data);
    // The encoders read their files from the user data folder.
    setenv("XDG_DATA_HOME", top.c_str(), 1);

    TestPattern pattern;
    g_frames.resize(distinctPictures());
    const std::string raw = top + "frames.yuv";
    {
        std::ofstream out(raw, std::ios::binary);
        for (int i = 0; i < distinctPictures(); ++i) {
            pattern.render(std::uint32_t(i), kWidth, kHeight);
            g_frames[std::size_t(i)].resize(std::size_t(kWidth) * kHeight * 3 / 2);
            pattern.toI420(g_frames[std::size_t(i)].data());
            out.write(reinterpret_cast<const char*>(g_frames[std::size_t(i)].data()),
                      std::streamsize(g_frames[std::size_t(i)].size()));
        }
        std::ofstream first(raw + ".first", std::ios::binary);
        first.write(reinterpret_cast<const char*>(g_frames[0].data()), std::streamsize(g_frames[0].size()));
    }

    GlobalMemoryAllocator pool;
    settings::QuorvanSettings root(data, std::make_shared<os::MemoryKeyring>());
    root.loadAll();
    for (int level = 0; level < settings::kCustomLevel; ++level)
        root.getGeneralSettings(level)->setFramesPerSecond(g_fps);
    root.getGlobalSettings()->setSavetofile(false);
    codec_env::setSettingsRoot(&root);
    codec_env::setAllocator(&pool);
    ThreadWrapperCommander::setGlobalSettings(root.getGlobalSettings().get());

    struct Case {
        const char* name;
        int level;
    } cases[] = {{"one profile (HD)", settings::LevelHd}, {"four profiles (HD+High+Medium+Mobile)", settings::LevelHdHighMediumMobile}};
    std::printf("anchor: ffmpeg -f rawvideo yuv420p (the same pictures) -> split -> scale (swscale, the filter nearest "
                "ours) -> libx264 per profile with the profile's settings, unpaced, start-up taken off\n");
    std::printf("the chain's preview: %s\n", g_previewShown ? "a view on screen (every picture copied for it)"
                                                             : "no view on screen (nothing copied)");
    for (const Case& c : cases) {
        const std::vector<Profile> profiles = profilesOf(root, c.level, data);
        describe(c.name, profiles);
        const Run ours = runChain(root, pool, c.level);
        const double theirs = chainOnly ? 0.0 : ffmpegCpuPerMediaSecond(raw, profiles);
        std::printf("  camera pictures in %d s: %ld; coded pictures:", kSeconds, ours.cameraPictures);
        for (const auto& [profile, count] : ours.coded)
            std::printf(" level %d: %ld;", profile, count);
        // A chain fed faster than its frame rate spends on pictures the frame grid drops.
        if (ours.cameraPictures > long(kSeconds) * g_fps * 103 / 100)
            std::printf("\n  the grabber was not paced (%ld camera pictures for %d): the figure is not comparable",
                        ours.cameraPictures, kSeconds * g_fps);
        for (const auto& [profile, count] : ours.coded) {
            if (count < kSeconds * g_fps * 97 / 100)
                std::printf("\n  the chain fell behind (level %d coded %ld of %d): the figure is not comparable",
                            profile, count, kSeconds * g_fps);
            else if (count > kSeconds * g_fps * 103 / 100)
                std::printf("\n  level %d caught up inside the window (%ld coded of %d): the chain's figure holds "
                            "%.0f %% more coding",
                            profile, count, kSeconds * g_fps, 100.0 * count / (kSeconds * g_fps) - 100.0);
        }
        std::printf("\n  CPU per second of media: chain %.3f s, ffmpeg %.3f s, ratio chain/ffmpeg %.2f\n",
                    ours.cpuPerMediaSecond, theirs, theirs > 0 ? ours.cpuPerMediaSecond / theirs : 0.0);
    }
    codec_env::setSettingsRoot(nullptr);
    codec_env::setAllocator(nullptr);
    ThreadWrapperCommander::setGlobalSettings(nullptr);
    std::filesystem::remove_all(top);
    return 0;
}
