#include "os/SessionBus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace os {

namespace {
// An address of a transport no D-Bus library knows: a connection to it fails at once, where an
// unset address would start a bus.
constexpr const char* kNoBus = "disabled:";
} // namespace

SessionBus settleSessionBus()
{
    const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (given && *given)
        return SessionBus::Given;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat st {};
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid()) {
            ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + socket).c_str(), 1);
            return SessionBus::UserBus;
        }
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", kNoBus, 1);
    return SessionBus::None;
}

std::string sessionBusText(SessionBus bus)
{
    switch (bus) {
    case SessionBus::Given: return "Session bus: the one the environment names";
    case SessionBus::UserBus: return "Session bus: the user's bus of the runtime folder";
    case SessionBus::None:
        return "Session bus: none runs, none is started; the keyring and the desktop's services are not reached";
    }
    return {};
}

} // namespace os
