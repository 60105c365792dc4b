// The Akamai password that the debug settings save reaches a real Secret Service (gnome-keyring
// in a private D-Bus session that the test starts and stops) and never the settings file.
#include "DebugSettingsTestSupport.h"
#include "tests/core/settings/SecretServicePeer.h"

#include "core/CommandTarget.h"
#include "dialogs/debugsettings/DebugSettingsWindow.h"
#include "os/Keyring.h"
#include "ui/kit/Button.h"
#include "ui/kit/Edit.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class DebugSettingsKeyringPeerTest : public SecretServiceSuite<> {
public:
    // The peer outlives the suite: main stops it after the application object.
    static void TearDownTestSuite() {}
    static void stopPeer()
    {
        s_peer.stop();
        s_folder.reset();
    }
};

namespace {

TEST_F(DebugSettingsKeyringPeerTest, TheSavedPasswordIsInTheKeyringAndNotInTheFile)
{
    const std::string password = "akamai <pass>& \xc3\xa4";
    {
        DebugSettingsFixture settings(std::make_shared<os::SystemKeyring>("strevix-debug-settings-test"),
                                      "<prodE>rtmp://backup.example/entry</prodE>");
        DebugSettingsWindow window(nullptr, settings.global);
        window.show();
        Edit* field = window.edit(DebugSettingsWindow::Password);
        field->setFocus();
        QTest::keyClicks(field, "akamai <pass>& ");
        field->insert(QString::fromUtf8("\xc3\xa4")); // typed through an input method

        window.saveButton()->click();
        ASSERT_TRUE(settings.global->save());
        const std::string file = readFile(settings.path());
        EXPECT_EQ(file.find("akamai"), std::string::npos) << file;
        EXPECT_NE(file.find("rtmp://backup.example/entry"), std::string::npos) << file;

        // Another reader of the same keyring, as the next run of the program is.
        os::SystemKeyring reader("strevix-debug-settings-test");
        std::string stored;
        ASSERT_EQ(reader.get("prodP", stored), os::Keyring::Status::Ok);
        EXPECT_EQ(stored, password);

        // The next opening shows it, masked.
        DebugSettingsWindow again(nullptr, settings.global);
        EXPECT_EQ(again.edit(DebugSettingsWindow::Password)->text().toStdString(), password);
        EXPECT_EQ(again.edit(DebugSettingsWindow::Password)->echoMode(), QLineEdit::Password);
        reader.remove("prodP");
    }
}

} // namespace

// The Secret Service goes only after the application object: Qt's bus connection must not
// outlive the bus.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    int result = 1;
    {
        QApplication app(argc, argv);
        CommandTarget::markGuiThread();
        result = RUN_ALL_TESTS();
    }
    DebugSettingsKeyringPeerTest::stopPeer();
    return result;
}
