// The RTMP client against nginx with the RTMP module: a real H.264/AAC stream is published over
// TCP and over RTMPT (through the test bridge), recorded by nginx and checked with ffprobe and
// ffmpeg.
#include "publish/rtmp/RtmpPacketObject.h"
#include "publish/rtmp/RtmpProtoHttp.h"
#include "publish/rtmp/RtmpProtoTcp.h"
#include "publish/rtmp/RtmpStream.h"
#include "tests/publish/rtmp/peer/RecordingCheck.h"
#include "tools/rtmp/FlvFile.h"
#include "tools/rtmp/NginxPeer.h"
#include "tools/rtmp/RtmptBridge.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>

using namespace rtmptest;

namespace {

class RtmpStreamPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = makeTempDir("strevix-rtmp-fixture");
        ASSERT_TRUE(makeFixtureFlv(s_dir + "/fixture.flv"));
        s_tags = readFlv(s_dir + "/fixture.flv");
        ASSERT_FALSE(s_tags.empty());
    }
    static void TearDownTestSuite() { removeTree(s_dir); }

    void SetUp() override { ASSERT_TRUE(nginx.ready()) << nginx.errorLog(); }

    std::unique_ptr<RtmpStream> open(std::unique_ptr<RtmpProto> proto, const std::string& host, const char* scheme)
    {
        proto->setup(host, 1935, 5000, 524288);
        auto s = std::make_unique<RtmpStream>();
        s->setProto(std::move(proto));
        s->init(3, 4096);
        EXPECT_TRUE(s->connectTransport());
        EXPECT_TRUE(s->Open());
        EXPECT_TRUE(s->Handshake());
        const std::string tcUrl = std::string(scheme) + "://" + host + "/live";
        EXPECT_TRUE(s->RtmpConnect(
            { .app = "live", .flashVersion = "FMS/3,5,4,1003", .swfUrl = "Strevix", .tcUrl = tcUrl }));
        EXPECT_TRUE(s->RtmpCreateStream(2));
        return s;
    }

    // Sends every media tag of the fixture; the number of video frames sent.
    int publish(RtmpStream& s, size_t limit = SIZE_MAX)
    {
        RtmpPacketObjectVideo video;
        video.chunkStreamId = 6;
        RtmpPacketObjectAudio audio;
        audio.chunkStreamId = 5;
        int frames = 0;
        size_t n = 0;
        for (const FlvTag& t : s_tags) {
            if (!t.isVideo() && !t.isAudio())
                continue;
            if (n++ >= limit)
                break;
            RtmpPacketObjectRaw& m = t.isVideo() ? static_cast<RtmpPacketObjectRaw&>(video) : audio;
            if (m.bodyCapacity() < static_cast<int>(t.body.size()))
                m.allocateBody(static_cast<int>(t.body.size()));
            std::copy(t.body.begin(), t.body.end(), m.body());
            m.length = static_cast<int>(t.body.size());
            m.absoluteTime = t.time;
            m.streamId = static_cast<uint32_t>(s.getStreamId());
            if (!s.RtmpSendObject(m))
                return -1;
            if (t.isVideoFrame())
                ++frames;
        }
        EXPECT_TRUE(s.flushOutput());
        return frames;
    }

    // Publishes the whole fixture under name, closes, and checks what nginx recorded.
    void publishAndCheck(std::unique_ptr<RtmpProto> proto, const std::string& host, const char* scheme,
                         const std::string& name)
    {
        auto s = open(std::move(proto), host, scheme);
        ASSERT_TRUE(s->Publish(name));
        ASSERT_TRUE(s->RtmpSendMetaData({ 99, 44100, 2, 64, "Strevix Audio", 99, 66, 0, 320, 240, 500, 25, 1, "user",
                                          "Strevix 20.2.61", 7, "Strevix Video" }));
        const int frames = publish(*s);
        ASSERT_GT(frames, 0);
        s->RtmpCloseStream();
        s->RtmpDeleteStream();
        s.reset();
        nginx.stopServer();
        checkRecording(nginx.recording(name), nginx.dir(), frames);
    }

    static std::string s_dir;
    static std::vector<FlvTag> s_tags;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
};

std::string RtmpStreamPeer::s_dir;
std::vector<FlvTag> RtmpStreamPeer::s_tags;

TEST_F(RtmpStreamPeer, PublishesOverTcpAndNginxRecordsIt)
{
    publishAndCheck(std::make_unique<RtmpProtoTcp>(), "127.0.0.1:" + std::to_string(nginx.port()), "rtmp", "tcp1");
}

TEST_F(RtmpStreamPeer, PublishesOverRtmptThroughTheBridge)
{
    RtmptBridge bridge(STREVIX_SOURCE_DIR, nginx.dir(), nginx.port());
    ASSERT_TRUE(bridge.ready());
    publishAndCheck(std::make_unique<RtmpProtoHttp>(), bridge.host(), "rtmpt", "http1");
}

TEST_F(RtmpStreamPeer, PublishingAStreamNameInUseIsRefused)
{
    const std::string host = "127.0.0.1:" + std::to_string(nginx.port());
    auto first = open(std::make_unique<RtmpProtoTcp>(), host, "rtmp");
    ASSERT_TRUE(first->Publish("busy"));
    auto second = open(std::make_unique<RtmpProtoTcp>(), host, "rtmp");
    EXPECT_FALSE(second->Publish("busy"));
    EXPECT_NE(second->state(), RtmpStream::Publishing);
}

TEST_F(RtmpStreamPeer, ServerGoneMidStreamFailsTheLink)
{
    const std::string host = "127.0.0.1:" + std::to_string(nginx.port());
    auto s = open(std::make_unique<RtmpProtoTcp>(), host, "rtmp");
    ASSERT_TRUE(s->Publish("gone"));
    ASSERT_GT(publish(*s, 40), 0);
    nginx.stopServer();
    // Sends go on until the closed connection is seen; then every operation skips.
    bool failed = false;
    for (int i = 0; i < 200 && !failed; ++i)
        failed = publish(*s, 10) < 0 || !s->flushOutput();
    EXPECT_TRUE(failed);
    EXPECT_TRUE(s->proto()->failed());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the RTMPT transport runs Qt event loops
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
