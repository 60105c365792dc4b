// The system keyring against a real Secret Service: gnome-keyring in a private D-Bus session
// that the test starts and stops.
#include "SettingsTestSupport.h"
#include "core/settings/Sections.h"
#include "core/text/CredentialScrambler.h"
#include "os/Keyring.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>
#include <sys/wait.h>

namespace {

class SecretServicePeer {
public:
    bool start(const std::string& folder)
    {
        for (const char* sub : {"home", "data", "config", "run"})
            ::mkdir((folder + sub).c_str(), 0700);
        setenv("HOME", (folder + "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (folder + "run").c_str(), 1);
        setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);

        FILE* bus = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile 2>/dev/null", "r");
        if (!bus)
            return false;
        char address[512] = {}, pid[32] = {};
        const bool read = fgets(address, sizeof address, bus) && fgets(pid, sizeof pid, bus);
        pclose(bus);
        if (!read)
            return false;
        address[strcspn(address, "\n")] = '\0';
        m_busPid = atoi(pid);
        setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);

        int input[2];
        if (pipe(input) != 0)
            return false;
        m_keyringPid = fork();
        if (m_keyringPid == 0) {
            dup2(input[0], 0);
            close(input[0]);
            close(input[1]);
            execlp("gnome-keyring-daemon", "gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(input[0]);
        const char password[] = "strevix-test-password";
        const bool written = write(input[1], password, sizeof password - 1) == ssize_t(sizeof password - 1);
        close(input[1]);
        return m_keyringPid > 0 && m_busPid > 0 && written;
    }

    void stop()
    {
        if (m_keyringPid > 0) {
            kill(m_keyringPid, SIGTERM);
            waitpid(m_keyringPid, nullptr, 0);
            m_keyringPid = -1;
        }
        if (m_busPid > 0) {
            kill(m_busPid, SIGTERM);
            m_busPid = -1;
        }
    }

private:
    pid_t m_busPid = -1;
    pid_t m_keyringPid = -1;
};

class KeyringPeerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (std::system("command -v dbus-daemon >/dev/null && command -v gnome-keyring-daemon >/dev/null") != 0)
            return;
        s_folder = std::make_unique<TempFolder>();
        s_started = s_peer.start(s_folder->path());
        static int argc = 1;
        static char name[] = "keyring_peer_test";
        static char* argv[] = {name, nullptr};
        s_app = std::make_unique<QCoreApplication>(argc, argv);
        // The service starts asynchronously: wait until it answers (bounded).
        os::SystemKeyring probe("strevix-test", 2000);
        for (int i = 0; s_started && i < 50; ++i) {
            if (probe.set("probe", "1") == os::Keyring::Status::Ok) {
                s_ready = true;
                break;
            }
            usleep(100 * 1000);
        }
    }
    static void TearDownTestSuite()
    {
        s_app.reset();
        s_peer.stop();
        s_folder.reset();
    }
    void SetUp() override
    {
        // CI has the keyring peer installed: there a peer that does not start is a failure.
        if (!s_ready && std::getenv("CI"))
            FAIL() << "no private Secret Service could be started (CI is set)";
        if (!s_ready)
            GTEST_SKIP() << "no private Secret Service could be started here";
    }

    static SecretServicePeer s_peer;
    static std::unique_ptr<TempFolder> s_folder;
    static std::unique_ptr<QCoreApplication> s_app;
    static bool s_started;
    static bool s_ready;
};
SecretServicePeer KeyringPeerTest::s_peer;
std::unique_ptr<TempFolder> KeyringPeerTest::s_folder;
std::unique_ptr<QCoreApplication> KeyringPeerTest::s_app;
bool KeyringPeerTest::s_started = false;
bool KeyringPeerTest::s_ready = false;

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
