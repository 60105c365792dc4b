// The system keyring against a real Secret Service: gnome-keyring in a private D-Bus session
// that the test starts and stops.
#include "SecretServicePeer.h"
#include "SettingsTestSupport.h"
#include "core/settings/Sections.h"
#include "core/text/CredentialScrambler.h"
#include "os/Keyring.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <cstdlib>
#include <memory>
#include <thread>

#include <unistd.h>

namespace {

class KeyringPeerTest : public SecretServiceSuite<SecretServicePeer::DefaultKeyring::Unlocked, true> {};

TEST_F(KeyringPeerTest, StoresReadsAndRemovesSecrets)
{
    os::SystemKeyring keyring("strevix-test");
    std::string secret = "unchanged";
    EXPECT_EQ(keyring.get("absent", secret), os::Keyring::Status::NotFound);
    EXPECT_EQ(secret, "unchanged");
    ASSERT_EQ(keyring.set("password", "p\xc3\xa4ss word"), os::Keyring::Status::Ok);
    ASSERT_EQ(keyring.set("password", "second"), os::Keyring::Status::Ok);
    os::SystemKeyring other("strevix-test");
    ASSERT_EQ(other.get("password", secret), os::Keyring::Status::Ok);
    EXPECT_EQ(secret, "second");
    EXPECT_EQ(keyring.get("password", secret), os::Keyring::Status::Ok);
    os::SystemKeyring otherService("strevix-other");
    EXPECT_EQ(otherService.get("password", secret), os::Keyring::Status::NotFound);
    EXPECT_EQ(keyring.remove("password"), os::Keyring::Status::Ok);
    EXPECT_EQ(keyring.get("password", secret), os::Keyring::Status::NotFound);
}

TEST_F(KeyringPeerTest, SettingsMoveTheStoredPasswordIntoTheKeyring)
{
    TempFolder dir;
    writeFile(dir.file("strevix_global.xml"),
              settingsXml("global", "<password>" + scrambleCredential("from-file") + "</password>"));
    auto keyring = std::make_shared<os::SystemKeyring>("strevix-test");
    settings::GlobalSettings global;
    global.init(dir.file("strevix_global.xml"), "global");
    global.setKeyring(keyring);
    global.load();
    ASSERT_TRUE(global.save());
    EXPECT_EQ(readFile(dir.file("strevix_global.xml")).find("password"), std::string::npos);
    std::string secret;
    ASSERT_EQ(keyring->get("password", secret), os::Keyring::Status::Ok);
    EXPECT_EQ(secret, "from-file");
    global.setPassword("typed");
    EXPECT_EQ(global.getPassword(), "typed");
    global.setPassword("");
    EXPECT_EQ(keyring->get("password", secret), os::Keyring::Status::NotFound);
}

// The login writes the password on the application's thread, a broadcast reads it on another,
// then the application's event loop runs on: no event of a finished job may be left behind.
TEST_F(KeyringPeerTest, CallsFromTheApplicationThreadAndAnotherThreadTakeTurns)
{
    os::SystemKeyring keyring("strevix-test");
    ASSERT_EQ(keyring.set("turns", "first"), os::Keyring::Status::Ok);
    std::string secret;
    os::Keyring::Status status = os::Keyring::Status::Unavailable;
    std::thread other([&] { status = keyring.get("turns", secret); });
    other.join();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(status, os::Keyring::Status::Ok);
    EXPECT_EQ(secret, "first");

    ASSERT_EQ(keyring.set("turns", "second"), os::Keyring::Status::Ok);
    std::thread reader([&] { status = keyring.get("turns", secret); });
    reader.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(status, os::Keyring::Status::Ok);
    EXPECT_EQ(secret, "second");
    EXPECT_EQ(keyring.remove("turns"), os::Keyring::Status::Ok);
    QCoreApplication::processEvents();
}

TEST_F(KeyringPeerTest, AServiceThatDoesNotAnswerInTimeIsNotAskedAgain)
{
    os::SystemKeyring hasty("strevix-test", 0);
    std::string secret;
    if (hasty.get("password", secret) != os::Keyring::Status::Unavailable)
        GTEST_SKIP() << "the service answered before a zero time-out";
    EXPECT_EQ(hasty.set("password", "x"), os::Keyring::Status::Unavailable);
    EXPECT_EQ(hasty.remove("password"), os::Keyring::Status::Unavailable);
    os::SystemKeyring patient("strevix-test");
    EXPECT_EQ(patient.get("password", secret), os::Keyring::Status::NotFound) << "the hasty set never ran";
}

TEST(KeyringWithoutApplicationTest, NoEventLoopMeansUnavailable)
{
    if (QCoreApplication::instance())
        GTEST_SKIP();
    os::SystemKeyring keyring("strevix-test");
    std::string secret;
    EXPECT_EQ(keyring.get("password", secret), os::Keyring::Status::Unavailable);
}

} // namespace
