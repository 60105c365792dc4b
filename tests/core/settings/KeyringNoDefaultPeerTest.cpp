// The system keyring against a Secret Service that has no default keyring yet (a desktop where
// none was ever made): a write would make one and ask the user for its password in a window over
// the studio's.
#include "SecretServicePeer.h"
#include "os/Keyring.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

namespace {

class KeyringNoDefaultPeerTest : public SecretServiceSuite<SecretServicePeer::DefaultKeyring::None, true> {};

TEST_F(KeyringNoDefaultPeerTest, AWriteAsksForNoNewKeyringAndTheServiceStaysUsable)
{
    os::SystemKeyring keyring("strevix-test", 20000);
    EXPECT_EQ(keyring.set("password", "secret"), os::Keyring::Status::NoStore);
    // No prompt was begun for a new keyring's password (the daemon logs one it cannot show).
    EXPECT_EQ(s_peer.log().find("prompt"), std::string::npos) << s_peer.log();
    // The keyring is still asked: nothing waited on a window that nobody answers.
    std::string secret;
    EXPECT_EQ(keyring.get("password", secret), os::Keyring::Status::NotFound);
}

} // namespace
