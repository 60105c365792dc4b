// The settings root: the files of the set, the level table, the current level and the
// multi-stream levels.
#include "SettingsTestSupport.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"
#include "core/text/CredentialScrambler.h"
#include "os/Keyring.h"

#include <gtest/gtest.h>

#include <filesystem>

using settings::QuorvanSettings;

namespace {

class QuorvanSettingsTest : public ::testing::Test {
protected:
    std::unique_ptr<QuorvanSettings> makeRoot()
    {
        auto root = std::make_unique<QuorvanSettings>(dir.path(), keyring);
        root->loadAll();
        return root;
    }
    void writeLevel(const char* file, const std::string& general, const std::string& h264 = "",
                    const std::string& on2 = "", const std::string& version = "20.2.61")
    {
        writeFile(dir.file(file), "<?xml version=\"1.0\"?>\n<settings><general>" + general + "</general><h264>" +
                                      h264 + "</h264><on2>" + on2 + "</on2><version>" + version +
                                      "</version></settings>\n");
    }

    TempFolder dir;
    std::shared_ptr<os::MemoryKeyring> keyring = std::make_shared<os::MemoryKeyring>();
};

TEST(QualityLevelTableTest, RowsAndLookups)
{
    ASSERT_EQ(settings::kQualityLevelCount, 11);
    for (int i = 0; i < settings::kQualityLevelCount; ++i)
        EXPECT_EQ(settings::kQualityLevels[i].level, i);
    EXPECT_STREQ(settings::levelDisplayName(8), "HD + High + Medium + Mobile");
    EXPECT_STREQ(settings::levelSuffix(2), "_med");
    EXPECT_STREQ(settings::levelSuffix(11), "");
    EXPECT_EQ(settings::findQualityLevelBySuffix("high")->level, 3);
    EXPECT_EQ(settings::findQualityLevelBySuffix("_high"), nullptr);
    EXPECT_FALSE(settings::isListedLevel(2));
    EXPECT_TRUE(settings::isListedLevel(10));
    for (int level : {5, 6, 7, 8})
        EXPECT_TRUE(QuorvanSettings::isMultiStreamLevel(level));
    for (int level : {-1, 0, 4, 9, 10, 11})
        EXPECT_FALSE(QuorvanSettings::isMultiStreamLevel(level)) << level;
}

TEST_F(QuorvanSettingsTest, SaveAllWritesEveryFileOfTheSet)
{
    auto root = makeRoot();
    ASSERT_TRUE(root->saveAll());
    EXPECT_TRUE(fileExists(dir.file("strevix_global.xml")));
    for (const settings::QualityLevel& row : settings::kQualityLevels)
        EXPECT_TRUE(fileExists(dir.file(row.fileName))) << row.fileName;
}

TEST_F(QuorvanSettingsTest, StartUpRemovesOnlyWhatKilledSavesLeft)
{
    // A save writes beside its file and renames; one killed on the way leaves the temporary.
    auto first = makeRoot();
    first->getGlobalSettings()->setLanguageId("de_DE");
    ASSERT_TRUE(first->saveAll());
    first.reset();
    const std::vector<std::string> stale = {"strevix_global.xml.tmp-Ab3dE9", "strevix_hd.xml.tmp-000000"};
    const std::vector<std::string> kept = {
        "strevix_global.xml.tmp-Ab3d",    // not six letters
        "strevix_global.xml.tmp-Ab3d!9",  // not what a save makes
        "notes.txt.tmp-Ab3dE9",           // not a settings file
        ".xml.tmp-Ab3dE9",                // no file name before it
        "strevix_global.xml.bad",
    };
    for (const std::string& name : stale)
        writeFile(dir.file(name.c_str()), "<?xml version=\"1.0\"?>\n<sett");
    for (const std::string& name : kept)
        writeFile(dir.file(name.c_str()), "keep");
    std::filesystem::create_directory(dir.file("strevix_low.xml.tmp-Zz9Zz9"));
    auto root = makeRoot();
    EXPECT_EQ(root->getGlobalSettings()->getLanguageId(), "de_DE");
    for (const std::string& name : stale)
        EXPECT_FALSE(fileExists(dir.file(name.c_str()))) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fileExists(dir.file(name.c_str()))) << name;
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("strevix_low.xml.tmp-Zz9Zz9")));
    EXPECT_TRUE(fileExists(dir.file("strevix_global.xml")));
}

TEST_F(QuorvanSettingsTest, SectionsByLevelAndTheCurrentLevel)
{
    writeLevel("level_high.xml", "<widget_width>1280</widget_width>");
    auto root = makeRoot();
    EXPECT_EQ(root->getCurrentLevel(), 1);
    root->setCurrentLevel(3);
    EXPECT_EQ(root->getCurrentGeneralSettings()->getWidgetWidth(), 1280);
    EXPECT_EQ(root->getGlobalSettings()->getValue("settings_level"), "3");
    EXPECT_TRUE(root->getGlobalSettings()->isModified());
    EXPECT_EQ(root->getGeneralSettings(5)->filePath(), dir.file("level_high_mob.xml"));
    EXPECT_EQ(root->getOn2Settings(10)->filePath(), dir.file("level_custom.xml"));
    EXPECT_EQ(root->getH264Settings(9)->section(), "h264");
}

TEST_F(QuorvanSettingsTest, StreamAndChunkNamesStayOutOfTheFile)
{
    auto root = makeRoot();
    auto h264 = root->getH264Settings(3);
    h264->setStreamName("demo0007-high_1628");
    h264->setChunkName("00001_demo_x_00000");
    EXPECT_EQ(root->getH264Settings(3)->getStreamName(), "demo0007-high_1628");
    EXPECT_EQ(h264->getChunkName(), "00001_demo_x_00000");
    EXPECT_EQ(root->getH264Settings(2)->getStreamName(), "");
    ASSERT_TRUE(root->saveAll());
    EXPECT_EQ(readFile(dir.file("level_high.xml")).find("demo"), std::string::npos);
}

TEST_F(QuorvanSettingsTest, LevelOutsideTheTableFallsBackToTheDefault)
{
    auto root = makeRoot();
    for (int bad : {11, -1, 1000}) {
        root->setCurrentLevel(bad);
        EXPECT_EQ(root->getCurrentLevel(), settings::kDefaultLevel);
        EXPECT_EQ(root->getGlobalSettings()->getSettingsLevel(), settings::kDefaultLevel);
        EXPECT_EQ(root->getGeneralSettings(bad), root->getGeneralSettings(settings::kDefaultLevel));
    }
}

TEST_F(QuorvanSettingsTest, StreamListsMatchDisplayNamesIgnoringCase)
{
    writeFile(dir.file("strevix_global.xml"),
              settingsXml("global", "<medium_mobile><quality>MEDIUM QUALITY</quality><quality>mobile quality</quality>"
                                    "</medium_mobile><hd_med_mobile><quality>HD Quality</quality><quality>bogus</quality>"
                                    "<quality>HD Quality </quality><quality>Medium + Mobile</quality>"
                                    "<quality>Medium Quality</quality></hd_med_mobile>"));
    auto root = makeRoot();
    EXPECT_EQ(root->getStreamLevels(5), (std::vector<int>{2, 0}));
    EXPECT_EQ(root->getStreamLevels(7), (std::vector<int>{4, 2}));
    EXPECT_TRUE(root->getStreamLevels(6).empty());
    EXPECT_TRUE(root->getStreamLevels(3).empty());
    EXPECT_EQ(root->getAllStreamLevels(), (std::vector<int>{2, 0, 4}));
    EXPECT_EQ(root->getHighestStreamLevel(7), 4);
    EXPECT_EQ(root->getHighestStreamLevel(3), 0);
    EXPECT_EQ(root->getHighestStreamLevel(6), 0);
    root->setCurrentLevel(7);
    EXPECT_EQ(root->getBroadcastGeneralSettings(), root->getGeneralSettings(4));
}

TEST_F(QuorvanSettingsTest, MultiStreamLevelTakesTheLargestValuesOfItsStreams)
{
    writeFile(dir.file("strevix_global.xml"),
              settingsXml("global", "<hd_high_med_mobile><quality>HD Quality</quality><quality>High Quality</quality>"
                                    "<quality>Medium Quality</quality><quality>Mobile Quality</quality>"
                                    "</hd_high_med_mobile>"));
    writeLevel("level_hd.xml",
               "<frames_per_second>25000</frames_per_second><widget_width>1280</widget_width>"
               "<widget_height>720</widget_height><keyFramesEvery>50</keyFramesEvery>",
               "<video_bitrate>2500</video_bitrate><high_profile>true</high_profile>");
    writeLevel("level_high.xml", "<frames_per_second>29970</frames_per_second><audio_bitrate>128</audio_bitrate>",
               "<video_bitrate>1500</video_bitrate><vbr>true</vbr>", "<video_bitrate>900</video_bitrate>");
    writeLevel("level_medium.xml", "<aspect_ratio>2</aspect_ratio><iphone_stream>yes</iphone_stream>",
               "<video_bitrate>800</video_bitrate>");
    writeLevel("level_mobile.xml", "<keyFramesEvery>-3</keyFramesEvery><audio_num_channels>2</audio_num_channels>");
    auto root = makeRoot();
    auto general = root->getGeneralSettings(8);
    EXPECT_DOUBLE_EQ(general->getFramesPerSecond(), 29.97);
    EXPECT_EQ(general->getWidgetWidth(), 1280);
    EXPECT_EQ(general->getWidgetHeight(), 720);
    EXPECT_EQ(general->getKeyFramesEvery(), 50);
    EXPECT_EQ(general->getAudioBitrate(), 128);
    EXPECT_EQ(general->getAspectRatio(), 2);
    EXPECT_EQ(general->getAudioNumChannels(), 2);
    EXPECT_TRUE(general->getIphoneStream());
    auto h264 = root->getH264Settings(8);
    EXPECT_EQ(h264->getVideoBitrate(), 2500);
    EXPECT_TRUE(h264->getVbr());
    EXPECT_TRUE(h264->getHighProfile());
    EXPECT_EQ(root->getOn2Settings(8)->getVideoBitrate(), 900);
    EXPECT_EQ(root->getOn2Settings(0)->getValue("video_bitrate"), "-1") << "the on2 reader wrote its default";
    // Quiet writers leave the section clean; marking writers mark it.
    EXPECT_TRUE(general->isModified());

    // An empty stream list gives zeros.
    auto level5 = root->getGeneralSettings(5);
    EXPECT_EQ(level5->getWidgetWidth(), 0);
    EXPECT_DOUBLE_EQ(level5->getFramesPerSecond(), 0.0);
    EXPECT_FALSE(root->getH264Settings(5)->getVbr());
}

// A stream of a multi-stream show airs at its own level's rate where that is slower than the
// show; a stream coded beside the others in one encoder, or a single level, at the show's.
TEST_F(QuorvanSettingsTest, StreamFrameRateOfAShow)
{
    writeFile(dir.file("strevix_global.xml"),
              settingsXml("global", "<medium_mobile><quality>Medium Quality</quality><quality>Mobile Quality</quality>"
                                    "</medium_mobile>"));
    writeLevel("level_medium.xml", "<frames_per_second>30000</frames_per_second>");
    writeLevel("level_mobile.xml", "<frames_per_second>15000</frames_per_second>");
    writeLevel("level_normal.xml", "<frames_per_second>60000</frames_per_second>");
    auto root = makeRoot();
    struct Case {
        int current;
        bool parallel;
        int stream;
        double showRate;
        double airs;
    };
    const Case cases[] = {
        {5, false, 0, 30, 15},  // Mobile in Medium + Mobile
        {5, false, 2, 30, 30},  // Medium, the show's own rate
        {5, false, 0, 10, 10},  // never faster than the show
        {5, true, 0, 30, 30},   // one encoder codes both at the show's rate
        {5, false, 1, 90, 90},  // not a stream of the show (its own 60 is not taken)
        {0, false, 0, 30, 30},  // Mobile alone: its rate is the show's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "level " << c.current << " stream " << c.stream << " show " << c.showRate
                                          << (c.parallel ? " parallel" : ""));
        root->setCurrentLevel(c.current);
        root->getGlobalSettings()->setParallelStream(c.parallel);
        EXPECT_DOUBLE_EQ(root->getStreamFrameRate(c.stream, c.showRate), c.airs);
    }
}

TEST_F(QuorvanSettingsTest, CopyCurrentLevelToCustom)
{
    writeLevel("level_high.xml", "<widget_width>1280</widget_width>", "<video_bitrate>1500</video_bitrate>",
               "<Speed>4</Speed>");
    writeLevel("level_custom.xml", "<widget_width>1</widget_width><extra>x</extra>");
    auto root = makeRoot();
    root->setCurrentLevel(10);
    root->copyCurrentLevelToCustom();
    EXPECT_EQ(root->getGeneralSettings(10)->getWidgetWidth(), 1);
    root->setCurrentLevel(6);
    root->copyCurrentLevelToCustom();
    EXPECT_EQ(root->getGeneralSettings(10)->getWidgetWidth(), 1);

    root->setCurrentLevel(3);
    root->copyCurrentLevelToCustom();
    EXPECT_TRUE(root->getGeneralSettings(10)->isModified());
    QuorvanSettings fresh(dir.path(), keyring);
    fresh.loadAll();
    EXPECT_EQ(fresh.getGeneralSettings(10)->getWidgetWidth(), 1280);
    EXPECT_EQ(fresh.getGeneralSettings(10)->getValue("extra"), "");
    EXPECT_EQ(fresh.getH264Settings(10)->getVideoBitrate(), 1500);
    EXPECT_EQ(fresh.getOn2Settings(10)->getSpeed(), 4);
}

TEST_F(QuorvanSettingsTest, ReloadCurrentLevelDropsEditsOfSingleLevelsOnly)
{
    writeLevel("level_high.xml", "<widget_width>1280</widget_width>");
    auto root = makeRoot();
    root->setCurrentLevel(3);
    root->getCurrentGeneralSettings()->setWidgetWidth(640);
    root->getCurrentH264Settings()->setVbr(true);
    EXPECT_TRUE(root->isCurrentLevelModified());
    root->reloadCurrentLevel();
    EXPECT_FALSE(root->isCurrentLevelModified());
    EXPECT_EQ(root->getCurrentGeneralSettings()->getWidgetWidth(), 1280);

    root->setCurrentLevel(5);
    root->getCurrentGeneralSettings()->setText("k", "edited");
    root->reloadCurrentLevel();
    EXPECT_EQ(root->getCurrentGeneralSettings()->getValue("k"), "edited");
}

TEST_F(QuorvanSettingsTest, AllVersionsEqual)
{
    writeFile(dir.file("strevix_global.xml"), settingsXml("global", "", "20.2.61"));
    for (const char* file : {"level_mobile.xml", "level_normal.xml", "level_medium.xml", "level_high.xml",
                             "level_hd.xml", "level_game.xml", "level_custom.xml"})
        writeLevel(file, "");
    EXPECT_TRUE(makeRoot()->allVersionsEqual("20.2.61"));
    EXPECT_FALSE(makeRoot()->allVersionsEqual("20.2.62"));
    std::filesystem::remove(dir.file("level_game.xml"));
    auto root = std::make_unique<QuorvanSettings>(dir.path(), keyring);
    root->reloadAll();
    EXPECT_FALSE(root->allVersionsEqual("20.2.61"));
}

TEST_F(QuorvanSettingsTest, ScrambledPasswordIsMovedToTheKeyringOnLoad)
{
    writeFile(dir.file("strevix_global.xml"),
              settingsXml("global", "<password>" + scrambleCredential("s3cret") +
                                        "</password><prodP>pp</prodP><prodU>uu</prodU><tcp_time_out>5</tcp_time_out>"));
    auto root = makeRoot();
    EXPECT_EQ(readFile(dir.file("strevix_global.xml")).find("<password"), std::string::npos)
        << "the file is cleaned as soon as it is loaded";
    EXPECT_EQ(keyring->contents().at("password"), "s3cret");
    EXPECT_EQ(keyring->contents().at("prodP"), "pp");
    EXPECT_EQ(keyring->contents().at("prodU"), "uu");
    EXPECT_EQ(root->getGlobalSettings()->getPassword(), "s3cret");
    ASSERT_TRUE(root->saveAll());
    const std::string file = readFile(dir.file("strevix_global.xml"));
    EXPECT_EQ(file.find("password"), std::string::npos);
    EXPECT_EQ(file.find("prodP"), std::string::npos);
    EXPECT_NE(file.find("<tcp_time_out>5</tcp_time_out>"), std::string::npos);
}

TEST_F(QuorvanSettingsTest, WithoutAKeyringPasswordsLiveOnlyForTheSession)
{
    keyring->setAvailable(false);
    writeFile(dir.file("strevix_global.xml"), settingsXml("global", "<prodP>pp</prodP>"));
    auto root = makeRoot();
    auto global = root->getGlobalSettings();
    EXPECT_EQ(global->getProdP(), "pp");
    global->setPassword("pw");
    EXPECT_EQ(global->getPassword(), "pw");
    global->setUserName("carol");
    EXPECT_EQ(global->getUserName(), "carol");
    ASSERT_TRUE(root->saveAll());
    const std::string file = readFile(dir.file("strevix_global.xml"));
    EXPECT_EQ(file.find("prodP"), std::string::npos);
    EXPECT_EQ(file.find("pw"), std::string::npos);
    EXPECT_TRUE(keyring->contents().empty());
    global->setPassword("");
    EXPECT_EQ(global->getPassword(), "");
}

} // namespace
