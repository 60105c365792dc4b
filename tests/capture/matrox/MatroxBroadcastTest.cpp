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
    mvsim::BoardSpec plan;
    plan.profileName = "E2E Board";
    plan.hardwareInfo = "E2E-1";
    const int board = mvsim::addBoard(plan);
    const std::string probeDir = std::string(STREVIX_BINARY_DIR) + "/matrox_e2e_probe";
    std::filesystem::create_directories(probeDir);
    PipelineSettings s(true);
    const int width = 640;
    const int height = 360;
    configureBroadcast(s, "matrox1", width, height);
    {
        Root root;
        PipelineEnvironment env = pipelineEnvironment();
        env.root = &root;
        setPipelineEnvironment(env);
        CommandTarget::setRoot(&root);

        // Discovery: the enumerator's first pass finds the board.
        MMediaDeviceEnumerator boards;
        std::vector<std::shared_ptr<CaptureDevBase>> found;
        boards.GetDevices(found);
        ASSERT_EQ(found.size(), 1u);
        auto device = found[0];
        EXPECT_EQ(device->GetDeviceId(), "matrox://E2E Board/E2E-1");
        // Configuration: the HDMI input, NTSC progressive.
        ASSERT_TRUE(device->ActivateVideoInput(1));
        std::vector<MediaTypePtr> types;
        device->GetVideoInputMediaTypes(1, types);
        ASSERT_GT(types.size(), 4u);
        ASSERT_TRUE(device->SetMediaType(types[4]));
        EXPECT_EQ(device->GetCurrentMediaType()->GetName(), "NTSCp");

        BoardCamera* camera = nullptr;
        LiveGraph graph(root, nginx.url("live"), [&](SourceCommander* hub) {
            camera = new BoardCamera(hub);
            return camera;
        });
        device->SetVideoCallbackTarget(camera, 0);
        ASSERT_TRUE(device->Start());
        for (int i = 0; i < 200 && camera->delivered() == 0; ++i)
            root.pump(10);
        ASSERT_GT(camera->delivered(), 0) << "the board delivers no picture";
        graph.broadcast(3000);
        EXPECT_TRUE(root.saw(StartBroadcastFinishedCmd::kId));
        const MuxProfileSlot& slot = graph.stop();
        EXPECT_TRUE(root.saw(StopBroadcastFinishedCmd::kId));
        device->Stop();
        EXPECT_GT(camera->delivered(), 60); // about 100 at 29.97 in 3.3 s
        EXPECT_GT(camera->sent(), 30);
        EXPECT_GT(slot.sink->packetsSeen(), 30);
        EXPECT_TRUE(root.errors.empty()) << broadcastErrorName(root.errors.front());

        // The board is unplugged: the next rescan (within 4 s) drops it.
        mvsim::removeBoard(board);
        bool lost = false;
        for (int i = 0; i < 120 && !lost; ++i) {
            root.pump(50);
            std::vector<std::shared_ptr<CaptureDevBase>> now;
            boards.GetDevices(now);
            lost = now.empty();
        }
        EXPECT_TRUE(lost);
        graph.destroy();
        CommandTarget::setRoot(nullptr);
    }
    nginx.stopServer();
    // ffprobe sees an H.264 stream at the program's size and an AAC stream.
    const auto recording = broadcasttest::probeRecording(nginx.recording("matrox1"), probeDir);
    const auto* video = recording.stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codec, "h264");
    EXPECT_EQ(video->width, width);
    EXPECT_EQ(video->height, height);
    ASSERT_NE(recording.stream("audio"), nullptr);
    EXPECT_EQ(recording.stream("audio")->codec, "aac");
    int frames = 0;
    for (const FlvTag& t : readFlv(nginx.recording("matrox1")))
        frames += t.isVideoFrame();
    EXPECT_GT(frames, 30);
    s.allocator.freeUnused();
    EXPECT_EQ(s.allocator.totalAllocated(), 0);
    codec_env::setSettingsRoot(nullptr);
    codec_env::setAllocator(nullptr);
}

} // namespace
