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
#include "tests/pipeline/e2e/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace rtmptest;
using namespace e2etest;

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
