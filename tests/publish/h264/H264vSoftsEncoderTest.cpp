#include "publish/h264/AvcBitstream.h"
#include "publish/h264/H264vSoftsEncoder.h"
#include "publish/h264/H264vSoftsEncoderCommander.h"

#include "core/VideoFrame.h"

#include "tests/core/support/LogCapture.h"
#include "tests/platform/codeckit/SyntheticMedia.h"
#include "tests/publish/h264/StageHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

namespace {

// The 4-byte-length NAL units of a coded picture; empty when the framing is broken.
std::vector<int> nalTypes(const Packet& p)
{
    std::vector<int> types;
    size_t pos = 0;
    const auto size = static_cast<size_t>(p.length);
    while (pos + 4 <= size) {
        const size_t n = (size_t(p.data[pos]) << 24) | (size_t(p.data[pos + 1]) << 16) |
                         (size_t(p.data[pos + 2]) << 8) | p.data[pos + 3];
        pos += 4;
        if (n == 0 || n > size - pos)
            return {};
        types.push_back(p.data[pos] & 0x1F);
        pos += n;
    }
    return pos == size ? types : std::vector<int>{};
}

class EncoderStage : public ::testing::Test {
protected:
    PostedCommands posts;
    harness::RecordingRoot root;
    harness::PacketSink sink{&root};
    H264vSoftsEncoderCommander stage{&root, "H264vSoftsEncoderCommander"};

    void SetUp() override
    {
        root.addChild(&stage);
        stage.connect(&sink, 0, 0);
    }
    void configure(int w, int h, int interval, settings::QualityLevelNumber level = settings::LevelCustom)
    {
        ApplyVideoSettingsCmd apply(w, h, 30.0, 0, 400, 0, interval, 0, 0, 0);
        stage.execCommand(&apply);
        SetEncoderProfileCmd profile(level, 1);
        stage.execCommand(&profile);
    }
    void run(int w, int h, int count, double firstMs = 12345.6789)
    {
        stage.deliverCommandPacket(harness::marker(CommandPacket::Start, 10), 0);
        for (int i = 0; i < count; ++i)
            stage.ReceivePacket(harness::yuvFrame(w, h, i, firstMs + i * 33.3333), 0);
        stage.deliverCommandPacket(harness::marker(CommandPacket::Stop, 10), 0);
    }
    std::vector<VideoFrame*> coded()
    {
        std::vector<VideoFrame*> out;
        for (auto& p : sink.packets)
            if (p->type == Packet::Video)
                out.push_back(static_cast<VideoFrame*>(p.get()));
        return out;
    }
};

struct Adjust {
    int w, h, bitrate, interval;
    int ew, eh, ebitrate, einterval;
};
class AdjustTable : public ::testing::TestWithParam<Adjust> {};
TEST_P(AdjustTable, Rules)
{
    Adjust a = GetParam();
    H264vSoftsEncoderCommander::adjustVideoSettings(a.w, a.h, a.bitrate, a.interval);
    EXPECT_EQ(a.w, a.ew);
    EXPECT_EQ(a.h, a.eh);
    EXPECT_EQ(a.bitrate, a.ebitrate);
    EXPECT_EQ(a.interval, a.einterval);
}
INSTANTIATE_TEST_SUITE_P(Table, AdjustTable,
                         ::testing::Values(Adjust{1366, 768, 500, 30, 1368, 770, 500, 30},
                                           Adjust{1280, 721, 10, 0, 1280, 722, 16, 1},
                                           Adjust{1281, 720, 50000, 5000, 1284, 724, 30000, 1000},
                                           Adjust{1279, 720, 16, 1, 1280, 722, 16, 1},
                                           Adjust{640, 360, 30000, 1000, 640, 360, 30000, 1000}));

} // namespace

TEST_F(EncoderStage, TryToApplyAnswersWithTheAdjustedValues)
{
    TryToApplyVideoSettingsCmd ask(1366, 768, 25.0, 0, 10, 0, 0, 0, 0);
    stage.execCommand(&ask);
    EXPECT_EQ(ask.width, 1368);
    EXPECT_EQ(ask.height, 770);
    EXPECT_EQ(ask.bitrate, 16);
    EXPECT_EQ(ask.keyFrameInterval, 1);
    EXPECT_EQ(stage.width(), 0) << "asking changes nothing";
    ApplyVideoSettingsCmd apply(1366, 768, 25.0, 0, 50000, 0, 5000, 0, 0, 1);
    stage.execCommand(&apply);
    EXPECT_EQ(stage.width(), 1368);
    EXPECT_EQ(stage.height(), 770);
    EXPECT_EQ(stage.bitrate(), 30000);
    EXPECT_EQ(stage.keyFrameInterval(), 1000);
    EXPECT_TRUE(stage.highProfile());
}

TEST_F(EncoderStage, ParameterSetsPrecedeTheFirstPictureAndEveryPictureLeaves)
{
    configure(176, 144, 30);
    run(176, 144, 70);
    ASSERT_EQ(root.count(SendSpsPpsCmd::kId), 1) << "once per layer and broadcast";
    ASSERT_FALSE(root.timeline.empty());
    EXPECT_EQ(root.timeline.front(), "sps:10");
    {
        ASSERT_GE(root.timeline.size(), 2u);
        EXPECT_EQ(root.timeline[1], "avcc:10");
        const harness::Announcement* sets = nullptr;
        for (const auto& a : root.executed) {
            if (a.id == SendSpsPpsCmd::kId)
                sets = &a;
            if (a.id == InitRTMPWriterCmd::kId) {
                ASSERT_NE(sets, nullptr);
                EXPECT_EQ(a.first, buildAvcc(sets->first, sets->second));
                EXPECT_EQ(a.profileIndex, 10);
                EXPECT_TRUE(a.main);
            }
        }
    }
    const std::vector<VideoFrame*> pictures = coded();
    ASSERT_EQ(pictures.size(), 70u) << "the encoder is flushed at the stop";
    for (size_t i = 0; i < pictures.size(); ++i) {
        const VideoFrame& f = *pictures[i];
        EXPECT_EQ(f.pixelFormat, PixelH264VSOFTS);
        EXPECT_EQ(f.tag, static_cast<int>(i));
        EXPECT_EQ(f.profileIndex, 10);
        EXPECT_EQ(f.lastFlag, 1);
        EXPECT_EQ(f.width, 176);
        const std::vector<int> types = nalTypes(f);
        ASSERT_FALSE(types.empty()) << "picture " << i << " has whole 4-byte-length units";
        for (int t : types)
            EXPECT_TRUE(t != 7 && t != 8) << "parameter sets travel in the command only";
        const double expected = std::trunc((12345.6789 + i * 33.3333) * 10000.0) * 0.0001;
        EXPECT_DOUBLE_EQ(f.timeStamp, expected);
        const bool key = i == 0 || i == 30 || i == 60;
        EXPECT_EQ(f.keyFrame != 0, key) << "picture " << i;
    }
    EXPECT_EQ(sink.markers, (std::vector<int>{CommandPacket::Start, CommandPacket::Stop}));
    EXPECT_EQ(posts.count(BroadcastErrorNotifyCmd::kId), 0);
    EXPECT_EQ(stage.encoder(), nullptr);
}

// A steady show five minutes in, ended by a stop whose flush collects the pictures still in the
// encoder: no picture was dropped, so no DROP line is logged, and no encoder line carries a
// negative time.
TEST_F(EncoderStage, AStopAfterMinutesOnAirLogsNoDropAndNoNegativeTime)
{
    LogCapture capture;
    configure(320, 240, 30);
    run(320, 240, 40, 5 * 60 * 1000.0);
    ASSERT_EQ(coded().size(), 40u);
    for (const std::string& line : capture.infoTexts()) {
        if (line.rfind("VIDEO Encode", 0) != 0)
            continue;
        EXPECT_EQ(line.find("DROP"), std::string::npos) << line;
        EXPECT_EQ(line.find("(-"), std::string::npos) << line;
    }
}

TEST_F(EncoderStage, FirstPictureGivesABitrateNoticeOfZero)
{
    configure(64, 64, 30);
    run(64, 64, 3, 5000.0);
    ASSERT_GE(root.count(NotifyVideoBitrateCmd::kId), 1);
    for (const auto& a : root.executed)
        if (a.id == NotifyVideoBitrateCmd::kId) {
            EXPECT_EQ(a.value, 0);
            break;
        }
}

TEST_F(EncoderStage, IntervalOneForcesEveryPictureFromTheSecondOn)
{
    configure(64, 64, 1);
    run(64, 64, 5);
    const auto pictures = coded();
    ASSERT_EQ(pictures.size(), 5u);
    for (const VideoFrame* f : pictures)
        EXPECT_TRUE(f->keyFrame);
}

TEST_F(EncoderStage, SlightlySmallerPicturesArePaddedOthersRefused)
{
    configure(1366, 768, 30); // the stage codes 1368 x 770
    stage.deliverCommandPacket(harness::marker(CommandPacket::Start, 10), 0);
    stage.ReceivePacket(harness::yuvFrame(1366, 768, 0, 100.0), 0);                 // padded
    stage.ReceivePacket(harness::yuvFrame(1368, 770, 1, 133.0), 0);                 // exact
    stage.ReceivePacket(harness::yuvFrame(1366, 768, 2, 166.0, PixelYUV12, 1), 0);  // one byte short
    stage.ReceivePacket(harness::yuvFrame(1366, 768, 3, 200.0, PixelRGB32), 0);     // wrong type
    stage.ReceivePacket(harness::yuvFrame(1360, 768, 4, 233.0), 0);                 // would be stretched
    stage.ReceivePacket(harness::yuvFrame(1366, 767, 5, 266.0), 0);                 // odd height, padded
    ASSERT_NE(stage.encoder(), nullptr);
    EXPECT_EQ(stage.encoder()->framesIn(), 3);
    stage.deliverCommandPacket(harness::marker(CommandPacket::Stop, 10), 0);
    const auto pictures = coded();
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0]->width, 1368);
    EXPECT_EQ(pictures[0]->height, 770);
}

TEST_F(EncoderStage, EmptyPicturesAreDeletedUncounted)
{
    configure(64, 64, 30);
    stage.deliverCommandPacket(harness::marker(CommandPacket::Start, 10), 0);
    auto* empty = new VideoFrame(0, 0);
    empty->pixelFormat = PixelYUV12;
    stage.ReceivePacket(empty, 0);
    ASSERT_NE(stage.encoder(), nullptr);
    EXPECT_EQ(stage.encoder()->framesIn(), 0);
    stage.deliverCommandPacket(harness::marker(CommandPacket::Stop, 10), 0);
    EXPECT_TRUE(coded().empty());
}

TEST_F(EncoderStage, EncoderThatCannotOpenReportsCode8)
{
    configure(0, 0, 30); // no size: the kit refuses
    run(64, 64, 2);
    EXPECT_EQ(posts.count(BroadcastErrorNotifyCmd::kId), 1);
    EXPECT_TRUE(coded().empty());
}

TEST(H264vSoftsEncoder, FrameInLimitLetsLimitPlusOneThroughAndAsksOnceToStop)
{
    PostedCommands posts;
    harness::RecordingRoot root;
    harness::PacketSink sink(&root);
    root.connect(&sink, 0, 0);
    H264vSoftsEncoder enc;
    enc.SetVideoSettings(64, 64, 30.0, 300, 390, 0, 30, 1, false, false);
    ASSERT_TRUE(enc.Initialize());
    enc.setFrameLimits(100, 0);
    int accepted = 0;
    for (int i = 0; i < 110; ++i) {
        std::unique_ptr<VideoFrame> p(harness::yuvFrame(64, 64, i, 1000.0 + i * 33.3));
        accepted += enc.Encode(p.get(), &root) ? 1 : 0;
    }
    EXPECT_EQ(accepted, 101);
    EXPECT_EQ(posts.count(StopBroadcastRequestCmd::kId), 1);
    enc.Destroy();
    enc.Destroy();
    EXPECT_EQ(sink.packets.size(), 101u);
}

TEST(H264vSoftsEncoder, MultiLayerAnnouncesEachLayerOnceBeforeItsPictures)
{
    PostedCommands posts;
    harness::RecordingRoot root;
    harness::PacketSink sink(&root);
    root.connect(&sink, 0, 0);
    std::vector<StreamRecord> layers(3);
    const int sizes[3][2] = {{160, 90}, {320, 180}, {640, 360}};
    for (int i = 0; i < 3; ++i) {
        layers[i].width = sizes[i][0];
        layers[i].height = sizes[i][1];
        layers[i].bitrate = 200 * (i + 1);
        layers[i].maxBitrate = 260 * (i + 1);
        layers[i].speed.i = layers[i].speed.p = 9;
        layers[i].profileIdc = 100;
        layers[i].profileIndex = i;
        layers[i].main = i == 2;
    }
    H264vSoftsEncoder enc;
    enc.SetVideoSettings(640, 360, 30.0, 0, 0, 0, 30, 1, false, false);
    enc.setStreams(layers);
    ASSERT_TRUE(enc.Initialize());
    for (int i = 0; i < 6; ++i) {
        std::unique_ptr<VideoFrame> p(harness::yuvFrame(640, 360, i, 40.0 * i));
        ASSERT_TRUE(enc.Encode(p.get(), &root));
    }
    enc.Destroy();
    EXPECT_EQ(root.count(SendSpsPpsCmd::kId), 3);
    bool announced[3] = {false, false, false};
    for (const std::string& e : root.timeline) {
        const int profile = e.back() - '0';
        if (e.rfind("sps:", 0) == 0)
            announced[profile] = true;
        if (e.rfind("pic:", 0) == 0) {
            EXPECT_TRUE(announced[profile]) << "layer " << profile << " announced before its first picture";
        }
    }
    int perLayer[3] = {0, 0, 0};
    for (auto& p : sink.packets) {
        auto* f = static_cast<VideoFrame*>(p.get());
        ASSERT_GE(f->profileIndex, 0);
        ASSERT_LT(f->profileIndex, 3);
        ++perLayer[f->profileIndex];
        EXPECT_EQ(f->width, sizes[f->profileIndex][0]);
        EXPECT_EQ(f->lastFlag != 0, f->profileIndex == 2);
    }
    EXPECT_EQ(perLayer[0], 6);
    EXPECT_EQ(perLayer[1], 6);
    EXPECT_EQ(perLayer[2], 6);
    for (const auto& a : root.executed)
        if (a.id == SendSpsPpsCmd::kId) {
            ASSERT_FALSE(a.first.empty());
            EXPECT_EQ(a.first[0] & 0x1F, 7);
            EXPECT_EQ(a.second[0] & 0x1F, 8);
        }
}

TEST(AvcBitstream, AvccRecordLayout)
{
    const std::vector<uint8_t> sps{0x67, 0x64, 0x00, 0x1f, 0xac, 0xd9};
    const std::vector<uint8_t> pps{0x68, 0xeb, 0xe3};
    const std::vector<uint8_t> avcc = buildAvcc(sps, pps);
    const std::vector<uint8_t> expected{1, 0x64, 0x00, 0x1f, 0xff, 0xe1, 0, 6, 0x67, 0x64, 0x00, 0x1f, 0xac, 0xd9,
                                        1, 0, 3, 0x68, 0xeb, 0xe3};
    EXPECT_EQ(avcc, expected);
    EXPECT_EQ(avcc.size(), sps.size() + pps.size() + 11);
    EXPECT_TRUE(buildAvcc({0x67, 1}, pps).empty());
}

TEST(AvcBitstream, EveryLengthPrefixBecomesAStartCode)
{
    std::vector<uint8_t> payload;
    const uint8_t sei[] = {0x06, 1, 2};
    const uint8_t slice[] = {0x65, 9, 9, 9};
    appendLengthPrefixed(payload, sei, sizeof sei);
    appendLengthPrefixed(payload, slice, sizeof slice);
    std::vector<uint8_t> annexB;
    ASSERT_TRUE(appendAnnexB(payload.data(), payload.size(), annexB));
    EXPECT_EQ(annexB, (std::vector<uint8_t>{0, 0, 0, 1, 0x06, 1, 2, 0, 0, 0, 1, 0x65, 9, 9, 9}));
    payload[4 + sizeof sei + 3] = 50; // the second length runs past the end
    std::vector<uint8_t> partial{9};
    EXPECT_FALSE(appendAnnexB(payload.data(), payload.size(), partial));
    EXPECT_EQ(partial, (std::vector<uint8_t>{9, 0, 0, 0, 1, 0x06, 1, 2})) << "only whole units are appended";
}

TEST(AvcBitstream, HexTextIsCut)
{
    const uint8_t b[] = {0x01, 0xab, 0xff};
    EXPECT_STREQ(hexBytes(b, 3, 1023).data(), "01 ab ff ");
    EXPECT_STREQ(hexBytes(b, 3, 7).data(), "01 ab ");
}
