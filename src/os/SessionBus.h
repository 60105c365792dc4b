#pragma once
// Where the program's D-Bus libraries find the session bus. Without an address they start a bus
// of their own (an autolaunched daemon that outlives the program, with the keyring and
// accessibility services it activates on it), so the program settles it before any library
// asks: the address given, else the user's bus in the runtime folder, else none at all.
#include <string>

namespace os {

enum class SessionBus {
    Given,    // DBUS_SESSION_BUS_ADDRESS was set
    UserBus,  // the user's bus socket in XDG_RUNTIME_DIR, now named in DBUS_SESSION_BUS_ADDRESS
    None,     // no bus: DBUS_SESSION_BUS_ADDRESS names one that every library refuses at once
};

// Call before any library of the process reads the address (before the application object).
SessionBus settleSessionBus();

// The log line that tells what was settled.
std::string sessionBusText(SessionBus bus);

} // namespace os
