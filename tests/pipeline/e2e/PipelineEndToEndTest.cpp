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
class ScriptedCamera : public TickSource {
public:
    ScriptedCamera(CommandTarget* parent, int width, int height)
        : TickSource(parent, "ScriptedCamera"), m_width(width), m_height(height)
    {
    }
    void answer(double tickTime) override
    {
        auto* f = new VideoFrame(m_width * m_height * 2, m_count++, pipelineAllocator());
        f->timeStamp = tickTime;
        f->width = m_width;
        f->height = m_height;
        f->stride = m_width * 2;
        f->pixelFormat = PixelUYVY;
        f->sourceKind = VideoFrame::SourceCaptureDevice;
        f->sourceId = 0;
        for (int i = 0; i < f->length; ++i)
            f->data[i] = static_cast<uint8_t>((i + m_count * 3) & 0xff);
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
    const int width = 640;
    const int height = 360;
    configureBroadcast(s, "e2e1", width, height);
    {
        Root root;
        PipelineEnvironment env = pipelineEnvironment();
        env.root = &root;
        setPipelineEnvironment(env);
        CommandTarget::setRoot(&root);

        ScriptedCamera* camera = nullptr;
        LiveGraph graph(root, nginx.url("live"), [&](SourceCommander* hub) {
            camera = new ScriptedCamera(hub, width * 2, height * 2);
            return camera;
        });
        auto* source = graph.source;
        auto* grabber = graph.grabber;
        graph.broadcast(3000);
        EXPECT_TRUE(root.saw(StartBroadcastFinishedCmd::kId));
        EXPECT_GE(source->zeroTime(), 0.0);
        // The preview stage showed its black picture at the start, then the program picture.
        const auto previews = root.shownPreviews();
        ASSERT_FALSE(previews.empty());
        EXPECT_EQ(previews.front(), (std::array<int, 4>{320, 240, 24, 2}));
        EXPECT_GT(std::count(previews.begin(), previews.end(), std::array<int, 4>{width, height, 32, 2}), 10);

        const MuxProfileSlot& slot = graph.stop();
        EXPECT_TRUE(root.saw(StopBroadcastFinishedCmd::kId));
        EXPECT_FALSE(slot.sink->isStarted());
        EXPECT_FALSE(source->isStarted());
        EXPECT_EQ(grabber->startCount(), 0);
        EXPECT_GT(camera->pictures(), 30);
        EXPECT_GT(slot.sink->packetsSeen(), 30);
        EXPECT_TRUE(root.errors.empty()) << broadcastErrorName(root.errors.front());
        const std::string streamName = slot.broadcast->streamName();
        EXPECT_EQ(streamName.rfind("tester0000", 0), 0u);

        graph.destroy();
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
