// The PSNR stage: copies, matching by frame number, the value, "Pnsr.csv", the graph's
// history; and the encoder fan-out's quality-measurement path that feeds it.
#include "pipeline/EncoderCommander.h"
#include "pipeline/PnsrCommander.h"

#include "core/ThreadWrapperCommander.h"
#include "os/Semaphore.h"
#include "tests/pipeline/PipelineSettings.h"
#include "tests/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kW = 16, kH = 8;

// A 16 x 8 planar YUV 4:2:0 picture; every byte gets value(i) where given.
VideoFrame* yuvFrame(int tag, int offset = 0)
{
    const int n = kW * kH * 3 / 2;
    auto* f = new VideoFrame(n, tag);
    for (int i = 0; i < n; ++i)
        f->data[i] = static_cast<uint8_t>(60 + (i * 7) % 120 + offset);
    f->width = kW;
    f->height = kH;
    f->stride = kW;
    f->pixelFormat = PixelYUV12;
    return f;
}

std::vector<std::string> lines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class PnsrStage : public ::testing::Test {
protected:
    PnsrStage()
    {
        s.global().setPsnrCalc(true);
        s.global().setPsnrGraph(true);
        auto general = s.root.getCurrentGeneralSettings();
        general->setWidgetWidth(kW);
        general->setWidgetHeight(kH);
        general->setRtmpVideoCodec(206);
        stage = std::make_unique<PnsrCommander>(nullptr, "PnsrCommander", folder.path());
        stage->connect(&out, 0, 0);
        stage->connect(&out, 1, 1);
    }
    void start()
    {
        stage->initialize();
        stage->deliverCommandPacket(marker(CommandPacket::Start), 0);
    }
    std::string csv() const { return folder.path() + "Pnsr.csv"; }

    PostedCommands posted;
    PipelineSettings s;
    TempFolder folder;
    RecordingSink out;
    std::unique_ptr<PnsrCommander> stage;
};

TEST(PnsrValue, FollowsTheMeanSquaredErrorOverThePicturesPixels)
{
    const int n = kW * kH * 3 / 2;
    std::vector<uint8_t> a(static_cast<std::size_t>(n), 100), b = a;
    // Identical pictures: 9999, and the difference picture is 127 everywhere.
    EXPECT_EQ(PnsrCommander::psnr(a.data(), b.data(), kW, kH, true), 9999.0);
    EXPECT_EQ(b, std::vector<uint8_t>(static_cast<std::size_t>(n), 127));
    // One step in every byte: SSD 1.5 x w x h, MSE 1.5.
    std::vector<uint8_t> c(static_cast<std::size_t>(n), 101);
    EXPECT_NEAR(PnsrCommander::psnr(a.data(), c.data(), kW, kH, false), 20 * std::log10(255 / std::sqrt(1.5)), 1e-9);
    EXPECT_NEAR(PnsrCommander::psnr(a.data(), c.data(), kW, kH, false), 46.37, 0.01);
    EXPECT_EQ(c[0], 101); // left alone without the difference picture
    // The difference picture saturates.
    std::vector<uint8_t> d(static_cast<std::size_t>(n), 0);
    PnsrCommander::psnr(a.data(), d.data(), kW, kH, true);
    EXPECT_EQ(d[0], 255);
}

TEST_F(PnsrStage, MatchesByFrameNumberAndWritesOneLinePerComparison)
{
    start();
    ASSERT_TRUE(stage->measuring());
    for (int tag = 0; tag < 4; ++tag)
        stage->ReceivePacket(yuvFrame(tag), 0);
    // Decoded 1 (exact) and 3 (one step off); 0 and 2 were never decoded.
    stage->ReceivePacket(yuvFrame(1), 1);
    stage->ReceivePacket(yuvFrame(3, 1), 1);
    // Every picture went on, on its own pin.
    EXPECT_EQ(out.of(Packet::Video, 0).size(), 4u);
    EXPECT_EQ(out.of(Packet::Video, 1).size(), 2u);
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    const std::vector<std::string> file = lines(csv());
    ASSERT_EQ(file.size(), 3u);
    EXPECT_EQ(file[0], "FrameOR;FrameDEC;Pnsr;CalcTime");
    EXPECT_EQ(file[1].rfind("1;1;9999.000;", 0), 0u) << file[1];
    EXPECT_EQ(file[2].rfind("3;3;46.370;", 0), 0u) << file[2];
}

TEST_F(PnsrStage, DecodedPictureAheadOfTheSourceIsDropped)
{
    start();
    stage->ReceivePacket(yuvFrame(5), 1); // no source yet: waits
    stage->ReceivePacket(yuvFrame(6), 0);
    stage->ReceivePacket(yuvFrame(6), 1); // 5 is dropped against 6, then 6 meets 6
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    const std::vector<std::string> file = lines(csv());
    ASSERT_EQ(file.size(), 2u);
    EXPECT_EQ(file[1].rfind("6;6;9999.000;", 0), 0u) << file[1];
}

TEST_F(PnsrStage, WrongSizeIsPassedOnUnmeasured)
{
    start();
    VideoFrame* small = videoFrame(0.0, 0, 4, 2);
    stage->ReceivePacket(small, 0);
    stage->ReceivePacket(videoFrame(0.0, 0, 4, 2), 1);
    EXPECT_EQ(out.of(Packet::Video).size(), 2u);
    stage->deliverCommandPacket(marker(CommandPacket::Stop), 0);
    EXPECT_EQ(lines(csv()).size(), 1u);
}

TEST_F(PnsrStage, OtherCodecsAreNotMeasured)
{
    s.root.getCurrentGeneralSettings()->setRtmpVideoCodec(202);
    start();
    EXPECT_FALSE(stage->measuring());
    stage->ReceivePacket(yuvFrame(1), 0);
    stage->ReceivePacket(yuvFrame(1), 1);
    EXPECT_EQ(out.of(Packet::Video).size(), 2u);
    EXPECT_FALSE(std::ifstream(csv()).good());
}

// The graph shows 580 frames: frame 580 shifts it by one.
TEST_F(PnsrStage, GraphHistoryShiftsAfterItsLastColumn)
{
    start();
    for (int tag : {0, 579, 580}) {
        stage->ReceivePacket(yuvFrame(tag), 0);
        stage->ReceivePacket(yuvFrame(tag, tag == 580 ? 1 : 0), 1);
        if (tag == 579) {
            EXPECT_EQ(stage->firstFrameShown(), 0);
            EXPECT_EQ(stage->pointCount(), 579);
        }
    }
    EXPECT_EQ(stage->firstFrameShown(), 1);
    EXPECT_EQ(stage->pointCount(), 579);
    EXPECT_FLOAT_EQ(stage->history()[578], 9999.0f);
    EXPECT_NEAR(stage->history()[579], 46.37f, 0.01f);
    // The curve is drawn in white inside the plot area.
    const std::vector<uint8_t>& g = stage->graph();
    bool white = false;
    for (std::size_t i = 0; i + 3 < g.size(); i += 4)
        white |= g[i] == 255 && g[i + 1] == 255 && g[i + 2] == 255;
    EXPECT_TRUE(white);
}

// A window is made at the broadcast start when the stage measures, and goes at the stop.
TEST_F(PnsrStage, WindowLivesFromStartToStopOfTheBroadcast)
{
    struct CountingView : PnsrView {
        explicit CountingView(int* alive, int* frames) : m_alive(alive), m_frames(frames) { ++*m_alive; }
        ~CountingView() override { --*m_alive; }
        void setFrame(const uint8_t*, int w, int h, int bits) override
        {
            EXPECT_EQ(w, PnsrCommander::kGraphWidth);
            EXPECT_EQ(h, PnsrCommander::kGraphHeight);
            EXPECT_EQ(bits, 32);
            ++*m_frames;
        }
        int* m_alive;
        int* m_frames;
    };
    int alive = 0, frames = 0;
    PnsrCommander::setViewMaker([&](int, int) { return new CountingView(&alive, &frames); });
    start();
    StartBroadcastCmd startCmd;
    stage->execCommand(&startCmd);
    EXPECT_EQ(alive, 1);
    stage->ReceivePacket(yuvFrame(1), 0);
    stage->ReceivePacket(yuvFrame(1), 1);
    EXPECT_EQ(frames, 1);
    StopBroadcastCmd stopCmd;
    stage->execCommand(&stopCmd);
    EXPECT_EQ(alive, 0);
    PnsrCommander::setViewMaker(nullptr);
}

// ---- the quality path of the encoder fan-out -------------------------------------------------

// Passes what it gets on as its "coded" picture.
class PassingEncoder : public CommandTarget {
public:
    explicit PassingEncoder(CommandTarget* parent) : CommandTarget(parent, "PassingEncoder", false) {}
    void ReceivePacket(Packet* p, int) override { sendPacket(p, 0); }
    void ReceiveCommandPacket(CommandPacket* p, int) override { CommandTarget::ReceiveCommandPacket(p, 0); }
};

// "Decodes" each coded picture into a copy of it on out 1 and passes the coded one on out 2.
class CopyingDecoder : public CommandTarget {
public:
    explicit CopyingDecoder(CommandTarget* parent) : CommandTarget(parent, "CopyingDecoder", false) {}
    void ReceivePacket(Packet* p, int) override
    {
        if (p->type == Packet::Video) {
            auto* coded = static_cast<VideoFrame*>(p);
            auto* decoded = new VideoFrame(coded, coded->length, nullptr);
            std::memcpy(decoded->data, coded->data, static_cast<std::size_t>(coded->length));
            ++decodedCount;
            sendPacket(decoded, 1);
        }
        sendPacket(p, 2);
    }
    void ReceiveCommandPacket(CommandPacket* p, int) override
    {
        sendPacket(new CommandPacket(p), 1);
        sendPacket(p, 2);
    }
    std::atomic<int> decodedCount{0};
};

TEST(EncoderQualityPath, MainProfileIsDecodedAndMeasured)
{
    PostedCommands posted;
    PipelineSettings s;
    // "Pnsr.csv" goes to the user data folder: a private one for the test.
    TempFolder data;
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string keep = oldData ? oldData : "";
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    std::filesystem::create_directories(data.path() + "Strevix");
    s.global().setPsnrCalc(true);
    s.global().setPsnrGraph(true);
    s.root.setCurrentLevel(1);
    auto general = s.root.getCurrentGeneralSettings();
    general->setWidgetWidth(kW);
    general->setWidgetHeight(kH);
    general->setRtmpVideoCodec(208);
    EncoderCommander::Stages stages;
    CopyingDecoder* decoder = nullptr;
    stages.video = [](CommandTarget* parent) { return new PassingEncoder(parent); };
    stages.audio = [](CommandTarget* parent) { return new PassingEncoder(parent); };
    stages.decoder = [&](CommandTarget* parent) { return decoder = new CopyingDecoder(parent); };
    ThreadWrapperCommander::setGlobalSettings(nullptr);
    RecordingSink out;
    Semaphore stopped{0};
    out.onArrival = [&](const Arrival& a) {
        if (a.type == Packet::Command && a.kind == CommandPacket::Stop && a.pin == 1)
            stopped.release();
    };
    EncoderCommander encoder(nullptr, "EncoderCommander", stages);
    encoder.connect(&out, 1, 1);
    encoder.connect(&out, 3, 3);
    encoder.initialize();
    encoder.deliverCommandPacket(marker(CommandPacket::Start), 0);
    ASSERT_TRUE(encoder.qualityPath());
    for (int tag = 0; tag < 3; ++tag) {
        VideoFrame* v = videoFrame(tag * 40.0, 0, kW, kH);
        v->tag = tag;
        for (int i = 0; i < v->length; ++i)
            v->data[i] = static_cast<uint8_t>(i * 3 + tag);
        encoder.ReceivePacket(v, 0);
    }
    encoder.deliverCommandPacket(marker(CommandPacket::Stop), 0);
    ASSERT_TRUE(stopped.waitFor(10000));
    // The coded pictures leave on out 1 as before; every one was decoded and compared.
    EXPECT_EQ(out.of(Packet::Video, 1).size(), 3u);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->decodedCount.load(), 3);
    EXPECT_EQ(encoder.psnrStage()->pointCount(), 2); // the newest entry is frame 2
    const std::vector<std::string> file = lines(data.path() + "Strevix/Pnsr.csv");
    ASSERT_EQ(file.size(), 4u);
    for (int tag = 0; tag < 3; ++tag)
        EXPECT_EQ(file[static_cast<std::size_t>(tag + 1)].rfind(std::to_string(tag) + ";" + std::to_string(tag) + ";9999.000;", 0), 0u);
    encoder.stopThreads(true);
    if (oldData)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

} // namespace
