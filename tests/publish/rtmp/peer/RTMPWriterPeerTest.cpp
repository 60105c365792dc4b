// The publishing stage against nginx: H.264/AAC packets (from an ffmpeg-made fixture) handed to
// RTMPWriterCommander are published over RTMP and over RTMPT (through the bridge), recorded by
// nginx and checked; a server that goes away mid-stream is reported once and repaired in place.
#include "publish/rtmp/RTMPWriterCommander.h"
#include "tests/publish/rtmp/WriterTestSupport.h"
#include "tests/publish/rtmp/peer/RecordingCheck.h"
#include "tools/rtmp/FlvFile.h"
#include "tools/rtmp/NginxPeer.h"
#include "tools/rtmp/RtmptBridge.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using namespace rtmptest;

namespace {

// Program uptime at the fixture's first tag: the stage must rebase times to the broadcast.
constexpr double kUptimeMs = 3600000.0;

class WriterPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = makeTempDir("strevix-writer-fixture");
        ASSERT_TRUE(makeFixtureFlv(s_dir + "/fixture.flv", 4));
        s_tags = readFlv(s_dir + "/fixture.flv");
        ASSERT_FALSE(s_tags.empty());
    }
    static void TearDownTestSuite() { removeTree(s_dir); }

    void SetUp() override
    {
        ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
        auto& g = settings.global();
        g.setOutputRenderUse(true);
        g.setRtmpQuorvanChannel("writer1");
        g.setTcpTimeOut(3000);
        writer = std::make_unique<TestWriter>(&root, "RTMPWriterCommander", &settings.root);
        writer->render = nginx.url("live");
        writer->connect(&sink, 0, 0);
        writer->connect(&sink, 1, 1);
        SetProfileLevelTypeCmd level(settings::LevelHigh);
        writer->execCommand(&level);
        announceParameterSets();
    }

    // SendSpsPpsCmd with the parameter sets of the fixture's avcC record.
    void announceParameterSets()
    {
        for (const FlvTag& t : s_tags) {
            if (!t.isAvcHeader())
                continue;
            const uint8_t* a = t.body.data() + 5;
            const int spsLength = (a[6] << 8) | a[7];
            const uint8_t* sps = a + 8;
            const uint8_t* pps = sps + spsLength + 3;
            const int ppsLength = (sps[spsLength + 1] << 8) | sps[spsLength + 2];
            SendSpsPpsCmd c(sps, spsLength, pps, ppsLength, settings::LevelHigh, true);
            writer->execCommand(&c);
            return;
        }
    }

    void start()
    {
        CommandPacket marker;
        marker.kind = CommandPacket::Start;
        writer->OnStartCommandPacket(&marker);
    }

    // Hands the fixture's media tags [from, to) to the stage as encoder packets; the number of
    // video frames among them.
    // between gets the media time of the packet just handed in.
    int feed(size_t from, size_t to, const std::function<void(double)>& between = {})
    {
        int frames = 0;
        size_t index = 0;
        for (const FlvTag& t : s_tags) {
            if (t.isAvcHeader() || t.isAacHeader() || !(t.isVideoFrame() || t.isAudioFrame()))
                continue;
            const size_t i = index++;
            if (i < from || i >= to)
                continue;
            const double time = kUptimeMs + t.time;
            writer->clock = time;
            if (t.isVideoFrame()) {
                auto f = h264Frame(time, t.isKeyFrame(), static_cast<int>(t.body.size()) - 5);
                std::memcpy(f->data, t.body.data() + 5, t.body.size() - 5);
                writer->ReceivePacket(f.release(), 0);
                ++frames;
            } else {
                auto f = aacFrame(time, static_cast<int>(t.body.size()) - 2);
                std::memcpy(f->data, t.body.data() + 2, t.body.size() - 2);
                writer->ReceivePacket(f.release(), 1);
            }
            if (between)
                between(t.time);
        }
        return frames;
    }

    size_t mediaCount() const
    {
        size_t n = 0;
        for (const FlvTag& t : s_tags)
            n += t.isVideoFrame() || t.isAudioFrame();
        return n;
    }

    static std::string s_dir;
    static std::vector<FlvTag> s_tags;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
    PostedCommands posted;
    TestSettings settings;
    TestRoot root;
    CaptureSink sink;
    std::unique_ptr<TestWriter> writer;
};

std::string WriterPeer::s_dir;
std::vector<FlvTag> WriterPeer::s_tags;

TEST_F(WriterPeer, PublishesOverRtmp)
{
    // A player that waits for the stream and decodes it live.
    const std::string playErrors = nginx.dir() + "/play.txt";
    const pid_t player = spawn({"ffmpeg", "-v", "error", "-xerror", "-i", nginx.url("live/writer1"), "-t", "3", "-f", "null", "-"},
                               "", playErrors);
    ASSERT_GT(player, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    start();
    ASSERT_TRUE(writer->isConnected());
    // At the pace of the media, as an encoder delivers it.
    const auto begin = std::chrono::steady_clock::now();
    const int frames = feed(0, mediaCount(), [begin](double t) {
        std::this_thread::sleep_until(begin + std::chrono::milliseconds(static_cast<int64_t>(t)));
    });
    writer->OnStopCommandPacket();
    EXPECT_EQ(sink.packets.size(), mediaCount());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < until) {
        ended = waitpid(player, &status, WNOHANG) == player;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended)
        stop(player, SIGTERM);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << rtmptest::readFile(playErrors);
    EXPECT_EQ(rtmptest::readFile(playErrors), "");
    nginx.stopServer();
    checkRecording(nginx.recording("writer1"), nginx.dir(), frames, 100);
}

// While the stage stays on air, each coded picture reaches the server as soon as it is written,
// with the sound before it: nothing waits for the flush interval (here longer than the test) or
// for the send buffer to fill.
TEST_F(WriterPeer, EachPictureReachesTheServerAsItIsWritten)
{
    settings.global().setRtmpFlushInterval(3600000);
    start();
    ASSERT_TRUE(writer->isConnected());
    size_t firstSecond = 0;
    for (const FlvTag& t : s_tags)
        if ((t.isVideoFrame() || t.isAudioFrame()) && t.time < 1000)
            ++firstSecond;
    const int frames = feed(0, firstSecond);
    ASSERT_GT(frames, 0);
    const auto recorded = [&] {
        int pictures = 0, sounds = 0;
        for (const FlvTag& t : readFlv(nginx.recording("writer1"))) {
            pictures += t.isVideoFrame();
            sounds += t.isAudioFrame();
        }
        return std::make_pair(pictures, sounds);
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (recorded().first < frames && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto [pictures, sounds] = recorded();
    EXPECT_EQ(pictures, frames) << "pictures the server has of the " << frames << " written";
    EXPECT_GT(sounds, 0);
    writer->OnStopCommandPacket();
}

TEST_F(WriterPeer, PublishesOverRtmptWhenTheTcpWaysAreOff)
{
    RtmptBridge bridge(STREVIX_SOURCE_DIR, nginx.dir(), nginx.port());
    ASSERT_TRUE(bridge.ready());
    settings.global().setRtmpIgnore1935(true);
    settings.global().setRtmpIgnore80(true);
    writer->render = "rtmp://127.0.0.1/live";
    writer->fallback = static_cast<uint32_t>(bridge.port()); // in place of 80
    start();
    ASSERT_TRUE(writer->isConnected());
    const int frames = feed(0, mediaCount());
    writer->OnStopCommandPacket();
    nginx.stopServer();
    checkRecording(nginx.recording("writer1"), nginx.dir(), frames, 100);
}

TEST_F(WriterPeer, ServerGoneMidStreamIsReportedOnceAndRepairedInPlace)
{
    start();
    ASSERT_TRUE(writer->isConnected());
    const size_t half = mediaCount() / 2;
    feed(0, half / 2);
    nginx.stopServer();
    // Packets go on; the broken link is found and reported once.
    feed(half / 2, half);
    EXPECT_TRUE(writer->isLinkLost());
    EXPECT_EQ(posted.of<NotifyConnectionLostCmd>().size(), 1u);
    EXPECT_EQ(sink.packets.size(), half);

    ASSERT_TRUE(nginx.startServer());
    ConnectionLostReconnectCmd reconnect;
    writer->execCommand(&reconnect);
    // The next packet reconnects; video waits for a key frame, and times start again near 0.
    int frames = 0;
    bool keySeen = false;
    size_t index = 0;
    for (const FlvTag& t : s_tags) {
        if (!(t.isVideoFrame() || t.isAudioFrame()))
            continue;
        if (index++ < half)
            continue;
        if (t.isKeyFrame())
            keySeen = true;
        if (keySeen && t.isVideoFrame())
            ++frames;
    }
    feed(half, mediaCount());
    EXPECT_TRUE(writer->isConnected());
    EXPECT_EQ(posted.of<NotifyConnectionLostReconnectSuccessfullCmd>().size(), 1u);
    writer->OnStopCommandPacket();
    nginx.stopServer();
    checkRecording(nginx.recording("writer1"), nginx.dir(), frames, 100);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the RTMPT transport runs Qt event loops
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
