#include "publish/h264/H264EncoderConfig.h"

#include "platform/codeckit/v4e.h"
#include "tests/core/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#include <unistd.h>

namespace {

class ConfigFolder : public ::testing::Test {
protected:
    std::string folder = "/tmp/h264cfg_" + std::to_string(getpid()) + "_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void write(const std::string& name, const std::string& text)
    {
        FILE* f = std::fopen((folder + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    v4e_settings_t load(int level, bool skipping)
    {
        v4e_settings_t r{};
        loadEncoderConfig(r, level, skipping, folder);
        return r;
    }
};

StreamRecord layer(int w, int h, int level, int kbps = 500)
{
    StreamRecord r;
    r.width = w;
    r.height = h;
    r.profileIndex = level;
    r.bitrate = kbps;
    r.maxBitrate = kbps * 13 / 10;
    r.levelIdc = layerLevelIdc(w, h);
    r.speed.i = 6;
    r.speed.p = 8;
    r.profileIdc = 77;
    return r;
}

} // namespace

TEST_F(ConfigFolder, LevelFileOverridesGlobalOverridesDefaults)
{
    write("v4enc_global.cfg", "rc.kbps = 700\nrc.max_kbps = 910\ngop.keyframes = 90\n");
    write("v4enc_high.cfg", "rc.kbps = 1500\n");
    write("v4enc_high_spiking.cfg", "rc.kbps = 1700\n");
    const v4e_settings_t high = load(3, false);
    EXPECT_EQ(high.rc.kbps, 1500);
    EXPECT_EQ(high.rc.max_kbps, 910);
    EXPECT_EQ(high.gop.keyframes, 90);
    EXPECT_EQ(load(3, true).rc.kbps, 1700) << "skipping reads the _spiking file";
    EXPECT_EQ(load(4, false).rc.kbps, 700) << "a level without its file gets the global value";
    std::filesystem::remove(folder + "v4enc_global.cfg");
    v4e_settings_t defaults{};
    defaults.size = V4E_SETTINGS_SIZE;
    v4e_default_settings(&defaults);
    EXPECT_EQ(load(4, false).rc.kbps, defaults.rc.kbps);
}

// The configuration files are optional: missing ones are noted, not warned about; one that is
// there but cannot be read (a folder by that name) is.
TEST_F(ConfigFolder, AMissingFileIsNoWarningAnUnreadableOneIs)
{
    struct Case {
        const char* what;
        bool globalUnreadable;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"both missing", false,
         {"H264vSoftsEncoder:: no config file [" + folder + "v4enc_global.cfg]",
          "H264vSoftsEncoder:: no config file [" + folder + "v4enc_high.cfg]"}},
        {"the global one unreadable", true,
         {"H264vSoftsEncoder::WARNING can't open config file [" + folder + "v4enc_global.cfg]",
          "H264vSoftsEncoder:: no config file [" + folder + "v4enc_high.cfg]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.globalUnreadable)
            std::filesystem::create_directory(folder + "v4enc_global.cfg");
        LogCapture capture;
        load(3, false);
        std::vector<std::string> config;
        for (const std::string& line : capture.infoTexts())
            if (line.find("config file") != std::string::npos)
                config.push_back(line);
        EXPECT_EQ(config, c.expected);
    }
}

TEST_F(ConfigFolder, FileNamesFollowTheLevelSuffix)
{
    EXPECT_EQ(encoderConfigPath(folder, 3, false), folder + "v4enc_high.cfg");
    EXPECT_EQ(encoderConfigPath(folder, 4, true), folder + "v4enc_hd_spiking.cfg");
    EXPECT_EQ(encoderConfigPath(folder, 2, false), folder + "v4enc_med.cfg");
    EXPECT_EQ(encoderConfigPath(folder, 6, false), folder + "v4enc_highmedmob.cfg");
}

TEST_F(ConfigFolder, MediumFindsTheShippedMediumFile)
{
    write("v4enc_medium.cfg", "rc.kbps = 1100\n");
    EXPECT_EQ(load(2, false).rc.kbps, 1100);
    write("v4enc_med.cfg", "rc.kbps = 1200\n");
    EXPECT_EQ(load(2, false).rc.kbps, 1200) << "the level's own name comes first";
    write("v4enc_medium.cfg", "rc.kbps = 1300\n");
    EXPECT_EQ(load(3, false).rc.kbps, load(4, false).rc.kbps) << "only Medium falls back";
}

struct LevelCase {
    int w, h, level;
};
class LevelRule : public ::testing::TestWithParam<LevelCase> {};
TEST_P(LevelRule, LargePicturesGetLevel51)
{
    EXPECT_EQ(layerLevelIdc(GetParam().w, GetParam().h), GetParam().level);
}
INSTANTIATE_TEST_SUITE_P(Table, LevelRule,
                         ::testing::Values(LevelCase{1920, 1080, 51}, LevelCase{1280, 720, -1},
                                           LevelCase{1301, 700, 51}, LevelCase{1300, 800, -1},
                                           LevelCase{640, 801, 51}));

TEST(LayerOrder, IncreasingAreaWithEqualAreasInMemberOrder)
{
    std::vector<StreamRecord> layers;
    insertLayerByArea(layers, layer(640, 360, 2));
    insertLayerByArea(layers, layer(320, 180, 0));
    insertLayerByArea(layers, layer(1280, 720, 3));
    insertLayerByArea(layers, layer(360, 160, 9)); // same area as 320 x 180
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0].profileIndex, 0);
    EXPECT_EQ(layers[1].profileIndex, 9);
    EXPECT_EQ(layers[2].profileIndex, 2);
    EXPECT_EQ(layers[3].profileIndex, 3);
}

struct ThreadCase {
    int cores;
    bool multi;
    int profiles;
    bool high;
    int configured;
    int expected;
};
class ThreadTable : public ::testing::TestWithParam<ThreadCase> {};
TEST_P(ThreadTable, Count)
{
    const ThreadCase& c = GetParam();
    EXPECT_EQ(encoderThreadCount(c.cores, c.multi, c.profiles, c.high, c.configured), c.expected);
}
INSTANTIATE_TEST_SUITE_P(
    Table, ThreadTable,
    ::testing::Values(ThreadCase{8, false, 0, false, 0, 6}, ThreadCase{8, false, 3, false, 0, 2},
                      ThreadCase{8, false, 3, true, 0, 3}, ThreadCase{2, false, 0, false, 0, 0},
                      ThreadCase{1, false, 0, false, 0, 0}, ThreadCase{1, true, 0, false, 0, 0},
                      ThreadCase{8, true, 4, true, 0, 6}, ThreadCase{2, false, 3, true, 0, 0},
                      ThreadCase{3, false, 2, true, 0, 0}, ThreadCase{16, false, 4, true, 0, 4},
                      ThreadCase{8, false, 0, false, 3, 3}, ThreadCase{1, true, 0, false, 3, 3},
                      ThreadCase{8, false, 0, false, -2, 6}));

struct TimingCase {
    double fps;
    bool detect;
    int numUnits, timeScale;
};
class FrameTiming : public ::testing::TestWithParam<TimingCase> {};
TEST_P(FrameTiming, Units)
{
    v4e_settings_t r{};
    r.size = V4E_SETTINGS_SIZE;
    v4e_default_settings(&r);
    r.gop.bframes = 3;
    applyFrameTiming(r, GetParam().fps, GetParam().detect);
    EXPECT_EQ(r.gop.num_units, GetParam().numUnits);
    EXPECT_EQ(r.gop.time_scale, GetParam().timeScale);
    EXPECT_EQ(r.gop.bframes, 0);
}
INSTANTIATE_TEST_SUITE_P(Table, FrameTiming,
                         ::testing::Values(TimingCase{30.0, false, 150000, 9000000},
                                           TimingCase{25.0, false, 180000, 9000000},
                                           TimingCase{29.97, false, 150150, 9000000},
                                           TimingCase{29.97, true, 1001, 60000},
                                           TimingCase{25.0, true, 1000, 50000},
                                           TimingCase{27.0, true, 166667, 9000000}));

TEST_F(ConfigFolder, KitSettingsForThreeLayers)
{
    write("v4enc_med.cfg", "rc.qp_min = 12\nprofile_idc = 66\n");
    std::vector<StreamRecord> layers;
    insertLayerByArea(layers, layer(640, 360, 2, 800));
    insertLayerByArea(layers, layer(320, 180, 0, 300));
    insertLayerByArea(layers, layer(1920, 1080, 4, 3000));
    layers[1].main = true; // 640 x 360, level Medium: its file is read
    EncoderKitInput in;
    in.width = 1920;
    in.height = 1080;
    in.frameRate = 30.0;
    in.keyFrameInterval = 60;
    in.threads = 1;
    v4e_settings_t r{};
    assembleKitSettings(r, layers, in, folder);
    EXPECT_EQ(r.rc.qp_min, 12) << "the main layer's level file";
    EXPECT_EQ(r.svc.multistream_mode, 1);
    EXPECT_EQ(r.svc.num_layers, 2);
    EXPECT_EQ(r.frame_width, 320);
    EXPECT_EQ(r.frame_height, 180);
    EXPECT_EQ(r.rc.kbps, 300);
    EXPECT_EQ(r.profile_idc, 77);
    EXPECT_EQ(r.speed.p, 8);
    EXPECT_EQ(r.input.width, 1920);
    EXPECT_EQ(r.svc.layer[0].frame_width, 640);
    EXPECT_EQ(r.svc.layer[0].kbps, 800);
    EXPECT_EQ(r.svc.layer[1].frame_width, 1920);
    EXPECT_EQ(r.svc.layer[1].level_idc, 51);
    EXPECT_EQ(r.mt.disable, 1);
    EXPECT_EQ(r.gop.keyframes, 60);
    EXPECT_EQ(r.gop.idr_period, 1);
    EXPECT_EQ(r.gop.num_units, 150000);
}

TEST_F(ConfigFolder, KitSettingsForOneLayerKeepTheConfiguredLevel)
{
    write("v4enc_high.cfg", "level_idc = 31\nsvc.multistream_mode = 0\n");
    std::vector<StreamRecord> layers{layer(1280, 720, 3, 1200)};
    EncoderKitInput in;
    in.width = 1280;
    in.height = 720;
    in.threads = 4;
    v4e_settings_t r{};
    assembleKitSettings(r, layers, in, folder);
    EXPECT_EQ(r.level_idc, 31);
    EXPECT_EQ(r.svc.multistream_mode, 0);
    EXPECT_EQ(r.mt.disable, 0);
    EXPECT_EQ(r.mt.num_threads, 4);
    EXPECT_EQ(r.rc.kbps, 1200);
    layers[0] = layer(1920, 1080, 3, 1200);
    assembleKitSettings(r, layers, in, folder);
    EXPECT_EQ(r.level_idc, 51);
}

// The level's high-profile flag chooses the profile of a one-layer encode: High when it is set;
// otherwise the configured Baseline or Main, and Main where the files leave High (or any).
struct ProfileCase {
    const char* file; // the level's configuration file
    bool highProfile;
    int32_t profile;
};
class OneLayerProfile : public ConfigFolder, public ::testing::WithParamInterface<ProfileCase> {};
TEST_P(OneLayerProfile, FollowsTheLevelsFlag)
{
    write("v4enc_global.cfg", "profile_idc = 100\n");
    write("v4enc_normal.cfg", GetParam().file);
    std::vector<StreamRecord> layers{layer(640, 360, 1)};
    layers[0].highProfile = GetParam().highProfile;
    EncoderKitInput in;
    in.width = 640;
    in.height = 360;
    v4e_settings_t r{};
    assembleKitSettings(r, layers, in, folder);
    EXPECT_EQ(r.profile_idc, GetParam().profile);
}
INSTANTIATE_TEST_SUITE_P(Table, OneLayerProfile,
                         ::testing::Values(ProfileCase{"", false, 77}, ProfileCase{"", true, 100},
                                           ProfileCase{"profile_idc = 66\n", false, 66},
                                           ProfileCase{"profile_idc = 66\n", true, 100},
                                           ProfileCase{"profile_idc = 77\n", false, 77},
                                           ProfileCase{"profile_idc = 0\n", false, 77}));

// What the engine codes with for the stage's thread count: the stage's step (mt.disable for
// 1 or less, else the configured mt.disable kept) and then the kit's own mapping.
struct EngineThreadCase {
    int stageThreads;
    int32_t configuredDisable;
    int engineThreads;
};
class EngineThreadTable : public ::testing::TestWithParam<EngineThreadCase> {};
TEST_P(EngineThreadTable, StageCountToEngine)
{
    const EngineThreadCase& c = GetParam();
    v4e_settings_t r{};
    r.size = V4E_SETTINGS_SIZE;
    ASSERT_EQ(v4e_default_settings(&r), V4E_OK);
    r.mt.disable = c.configuredDisable;
    applyThreadCount(r, c.stageThreads);
    EXPECT_EQ(r.mt.num_threads, c.stageThreads);
    EXPECT_EQ(v4e_engine_threads(&r), c.engineThreads);
}
INSTANTIATE_TEST_SUITE_P(
    Table, EngineThreadTable,
    ::testing::Values(EngineThreadCase{0, 0, 1}, EngineThreadCase{1, 0, 1}, EngineThreadCase{2, 0, 2},
                      EngineThreadCase{6, 0, 6}, EngineThreadCase{4, 1, 1}));

class ShippedConfig : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedConfig, ParsesCleanlyAndOpensTheKit)
{
    const std::string path = std::string(STREVIX_SOURCE_DIR) + "/src/publish/h264/config/" + GetParam();
    v4e_settings_t r{};
    r.size = V4E_SETTINGS_SIZE;
    ASSERT_EQ(v4e_default_settings(&r), V4E_OK);
    const std::string global = std::string(STREVIX_SOURCE_DIR) + "/src/publish/h264/config/v4enc_global.cfg";
    v4e_config_report_t report;
    ASSERT_EQ(v4e_read_config_file(global.c_str(), &r, &report), V4E_OK);
    EXPECT_EQ(report.bad_lines, 0) << report.first_bad_text;
    ASSERT_EQ(v4e_read_config_file(path.c_str(), &r, &report), V4E_OK);
    EXPECT_EQ(report.bad_lines, 0) << report.first_bad_text;
    r.input.width = 640;
    r.input.height = 360;
    r.mt.disable = 1;
    v4e_handle_t h = nullptr;
    EXPECT_EQ(v4e_open_ex(&r, &h), V4E_OK);
    v4e_close(h);
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedConfig,
                         ::testing::Values("v4enc_global.cfg", "v4enc_mobile.cfg", "v4enc_normal.cfg",
                                           "v4enc_medium.cfg", "v4enc_high.cfg", "v4enc_hd.cfg", "v4enc_custom.cfg"));
