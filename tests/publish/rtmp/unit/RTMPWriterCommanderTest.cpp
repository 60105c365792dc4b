#include "publish/rtmp/RTMPWriterCommander.h"

#include "core/settings/QualityLevels.h"
#include "core/text/TextHelpers.h"
#include "publish/rtmp/RtmpStream.h"
#include "publish/rtmp/RtmpUrl.h"
#include "tests/core/support/LogCapture.h"
#include "tests/publish/rtmp/WriterTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

bool anyLine(const LogCapture& c, const std::function<bool(const std::string&)>& f)
{
    const auto lines = c.infoTexts();
    return std::any_of(lines.begin(), lines.end(), f);
}

bool logged(const LogCapture& c, const std::string& text)
{
    return anyLine(c, [&](const std::string& l) { return l == text; });
}

// A transport whose connection fails, with the given reason.
class TunnelFailingProto : public FakeProto {
public:
    explicit TunnelFailingProto(RtmpRefusal failure) : m_failure(std::move(failure)) {}
    bool connect(uint8_t[4]) override
    {
        if (m_failure.kind != RtmpRefusalKind::None)
            noteTransportFailure(m_failure.kind, m_failure.code);
        setFailed();
        return false;
    }

private:
    RtmpRefusal m_failure;
};

class WriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writer = std::make_unique<TestWriter>(&root, "RTMPWriterCommander", &settings.root);
        writer->connect(&sink, 0, 0);
        writer->connect(&sink, 1, 1);
        SetProfileLevelTypeCmd level(settings::LevelHigh);
        writer->execCommand(&level);
        SetStreamNameCmd name;
        static_cast<SetStreamNameCmdPayload&>(name).name = "my stream/1";
        writer->execCommand(&name);
        // Every attempt gets a fake transport behind the scripted server, or fails when the
        // attempt's index is listed.
        writer->transports = [this](RTMPWriterCommander::Transport transport) -> std::unique_ptr<RtmpProto> {
            const size_t index = attempts.size();
            auto p = std::make_unique<AttemptProto>(this, transport);
            p->waitsForServer = flushWaitsForServer;
            p->fail = std::find(failing.begin(), failing.end(), index) != failing.end() || failAll;
            servers.push_back(std::make_unique<ScriptedServer>());
            server = servers.back().get();
            server->publishCode = publishCode;
            server->connectError = connectError;
            server->createStreamAnswersText = createStreamAnswersText;
            p->onWrite = [s = server](FakeProto& fp, const Bytes& b) { (*s)(fp, b); };
            current = p.get();
            return p;
        };
    }

    void TearDown() override { writer.reset(); }

    class AttemptProto : public FakeProto {
    public:
        AttemptProto(WriterTest* t, RTMPWriterCommander::Transport transport) : m_test(t), m_transport(transport) {}
        bool setup(const std::string& host, uint32_t port, int timeoutMs, int sendSize) override
        {
            m_test->attempts.push_back({m_transport, port, host});
            return FakeProto::setup(host, port, timeoutMs, sendSize);
        }
        bool connect(uint8_t address[4]) override
        {
            if (fail) {
                setFailed();
                return false;
            }
            return FakeProto::connect(address);
        }
        bool flushWaitsForServer() const override { return waitsForServer; }
        bool fail = false;
        bool waitsForServer = false;

    private:
        WriterTest* m_test;
        RTMPWriterCommander::Transport m_transport;
    };

    void start()
    {
        CommandPacket marker;
        marker.kind = CommandPacket::Start;
        writer->OnStartCommandPacket(&marker);
    }

    void stop() { writer->OnStopCommandPacket(); }

    void send(std::unique_ptr<Packet> p, int pin) { writer->ReceivePacket(p.release(), pin); }

    void initAvcc(std::vector<uint8_t> record)
    {
        avcc = std::move(record);
        InitRTMPWriterCmd init;
        init.avcc = avcc.data();
        init.avccLength = static_cast<int>(avcc.size());
        writer->execCommand(&init);
    }

    LogCapture capture;
    PostedCommands posted;
    TestSettings settings;
    TestRoot root;
    CaptureSink sink;
    // One server per attempt; server is the latest.
    std::vector<std::unique_ptr<ScriptedServer>> servers;
    ScriptedServer* server = nullptr;
    std::string publishCode = "NetStream.Publish.Start";
    std::string connectError;
    bool createStreamAnswersText = false;
    std::unique_ptr<TestWriter> writer;
    std::vector<Attempt> attempts;
    std::vector<size_t> failing;
    bool failAll = false;
    bool flushWaitsForServer = false; // each attempt's transport flushes with a request and its reply
    FakeProto* current = nullptr;
    std::vector<uint8_t> avcc;
};

TEST(RtmpUrl, SplitsHostAndApplication)
{
    EXPECT_EQ(RTMPWriterCommander::urlHost("rtmp://h/a/b"), "h");
    EXPECT_EQ(RTMPWriterCommander::urlApp("rtmp://h/a/b"), "a/b");
    EXPECT_EQ(RTMPWriterCommander::urlHost("rtmp:\\\\h:1935\\a"), "h:1935");
    EXPECT_EQ(RTMPWriterCommander::urlApp("rtmp://h"), "");
}

TEST(RtmpUrl, PercentEncodingAndMasking)
{
    EXPECT_EQ(rtmpurl::percentEncode("channel 1200Kbps"), "channel%201200Kbps");
    EXPECT_EQ(rtmpurl::percentEncode("a/b=c~d-e_f.g"), "a%2Fb%3Dc~d-e_f.g");
    EXPECT_EQ(rtmpurl::maskSecrets("rtmp://h/app/c/username=u/password=se%2Fcret/isAutoLive=true"),
              "rtmp://h/app/c/username=u/password=*********/isAutoLive=true");
    EXPECT_EQ(rtmpurl::maskSecrets("rtmp://h/app/password=abc"), "rtmp://h/app/password=***");
    EXPECT_EQ(rtmpurl::maskSecrets("rtmp://h/app/name"), "rtmp://h/app/name");
}

struct AudioByteCase {
    int codec, rate, channels;
    uint8_t expected;
};

class FlvAudioHeader : public ::testing::TestWithParam<AudioByteCase> {};

TEST_P(FlvAudioHeader, Byte)
{
    const auto& c = GetParam();
    EXPECT_EQ(flvAudioHeaderByte(c.codec, c.rate, c.channels), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FlvAudioHeader,
                         ::testing::Values(AudioByteCase{AudioFrame::Mp3, 44100, 2, 0x2F},
                                           AudioByteCase{AudioFrame::Nellymoser, 22050, 1, 0x6A},
                                           AudioByteCase{AudioFrame::Adpcm, 11025, 1, 0x16},
                                           AudioByteCase{AudioFrame::Pcm, 8000, 1, 0x02}));

TEST(FlvAudio, AacConfig)
{
    EXPECT_EQ(aacAudioSpecificConfig(44100, 2), 0x1210);
    EXPECT_EQ((aacAudioSpecificConfig(16000, 1) >> 7) & 15, 8);
    EXPECT_EQ((aacAudioSpecificConfig(48000, 2) >> 7) & 15, 3);
}

TEST_F(WriterTest, ApplicationPathEncodesEveryValue)
{
    SetQuorvanChannelCmd channel("chan/x", "", 7);
    writer->execCommand(&channel);
    start();
    const std::string url = writer->serverUrl();
    EXPECT_EQ(url,
              "rtmp://127.0.0.1/live/chan%2Fx/username=user/password=pa%2Fss%20word/isAutoLive=false/autoVOD=false"
              "/autoAutopilot=false/autoRecord=false/iphone=false/bitRate=1200/title=chan%2Fx%201200Kbps"
              "/macId=00-11-22-33-44-55");
    EXPECT_EQ(writer->streamName(), "my%20stream%2F1");
    // The password is never logged as it is.
    EXPECT_FALSE(anyLine(capture, [](const std::string& l) { return l.find("pa%2Fss%20word") != std::string::npos; }));
    EXPECT_TRUE(anyLine(capture, [](const std::string& l) {
        return l.find("RTMPWriterCommander::Connect Server: ") == 0 && l.find("/password=**************/") != std::string::npos;
    }));
}

// The keyring is asked on the application's thread only: a start on the writer's thread
// publishes with the secrets handed over.
TEST_F(WriterTest, StartPublishesWithTheSecretsHandedOverAndAsksNoKeyring)
{
    setRtmpSecrets({"handed/over", "", ""});
    settings.keyring->calls = 0;
    start();
    EXPECT_NE(writer->serverUrl().find("/password=handed%2Fover/"), std::string::npos) << writer->serverUrl();
    EXPECT_EQ(settings.keyring->calls, 0);
}

TEST_F(WriterTest, ZeroBitratesLeaveOutBitRateAndAspectCodesAddTheirParts)
{
    settings.root.getH264Settings(3)->setVideoBitrate(0);
    settings.root.getGeneralSettings(3)->setAudioBitrate(0);
    settings.root.getCurrentGeneralSettings()->setAspectRatio(2);
    SetQuorvanChannelCmd channel("channel", "", 1);
    writer->execCommand(&channel);
    const std::string path = writer->composeApplicationPath();
    EXPECT_EQ(path.find("/bitRate="), std::string::npos);
    EXPECT_NE(path.find("/title=channel%200Kbps"), std::string::npos) << path;
    EXPECT_NE(path.find("/aspectWidth=16/aspectHeight=9"), std::string::npos);
    settings.root.getCurrentGeneralSettings()->setAspectRatio(1);
    EXPECT_EQ(writer->composeApplicationPath().find("aspect"), std::string::npos);
}

TEST_F(WriterTest, AllWaysFailingAtStartReportsCodeOneInOrder)
{
    failAll = true;
    start();
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[0].transport, RTMPWriterCommander::Transport::Tcp);
    EXPECT_EQ(attempts[0].port, 1935u);
    EXPECT_EQ(attempts[1].transport, RTMPWriterCommander::Transport::Tcp);
    EXPECT_EQ(attempts[1].port, 80u);
    EXPECT_EQ(attempts[2].transport, RTMPWriterCommander::Transport::Http);
    EXPECT_EQ(attempts[2].port, 80u);
    auto errors = posted.of<BroadcastErrorNotifyCmd>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code, BroadcastError::ServerConnection);
    EXPECT_FALSE(writer->isConnected());
    EXPECT_TRUE(logged(capture, "RTMPWriterCommander: RTMP Connecting through HTTP port 80 Fail"));
    stop();
}

TEST_F(WriterTest, FallsBackToPortEightyThenRtmpt)
{
    failing = {0};
    start();
    ASSERT_EQ(attempts.size(), 2u);
    EXPECT_EQ(attempts[1].port, 80u);
    EXPECT_TRUE(writer->isConnected());
    stop();

    attempts.clear();
    failing = {0, 1};
    writer->clock += 20000;
    start();
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[2].transport, RTMPWriterCommander::Transport::Http);
    EXPECT_TRUE(writer->isConnected());
    stop();
}

// Both fall-backs go to their own port whatever port the URL names, and the progress texts
// name the port they go to.
struct FallbackPortCase {
    const char* name;
    uint32_t fallback;
};

class WriterFallbackPort : public WriterTest, public ::testing::WithParamInterface<FallbackPortCase> {};

TEST_P(WriterFallbackPort, BothFallBacksGoToThePortTheScreenShows)
{
    const uint32_t port = GetParam().fallback;
    writer->fallback = port;
    writer->ingest = "rtmp://127.0.0.1:1936/live";
    failing = {0, 1};
    start();
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[0].host, "127.0.0.1:1936"); // the URL's own port first
    EXPECT_EQ(attempts[1].transport, RTMPWriterCommander::Transport::Tcp);
    EXPECT_EQ(attempts[1].host, "127.0.0.1");
    EXPECT_EQ(attempts[1].port, port);
    EXPECT_EQ(attempts[2].transport, RTMPWriterCommander::Transport::Http);
    EXPECT_EQ(attempts[2].host, "127.0.0.1");
    EXPECT_EQ(attempts[2].port, port);
    EXPECT_TRUE(writer->isConnected());
    std::vector<std::string> texts;
    for (auto* c : posted.of<ShowStartingProgressCmd>())
        texts.push_back(c->text.toStdString());
    const std::string level = " [" + translateConst(settings::levelDisplayName(3)).toStdString() + "]";
    const auto shown = [&](const std::string& end) {
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
            return t.size() >= end.size() && t.compare(t.size() - end.size(), end.size(), end) == 0;
        });
    };
    EXPECT_TRUE(shown(level + " port " + std::to_string(port)));
    EXPECT_TRUE(shown(level + " http " + std::to_string(port)));
    stop();
}

INSTANTIATE_TEST_SUITE_P(Table, WriterFallbackPort,
                         ::testing::Values(FallbackPortCase{"Eighty", 80}, FallbackPortCase{"Moved", 8080}),
                         [](const auto& info) { return std::string(info.param.name); });

// The periodic flush is the only write while video waits for a key frame: when it fails, the
// link is reported lost there and then, not at some later media write.
TEST_F(WriterTest, FailedPeriodicFlushReportsTheLinkLost)
{
    initAvcc({1, 0x42, 0, 0x1E, 0xFF});
    start();
    ASSERT_TRUE(writer->isConnected());
    send(aacFrame(5000), 1); // gathered in the send buffer
    current->failNextFlush = true;
    writer->clock += 100000;
    send(h264Frame(5040, false), 0); // held until a key frame: nothing is written for it
    EXPECT_EQ(posted.of<NotifyConnectionLostCmd>().size(), 1u);
    EXPECT_TRUE(writer->isLinkLost());
    EXPECT_TRUE(logged(capture, "RTMPWriterCommander: flush failed, link lost"));
    stop();
}

// A coded picture leaves with the sound gathered before it as soon as it is written where a flush
// is one write; where each flush is a request that waits for the server's reply, what is
// written is gathered up to the flush interval.
struct PictureFlushCase {
    const char* name;
    bool flushWaitsForServer;
};

class WriterPictureFlush : public WriterTest, public ::testing::WithParamInterface<PictureFlushCase> {};

TEST_P(WriterPictureFlush, APictureLeavesAtOnceUnlessAFlushWaitsForTheServer)
{
    flushWaitsForServer = GetParam().flushWaitsForServer;
    initAvcc({1, 0x42, 0, 0x1E, 0xFF});
    start();
    ASSERT_TRUE(writer->isConnected());
    send(aacFrame(5000), 1);
    send(h264Frame(5040, true), 0);
    const size_t atOnce = GetParam().flushWaitsForServer ? 0u : 2u; // the header and the message
    EXPECT_EQ(server->mediaOfKind(RtmpPacketObject::KindVideo).size(), atOnce);
    EXPECT_EQ(server->mediaOfKind(RtmpPacketObject::KindAudio).size(), atOnce);
    send(aacFrame(5060), 1); // gathered for the next picture or the interval
    EXPECT_EQ(server->mediaOfKind(RtmpPacketObject::KindAudio).size(), atOnce);
    writer->clock += settings.global().getRtmpFlushInterval() + 1;
    send(aacFrame(5080), 1);
    EXPECT_EQ(server->mediaOfKind(RtmpPacketObject::KindVideo).size(), 2u);
    EXPECT_EQ(server->mediaOfKind(RtmpPacketObject::KindAudio).size(), 3u);
    stop();
    EXPECT_EQ(server->mediaOfKind(RtmpPacketObject::KindAudio).size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Transports, WriterPictureFlush,
                         ::testing::Values(PictureFlushCase{"OneWrite", false},
                                           PictureFlushCase{"RequestAndReply", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WriterTest, IgnoreSettingsSkipAttempts)
{
    settings.global().setRtmpIgnore1935(true);
    settings.global().setRtmpIgnore80(true);
    settings.global().setRtmpIgnoreHttp(true);
    start();
    EXPECT_TRUE(attempts.empty());
    EXPECT_EQ(posted.of<BroadcastErrorNotifyCmd>().size(), 1u);
    EXPECT_TRUE(logged(capture, "RTMPWriterCommander: RTMP Connect Skip"));
    stop();
    EXPECT_TRUE(logged(capture, "RTMPWriterCommander::OnStopCommandPacket() leave"));
}

TEST_F(WriterTest, PublishesHeadersOnceAndHoldsVideoUntilAKeyFrame)
{
    initAvcc({1, 0x42, 0, 0x1E, 0xFF});
    start();
    ASSERT_TRUE(writer->isConnected());
    send(h264Frame(5000, false), 0); // held: the first video on a connection is a key frame
    send(aacFrame(5010), 1);
    send(h264Frame(5040, true), 0);
    send(h264Frame(5080, false), 0);
    stop();

    // Every packet is passed on unchanged on its own pin.
    ASSERT_EQ(sink.pins, (std::vector<int>{0, 1, 0, 0}));
    auto videos = server->mediaOfKind(RtmpPacketObject::KindVideo);
    auto audios = server->mediaOfKind(RtmpPacketObject::KindAudio);
    {
        ASSERT_EQ(videos.size(), 3u);
        EXPECT_EQ(Bytes(videos[0]->body(), videos[0]->body() + videos[0]->length),
                  (Bytes{0x17, 0, 0, 0, 0, 1, 0x42, 0, 0x1E, 0xFF}));
        videos.erase(videos.begin());
    }
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[0]->body()[0], 0x17);
    EXPECT_EQ(videos[0]->body()[1], 0x01);
    EXPECT_EQ(videos[0]->length, 305);
    EXPECT_EQ(videos[1]->body()[0], 0x27);
    ASSERT_EQ(audios.size(), 2u);
    EXPECT_EQ(Bytes(audios[0]->body(), audios[0]->body() + 4), (Bytes{0xAF, 0x00, 0x12, 0x10}));
    EXPECT_EQ(audios[1]->body()[1], 0x01);
    EXPECT_EQ(audios[1]->length, 102);
    // Times start at the broadcast's first packet.
    EXPECT_EQ(audios[0]->absoluteTime, 10);
    EXPECT_EQ(videos[0]->absoluteTime, 40);
    EXPECT_EQ(videos[1]->absoluteTime, 80);
    EXPECT_EQ(server->publishedNames, (std::vector<std::string>{"my%20stream%2F1"}));
}

TEST_F(WriterTest, FramesAfterADropWaitForTheNextKeyFrame)
{
    start();
    send(h264Frame(0, true), 0);
    auto dropped = h264Frame(40, false);
    dropped->dropMark = 1;
    send(std::move(dropped), 0);
    send(h264Frame(80, false), 0);
    send(h264Frame(120, true), 0);
    stop();
    auto videos = server->mediaOfKind(RtmpPacketObject::KindVideo);
    ASSERT_EQ(videos.size(), 2u);
    EXPECT_EQ(videos[1]->absoluteTime, 120);
    EXPECT_EQ(sink.pins.size(), 4u);
}

TEST_F(WriterTest, OtherPixelTypesAndEmptyFramesPassUnsent)
{
    start();
    auto raw = h264Frame(0, true);
    raw->pixelFormat = PixelYUV12;
    send(std::move(raw), 0);
    send(std::make_unique<VideoFrame>(0, 0), 0);
    stop();
    EXPECT_TRUE(server->mediaOfKind(RtmpPacketObject::KindVideo).empty());
    EXPECT_EQ(sink.pins.size(), 2u);
}

TEST_F(WriterTest, FrameTooLargeForOneMessageIsPassedOnUnsent)
{
    start();
    send(h264Frame(0, true), 0);
    // A frame claiming more bytes than an RTMP message can carry (its buffer is never read).
    static uint8_t small[16];
    auto big = h264Frame(40, true, 0);
    big->setExternalBuffer(small, RTMPWriterCommander::kMaxMessageBody);
    send(std::move(big), 0);
    auto audio = aacFrame(50, 0);
    audio->setExternalBuffer(small, RTMPWriterCommander::kMaxMessageBody);
    send(std::move(audio), 1);
    send(h264Frame(80, false), 0);
    stop();
    EXPECT_EQ(sink.pins, (std::vector<int>{0, 0, 1, 0}));
    auto videos = server->mediaOfKind(RtmpPacketObject::KindVideo);
    ASSERT_FALSE(videos.empty());
    EXPECT_EQ(videos.back()->absoluteTime, 80);
    EXPECT_TRUE(server->mediaOfKind(RtmpPacketObject::KindAudio).empty());
}

TEST_F(WriterTest, CsvLogHasOneLinePerMessage)
{
    TempFolder data;
    const char* before = std::getenv("XDG_DATA_HOME");
    const std::string saved = before ? before : "";
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    std::filesystem::create_directories(data.path() + "Strevix");
    settings.global().setRtmpLog(true);
    initAvcc({1, 0x42, 0, 0x1E, 0xFF});
    start();
    send(h264Frame(1000, true), 0);
    send(aacFrame(1010), 1);
    stop();
    if (before)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    const std::string csv = readFile(data.path() + "Strevix/rtmp.csv");
    EXPECT_EQ(csv.rfind("Type;Size;Time;Delta\n", 0), 0u) << csv;
    EXPECT_NE(csv.find("Video;000305;000000;0\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("Amp4a;000004;000010;10\n"), std::string::npos) << csv;
    EXPECT_NE(csv.find("Audio;000102;000010;0\n"), std::string::npos) << csv;
}

// The encoder is asked for a key picture whenever the writer must wait for one: after each
// connect (the first one and the repair in place) and after a drop.
TEST_F(WriterTest, AsksForAKeyFrameAfterEveryConnectAndDrop)
{
    std::vector<int> requests;
    writer->setKeyFrameRequest([&](int level) { requests.push_back(level); });
    start();
    EXPECT_EQ(requests, (std::vector<int>{3}));
    send(h264Frame(0, true), 0);
    auto dropped = h264Frame(40, false);
    dropped->dropMark = 1;
    send(std::move(dropped), 0);
    EXPECT_EQ(requests, (std::vector<int>{3, 3}));
    current->setFailed();
    send(h264Frame(80, true), 0);
    ASSERT_TRUE(writer->isLinkLost());
    ConnectionLostReconnectCmd reconnect;
    writer->execCommand(&reconnect);
    send(aacFrame(9000), 1);
    ASSERT_TRUE(writer->isConnected());
    EXPECT_EQ(requests, (std::vector<int>{3, 3, 3}));
    stop();
}

TEST_F(WriterTest, PacketBeforeStartIsOnlyLogged)
{
    send(h264Frame(0, true), 0);
    EXPECT_TRUE(sink.pins.empty());
    EXPECT_TRUE(logged(capture, "RTMPWriterCommander::ReceivePacket: INVALID call (Start - Stop - Processing ERROR)"));
}

TEST_F(WriterTest, LostLinkIsReportedOnceAndRepairedInPlace)
{
    start();
    send(h264Frame(1000, true), 0);
    send(aacFrame(1010), 1);
    ASSERT_TRUE(writer->isConnected());
    // The next write fails: a broken link.
    current->setFailed();
    send(h264Frame(1040, false), 0);
    send(aacFrame(1050), 1);
    EXPECT_TRUE(writer->isLinkLost());
    EXPECT_FALSE(writer->isConnected());
    EXPECT_EQ(posted.of<NotifyConnectionLostCmd>().size(), 1u);
    EXPECT_EQ(posted.of<NotifyConnectionLostCmd>()[0]->profileLevel, settings::LevelHigh);

    // The health monitor asks; the next packet reconnects.
    ConnectionLostReconnectCmd reconnect;
    writer->execCommand(&reconnect);
    ASSERT_TRUE(writer->isReconnectRequested());
    send(aacFrame(9000), 1);
    EXPECT_TRUE(writer->isConnected());
    EXPECT_FALSE(writer->isLinkLost());
    EXPECT_EQ(writer->timeBaseMs(), 9000);
    EXPECT_EQ(posted.of<NotifyConnectionLostReconnectSuccessfullCmd>().size(), 1u);
    EXPECT_EQ(root.requestedLevels, (std::vector<int>{3}));
    // The new name is encoded like the first one.
    EXPECT_EQ(server->publishedNames, (std::vector<std::string>{"next%20name%2F1"}));
    // The new stream starts with its first picture: the sound before it is not sent.
    EXPECT_TRUE(server->mediaOfKind(RtmpPacketObject::KindAudio).empty());
    send(h264Frame(9040, true), 0);
    send(aacFrame(9050), 1);
    stop();
    auto audios = server->mediaOfKind(RtmpPacketObject::KindAudio);
    ASSERT_EQ(audios.size(), 2u); // the AAC header again, then the frame
    EXPECT_EQ(audios[0]->body()[1], 0x00);
    EXPECT_EQ(audios[1]->absoluteTime, 50);
    auto videos = server->mediaOfKind(RtmpPacketObject::KindVideo);
    ASSERT_FALSE(videos.empty());
    EXPECT_EQ(videos.back()->absoluteTime, 40);
}

TEST_F(WriterTest, ReconnectionSequencesSkipPortEightyExceptEveryTenth)
{
    start();
    ASSERT_TRUE(writer->isConnected());
    failAll = true;
    for (int sequence = 1; sequence <= 10; ++sequence) {
        current->setFailed();
        send(aacFrame(sequence * 100.0), 1);
        ASSERT_TRUE(writer->isLinkLost()) << sequence;
        ConnectionLostReconnectCmd reconnect;
        writer->execCommand(&reconnect);
        attempts.clear();
        send(aacFrame(sequence * 100.0 + 1), 1);
        if (sequence < 10) {
            EXPECT_EQ(attempts.size(), 1u) << sequence;
        } else {
            EXPECT_EQ(attempts.size(), 3u);
        }
    }
    EXPECT_TRUE(logged(capture, "RTMPWriterCommander: RTMP HTTP reconnection skipped"));
    stop();
}

TEST_F(WriterTest, ForcedResetAbortsTheSequence)
{
    // The reset comes while the attempt on 1935 waits for the server->
    writer->transports = [this](RTMPWriterCommander::Transport transport) -> std::unique_ptr<RtmpProto> {
        auto p = std::make_unique<AttemptProto>(this, transport);
        p->onWrite = [this](FakeProto&, const Bytes&) {
            ForceResetCommanderOnStuckCmd reset;
            writer->execCommand(&reset);
        };
        return p;
    };
    start();
    EXPECT_EQ(attempts.size(), 1u);
    EXPECT_TRUE(logged(capture, "RTMPWriterCommander: Connection Aborted"));
    EXPECT_FALSE(writer->isConnected());
    // The aborted start is a failed start, reported as one.
    auto errors = posted.of<BroadcastErrorNotifyCmd>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code, BroadcastError::ServerConnection);
    stop();
}

// A lost link is repaired in place for as long as it stays lost, up to the repair window: a
// repair that the watchdog aborts (a server that accepts and never answers) and one that the
// server refuses (the name it still holds for the lost session) are failed repairs, each
// reported lost again so that the health monitor asks for the next one. A repair that
// succeeds starts the window again; the first failed repair past the window stops the
// broadcast with code 1, with the server's refusal as its detail, and asks for no more.
TEST_F(WriterTest, RepairsGoOnWhileTheLinkStaysLostUntilTheRepairWindowIsOver)
{
    start();
    ASSERT_TRUE(writer->isConnected());
    enum class Next { Abort, RefuseName, Publish };
    Next next = Next::Abort;
    writer->transports = [this, &next](RTMPWriterCommander::Transport transport) -> std::unique_ptr<RtmpProto> {
        auto p = std::make_unique<AttemptProto>(this, transport);
        servers.push_back(std::make_unique<ScriptedServer>());
        ScriptedServer* s = servers.back().get();
        server = s;
        if (next == Next::RefuseName)
            s->publishCode = "NetStream.Publish.BadName";
        p->onWrite = [this, s, abort = next == Next::Abort](FakeProto& fp, const Bytes& b) {
            if (abort) {
                ForceResetCommanderOnStuckCmd reset;
                writer->execCommand(&reset);
                return;
            }
            (*s)(fp, b);
        };
        current = p.get();
        return p;
    };
    double time = 1000;
    // The health monitor's request 10 s after the last report, and the packet that runs it.
    const auto repair = [this, &time] {
        writer->clock += 10000;
        ConnectionLostReconnectCmd reconnect;
        writer->execCommand(&reconnect);
        send(aacFrame(time++), 1);
    };
    // The link breaks; repairs, aborted and refused in turn, fail for as long as the window
    // lasts. Returns how many failed.
    const auto loseAndFailRepairsWithinTheWindow = [&] {
        current->setFailed();
        // (a picture: a repaired link sends no sound before its first one)
        send(h264Frame(time++, true), 0);
        EXPECT_TRUE(writer->isLinkLost());
        const double lostAt = writer->clock;
        int failed = 0;
        while (writer->clock + 10000 - lostAt < RTMPWriterCommander::kRepairWindowMs) {
            next = failed % 2 == 0 ? Next::Abort : Next::RefuseName;
            const size_t lost = posted.of<NotifyConnectionLostCmd>().size();
            repair();
            ++failed;
            EXPECT_TRUE(writer->isLinkLost()) << failed;
            EXPECT_EQ(posted.of<NotifyConnectionLostCmd>().size(), lost + 1) << failed; // the next one is asked for
            EXPECT_TRUE(posted.of<BroadcastErrorNotifyCmd>().empty()) << failed;
        }
        return failed;
    };

    // Five minutes of repairs every 10 s.
    EXPECT_GE(loseAndFailRepairsWithinTheWindow(), 25);
    EXPECT_TRUE(logged(capture, "RTMPWriterCommander: repair 2 refused (NetStream.Publish.BadName), the next one follows"));
    // The next repair succeeds: the window starts again.
    next = Next::Publish;
    repair();
    ASSERT_TRUE(writer->isConnected());
    ASSERT_TRUE(posted.of<BroadcastErrorNotifyCmd>().empty());

    const int failed = loseAndFailRepairsWithinTheWindow();
    const size_t lost = posted.of<NotifyConnectionLostCmd>().size();
    next = Next::RefuseName;
    repair();
    auto errors = posted.of<BroadcastErrorNotifyCmd>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code, BroadcastError::ServerConnection);
    // Why the show ends: the server stayed out of reach for five minutes, and its last answer.
    EXPECT_EQ(errors[0]->detail.toStdString(),
              "The server could not be reached for 5 minutes,\nso the broadcast has ended.\nThe server refused the "
              "stream name.\nCheck the stream name; it may be in use already. (NetStream.Publish.BadName)");
    EXPECT_EQ(posted.of<NotifyConnectionLostCmd>().size(), lost); // no further repair asked for
    EXPECT_FALSE(writer->isConnected());
    EXPECT_TRUE(logged(capture, "RTMPWriterCommander: Connection Aborted"));
    EXPECT_TRUE(anyLine(capture, [&](const std::string& l) {
        return l.find("RTMPWriterCommander: the link stayed lost for 300 s through " + std::to_string(failed + 1) +
                      " failed repairs in place, the broadcast stops") == 0;
    }));
    stop();
}

TEST_F(WriterTest, StartSoonAfterAStopWaitsForTheRest)
{
    start();
    EXPECT_TRUE(writer->pauses.empty());
    stop();
    writer->clock += 3000;
    start();
    ASSERT_EQ(writer->pauses.size(), 1u);
    EXPECT_DOUBLE_EQ(writer->pauses[0], 5000);
    bool shown = false;
    for (auto* c : posted.of<ShowStartingProgressCmd>())
        shown = shown || c->text == "Waiting to publish stream 5.00 sec";
    EXPECT_TRUE(shown);
    stop();
}

TEST_F(WriterTest, QueriesAnswerOnlyWhenConnected)
{
    GetServerIpCmd ip;
    ip.serverIp = 42;
    writer->execCommand(&ip);
    EXPECT_EQ(ip.serverIp, 42);
    start();
    writer->execCommand(&ip);
    EXPECT_EQ(ip.serverIp, 0x0100007F);
    GetPingTimeCmd ping;
    writer->execCommand(&ping);
    EXPECT_GE(ping.pingMs, 0);
    stop();
}

TEST_F(WriterTest, RenderServerTakesTheChannelAsStreamName)
{
    settings.global().setOutputRenderUse(true);
    start();
    ASSERT_TRUE(writer->isConnected());
    ASSERT_FALSE(attempts.empty());
    EXPECT_EQ(attempts[0].host, "127.0.0.1");
    EXPECT_EQ(server->publishedNames, (std::vector<std::string>{"channel"}));
    stop();
}

TEST_F(WriterTest, RefusedPublishFailsTheAttempt)
{
    publishCode = "NetStream.Publish.BadName";
    failing = {1, 2};
    start();
    EXPECT_FALSE(writer->isConnected());
    EXPECT_TRUE(logged(capture, "RtmpPublish fail"));
    stop();
}

// A start that the server refuses tells the user why, with the server's status code; the
// code is logged as well. A refusal is an answer: no fall-back follows it.
struct RefusalCase {
    const char* name;
    const char* connectError;
    const char* publishCode;
    bool createStreamAnswersText;
    const char* log;
    const char* detail;
};

class WriterRefusal : public WriterTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WriterRefusal, ReachesTheUserWithTheServersCode)
{
    const RefusalCase& c = GetParam();
    connectError = c.connectError;
    publishCode = c.publishCode;
    createStreamAnswersText = c.createStreamAnswersText;
    start();
    EXPECT_FALSE(writer->isConnected());
    EXPECT_EQ(attempts.size(), 1u);
    EXPECT_TRUE(logged(capture, "RTMPWriterCommander: the server refused, no fall-back"));
    auto errors = posted.of<BroadcastErrorNotifyCmd>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code, BroadcastError::ServerConnection);
    EXPECT_EQ(errors[0]->detail.toStdString(), c.detail);
    if (*c.log) {
        EXPECT_TRUE(logged(capture, c.log)) << c.log;
    }
    stop();
}

// When the HTTP tunnel is the only way tried (the direct ways turned off in the settings) and it
// can say why it failed, the user is told that: the tunnel's figure is part of the sentence. When
// the ways straight to the server were tried too and nothing answered them, the tunnel, only the
// last resort, is not blamed: the start reached no server, and the box says no more.
TEST_F(WriterTest, TheTunnelsReasonIsTheDetailOnlyWhereTheTunnelWasTheWayTried)
{
    struct TunnelCase {
        RtmpRefusal failure;
        std::string detail;
    };
    for (const bool direct : {false, true})
    for (const TunnelCase& c : {
             TunnelCase{{RtmpRefusalKind::TunnelStatus, "404"},
                        "The HTTP tunnel (RTMPT) failed: the server answered with HTTP 404."},
             TunnelCase{{RtmpRefusalKind::TunnelTooLarge, "32"}, "The HTTP tunnel (RTMPT) failed: the reply exceeded 32 MiB."},
             TunnelCase{{RtmpRefusalKind::TunnelNoReply, "20"}, "The HTTP tunnel (RTMPT) failed: no reply within 20 s."},
             TunnelCase{{RtmpRefusalKind::TunnelUnreachable, ""}, "The HTTP tunnel (RTMPT) could not reach the server."},
         }) {
        SCOPED_TRACE(direct ? "the direct ways tried first" : "the tunnel alone");
        // (The connection settings of the advanced preferences.)
        settings.global().setRtmpIgnore1935(!direct);
        settings.global().setRtmpIgnore80(!direct);
        const size_t before = posted.of<BroadcastErrorNotifyCmd>().size();
        writer->transports = [this, &c](RTMPWriterCommander::Transport transport) -> std::unique_ptr<RtmpProto> {
            auto p = std::make_unique<TunnelFailingProto>(transport == RTMPWriterCommander::Transport::Http ? c.failure
                                                                                                          : RtmpRefusal{});
            current = p.get();
            return p;
        };
        start();
        auto errors = posted.of<BroadcastErrorNotifyCmd>();
        ASSERT_EQ(errors.size(), before + 1) << c.detail;
        EXPECT_EQ(errors.back()->code, BroadcastError::ServerConnection);
        EXPECT_EQ(errors.back()->detail.toStdString(), direct ? std::string() : c.detail);
        stop();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriterRefusal,
    ::testing::Values(
        RefusalCase{"BadName", "", "NetStream.Publish.BadName", false, "RtmpStream: Publish refused (NetStream.Publish.BadName)",
                    "The server refused the stream name.\nCheck the stream name; it may be in use already. "
                    "(NetStream.Publish.BadName)"},
        RefusalCase{"Denied", "", "NetStream.Publish.Denied", false, "RtmpStream: Publish refused (NetStream.Publish.Denied)",
                    "The server refused to publish the stream. (NetStream.Publish.Denied)"},
        // The service's address carries the account's login: its refused connect is a refused login.
        RefusalCase{"ServiceConnectRejected", "NetConnection.Connect.Rejected", "NetStream.Publish.Start", false,
                    "RtmpStream: _result refused (NetConnection.Connect.Rejected)",
                    "The server refused the login.\nCheck your user name and password. (NetConnection.Connect.Rejected)"},
        RefusalCase{"CreateStreamText", "", "NetStream.Publish.Start", true, "RtmpStream: CreateStream can't find answer object",
                    "The server's answer could not be understood."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST_F(WriterTest, AStartThatReachesNoServerHasNoDetail)
{
    failAll = true;
    start();
    auto errors = posted.of<BroadcastErrorNotifyCmd>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0]->detail.isEmpty());
    stop();
}

} // namespace

TEST(WriterAcknowledgementWindow, IsASecondOfTheShowAndNeverBelow64KiB)
{
    EXPECT_EQ(RTMPWriterCommander::acknowledgementWindowFor(2500.0 + 128.0), 328500u);
    EXPECT_EQ(RTMPWriterCommander::acknowledgementWindowFor(300.0), 65536u);
    EXPECT_EQ(RTMPWriterCommander::acknowledgementWindowFor(0.0), 65536u);
    EXPECT_EQ(RTMPWriterCommander::acknowledgementWindowFor(-5.0), 65536u);
    EXPECT_EQ(RTMPWriterCommander::acknowledgementWindowFor(1e12), 0x7FFFFFFFu);
}
