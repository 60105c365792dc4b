// The whole live chain on the real framework at one and at four profiles: the test camera's raw
// 1920x1080 I420 pictures (its own picture, not its JPEG encoding) answer the frame grabber's
// ticks (30 frames per second; "--fps N" for another rate) and pass the source, the processor
// chain (colour conversion, scaling, effects, colour correction, preview, frame grid,
// per-profile copies, the second colour pass) and the H.264 encoders, with the shipped level
// and encoder settings. Against it, in the same run, ffmpeg reads the same pictures from a raw
// file and runs split -> scale -> libx264 with each profile's size, bitrate, rate cap,
// quantiser range, key-frame interval, profile, speed preset and the x264 thread count the
// codec kit gives that profile. Compared: CPU seconds per second of media (the chain paced by
// its grabber, ffmpeg reading at the pictures' rate, the median of three runs; ffmpeg's
// start-up, a one-frame run, taken off).
//
// The camera cases start at the camera instead: the test camera's YUY2 at 1280x720 and its
// MJPEG at 1920x1080 through the capture graph a webcam gets (the MJPEG decoder, the sample
// grabber, the device callback's copy into a pooled frame) and then the chain at one profile of
// the camera's size. What the test camera itself spends (drawing its picture, and coding it as
// JPEG) is measured apart, the camera running into a null renderer, and taken off. ffmpeg reads
// the pictures the camera sent (its JPEG pictures, or its YUY2), turns them into I420 and runs
// the same encoder. The capture road alone (the graph's work up to the pooled frame) is also set
// against libavcodec's MJPEG decode and libswscale's conversion to I420 of the same JPEG
// pictures in this process (a memcpy of each picture for YUY2, whose road is one copy).
#include "capture/CGrabBitmap.h"
#include "capture/CaptureDeviceInfo.h"
#include "capture/CaptureEnvironment.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/ThreadWrapperCommander.h"
#include "core/VideoFrame.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "os/Keyring.h"
#include "pipeline/EncoderCommander.h"
#include "pipeline/FrameGrabberCommander.h"
#include "pipeline/PipelineEnvironment.h"
#include "pipeline/ProcessorCommander.h"
#include "pipeline/SourceCommander.h"
#include "platform/dshow/CoCreate.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "platform/dshow/TestPattern.h"
#include "publish/h264/CodecEnvironment.h"

#include "bench/chain/ChainShared.h"
#include "bench/support/CpuTime.h"
#include "tests/pipeline/e2e/EndToEndSupport.h"

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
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

using namespace chainbench;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kSeconds = 10;
constexpr int kAnchorRuns = 3; // ffmpeg's runs per case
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

// ---- the camera cases ----

volatile std::uint8_t g_sink; // keeps the anchor's copies from being left out

CaptureDeviceInfo testCamera()
{
    CaptureDeviceInfo d;
    d.name = "Strevix Test Camera";
    d.deviceId = DeviceRegistry::testCameraPath();
    d.typeText = capture_type::WebCam;
    return d;
}

// The camera at the end of the capture graph a webcam gets: the graph's device callback hands
// each pooled frame to AddPacket on the graph's thread; a tick takes the newest one, waiting for
// it when the tick asks for the device's next picture (an older one not taken is dropped, as
// the camera stage's queue drops).
class GraphCamera : public e2etest::TickSource {
public:
    GraphCamera(CommandTarget* parent, const CameraFormat& format) : TickSource(parent, "GraphCamera")
    {
        m_grab.SetVideoTarget(this, 0);
        MediaType wanted = wantedFormat(format);
        if (m_grab.StartGrabbingWithPreview(testCamera(), &wanted.get()) != S_OK)
            std::fprintf(stderr, "the test camera's graph does not start for %s\n", format.name);
    }
    ~GraphCamera() override
    {
        m_grab.StopGrabbing();
        delete m_pending;
    }
    void AddPacket(Packet* p) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        delete m_pending;
        m_pending = p;
        m_cond.notify_all();
    }
    void ReceiveCommandPacket(CommandPacket* p, int pin) override
    {
        if (p->kind == CommandPacket::Tick && p->frameFlag) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cond.wait_for(lock, std::chrono::milliseconds(200), [&] { return m_pending != nullptr; });
        }
        TickSource::ReceiveCommandPacket(p, pin);
    }

protected:
    void answer(double tickTime) override
    {
        Packet* p = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::swap(p, m_pending);
        }
        if (!p)
            return;
        p->timeStamp = tickTime;
        ++g_cameraPictures;
        sendPacket(p, 1);
    }

private:
    CGrabBitmap m_grab;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    Packet* m_pending = nullptr;
};

// Counts and frees the packets it is given (the pooled frames of the capture graph).
class FrameSink : public CommandTarget {
public:
    FrameSink() : CommandTarget(nullptr, "FrameSink", false) {}
    void ReceivePacket(Packet* p, int) override { delete p; }
    void AddPacket(Packet* p) override
    {
        ++frames;
        delete p;
    }
    std::atomic<long> frames{0};
};

// The camera through its capture graph up to the pooled frames, nothing after: CPU seconds
// per second (the camera's own work included).
double runCaptureRoad(const CameraFormat& format)
{
    FrameSink counter;
    CGrabBitmap grab;
    grab.SetVideoTarget(&counter, 0);
    MediaType wanted = wantedFormat(format);
    if (grab.StartGrabbingWithPreview(testCamera(), &wanted.get()) != S_OK)
        return -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (counter.frames < 10 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double perSecond = leastCpuPerSecond([&] { return counter.frames.load(); }, "the capture road");
    grab.StopGrabbing();
    return perSecond;
}

// The anchor of the capture road, per second at the camera's 30 pictures: libavcodec's MJPEG
// decode of each picture and libswscale's conversion to video-range I420 (a memcpy of each
// picture for YUY2).
double captureAnchorCpuPerSecond(const CameraFormat& format, const std::vector<Bytes>& pictures)
{
    if (pictures.empty())
        return -1;
    const int rounds = 6;
    Bytes i420(std::size_t(format.width) * format.height * 3 / 2), copy(pictures[0].size());
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    AVCodecContext* c = format.jpeg() && codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    SwsContext* sws = nullptr;
    bool ok = !format.jpeg() || (c && avcodec_open2(c, codec, nullptr) == 0);
    std::vector<Bytes> padded;
    for (const Bytes& p : pictures) {
        padded.push_back(p);
        padded.back().resize(p.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    double least = -1;
    for (int round = 0; ok && round < rounds; ++round) {
        const double cpu0 = benchcpu::processSeconds();
        for (std::size_t i = 0; ok && i < pictures.size(); ++i) {
            if (!format.jpeg()) {
                std::memcpy(copy.data(), pictures[i].data(), std::min(copy.size(), pictures[i].size()));
                g_sink = copy[i % copy.size()];
                continue;
            }
            packet->data = padded[i].data();
            packet->size = int(pictures[i].size());
            if (avcodec_send_packet(c, packet) < 0 || avcodec_receive_frame(c, frame) < 0) {
                ok = false;
                break;
            }
            if (!sws) {
                sws = sws_alloc_context();
                av_opt_set_int(sws, "srcw", frame->width, 0);
                av_opt_set_int(sws, "srch", frame->height, 0);
                av_opt_set_int(sws, "src_format", AV_PIX_FMT_YUV420P, 0);
                av_opt_set_int(sws, "dstw", format.width, 0);
                av_opt_set_int(sws, "dsth", format.height, 0);
                av_opt_set_int(sws, "dst_format", AV_PIX_FMT_YUV420P, 0);
                av_opt_set_int(sws, "sws_flags", SWS_BILINEAR, 0);
                av_opt_set_int(sws, "src_range", 1, 0);
                av_opt_set_int(sws, "dst_range", 0, 0);
                ok = frame->format == AV_PIX_FMT_YUVJ420P && sws_init_context(sws, nullptr, nullptr) >= 0;
                if (!ok)
                    break;
            }
            std::uint8_t* dst[4] = {i420.data(), i420.data() + format.width * format.height,
                                    i420.data() + format.width * format.height * 5 / 4, nullptr};
            int pitches[4] = {format.width, format.width / 2, format.width / 2, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, pitches);
            av_frame_unref(frame);
        }
        const double perPicture = (benchcpu::processSeconds() - cpu0) / double(pictures.size());
        least = least < 0 ? perPicture : std::min(least, perPicture);
    }
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return ok ? least * kCameraRate : -1;
}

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

// The source's camera stage, made inside the source commander.
using CameraMaker = std::function<CommandTarget*(SourceCommander*)>;

Run runChain(settings::QuorvanSettings& root, GlobalMemoryAllocator& pool, int level, const CameraMaker& camera)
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
        auto* source = new SourceCommander(&tree, "SourceCommander", [&camera](SourceCommander* hub) {
            return SourceCommander::Sources{nullptr, camera(hub), nullptr, nullptr};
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

        StartSourceCmd cameraOn(VideoSource::Camera);
        tree.execCommand(&cameraOn);
        auto* start = new CommandPacket();
        start->kind = CommandPacket::Start;
        start->profileIndex = level;
        tree.sendPacket(start, 0);
        tree.pump(300);
        BroadcastingModeCmd mode(BroadcastingMode::Camera);
        tree.execCommand(&mode);
        StartSourceCmd cameraAgain(VideoSource::Camera);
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

// What ffmpeg reads: a file of the pictures (and one of the first picture alone, ".first"),
// the options that read it, the pictures' size and the filter that makes I420 of them.
struct Input {
    std::string file;
    std::string reader;
    int width = 0, height = 0;
    std::string toI420; // empty when the pictures are I420
    int pictures = 0;   // in the file, read again and again for the whole run
};

Input rawI420Input(const std::string& file)
{
    return Input{file,
                 "-f rawvideo -pix_fmt yuv420p -s " + std::to_string(kWidth) + "x" + std::to_string(kHeight) + " -r " +
                     std::to_string(g_fps),
                 kWidth, kHeight, "", distinctPictures()};
}

std::string ffmpegCommand(const Input& in, const std::vector<Profile>& profiles, bool firstFrameOnly)
{
    const int loops = std::max(1, kSeconds * g_fps / in.pictures);
    // The one-picture run reads a file of the first picture alone.
    // Read at the pictures' own rate, as the chain is paced by its grabber: unpaced, ffmpeg ran
    // its many x264 threads flat out on the bench's processors for a few seconds, a figure that
    // swung with whatever else ran on the machine in those seconds far more than the chain's.
    std::string command = "ffmpeg -v error -nostdin" + std::string(firstFrameOnly ? "" : " -re") + " -stream_loop " +
                          std::to_string(firstFrameOnly ? 0 : loops - 1) + " " + in.reader + " -i " + in.file +
                          (firstFrameOnly ? ".first" : "") +
                          " -filter_complex \"" + scaleGraph("", in.toI420, in.width, in.height, profiles) + "\"";
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        command += " -map \"[o" + std::to_string(i) + "]\"";
        for (const std::string& argument : x264Arguments(profiles[i]))
            command += " " + argument;
        command += " -f null -";
    }
    return command;
}

double ffmpegCpuPerMediaSecond(const Input& in, const std::vector<Profile>& profiles)
{
    auto cpuOf = [&](bool first) {
        const double cpu0 = benchcpu::childrenSeconds();
        const std::string command = ffmpegCommand(in, profiles, first);
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg failed: %s\n", command.c_str());
            return -1.0;
        }
        return benchcpu::childrenSeconds() - cpu0;
    };
    // Three paced runs, their median: one sample of a shared machine says little.
    std::vector<double> runs;
    for (int run = 0; run < kAnchorRuns; ++run)
        runs.push_back(cpuOf(false));
    const double first = cpuOf(true);
    std::sort(runs.begin(), runs.end());
    const double all = runs[runs.size() / 2];
    std::printf("  ffmpeg: %.3f s CPU for %d s of media (median of", all, kSeconds);
    for (double r : runs)
        std::printf(" %.3f", r);
    std::printf("), %.3f s of it for its start-up and one picture\n", first);
    return runs.front() < 0 || first < 0 ? -1.0 : (all - first) / (kSeconds - 1.0 / g_fps);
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

// The chain's figures beside ffmpeg's; `taken` (CPU seconds per second) is taken off the chain's.
void report(const Run& ours, double theirs, double taken)
{
    std::printf("  camera pictures in %d s: %ld; coded pictures:", kSeconds, ours.cameraPictures);
    for (const auto& [profile, count] : ours.coded)
        std::printf(" level %d: %ld;", profile, count);
    // A chain fed faster than its frame rate spends on pictures the frame grid drops.
    if (ours.cameraPictures > long(kSeconds) * g_fps * 103 / 100)
        std::printf("\n  the grabber was not paced (%ld camera pictures for %d): the figure is not comparable",
                    ours.cameraPictures, kSeconds * g_fps);
    for (const auto& [profile, count] : ours.coded) {
        if (count < kSeconds * g_fps * 97 / 100)
            std::printf("\n  the chain fell behind (level %d coded %ld of %d): the figure is not comparable", profile,
                        count, kSeconds * g_fps);
        else if (count > kSeconds * g_fps * 103 / 100)
            std::printf("\n  level %d caught up inside the window (%ld coded of %d): the chain's figure holds "
                        "%.0f %% more coding",
                        profile, count, kSeconds * g_fps, 100.0 * count / (kSeconds * g_fps) - 100.0);
    }
    const double chain = ours.cpuPerMediaSecond - taken;
    if (taken > 0)
        std::printf("\n  the test camera's own work taken off the chain: %.3f s per second", taken);
    std::printf("\n  CPU per second of media: chain %.3f s, ffmpeg %.3f s, ratio chain/ffmpeg %.2f\n", chain, theirs,
                theirs > 0 ? chain / theirs : 0.0);
}

void writePictures(const std::string& file, const std::vector<Bytes>& pictures)
{
    std::ofstream out(file, std::ios::binary);
    for (const Bytes& p : pictures)
        out.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
    std::ofstream first(file + ".first", std::ios::binary);
    first.write(reinterpret_cast<const char*>(pictures[0].data()), std::streamsize(pictures[0].size()));
}

// One camera format: the camera alone, its capture road, then the chain from it at the HD
// level set to the camera's size, against ffmpeg on the pictures the camera sent.
void runCameraCase(const CameraFormat& format, settings::QuorvanSettings& root, GlobalMemoryAllocator& pool,
                   const std::string& data, const std::string& top, bool chainOnly)
{
    std::printf("camera %s %dx%d through its capture graph:\n", format.name, format.width, format.height);
    const CameraAlone alone = runCameraAlone(format, distinctPictures());
    if (alone.cpuPerSecond < 0 || alone.pictures.empty())
        return;
    std::printf("  the test camera alone (drawing%s): %.3f s CPU per second\n", format.jpeg() ? ", JPEG coding" : "",
                alone.cpuPerSecond);
    const double road = runCaptureRoad(format) - alone.cpuPerSecond;
    const double roadAnchor = captureAnchorCpuPerSecond(format, alone.pictures);
    std::printf("  capture road to the pooled frame: ours %.4f s per second, anchor %.4f s, ratio ours/anchor %.2f\n",
                road, roadAnchor, roadAnchor > 0 ? road / roadAnchor : 0.0);

    auto general = root.getGeneralSettings(settings::LevelHd);
    const int width = general->getWidgetWidth(), height = general->getWidgetHeight();
    general->setWidgetWidth(format.width);
    general->setWidgetHeight(format.height);
    const std::vector<Profile> profiles = profilesOf(root, settings::LevelHd, data);
    describe("  chain from the camera, one profile (HD at the camera's size)", profiles);
    const Run ours = runChain(root, pool, settings::LevelHd,
                              [&format](SourceCommander* hub) { return new GraphCamera(hub, format); });
    general->setWidgetWidth(width);
    general->setWidgetHeight(height);
    // The whole run's pictures in one file: read in a loop, the MJPEG reader's time stamps
    // start again at each round, which the muxer refuses.
    const std::string file = top + (format.jpeg() ? "camera.mjpeg" : "camera.yuyv");
    std::vector<Bytes> run;
    for (int i = 0; i < kSeconds * g_fps; ++i)
        run.push_back(alone.pictures[std::size_t(i) % alone.pictures.size()]);
    writePictures(file, run);
    const Input in{file,
                   format.jpeg() ? "-f mjpeg -framerate " + std::to_string(g_fps)
                                 : "-f rawvideo -pix_fmt yuyv422 -s " + std::to_string(format.width) + "x" +
                                       std::to_string(format.height) + " -r " + std::to_string(g_fps),
                   format.width, format.height, "format=yuv420p", int(run.size())};
    const double theirs = chainOnly ? 0.0 : ffmpegCpuPerMediaSecond(in, profiles);
    report(ours, theirs, alone.cpuPerSecond);
}

int main(int argc, char** argv)
{
    // "chain": the chain alone (for a profiler), no ffmpeg; "camera": the camera cases alone;
    // "--fps N": another frame rate; "--no-preview": no preview view on screen, as in the anchor.
    bool chainOnly = false, cameraOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "chain") == 0) {
            chainOnly = true;
        } else if (std::strcmp(argv[i], "camera") == 0) {
            cameraOnly = true;
        } else if (std::strcmp(argv[i], "--no-preview") == 0) {
            g_previewShown = false;
        } else if (std::strcmp(argv[i], "--fps") == 0 && i + 1 < argc) {
            g_fps = std::atoi(argv[++i]);
            if (g_fps < 1 || g_fps > 120) {
                std::fprintf(stderr, "--fps takes a frame rate from 1 to 120\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: %s [chain] [camera] [--fps N] [--no-preview]\n", argv[0]);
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
    std::printf("anchor: ffmpeg -re -f rawvideo yuv420p (the same pictures, at their rate) -> split -> scale (swscale, "
                "the filter nearest ours) -> libx264 per profile with the profile's settings, start-up taken off, the "
                "median of %d runs\n",
                kAnchorRuns);
    std::printf("the chain's preview: %s\n", g_previewShown ? "a view on screen (every picture copied for it)"
                                                             : "no view on screen (nothing copied)");
    for (const Case& c : cases) {
        if (cameraOnly)
            break;
        const std::vector<Profile> profiles = profilesOf(root, c.level, data);
        describe(c.name, profiles);
        const Run ours = runChain(root, pool, c.level, [](SourceCommander* hub) { return new RawCamera(hub); });
        report(ours, chainOnly ? 0.0 : ffmpegCpuPerMediaSecond(rawI420Input(raw), profiles), 0.0);
    }

    // The camera cases: the capture layer's frames come from the pool, its one synchronous
    // command (the first frame's time) goes to a root that ignores it.
    FrameSink captureRoot;
    capture_env::setCommandRoot(&captureRoot);
    capture_env::setAllocator(&pool);
    DeviceRegistry::instance().setSystemDevicesEnabled(false);
    std::printf("anchor of the camera cases: ffmpeg reads the pictures the test camera sent (its JPEG pictures, "
                "decoded by libavcodec, or its raw YUY2), turns them into I420 (libswscale) and codes them as above; "
                "the test camera's own drawing and JPEG coding, measured with the camera alone, taken off the chain\n");
    std::printf("anchor of the capture road: libavcodec's MJPEG decode + libswscale to video-range I420 of the same JPEG "
                "pictures in this process (for YUY2 a memcpy of each picture), per second at 30 pictures\n");
    for (const CameraFormat& format : {CameraFormat{"YUY2", MEDIASUBTYPE_YUY2, 1280, 720},
                                       CameraFormat{"MJPEG", MEDIASUBTYPE_MJPG, 1920, 1080}})
        runCameraCase(format, root, pool, data, top, chainOnly);
    capture_env::setCommandRoot(nullptr);
    capture_env::setAllocator(nullptr);
    codec_env::setSettingsRoot(nullptr);
    codec_env::setAllocator(nullptr);
    ThreadWrapperCommander::setGlobalSettings(nullptr);
    std::filesystem::remove_all(top);
    return 0;
}
