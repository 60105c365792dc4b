// A simulated Matrox board broadcast to an nginx ingest: the board is found by the device
// enumerator, configured, started, and its captured pictures pass the real processing chain,
// the encoders and the RTMP writer; the recording is checked with ffprobe; then the board is
// unplugged and reported lost.
#include "capture/matrox/MMediaDevice.h"
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/ThreadWrapperCommander.h"
#include "core/VideoFrame.h"
#include "pipeline/EncoderCommander.h"
#include "pipeline/FrameGrabberCommander.h"
#include "pipeline/MeasureCommander.h"
#include "pipeline/MuxBroadcastCommander.h"
#include "pipeline/PipelineStages.h"
#include "pipeline/ProcessorCommander.h"
#include "pipeline/SinkCommander.h"
#include "pipeline/SourceCommander.h"
#include "platform/matrox/MvSimulation.h"
#include "publish/h264/CodecEnvironment.h"
#include "publish/rtmp/RTMPWriterCommander.h"
#include "tests/broadcast/RecordingProbe.h"
#include "tests/pipeline/PipelineSettings.h"
#include "tools/rtmp/FlvFile.h"
#include "tools/rtmp/NginxPeer.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace rtmptest;

namespace {

// The camera of the test tree: the board's device delivers its frames here (AddPacket, on the
// board's delivery threads); each tick sends a copy of the newest one, stamped on the tick.
class BoardCamera : public CommandTarget {
public:
    explicit BoardCamera(CommandTarget* parent) : CommandTarget(parent, "BoardCamera", false) {}
    ~BoardCamera() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        delete m_latest;
    }
    void ReceivePacket(Packet* p, int) override { delete p; }
    void AddPacket(Packet* p) override
    {
        auto* f = dynamic_cast<VideoFrame*>(p);
        if (!f) {
            delete p;
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        delete m_latest;
        m_latest = f;
        ++m_delivered;
    }
    void ReceiveCommandPacket(CommandPacket* p, int) override
    {
        if (p->kind != CommandPacket::Tick) {
            CommandTarget::ReceiveCommandPacket(p, 1);
            return;
        }
        VideoFrame* out = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_latest) {
                out = new VideoFrame(m_latest->length, m_sent++, pipelineAllocator());
                std::memcpy(out->data, m_latest->data, std::size_t(m_latest->length));
                out->width = m_latest->width;
                out->height = m_latest->height;
                out->stride = m_latest->stride;
                out->pixelFormat = m_latest->pixelFormat;
            }
        }
        const double time = p->timeStamp;
        delete p;
        if (!out)
            return;
        out->timeStamp = time;
        out->sourceKind = VideoFrame::SourceCaptureDevice;
        out->sourceId = 0;
        sendPacket(out, 1);
    }
    int delivered()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_delivered;
    }
    int sent() const { return m_sent; }

private:
    std::mutex m_mutex;
    VideoFrame* m_latest = nullptr;
    int m_delivered = 0;
    int m_sent = 0;
};

class ScriptedSound : public CommandTarget {
public:
    explicit ScriptedSound(CommandTarget* parent) : CommandTarget(parent, "ScriptedSound", false) {}
    void ReceivePacket(Packet* p, int) override { delete p; }
    void ReceiveCommandPacket(CommandPacket* p, int) override
    {
        if (p->kind != CommandPacket::Tick) {
            CommandTarget::ReceiveCommandPacket(p, 1);
            return;
        }
        if (m_start < 0)
            m_start = p->timeStamp;
        const int64_t due = static_cast<int64_t>((p->timeStamp - m_start + 40.0) * 44.1);
        const int frames = static_cast<int>(due - m_written);
        delete p;
        if (frames <= 0)
            return;
        auto* a = new AudioFrame(frames * 4, m_tag++, pipelineAllocator());
        a->timeStamp = m_start + m_written / 44.1;
        a->channels = 2;
        a->sampleRate = 44100;
        a->sampleFormat = SampleS16Le;
        a->sampleCount = frames;
        a->samplePosition = m_written;
        auto* samples = reinterpret_cast<int16_t*>(a->data);
        for (int i = 0; i < frames; ++i)
            samples[2 * i] = samples[2 * i + 1] = static_cast<int16_t>(8000 * ((m_written + i) / 50 % 2 ? 1 : -1));
        m_written += frames;
        sendPacket(a, 1);
    }

private:
    double m_start = -1.0;
    int64_t m_written = 0;
    int m_tag = 0;
};

class NginxWriter : public RTMPWriterCommander {
public:
    NginxWriter(CommandTarget* parent, std::string render)
        : RTMPWriterCommander(parent, "RTMPWriterCommander", pipelineSettings()), m_render(std::move(render))
    {
    }

protected:
    std::string ingestUrl(bool) override { return m_render; }
    std::string renderUrl() override { return m_render; }

private:
    std::string m_render;
};

// The root of the test tree: forwards commands to its children and pumps posted commands on
// the test thread.
class Root : public CommandTarget {
public:
    Root() : CommandTarget(nullptr, "Root", false)
    {
        CommandTarget::setPoster([this](Command* c) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_posted.emplace_back(c);
        });
    }
    ~Root() override { CommandTarget::setPoster(nullptr); }
    void ReceivePacket(Packet* p, int) override { delete p; }
    // Keeps the size of every picture the preview shows (on the preview's thread).
    void execCommand(Command* c) override
    {
        if (c->id() == PreviewCmd::kId) {
            auto* p = static_cast<PreviewCmd*>(c);
            std::lock_guard<std::mutex> lock(m_mutex);
            previews.push_back({p->width, p->height, p->bitsPerPixel, p->previewNumber});
        }
        CommandTarget::execCommand(c);
    }
    std::vector<std::array<int, 4>> shownPreviews()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return previews;
    }
    // Runs the posted commands for ms milliseconds.
    void pump(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            std::deque<std::unique_ptr<Command>> batch;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                batch.swap(m_posted);
            }
            for (auto& c : batch) {
                seen.push_back(c->id());
                if (c->id() == BroadcastErrorNotifyCmd::kId)
                    errors.push_back(static_cast<BroadcastErrorNotifyCmd*>(c.get())->code);
                execCommand(c.get());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    bool saw(int id) const { return std::find(seen.begin(), seen.end(), id) != seen.end(); }
    std::vector<int> seen;
    std::vector<BroadcastError> errors;

private:
    std::vector<std::array<int, 4>> previews;
    std::mutex m_mutex;
    std::deque<std::unique_ptr<Command>> m_posted;
};

TEST(MatroxBroadcast, ASimulatedBoardIsFoundCapturedIntoABroadcastAndLost)
{
    NginxPeer nginx{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    mvsim::reset();
    mvsim::BoardSpec spec;
    spec.profileName = "E2E Board";
    spec.hardwareInfo = "E2E-1";
    const int board = mvsim::addBoard(spec);
    const std::string probeDir = std::string(STREVIX_BINARY_DIR) + "/matrox_e2e_probe";
    std::filesystem::create_directories(probeDir);
    PipelineSettings s(true);
    auto& g = s.global();
    g.setRtmpQuorvanChannel("matrox1");
    g.setOutputRenderUse(true);
    g.setTcpTimeOut(3000);
    g.setSavetofile(false);
    g.setUserName("tester");
    s.root.setCurrentLevel(1);
    auto general = s.root.getCurrentGeneralSettings();
    const int width = 640;
    const int height = 360;
    general->setWidgetWidth(width);
    general->setWidgetHeight(height);
    general->setFramesPerSecond(30.0);
    general->setKeyFramesEvery(30);
    general->setAudioSamplesPerSeconds(44100);
    general->setAudioNumChannels(2);
    general->setAudioBitrate(128);
    s.root.getCurrentH264Settings()->setVideoBitrate(800);
    codec_env::setSettingsRoot(&s.root);
    codec_env::setAllocator(&s.allocator);
    ThreadWrapperCommander::setGlobalSettings(&g);
    {
        Root root;
        PipelineEnvironment env = pipelineEnvironment();
        env.root = &root;
        setPipelineEnvironment(env);
        CommandTarget::setRoot(&root);

        // Discovery: the enumerator's first pass finds the board and announces it.
        MMediaDeviceEnumerator boards;
        std::vector<std::shared_ptr<CaptureDevBase>> found;
        boards.GetDevices(found);
        ASSERT_EQ(found.size(), 1u);
        auto device = found[0];
        EXPECT_EQ(device->GetDeviceId(), "matrox://E2E Board/E2E-1");
        // Configuration: the HDMI input, NTSC progressive, its first audio source.
        ASSERT_TRUE(device->ActivateVideoInput(1));
        std::vector<MediaTypePtr> types;
        device->GetVideoInputMediaTypes(1, types);
        ASSERT_GT(types.size(), 4u);
        ASSERT_TRUE(device->SetMediaType(types[4]));
        EXPECT_EQ(device->GetCurrentMediaType()->GetName(), "NTSCp");

        BoardCamera* camera = nullptr;
        auto* grabber = new FrameGrabberCommander(&root);
        auto* source = new SourceCommander(&root, "SourceCommander", [&](SourceCommander* hub) {
            camera = new BoardCamera(hub);
            return SourceCommander::Sources{nullptr, camera, new ScriptedSound(hub), nullptr};
        });
        auto* processor = new ProcessorCommander(&root, "ProcessorCommander");
        auto* encoder = new EncoderCommander(&root, "EncoderCommander");
        auto* measure = new MeasureCommander(&root, "MeasureCommander");
        const std::string render = nginx.url("live");
        auto* mux = new MuxBroadcastCommander(
            &root, "MuxBroadcastCommander",
            [render](BroadcastCommander* parent, BroadcastCommander::StageRole role) -> CommandTarget* {
                return role == BroadcastCommander::MainWriter ? new NginxWriter(parent, render) : nullptr;
            });
        std::vector<CommandTarget*> stages{measure, encoder, processor, source, grabber, mux};
        for (CommandTarget* stage : stages)
            root.addChild(stage);
        root.connect(grabber, 0, 0);
        grabber->connect(source, 0, 9);
        source->connect(processor, 3, 0);
        source->connect(processor, 4, 0);
        source->connect(processor, 5, 3);
        processor->connect(encoder, 1, 0);
        processor->connect(encoder, 4, 2);
        encoder->connect(measure, 1, 0);
        encoder->connect(measure, 3, 1);
        measure->connect(mux, 0, 0);
        measure->connect(mux, 1, 1);
        root.initialize();
        device->SetVideoCallbackTarget(camera, 0);
        ASSERT_TRUE(device->Start());
        for (int i = 0; i < 200 && camera->delivered() == 0; ++i)
            root.pump(10);
        ASSERT_GT(camera->delivered(), 0) << "the board delivers no picture";

        StartSourceCmd cameraOn(static_cast<unsigned char>(1));
        root.execCommand(&cameraOn);
        auto* start = new CommandPacket();
        start->kind = CommandPacket::Start;
        start->profileIndex = 1;
        root.sendPacket(start, 0);
        root.pump(300);
        // The audio grabber announces its device to the mixer once the broadcast has started.
        EnableAudioDeviceMixerCmd sound;
        sound.sourceId = 0;
        root.execCommand(&sound);
        BroadcastingModeCmd mode(1);
        root.execCommand(&mode);
        StartSourceCmd cameraAgain(static_cast<unsigned char>(1));
        root.execCommand(&cameraAgain); // the hub's start cleared what came before it
        root.pump(3000);
        EXPECT_TRUE(root.saw(StartBroadcastFinishedCmd::kId));
        EXPECT_GE(source->zeroTime(), 0.0);
        // The preview stage showed its black picture at the start, then the program picture.
        const auto previews = root.shownPreviews();
        ASSERT_FALSE(previews.empty());
        EXPECT_EQ(previews.front(), (std::array<int, 4>{320, 240, 24, 2}));
        EXPECT_GT(std::count(previews.begin(), previews.end(), std::array<int, 4>{width, height, 32, 2}), 10);

        auto* stop = new CommandPacket();
        stop->kind = CommandPacket::Stop;
        root.sendPacket(stop, 0);
        const MuxProfileSlot& slot = mux->profileSlots()[0];
        for (int i = 0; i < 300 && (slot.sink->isStarted() || !root.saw(StopBroadcastFinishedCmd::kId)); ++i)
            root.pump(50);
        EXPECT_TRUE(root.saw(StopBroadcastFinishedCmd::kId));
        device->Stop();
        EXPECT_GT(camera->delivered(), 60); // about 90 at 29.97 in 3 s
        EXPECT_FALSE(slot.sink->isStarted());
        EXPECT_FALSE(source->isStarted());
        EXPECT_EQ(grabber->startCount(), 0);
        EXPECT_GT(camera->sent(), 30);
        EXPECT_GT(slot.sink->packetsSeen(), 30);
        EXPECT_TRUE(root.errors.empty()) << broadcastErrorName(root.errors.front());
        const std::string streamName = slot.broadcast->streamName();
        EXPECT_EQ(streamName.rfind("tester0000", 0), 0u);

        // The board is unplugged: the next rescan (within 4 s) reports it lost, once.
        mvsim::removeBoard(board);
        bool lost = false;
        for (int i = 0; i < 120 && !lost; ++i) {
            root.pump(50);
            std::vector<std::shared_ptr<CaptureDevBase>> now;
            boards.GetDevices(now);
            lost = now.empty();
        }
        EXPECT_TRUE(lost);
        root.stopThreads(true);
        for (CommandTarget* stage : stages) {
            root.removeChild(stage);
            delete stage;
        }
        CommandTarget::setRoot(nullptr);
    }
    nginx.stopServer();
    // The ingest recorded both streams with times that never go back.
    // ffprobe sees an H.264 stream at the program's size and an AAC stream.
    const auto recording = broadcasttest::probeRecording(nginx.recording("matrox1"), probeDir);
    const auto* video = recording.stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, width);
    EXPECT_EQ(video->height, height);
    ASSERT_NE(recording.stream("audio"), nullptr);
    EXPECT_EQ(recording.stream("audio")->codec, "aac");
    const auto tags = readFlv(nginx.recording("matrox1"));
    ASSERT_FALSE(tags.empty());
    uint32_t lastVideo = 0, lastAudio = 0;
    int frames = 0, sounds = 0;
    for (const FlvTag& t : tags) {
        if (t.isVideoFrame()) {
            EXPECT_GE(t.time, lastVideo);
            lastVideo = t.time;
            ++frames;
        } else if (t.isAudioFrame()) {
            EXPECT_GE(t.time, lastAudio);
            lastAudio = t.time;
            ++sounds;
        }
    }
    EXPECT_GT(frames, 30);
    EXPECT_GT(sounds, 30);
    // Every pooled buffer came back.
    s.allocator.freeUnused();
    EXPECT_EQ(s.allocator.totalAllocated(), 0);
    codec_env::setSettingsRoot(nullptr);
    codec_env::setAllocator(nullptr);
}

} // namespace
