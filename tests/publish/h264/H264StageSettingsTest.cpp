// The encoder stage over a real settings store: the level rules that read the settings.

#include "publish/h264/CodecEnvironment.h"
#include "publish/h264/H264EncoderConfig.h"
#include "publish/h264/H264vSoftsEncoderCommander.h"

#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"

#include "tests/platform/codeckit/SyntheticMedia.h"
#include "tests/publish/h264/StageHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

constexpr int kFrameRateLevel = 3;

class StageWithSettings : public ::testing::Test {
protected:
    std::string folder = "/tmp/h264settings_" + std::to_string(getpid()) + "_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::unique_ptr<settings::QuorvanSettings> root;
    PostedCommands posts;
    harness::RecordingRoot tree;
    harness::PacketSink sink{&tree};
    std::unique_ptr<H264vSoftsEncoderCommander> stage;

    void SetUp() override
    {
        std::filesystem::create_directories(folder);
        root = std::make_unique<settings::QuorvanSettings>(folder);
        root->loadAll();
        codec_env::setSettingsRoot(root.get());
        stage = std::make_unique<H264vSoftsEncoderCommander>(&tree, "H264vSoftsEncoderCommander");
        tree.addChild(stage.get());
        stage->connect(&sink, 0, 0);
        stage->setConfigFolder(folder);
    }
    void TearDown() override
    {
        stage.reset();
        codec_env::setSettingsRoot(nullptr);
        std::filesystem::remove_all(folder);
    }
    void write(const std::string& name, const std::string& text)
    {
        FILE* f = std::fopen((folder + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    void apply(int w, int h, int bitrate, settings::QualityLevelNumber level, bool main)
    {
        ApplyVideoSettingsCmd a(w, h, 30.0, 0, bitrate, 0, 30, 0, 0, 0);
        stage->execCommand(&a);
        SetEncoderProfileCmd p(level, main ? 1 : 0);
        stage->execCommand(&p);
    }
    void feed(int w, int h, int count)
    {
        for (int i = 0; i < count; ++i)
            stage->ReceivePacket(harness::yuvFrame(w, h, i, 100.0 + 33.3 * i), 0);
    }
};

} // namespace

TEST_F(StageWithSettings, CustomLevelPeakIsTheBitrateTimesTheSkippingFactor)
{
    apply(320, 240, 1000, settings::LevelCustom, true);
    stage->deliverCommandPacket(harness::marker(CommandPacket::Start, 10), 0);
    ASSERT_EQ(stage->streams().size(), 1u);
    EXPECT_EQ(stage->streams()[0].maxBitrate, 1300);
    EXPECT_EQ(stage->streams()[0].bitrate, 1000);
    stage->deliverCommandPacket(harness::marker(CommandPacket::Stop, 10), 0);
    root->getGlobalSettings()->setAllowSkiping(true);
    stage->deliverCommandPacket(harness::marker(CommandPacket::Start, 10), 0);
    EXPECT_EQ(stage->streams()[0].maxBitrate, 2200);
    stage->deliverCommandPacket(harness::marker(CommandPacket::Stop, 10), 0);
}

TEST_F(StageWithSettings, ParallelStreamingEncodesEveryMemberLevelInOneEncoder)
{
    write("v4enc_high.cfg", "rc.kbps = 1800\nprofile_idc = 77\n");
    write("v4enc_medium.cfg", "rc.kbps = 900\nprofile_idc = 77\n"); // the shipped Medium name
    write("v4enc_mobile.cfg", "rc.kbps = 300\nprofile_idc = 66\n");
    auto global = root->getGlobalSettings();
    global->setParallelStream(true);
    global->setList("high_med_mobile", "quality", {"High Quality", "Medium Quality", "Mobile Quality"});
    root->loadStreamLevels();
    root->setCurrentLevel(6);
    root->getH264Settings(3)->setHighProfile(true); // each member's own flag chooses its profile
    const int sizes[][3] = {{3, 1280, 720}, {2, 640, 360}, {0, 320, 180}};
    for (const auto& s : sizes) {
        root->getGeneralSettings(s[0])->setWidgetWidth(s[1]);
        root->getGeneralSettings(s[0])->setWidgetHeight(s[2]);
    }
    apply(640, 360, 900, settings::LevelHighMediumMobile, true);
    stage->deliverCommandPacket(harness::marker(CommandPacket::Start, 6), 0);
    const std::vector<StreamRecord>& layers = stage->streams();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].profileIndex, 0);
    EXPECT_EQ(layers[1].profileIndex, 2);
    EXPECT_EQ(layers[2].profileIndex, 3);
    EXPECT_EQ(layers[0].bitrate, 300);
    EXPECT_EQ(layers[1].bitrate, 900);
    EXPECT_EQ(layers[2].bitrate, 1800);
    EXPECT_EQ(layers[0].profileIdc, 66);
    EXPECT_EQ(layers[1].profileIdc, 77);
    EXPECT_EQ(layers[2].profileIdc, 100);
    EXPECT_TRUE(layers[1].main) << "the member of the stage's own size is the main stream";
    EXPECT_FALSE(layers[0].main);
    EXPECT_EQ(layers[2].position, 0);
    feed(640, 360, 4);
    stage->deliverCommandPacket(harness::marker(CommandPacket::Stop, 6), 0);
    EXPECT_EQ(tree.count(SendSpsPpsCmd::kId), 3);
    int perLevel[4] = {0, 0, 0, 0};
    for (const auto& p : sink.packets) {
        const auto* f = static_cast<VideoFrame*>(p.get());
        ASSERT_TRUE(f->profileIndex == 0 || f->profileIndex == 2 || f->profileIndex == 3);
        ++perLevel[f->profileIndex];
        EXPECT_EQ(f->lastFlag != 0, f->profileIndex == 2);
    }
    EXPECT_EQ(perLevel[0], 4);
    EXPECT_EQ(perLevel[2], 4);
    EXPECT_EQ(perLevel[3], 4);
}

TEST_F(StageWithSettings, FrameOutLimitAsksOnceToStop)
{
    root->getGlobalSettings()->setMaxFrameOut(5);
    root->getGlobalSettings()->setCountEncoderThreads(1);
    apply(64, 64, 300, settings::LevelCustom, true);
    stage->deliverCommandPacket(harness::marker(CommandPacket::Start, 10), 0);
    feed(64, 64, 20);
    stage->deliverCommandPacket(harness::marker(CommandPacket::Stop, 10), 0);
    EXPECT_EQ(sink.packets.size(), 6u);
    EXPECT_EQ(posts.count(StopBroadcastRequestCmd::kId), 1);
}

TEST_F(StageWithSettings, LevelBitratesComeFromTheConfigurationAtStart)
{
    write("v4enc_global.cfg", "rc.kbps = 900\n");
    write("v4enc_high.cfg", "rc.kbps = 1500\n");
    write("v4enc_medium.cfg", "rc.kbps = 1100\n");
    write("v4enc_highmedmob.cfg", "rc.kbps = 2600\n");
    root->getH264Settings(10)->setVideoBitrate(777);
    syncLevelBitratesFromEncoderConfig(*root, folder);
    EXPECT_EQ(root->getH264Settings(3)->getVideoBitrate(), 1500);
    EXPECT_EQ(root->getH264Settings(2)->getVideoBitrate(), 1100);
    EXPECT_EQ(root->getH264Settings(0)->getVideoBitrate(), 900);
    EXPECT_EQ(root->getH264Settings(9)->getVideoBitrate(), 900);
    EXPECT_EQ(root->getH264Settings(6)->getVideoBitrate(), 2600);
    EXPECT_EQ(root->getH264Settings(10)->getVideoBitrate(), 777) << "Custom keeps its own";
}

namespace {
double fixedRate(settings::QuorvanSettings*) { return 25.0; }
}

TEST_F(StageWithSettings, FrameRateComesFromTheBroadcastLevelOrTheInstalledRule)
{
    root->getGeneralSettings(kFrameRateLevel)->setFramesPerSecond(29.97);
    root->setCurrentLevel(kFrameRateLevel);
    apply(64, 64, 300, settings::LevelCustom, true);
    stage->deliverCommandPacket(harness::marker(CommandPacket::Start, 10), 0);
    EXPECT_NEAR(stage->frameRate(), 90000.0 / 3003, 1e-9) << "whole 90 kHz frame durations";
    stage->deliverCommandPacket(harness::marker(CommandPacket::Stop, 10), 0);
    codec_env::setBroadcastFrameRateRule(&fixedRate);
    stage->deliverCommandPacket(harness::marker(CommandPacket::Start, 10), 0);
    EXPECT_DOUBLE_EQ(stage->frameRate(), 25.0);
    stage->deliverCommandPacket(harness::marker(CommandPacket::Stop, 10), 0);
    codec_env::setBroadcastFrameRateRule(nullptr);
}
