// Which session bus the program's libraries are pointed at: never none, so none can start one.
#include "os/SessionBus.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct Environment {
    Environment()
    {
        if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            address = a;
        if (const char* r = std::getenv("XDG_RUNTIME_DIR"))
            runtime = r;
        folder = std::filesystem::path(::testing::TempDir()) / ("session-bus-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    ~Environment()
    {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        if (fd >= 0)
            ::close(fd);
        std::filesystem::remove_all(folder);
    }
    // A socket named "bus" in the runtime folder, as the user's session bus has.
    void listenAsUserBus()
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = (folder / "bus").string();
        path.copy(a.sun_path, sizeof a.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    std::string address, runtime;
    std::filesystem::path folder;
    int fd = -1;
};

std::string addressNow()
{
    const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return a ? a : "";
}

TEST(SessionBus, AGivenAddressIsKept)
{
    Environment e;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/somewhere/else", 1);
    ::setenv("XDG_RUNTIME_DIR", e.folder.c_str(), 1);
    e.listenAsUserBus();
    EXPECT_EQ(os::settleSessionBus(), os::SessionBus::Given);
    EXPECT_EQ(addressNow(), "unix:path=/somewhere/else");
}

TEST(SessionBus, TheUsersBusOfTheRuntimeFolderIsNamed)
{
    Environment e;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", e.folder.c_str(), 1);
    e.listenAsUserBus();
    EXPECT_EQ(os::settleSessionBus(), os::SessionBus::UserBus);
    EXPECT_EQ(addressNow(), "unix:path=" + (e.folder / "bus").string());
}

// No address, and nothing but a plain file (or nothing) where the user's bus would be: an
// address that every library refuses, in place of none, which would start a bus.
TEST(SessionBus, WithoutABusNoneIsStarted)
{
    for (const bool plainFile : {false, true}) {
        Environment e;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "", 1);
        ::setenv("XDG_RUNTIME_DIR", e.folder.c_str(), 1);
        if (plainFile)
            std::fclose(std::fopen((e.folder / "bus").c_str(), "w"));
        EXPECT_EQ(os::settleSessionBus(), os::SessionBus::None) << plainFile;
        EXPECT_EQ(addressNow(), "disabled:") << plainFile;
    }
}

} // namespace
