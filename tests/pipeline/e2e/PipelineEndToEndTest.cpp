// The whole live graph on the real framework: a scripted camera and sound source answer the
// frame grabber's ticks; the pictures and sound pass the real processing chain, the H.264 and
// AAC encoders, the interleaver and the RTMP writer into an nginx peer, from Start to Stop.
#include "core/AudioFrame.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/ThreadWrapperCommander.h"
#include "core/VideoFrame.h"
#include "os/Semaphore.h"
#include "pipeline/EncoderCommander.h"
#include "pipeline/FrameGrabberCommander.h"
#include "pipeline/MeasureCommander.h"
#include "pipeline/MuxBroadcastCommander.h"
#include "pipeline/PipelineStages.h"
#include "pipeline/ProcessorCommander.h"
#include "pipeline/SinkCommander.h"
#include "pipeline/SourceCommander.h"
#include "publish/h264/CodecEnvironment.h"
#include "publish/rtmp/RTMPWriterCommander.h"
#include "tests/pipeline/PipelineSettings.h"
#include "tools/rtmp/FlvFile.h"
#include "tools/rtmp/NginxPeer.h"
#include "tests/pipeline/e2e/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <array>

#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

using namespace rtmptest;
using namespace e2etest;

namespace {

// A camera that answers each tick with one UYVY picture, and a sound card that answers it with
// the samples of one frame period, both stamped on the tick's clock.
class ScriptedCamera : public CommandTarget {
public:
    ScriptedCamera(CommandTarget* parent, int width, int height)
        : CommandTarget(parent, "ScriptedCamera", false), m_width(width), m_height(height)
    {
    }
    void ReceivePacket(Packet* p, int) override { delete p; }
    void ReceiveCommandPacket(CommandPacket* p, int) override
    {
        if (p->kind != CommandPacket::Tick) {
            CommandTarget::ReceiveCommandPacket(p, 1);
            return;
        }
        auto* f = new VideoFrame(m_width * m_height * 2, m_count++, pipelineAllocator());
        f->timeStamp = p->timeStamp;
        f->width = m_width;
        f->height = m_height;
        f->stride = m_width * 2;
        f->pixelFormat = PixelUYVY;
        f->sourceKind = VideoFrame::SourceCaptureDevice;
        f->sourceId = 0;
        for (int i = 0; i < f->length; ++i)
            f->data[i] = static_cast<uint8_t>((i + m_count * 3) & 0xff);
        delete p;
        sendPacket(f, 1);
    }
    int pictures() const { return m_count; }

private:
    int m_width, m_height;
    int m_count = 0;
};

TEST(PipelineEndToEnd, ScriptedSourceReachesTheIngestFromStartToStop)
{
    NginxPeer nginx{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    PipelineSettings s(true);
    auto& g = s.global();
    g.setRtmpQuorvanChannel("e2e1");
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

        ScriptedCamera* camera = nullptr;
        auto* grabber = new FrameGrabberCommander(&root);
        auto* source = new SourceCommander(&root, "SourceCommander", [&](SourceCommander* hub) {
            camera = new ScriptedCamera(hub, width * 2, height * 2);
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
        EXPECT_FALSE(slot.sink->isStarted());
        EXPECT_FALSE(source->isStarted());
        EXPECT_EQ(grabber->startCount(), 0);
        EXPECT_GT(camera->pictures(), 30);
        EXPECT_GT(slot.sink->packetsSeen(), 30);
        EXPECT_TRUE(root.errors.empty()) << broadcastErrorName(root.errors.front());
        const std::string streamName = slot.broadcast->streamName();
        EXPECT_EQ(streamName.rfind("tester0000", 0), 0u);

        root.stopThreads(true);
        for (CommandTarget* stage : stages) {
            root.removeChild(stage);
            delete stage;
        }
        CommandTarget::setRoot(nullptr);
    }
    nginx.stopServer();
    // The ingest recorded both streams with times that never go back.
    const auto tags = readFlv(nginx.recording("e2e1"));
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
