// The debug settings window offscreen: what it shows, what SAVE stores (the Akamai password in
// the keyring, never in the file) and what the other ways out leave alone.
#include "DebugSettingsTestSupport.h"

#include "dialogs/debugsettings/DebugSettingsWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/Edit.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

using Field = DebugSettingsWindow::Field;

constexpr char kStored[] =
    "<prodE>rtmp://backup.example/entry</prodE><prodS>stream_7</prodS>"
    "<encode_only_x_frames>250</encode_only_x_frames><image_debug_folder>/tmp/dumps</image_debug_folder>"
    "<drop_first_bm_frames>4</drop_first_bm_frames><menucrashitem>true</menucrashitem>"
    "<automatic_restart_on_error>false</automatic_restart_on_error>";

class DebugSettingsWindowTest : public testing::Test {
protected:
    DebugSettingsWindowTest()
    {
        keyring->set("prodU", "akamai-user");
        keyring->set("prodP", "s3cret pass");
    }

    // Every field and box changed.
    static void changeEverything(DebugSettingsWindow& window)
    {
        for (int field = 0; field < DebugSettingsWindow::FieldCount; ++field) {
            Edit* edit = window.edit(Field(field));
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, field == Field::FrameLimit || field == Field::DropBmFrames ? "9" : "changed");
        }
        window.crashMenuBox()->setChecked(!window.crashMenuBox()->isChecked());
        window.restartOnErrorBox()->setChecked(!window.restartOnErrorBox()->isChecked());
    }

    std::shared_ptr<os::MemoryKeyring> keyring = std::make_shared<os::MemoryKeyring>();
    DebugSettingsFixture settings{keyring, kStored};
};

TEST_F(DebugSettingsWindowTest, ShowsTheStoredValuesWithThePasswordMasked)
{
    DebugSettingsWindow window(nullptr, settings.global);
    EXPECT_EQ(window.edit(Field::EntryPoint)->text(), "rtmp://backup.example/entry");
    EXPECT_EQ(window.edit(Field::StreamName)->text(), "stream_7");
    EXPECT_EQ(window.edit(Field::UserName)->text(), "akamai-user");
    EXPECT_EQ(window.edit(Field::FrameLimit)->text(), "250");
    EXPECT_EQ(window.edit(Field::ImageDumpFolder)->text(), "/tmp/dumps");
    EXPECT_EQ(window.edit(Field::DropBmFrames)->text(), "4");
    EXPECT_TRUE(window.crashMenuBox()->isChecked());
    EXPECT_FALSE(window.restartOnErrorBox()->isChecked());
    Edit* password = window.edit(Field::Password);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(password->displayText().contains("s3cret")) << "never shown in readable form";
    EXPECT_EQ(window.size(), QSize(512, 300));
    EXPECT_EQ(window.saveButton()->geometry(), QRect(266, 235, 100, 26));
    EXPECT_EQ(window.cancelButton()->geometry(), QRect(146, 235, 100, 26));
}

TEST_F(DebugSettingsWindowTest, SaveStoresEveryFieldAndThePasswordGoesToTheKeyring)
{
    {
        DebugSettingsWindow window(nullptr, settings.global);
        window.show();
        changeEverything(window);
        window.edit(Field::Password)->setText("n3w \"pass\" <word>");
        window.saveButton()->click();
        EXPECT_EQ(window.result(), DialogAccepted);
        EXPECT_FALSE(window.isVisible());
    }
    settings::SettingsBase& global = *settings.global;
    EXPECT_EQ(global.getProdE(), "changed");
    EXPECT_EQ(global.getProdS(), "changed");
    EXPECT_EQ(global.getProdU(), "changed");
    EXPECT_EQ(global.getProdP(), "n3w \"pass\" <word>");
    EXPECT_EQ(global.getEncodeOnlyXFrames(), 9);
    EXPECT_EQ(global.getImageDebugFolder(), "changed");
    EXPECT_EQ(global.getDropFirstBmFrames(), 9);
    EXPECT_FALSE(global.getMenucrashitem());
    EXPECT_TRUE(global.getAutomaticRestartOnError());
    EXPECT_TRUE(global.isModified()) << "saved like any other setting: with the next write of the file";
    EXPECT_EQ(keyring->contents()["prodP"], "n3w \"pass\" <word>");

    // A second opening shows what the first saved, before any file was written.
    DebugSettingsWindow again(nullptr, settings.global);
    EXPECT_EQ(again.edit(Field::FrameLimit)->text(), "9");
    EXPECT_EQ(again.edit(Field::Password)->text(), "n3w \"pass\" <word>");
    EXPECT_TRUE(again.restartOnErrorBox()->isChecked());

    ASSERT_TRUE(global.save());
    const std::string file = readFile(settings.path());
    EXPECT_NE(file.find("<automatic_restart_on_error>true</automatic_restart_on_error>"), std::string::npos) << file;
    EXPECT_EQ(file.find("n3w"), std::string::npos) << "the password never reaches the file: " << file;
    EXPECT_EQ(file.find("s3cret"), std::string::npos) << file;
}

// The two number fields take digits only; one left empty stores 0.
TEST_F(DebugSettingsWindowTest, NumberFieldsTakeDigitsAndEmptyIsZero)
{
    DebugSettingsWindow window(nullptr, settings.global);
    window.show();
    Edit* frames = window.edit(Field::FrameLimit);
    Edit* drops = window.edit(Field::DropBmFrames);
    for (Edit* edit : {frames, drops}) {
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, "1a2-b.3");
        EXPECT_EQ(edit->text(), "123");
    }
    frames->clear();
    window.saveButton()->click();
    EXPECT_EQ(settings.global->getEncodeOnlyXFrames(), 0);
    EXPECT_EQ(settings.global->getDropFirstBmFrames(), 123);
}

// CANCEL, the close button and Escape store nothing, each with its own end code.
TEST_F(DebugSettingsWindowTest, TheOtherWaysOutStoreNothing)
{
    struct WayOut {
        const char* name;
        std::function<void(DebugSettingsWindow&)> leave;
        int code;
    };
    const WayOut ways[] = {
        {"CANCEL", [](DebugSettingsWindow& w) { w.cancelButton()->click(); }, DialogCancelled},
        {"close button", [](DebugSettingsWindow& w) { w.closeButton()->click(); }, DialogClosed},
        {"Escape", [](DebugSettingsWindow& w) { QTest::keyClick(w.edit(Field::StreamName), Qt::Key_Escape); },
         DialogClosed},
        {"window system", [](DebugSettingsWindow& w) { w.close(); }, DialogClosed},
    };
    for (const WayOut& way : ways) {
        DebugSettingsWindow window(nullptr, settings.global);
        window.show();
        changeEverything(window);
        way.leave(window);
        EXPECT_FALSE(window.isVisible()) << way.name;
        EXPECT_EQ(window.result(), way.code) << way.name;
        settings::SettingsBase& global = *settings.global;
        EXPECT_EQ(global.getProdE(), "rtmp://backup.example/entry") << way.name;
        EXPECT_EQ(global.getProdS(), "stream_7") << way.name;
        EXPECT_EQ(global.getProdU(), "akamai-user") << way.name;
        EXPECT_EQ(global.getProdP(), "s3cret pass") << way.name;
        EXPECT_EQ(global.getEncodeOnlyXFrames(), 250) << way.name;
        EXPECT_EQ(global.getImageDebugFolder(), "/tmp/dumps") << way.name;
        EXPECT_EQ(global.getDropFirstBmFrames(), 4) << way.name;
        EXPECT_TRUE(global.getMenucrashitem()) << way.name;
        EXPECT_FALSE(global.getAutomaticRestartOnError()) << way.name;
        EXPECT_FALSE(global.isModified()) << way.name;
    }
}

TEST(DebugSettingsWindowWithoutSettings, ShowsEmptyFieldsAndSavesNothing)
{
    DebugSettingsWindow window(nullptr, nullptr);
    window.show();
    EXPECT_TRUE(window.edit(Field::EntryPoint)->text().isEmpty());
    window.saveButton()->click();
    EXPECT_EQ(window.result(), DialogAccepted);
}

} // namespace
