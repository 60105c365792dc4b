// The about box offscreen, driven by AboutCmd: its texts, its two pages, and the hidden key
// sequence that opens the debug settings.
#include "tests/dialogs/DialogRoot.h"
#include "tests/dialogs/debugsettings/DebugSettingsTestSupport.h"

#include "dialogs/about/AboutDialogCommander.h"
#include "dialogs/about/AboutWindow.h"
#include "dialogs/debugsettings/DebugSettingsWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/Edit.h"
#include "ui/kit/Label.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

class AboutDialogCommanderTest : public testing::Test {
protected:
    AboutDialogCommanderTest()
    {
        AboutDialogCommander::Seams seams;
        seams.commandRoot = &root;
        seams.global = settings.global;
        seams.openUrl = [this](const QString& url) {
            opened.push_back(url);
            return openSucceeds;
        };
        seams.webSite = "http://site.test";
        seams.homePage = "http://home.test/start";
        commander = std::make_unique<AboutDialogCommander>(nullptr, "AboutDialogCommander", seams);
        commander->initialize();
        // Every debug settings window that opens is counted, looked at and cancelled.
        QObject::connect(&modalWatch, &QTimer::timeout, [this] {
            if (auto* debug = qobject_cast<DebugSettingsWindow*>(QApplication::activeModalWidget())) {
                ++debugOpenings;
                if (onDebugWindow)
                    onDebugWindow(*debug);
                if (debug->isVisible())
                    debug->cancelButton()->click();
            }
        });
        modalWatch.start(0);
        CommandTarget::setPoster([this](Command* command) {
            if (command->id() == MessageBoxCmd::kId) {
                auto* box = static_cast<MessageBoxCmd*>(command);
                posted.push_back({box->title, box->text, box->kind});
            }
            delete command;
        });
    }
    ~AboutDialogCommanderTest() override { CommandTarget::setPoster(nullptr); }

    // Runs AboutCmd; act runs inside the about box's modal loop, then OK ends it if still open.
    void about(const std::function<void(AboutWindow&)>& act, QWidget* sender = nullptr)
    {
        QTimer::singleShot(0, [this, act] {
            AboutWindow& window = *commander->window();
            EXPECT_TRUE(window.isVisible());
            act(window);
            if (window.isVisible())
                window.okButton()->click();
        });
        AboutCmd command(sender);
        commander->execCommand(&command);
    }
    static void keys(AboutWindow& window, std::initializer_list<int> codes)
    {
        for (int code : codes)
            QTest::keyClick(&window, Qt::Key(code));
    }

    DialogRoot root;
    std::shared_ptr<os::MemoryKeyring> keyring = std::make_shared<os::MemoryKeyring>();
    DebugSettingsFixture settings{keyring, "<prodE>rtmp://backup.example/entry</prodE>"};
    std::vector<QString> opened;
    bool openSucceeds = true;
    std::vector<DialogRoot::Box> posted;
    std::unique_ptr<AboutDialogCommander> commander;
    QTimer modalWatch;
    int debugOpenings = 0;
    std::function<void(DebugSettingsWindow&)> onDebugWindow;
};

TEST_F(AboutDialogCommanderTest, InitializeBuildsTheHiddenBoxWithItsTexts)
{
    AboutWindow* window = commander->window();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->versionLabel()->text(), "Version: 20.2.61");
    EXPECT_EQ(window->titleLabel()->text(), "Strevix powered by Zelmora");
    EXPECT_EQ(window->homePageLink()->text(), "http://home.test/start");
    EXPECT_EQ(window->okButton()->text(), "OK");
    EXPECT_EQ(window->size(), QSize(396, 276));
    EXPECT_EQ(commander->kind(), CommanderKind::AboutDialog);
    ASSERT_FALSE(root.ids.empty());
    EXPECT_EQ(root.ids.front(), ShowInitializingProgressCmd::kId);
}

TEST_F(AboutDialogCommanderTest, AboutCmdRunsTheBoxModallyUntilOkOrClose)
{
    QWidget sender;
    bool modal = false;
    about([&](AboutWindow& window) {
        modal = QApplication::activeModalWidget() == &window;
        window.okButton()->click();
    }, &sender);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(commander->window()->isVisible());
    about([](AboutWindow& window) { window.closeButton()->click(); });
    EXPECT_FALSE(commander->window()->isVisible());
    about([](AboutWindow& window) { QTest::keyClick(&window, Qt::Key_Escape); });
    EXPECT_FALSE(commander->window()->isVisible()) << "Escape closes the box";
}

TEST_F(AboutDialogCommanderTest, TheLinksOpenTheirPagesAndAFailureSaysSo)
{
    about([&](AboutWindow& window) {
        window.releaseNotesLink()->click();
        window.homePageLink()->click();
        openSucceeds = false;
        window.homePageLink()->click();
        EXPECT_TRUE(window.isVisible()) << "the box stays open after a failure";
    });
    ASSERT_EQ(opened.size(), 3u);
    EXPECT_EQ(opened[0], "http://site.test/userguide/index.php/Strevix_Release");
    EXPECT_EQ(opened[1], "http://home.test/start");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].title, "Error");
    EXPECT_EQ(posted[0].text, "Unable to open web page");
    EXPECT_EQ(posted[0].kind, MessageBoxKind::Ok);
}

// Only http and https pages open; anything else is the failure box, and nothing is started.
TEST(AboutDialogPages, AnAddressThatIsNoWebPageIsRefused)
{
    std::vector<QString> opened;
    int boxes = 0;
    CommandTarget::setPoster([&](Command* command) {
        boxes += command->id() == MessageBoxCmd::kId;
        delete command;
    });
    DialogRoot root;
    AboutDialogCommander::Seams seams;
    seams.commandRoot = &root;
    seams.openUrl = [&](const QString& url) {
        opened.push_back(url);
        return true;
    };
    seams.homePage = "file:///etc/passwd";
    seams.webSite = "javascript:alert(1)//";
    AboutDialogCommander commander(nullptr, "AboutDialogCommander", seams);
    commander.initialize();
    commander.openHomePage();
    commander.openReleaseNotes();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(boxes, 2);
    CommandTarget::setPoster(nullptr);
}

TEST_F(AboutDialogCommanderTest, TheKeySequenceOpensTheDebugSettingsWithTheGlobalSettings)
{
    QString entryPoint;
    onDebugWindow = [&](DebugSettingsWindow& debug) {
        entryPoint = debug.edit(DebugSettingsWindow::EntryPoint)->text();
        EXPECT_EQ(debug.parentWidget(), nullptr);
    };
    bool stillOpen = false;
    about([&](AboutWindow& window) {
        keys(window, {Qt::Key_A, Qt::Key_1, Qt::Key_D}); // what came before does not matter
        keys(window, {Qt::Key_D, Qt::Key_E, Qt::Key_B, Qt::Key_U, Qt::Key_G});
        stillOpen = window.isVisible();
    });
    EXPECT_EQ(debugOpenings, 1);
    EXPECT_EQ(entryPoint, "rtmp://backup.example/entry");
    EXPECT_TRUE(stillOpen) << "the about box stays open behind it";
}

TEST_F(AboutDialogCommanderTest, OnlyTheFiveLatestKeysInOrderCount)
{
    about([&](AboutWindow& window) {
        keys(window, {Qt::Key_D, Qt::Key_E, Qt::Key_Shift, Qt::Key_B, Qt::Key_U, Qt::Key_G}); // a Shift between
        keys(window, {Qt::Key_G, Qt::Key_U, Qt::Key_B, Qt::Key_E, Qt::Key_D});                  // backwards
        EXPECT_EQ(debugOpenings, 0);
        keys(window, {Qt::Key_D, Qt::Key_E, Qt::Key_B, Qt::Key_U, Qt::Key_G});
        EXPECT_EQ(debugOpenings, 1);
        // The match cleared the history: the tail of the sequence alone opens nothing.
        keys(window, {Qt::Key_E, Qt::Key_B, Qt::Key_U, Qt::Key_G});
        EXPECT_EQ(debugOpenings, 1);
        keys(window, {Qt::Key_D, Qt::Key_E, Qt::Key_B, Qt::Key_U, Qt::Key_G});
        EXPECT_EQ(debugOpenings, 2);
    });
}

// The history lives as long as the box: it survives hiding, and Escape counts as a key.
TEST_F(AboutDialogCommanderTest, TheHistorySurvivesAClosedBoxAndEscapeCounts)
{
    about([](AboutWindow& window) { keys(window, {Qt::Key_D, Qt::Key_E, Qt::Key_B}); });
    about([](AboutWindow& window) { keys(window, {Qt::Key_U, Qt::Key_G}); });
    EXPECT_EQ(debugOpenings, 1);

    about([](AboutWindow& window) { keys(window, {Qt::Key_D, Qt::Key_E, Qt::Key_B, Qt::Key_U, Qt::Key_Escape}); });
    about([](AboutWindow& window) { keys(window, {Qt::Key_G}); });
    EXPECT_EQ(debugOpenings, 1) << "Escape entered the history between U and G";
}

// What the debug settings save is in the settings at once, for the next opening too.
TEST_F(AboutDialogCommanderTest, DebugSettingsSavedThroughTheDoorAreKept)
{
    onDebugWindow = [](DebugSettingsWindow& debug) {
        debug.edit(DebugSettingsWindow::StreamName)->setText("from the door");
        debug.saveButton()->click();
    };
    about([](AboutWindow& window) { keys(window, {Qt::Key_D, Qt::Key_E, Qt::Key_B, Qt::Key_U, Qt::Key_G}); });
    EXPECT_EQ(settings.global->getProdS(), "from the door");
}

} // namespace
