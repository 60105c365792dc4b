// What the root commander's initialize prepares before the tree starts: the quality levels'
// bitrates as the encoder configuration gives them, the certified badges with their word, and
// the start-up notices, told once before the tree.
#include "ScriptedTree.h"

#include "core/settings/QuorvanSettings.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/Sections.h"
#include "os/Keyring.h"
#include "os/UserPaths.h"

#include <gtest/gtest.h>

#include "app/StartUp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTranslator>

#include <algorithm>
#include <vector>

namespace {

class RootInitialize : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        root = GlobalCommanderAccessor::create(path(), scriptedSeams(&script), std::make_shared<os::MemoryKeyring>());
        ASSERT_NE(root, nullptr);
    }
    void TearDown() override { GlobalCommanderAccessor::destroy(); }

    std::string path() const { return folder.path().toStdString() + "/"; }
    void write(const char* name, const char* text)
    {
        QFile file(QString::fromStdString(path() + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    int bitrate(int level) { return root->settingsRoot().getH264Settings(level)->getVideoBitrate(); }

    QTemporaryDir folder;
    Script script;
    GlobalCommander* root = nullptr;
};

TEST_F(RootInitialize, FixedLevelsShowTheBitrateTheEncoderCodesAt)
{
    write("v4enc_normal.cfg", "rc.kbps = 500\n");
    write("v4enc_high.cfg", "rc.kbps = 1500\n");
    write("v4enc_medium.cfg", "rc.kbps = 800\n");
    root->settingsRoot().getH264Settings(settings::LevelNormal)->setVideoBitrate(800);
    root->settingsRoot().getH264Settings(settings::LevelHigh)->setVideoBitrate(2000);
    root->settingsRoot().getH264Settings(settings::LevelMedium)->setVideoBitrate(1200);
    root->settingsRoot().getH264Settings(settings::LevelCustom)->setVideoBitrate(900);
    root->initialize();
    EXPECT_EQ(bitrate(settings::LevelNormal), 500);
    EXPECT_EQ(bitrate(settings::LevelHigh), 1500);
    EXPECT_EQ(bitrate(settings::LevelMedium), 800) << "the shipped Medium file name is found";
    EXPECT_EQ(bitrate(settings::LevelCustom), 900) << "Custom keeps the user's own";
}

// Start-up tells its notices (one it was given, one of the settings) before it shows the login
// window, and the tree's initialize that follows from the event loop neither tells them again
// nor was run by them.
TEST_F(RootInitialize, TheStartUpNoticesComeBeforeTheTreeAndOnce)
{
    root->addStartUpNotice("the settings were carried over");
    root->globalSettings()->setProdE("rtmp://backup.example/live");
    const auto treeStarted = [this] {
        return std::count(script.seen.begin(), script.seen.end(), ShowInitializingProgressCmd::kId) > 0;
    };
    root->beginStartUp();
    ASSERT_EQ(script.messages.size(), 2u);
    EXPECT_EQ(script.messages[0], "the settings were carried over");
    EXPECT_TRUE(script.messages[1].contains("Backup Point")) << script.messages[1].toStdString();
    EXPECT_FALSE(treeStarted());

    root->initialize();
    EXPECT_TRUE(treeStarted());
    EXPECT_EQ(script.messages.size(), 2u) << "told once";
}

// A notice found before the language is known is told in the language installed by the time it
// is shown: the settings that choose the language are read after the data folder is checked.
TEST_F(RootInitialize, AStartUpNoticeIsToldInTheLanguageInstalledByThen)
{
    FolderCheck unusable;
    unusable.step = FolderCheck::Step::NotAFolder;
    root->addStartUpNotice([unusable] { return unusableFolderNotice("/home/someone/.strevix/", unusable); });
    const QString english = unusableFolderNotice("/home/someone/.strevix/", unusable);
    QTranslator russian;
    ASSERT_TRUE(russian.load(STREVIX_BINARY_DIR "/bin/strevix_ru"));
    QCoreApplication::installTranslator(&russian);
    root->beginStartUp();
    QCoreApplication::removeTranslator(&russian);
    ASSERT_EQ(script.messages.size(), 1u);
    EXPECT_NE(script.messages[0], english);
    EXPECT_TRUE(script.messages[0].contains("/home/someone/.strevix")) << script.messages[0].toStdString();
    EXPECT_FALSE(script.messages[0].contains("a file is in its place")) << script.messages[0].toStdString();
}

// The pixels of the badge that differ from the bare picture, and how many of them are light.
struct Changed {
    int pixels = 0, light = 0, leftOfWord = 0;
};
Changed changedPixels(const QImage& badge, const QImage& bare)
{
    Changed c;
    const QImage a = badge.convertToFormat(QImage::Format_ARGB32);
    const QImage b = bare.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++c.pixels;
                c.light += qGray(a.pixel(x, y)) > 160;
                c.leftOfWord += x < 20;
            }
    return c;
}

TEST_F(RootInitialize, TheCertifiedBadgesCarryTheirWord)
{
    root->initialize();
    for (bool hover : {false, true}) {
        SCOPED_TRACE(hover ? "hover" : "normal");
        const QImage bare(hover ? ":/res/transp/button/sertified/sertified_h.png"
                                : ":/res/transp/button/sertified/sertified.png");
        ASSERT_FALSE(bare.isNull());
        const QImage& badge = root->certifiedBadge(hover);
        ASSERT_EQ(badge.size(), bare.size());
        // Kept for a look: the badge as the video-source list draws it.
        QDir().mkpath(STREVIX_BINARY_DIR "/screenshots");
        badge.scaled(badge.size() * 4).save(QString(STREVIX_BINARY_DIR "/screenshots/certified_badge%1.png").arg(hover ? "_h" : ""));
        const Changed c = changedPixels(badge, bare);
        EXPECT_GT(c.pixels, 40) << "the word is drawn";
        EXPECT_GT(c.light, c.pixels / 3) << "in white";
        EXPECT_EQ(c.leftOfWord, 0) << "from x 20 on";
    }
}

} // namespace
