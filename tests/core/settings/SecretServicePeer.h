#pragma once

// A private Secret Service for tests: gnome-keyring, unlocked, in a D-Bus session of its own (or
// on a session bus the test runs already, a desktop session's), with the XDG folders and HOME
// moved under a folder the test owns (the runtime folder too, unless the bus is the session's).
// start() points this process's environment at it; stop() ends the daemons it started. Both run
// in the foreground as peers of the test (tests/core/support/PeerGroup.h): they end with the
// test program however it ends.
#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/core/support/PeerGroup.h"
#include "tests/core/support/SessionBusPeer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

class SecretServicePeer {
public:
    static bool available()
    {
        return std::system("command -v dbus-daemon >/dev/null && command -v gnome-keyring-daemon >/dev/null && "
                           "command -v secret-tool >/dev/null") == 0;
    }

    // What the daemon is started with: an unlocked default keyring (a user's logged-in
    // session), or none at all (a desktop where no keyring was ever made).
    enum class DefaultKeyring { Unlocked, None };

    // sessionBus: the address of a bus to join (its session keeps its runtime folder and
    // desktop); empty: a bus of its own.
    bool start(const std::string& folder, DefaultKeyring keyring = DefaultKeyring::Unlocked,
               const std::string& sessionBus = {})
    {
        for (const char* sub : {"home", "data", "config", "run"})
            ::mkdir((folder + sub).c_str(), 0700);
        setenv("HOME", (folder + "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder + "config").c_str(), 1);
        if (sessionBus.empty()) {
            setenv("XDG_RUNTIME_DIR", (folder + "run").c_str(), 1);
            setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
            if (!m_bus.startForThisProcess())
                return false;
        } else {
            setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.c_str(), 1);
        }

        // The daemon's own messages go to a file the test can read (its output would keep the
        // test's pipes open after a crash of the test).
        m_logFile = folder + "gnome-keyring.log";
        testpeer::Streams streams;
        streams.outFile = "/dev/null";
        streams.errFile = m_logFile;
        if (keyring == DefaultKeyring::None) {
            m_keyringPid = testpeer::spawn({"gnome-keyring-daemon", "--foreground", "--components=secrets"}, streams);
            return m_keyringPid > 0;
        }
        // The password on its input.
        int input[2];
        if (pipe2(input, O_CLOEXEC) != 0)
            return false;
        streams.in = input[0];
        m_keyringPid = testpeer::spawn(
            {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, streams);
        close(input[0]);
        const char password[] = "strevix-test-password";
        const bool written =
            m_keyringPid > 0 && write(input[1], password, sizeof password - 1) == ssize_t(sizeof password - 1);
        close(input[1]);
        return written;
    }

    // What the daemon has written so far.
    std::string log() const
    {
        std::string text;
        if (FILE* in = std::fopen(m_logFile.c_str(), "r")) {
            char chunk[4096];
            std::size_t got = 0;
            while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
                text.append(chunk, got);
            std::fclose(in);
        }
        return text;
    }

    // Starts the service and waits until it answers; true when it does. Now and then the
    // daemon never makes its default keyring, and a write that reaches it before that keyring
    // is unlocked waits for a prompt that never comes (holding up every later job of the
    // process), so the keyring is asked only once the default collection is unlocked, and a
    // daemon that does not get there in 10 s is started again (three tries; on a loaded
    // two-core machine a sound daemon can take more than 3 s).
    // The write that proves it answers comes from a child process: a connection of this process
    // to the bus would be its session bus for good (neither D-Bus library of the process makes a
    // second one), and ending this bus would then end the test process (SIGTERM) and leave the
    // next test of the process without a keyring.
    bool startAnswering(const std::string& folder, const std::string& sessionBus = {})
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::string sub = folder + "try" + std::to_string(attempt) + "/";
            ::mkdir(sub.c_str(), 0700);
            if (start(sub, DefaultKeyring::Unlocked, sessionBus) && waitFor(defaultCollectionUnlocked, 10000) && probeWrite())
                return true;
            stop();
        }
        return false;
    }

    static bool probeWrite()
    {
        return std::system("printf 1 | timeout 10 secret-tool store --label=strevix-probe service strevix-probe "
                           "key probe >/dev/null 2>&1") == 0;
    }

    static bool waitFor(bool (*done)(), int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The service holds its name and answers a read (a read never prompts).
    static bool answersReads()
    {
        return std::system("timeout 5 secret-tool lookup service strevix-probe key probe >/dev/null 2>&1; "
                           "dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
                           "org.freedesktop.Secret.Service.ReadAlias string:default >/dev/null 2>&1") == 0;
    }

    static bool defaultCollectionUnlocked()
    {
        FILE* out = popen("dbus-send --session --print-reply=literal --dest=org.freedesktop.secrets "
                          "/org/freedesktop/secrets/aliases/default org.freedesktop.DBus.Properties.Get "
                          "string:org.freedesktop.Secret.Collection string:Locked 2>/dev/null",
                          "r");
        if (!out)
            return false;
        char reply[256] = {};
        const bool read = fgets(reply, sizeof reply, out) != nullptr;
        pclose(out);
        return read && std::strstr(reply, "boolean false") != nullptr;
    }

    void stop()
    {
        if (m_keyringPid > 0) {
            // The daemon may start a helper of its own that would outlive it.
            const std::string children = "/proc/" + std::to_string(m_keyringPid) + "/task/" +
                                         std::to_string(m_keyringPid) + "/children";
            if (FILE* list = std::fopen(children.c_str(), "r")) {
                int child = 0;
                while (std::fscanf(list, "%d", &child) == 1)
                    if (child > 0)
                        kill(child, SIGTERM);
                std::fclose(list);
            }
            kill(m_keyringPid, SIGTERM);
            waitpid(m_keyringPid, nullptr, 0);
            m_keyringPid = -1;
        }
        m_bus.stop();
    }

    // The bus of its own, -1 when it joined another or none runs.
    pid_t busPid() const { return m_bus.pid(); }

private:
    testpeer::SessionBusPeer m_bus;
    pid_t m_keyringPid = -1;
    std::string m_logFile;
};


// A suite of tests that share one private Secret Service, started before the suite's first test
// and stopped after its last. CI has the peer installed: there a peer that does not start is a
// failure, elsewhere the suite is skipped. A process keeps its first session bus, so a test
// program holds one such suite. WithApplication: the suite makes the application object the
// keyring's calls need, and ends it before the bus (Qt's bus connection must not outlive it).
template <SecretServicePeer::DefaultKeyring Keyring = SecretServicePeer::DefaultKeyring::Unlocked,
          bool WithApplication = false>
class SecretServiceSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if constexpr (WithApplication) {
            static int argc = 1;
            static char name[] = "secret_service_suite";
            static char* argv[] = {name, nullptr};
            s_app = std::make_unique<QCoreApplication>(argc, argv);
        }
        if (!SecretServicePeer::available())
            return;
        s_folder = std::make_unique<TempFolder>();
        if constexpr (Keyring == SecretServicePeer::DefaultKeyring::Unlocked)
            s_ready = s_peer.startAnswering(s_folder->path());
        else
            s_ready = s_peer.start(s_folder->path(), Keyring) &&
                      SecretServicePeer::waitFor(SecretServicePeer::answersReads, 10000);
    }
    static void TearDownTestSuite()
    {
        s_app.reset();
        s_peer.stop();
        s_folder.reset();
    }
    void SetUp() override
    {
        if (!s_ready && std::getenv("CI"))
            FAIL() << "no private Secret Service could be started (CI is set)";
        if (!s_ready)
            GTEST_SKIP() << "no private Secret Service could be started here";
    }

    static inline std::unique_ptr<QCoreApplication> s_app;
    static inline SecretServicePeer s_peer;
    static inline std::unique_ptr<TempFolder> s_folder;
    static inline bool s_ready = false;
};
