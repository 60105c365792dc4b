#pragma once
// Questions about this machine and the few system settings the studio changes for a run.
#include <cstdint>
#include <string>
#include <vector>

namespace os {

// Modern platform interfaces (the audio and renderer paths that need a recent system) are on
// by default; tests switch them off to take the older paths.
bool isWindowsVersion6();
bool isWindowsVistaOrLater();
void setModernPlatformApis(bool on);

// The operating-system text sent to the ingest server: distribution name, kernel release and
// word size, e.g. "Debian GNU/Linux 12 (bookworm) (kernel 6.1.0-18-amd64), 64-bit".
std::string getOsVersionString();

// The desktop runs a Wayland session (XDG_SESSION_TYPE is "wayland" or WAYLAND_DISPLAY is set),
// whose X11 programs run through its Xwayland.
bool isWaylandSession();

// The desktop compositor cannot be switched from here: both answer false.
bool isDwmCompositionEnabled();
bool setDwmComposition(bool on);

// The autostart entry: an XDG autostart desktop file starting the program with " -aurotun".
// `configHome` empty means $XDG_CONFIG_HOME (else ~/.config).
bool isAutostartEnabled(const std::string& configHome = {});
void setAutostart(bool on, const std::string& executable, const std::string& configHome = {});

// Nothing to switch on this platform; both only log.
void savePowerScheme();
void restorePowerScheme();

// The hardware address ("%02x" bytes joined by '-') of the interface that routes to `host`.
// False when the host does not resolve or no route exists; true with an empty `mac` when the
// interface has no hardware address.
bool getServiceRouteMacAddress(const std::string& host, std::string& mac);

struct MemoryInfo {
    std::uint32_t processWorkingSetKb = 0;
    std::uint32_t processPrivateKb = 0;
    std::uint32_t availablePhysicalKb = 0;
    std::uint32_t availableVirtualKb = 0;
    std::uint32_t totalPhysicalKb = 0;
    std::uint32_t totalVirtualKb = 0; // physical memory, or the address-space limit when one is set
};
void getMemoryInfo(MemoryInfo& info);

// Gives back to the system the whole pages that the C library's heaps hold free (what threads
// freed stays resident there otherwise, in every thread's heap); returns whether any went back.
bool releaseFreeHeapPages();

// Opens an http or https link in the user's browser (xdg-open, started with an argument
// vector, never through a shell). Anything else is refused with a log line.
bool openUrl(const char* target);
bool isOpenableUrl(const std::string& target);

// Runs a program (looked up in PATH) with the argument vector, never through a shell, and
// collects what it writes to its standard output; its input is empty and its errors are
// dropped. The child is started without copying this process (posix_spawn), so a large
// program's other threads go on undisturbed. False when it cannot be started, or is killed
// after timeoutMs; output then holds what came before.
bool runForOutput(const std::vector<std::string>& arguments, std::string& output, int timeoutMs);

std::string wideToAnsi(const std::wstring& text);

} // namespace os
