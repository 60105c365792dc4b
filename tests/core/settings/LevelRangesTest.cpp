// The values a quality level can air: the range table at its bounds, and a level file read with
// damaged values, each replaced by the shipped level's value, logged and kept for the box.
#include "SettingsTestSupport.h"
#include "core/settings/LevelRanges.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "os/Keyring.h"
#include "tests/core/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>

using settings::LevelField;
using settings::QuorvanSettings;

namespace {

struct RangeCase {
    LevelField field;
    const char* stored;
    bool airable;
};

class LevelRangeBounds : public ::testing::TestWithParam<RangeCase> {};

TEST_P(LevelRangeBounds, TheStoredTextIsTakenOnlyInsideItsRow)
{
    const RangeCase& c = GetParam();
    const settings::LevelFieldRange& row = settings::levelFieldRange(c.field);
    EXPECT_EQ(row.field, c.field);
    EXPECT_EQ(settings::airableValue(row, c.stored).has_value(), c.airable) << row.key << " \"" << c.stored << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LevelRangeBounds,
    ::testing::Values(
        // The faults seen on air: 0 fps aired 2 fps, a 1x1 level a 4x4 show, no rate or no
        // channel a show without sound.
        RangeCase{LevelField::FramesPerSecond, "0", false}, RangeCase{LevelField::FramesPerSecond, "1999", false},
        RangeCase{LevelField::FramesPerSecond, "2000", true}, RangeCase{LevelField::FramesPerSecond, "29970", true},
        RangeCase{LevelField::FramesPerSecond, "60000", true}, RangeCase{LevelField::FramesPerSecond, "60001", false},
        RangeCase{LevelField::WidgetWidth, "1", false}, RangeCase{LevelField::WidgetWidth, "63", false},
        RangeCase{LevelField::WidgetWidth, "64", true}, RangeCase{LevelField::WidgetWidth, "3840", true},
        RangeCase{LevelField::WidgetWidth, "3841", false}, RangeCase{LevelField::WidgetHeight, "1", false},
        RangeCase{LevelField::WidgetHeight, "64", true}, RangeCase{LevelField::WidgetHeight, "2160", true},
        RangeCase{LevelField::WidgetHeight, "2161", false}, RangeCase{LevelField::KeyFramesEvery, "0", false},
        RangeCase{LevelField::KeyFramesEvery, "1", true}, RangeCase{LevelField::KeyFramesEvery, "600", true},
        RangeCase{LevelField::KeyFramesEvery, "601", false}, RangeCase{LevelField::AudioSamplesPerSeconds, "0", false},
        RangeCase{LevelField::AudioSamplesPerSeconds, "7999", false},
        RangeCase{LevelField::AudioSamplesPerSeconds, "8000", true},
        RangeCase{LevelField::AudioSamplesPerSeconds, "96000", true},
        RangeCase{LevelField::AudioSamplesPerSeconds, "96001", false},
        RangeCase{LevelField::AudioSamplesPerSecondsDefault, "0", false},
        RangeCase{LevelField::AudioSamplesPerSecondsDefault, "44100", true},
        RangeCase{LevelField::AudioNumChannels, "0", false}, RangeCase{LevelField::AudioNumChannels, "1", true},
        RangeCase{LevelField::AudioNumChannels, "2", true}, RangeCase{LevelField::AudioNumChannels, "3", false},
        RangeCase{LevelField::AudioBitsPerSample, "7", false}, RangeCase{LevelField::AudioBitsPerSample, "8", true},
        RangeCase{LevelField::AudioBitsPerSample, "16", true}, RangeCase{LevelField::AudioBitsPerSample, "24", false},
        RangeCase{LevelField::AudioBitrate, "7", false}, RangeCase{LevelField::AudioBitrate, "8", true},
        RangeCase{LevelField::AudioBitrate, "320", true}, RangeCase{LevelField::AudioBitrate, "321", false},
        RangeCase{LevelField::VideoBitrate, "31", false}, RangeCase{LevelField::VideoBitrate, "32", true},
        RangeCase{LevelField::VideoBitrate, "50000", true}, RangeCase{LevelField::VideoBitrate, "50001", false},
        // Text that is no whole number is no value.
        RangeCase{LevelField::WidgetWidth, "", false}, RangeCase{LevelField::WidgetWidth, " 640 ", true},
        RangeCase{LevelField::WidgetWidth, "640px", false}, RangeCase{LevelField::WidgetWidth, "-640", false},
        RangeCase{LevelField::WidgetWidth, "6.4e2", false}, RangeCase{LevelField::AudioNumChannels, "two", false},
        RangeCase{LevelField::VideoBitrate, "99999999999999999999", false}),
    [](const ::testing::TestParamInfo<RangeCase>& info) {
        std::string name = settings::levelFieldRange(info.param.field).key + std::string("_") +
                           std::to_string(info.index);
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Every level the program ships airs as it is.
TEST(LevelRanges, EveryShippedLevelIsInsideTheTable)
{
    const std::string shipped = std::string(STREVIX_SOURCE_DIR) + "/resources/defaults/";
    TempFolder dir;
    for (const settings::QualityLevel& level : settings::kQualityLevels) {
        if (level.multiStream)
            continue;
        std::filesystem::copy_file(shipped + level.fileName, dir.file(level.fileName));
    }
    LogCapture logged;
    QuorvanSettings root(dir.path(), std::make_shared<os::MemoryKeyring>());
    root.loadAll();
    root.setShippedFolder(shipped);
    EXPECT_TRUE(root.takeReplacedLevelValues().empty());
    for (const std::string& line : logged.infoTexts())
        EXPECT_EQ(line.find("QuorvanSettings"), std::string::npos) << line;
}

class DamagedLevel : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(shipped.path());
        writeFile(shipped.file("level_normal.xml"),
                  "<?xml version=\"1.0\"?>\n<settings><version>20.2.61</version><general>"
                  "<widget_width>640</widget_width><widget_height>360</widget_height>"
                  "<frames_per_second>30000</frames_per_second><keyFramesEvery>60</keyFramesEvery>"
                  "<audio_samples_per_seconds>44100</audio_samples_per_seconds>"
                  "<audio_samples_per_seconds_default>44100</audio_samples_per_seconds_default>"
                  "<audio_num_channels>2</audio_num_channels><audio_bits_per_sample>16</audio_bits_per_sample>"
                  "<audio_bitrate>96</audio_bitrate></general><h264><video_bitrate>800</video_bitrate></h264>"
                  "<on2 /></settings>\n");
    }
    void writeUserLevel(const std::string& general, const std::string& h264)
    {
        writeFile(user.file("level_normal.xml"), "<?xml version=\"1.0\"?>\n<settings><version>20.2.61</version>"
                                                 "<general>" + general + "</general><h264>" + h264 +
                                                     "</h264><on2 /></settings>\n");
    }
    TempFolder user, shipped;
};

TEST_F(DamagedLevel, EachDamagedValueTakesTheShippedOneAndIsTold)
{
    // What the issue saw aired, with a bitrate out of range and a key-frame distance missing.
    writeUserLevel("<widget_width>1</widget_width><widget_height>1</widget_height>"
                   "<frames_per_second>0</frames_per_second>"
                   "<audio_samples_per_seconds>0</audio_samples_per_seconds>"
                   "<audio_samples_per_seconds_default>48000</audio_samples_per_seconds_default>"
                   "<audio_num_channels>0</audio_num_channels><audio_bits_per_sample>16</audio_bits_per_sample>"
                   "<audio_bitrate>128</audio_bitrate>",
                   "<video_bitrate>0</video_bitrate>");
    LogCapture logged;
    QuorvanSettings root(user.path(), std::make_shared<os::MemoryKeyring>());
    root.loadAll();
    root.setShippedFolder(shipped.path());
    auto general = root.getGeneralSettings(settings::LevelNormal);
    EXPECT_EQ(general->getWidgetWidth(), 640);
    EXPECT_EQ(general->getWidgetHeight(), 360);
    EXPECT_DOUBLE_EQ(general->getFramesPerSecond(), 30.0);
    EXPECT_EQ(general->getKeyFramesEvery(), 60);
    EXPECT_EQ(general->getAudioSamplesPerSeconds(), 44100);
    EXPECT_EQ(general->getAudioNumChannels(), 2);
    EXPECT_EQ(root.getH264Settings(settings::LevelNormal)->getVideoBitrate(), 800);
    // The values that can air stay the user's.
    EXPECT_EQ(general->getAudioSamplesPerSecondsDefault(), 48000);
    EXPECT_EQ(general->getAudioBitrate(), 128);

    const auto replaced = root.takeReplacedLevelValues();
    std::vector<std::string> told;
    for (const settings::ReplacedLevelValue& v : replaced)
        told.push_back(v.file + " " + v.key + " " + v.value + " " + v.replacement);
    EXPECT_EQ(told, (std::vector<std::string>{
                        "level_normal.xml widget_width 1 640",
                        "level_normal.xml widget_height 1 360",
                        "level_normal.xml frames_per_second 0 30000",
                        "level_normal.xml keyFramesEvery (none) 60",
                        "level_normal.xml audio_samples_per_seconds 0 44100",
                        "level_normal.xml audio_num_channels 0 2",
                        "level_normal.xml video_bitrate 0 800",
                    }));
    EXPECT_TRUE(root.takeReplacedLevelValues().empty()) << "each is told once";
    bool logLine = false;
    for (const std::string& line : logged.infoTexts())
        logLine = logLine || line == "QuorvanSettings: level_normal.xml: frames_per_second 0 is outside 2000..60000; "
                                     "the shipped value 30000 is used";
    EXPECT_TRUE(logLine);

    // The level read again (the preferences window cancelled) is checked again.
    general->setText("audio_num_channels", "9");
    ASSERT_TRUE(general->save());
    root.setCurrentLevel(settings::LevelNormal);
    root.reloadCurrentLevel();
    EXPECT_EQ(general->getAudioNumChannels(), 2);
    ASSERT_EQ(root.takeReplacedLevelValues().size(), 1u);
}

TEST_F(DamagedLevel, WithoutAShippedValueTheDamageIsLoggedAndLeft)
{
    writeUserLevel("<widget_width>1</widget_width>", "");
    writeFile(shipped.file("level_normal.xml"), "<settings><general><widget_width>0</widget_width></general></settings>");
    LogCapture logged;
    QuorvanSettings root(user.path(), std::make_shared<os::MemoryKeyring>());
    root.loadAll();
    root.setShippedFolder(shipped.path());
    bool logLine = false;
    for (const std::string& line : logged.infoTexts())
        logLine = logLine || line == "QuorvanSettings: Error. level_normal.xml: widget_width 1 is outside 64..3840, "
                                     "and the shipped level_normal.xml gives no value for it";
    EXPECT_TRUE(logLine);
    EXPECT_EQ(root.getGeneralSettings(settings::LevelNormal)->getWidgetWidth(), 1);
}

} // namespace
