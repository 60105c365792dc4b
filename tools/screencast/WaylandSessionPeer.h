#pragma once
// A Wayland desktop session of a test's own, started and stopped by the test: a headless sway
// (software rendering, Xwayland on) whose one output shows a given background picture,
// PipeWire and WirePlumber, and the desktop portal with its wlroots backend, whose chooser picks
// that output without asking. All of it runs on a session bus of its own that starts no services
// (nothing else comes up on it) and in a runtime folder of its own; the test process itself is
// pointed at the session (XDG_RUNTIME_DIR, WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS,
// XDG_SESSION_TYPE) until it stops. sway runs as no root, so a test that runs as root leaves
// root first (dropRootForSession). Every program is a peer of the test (PeerGroup.h).
#include "tests/core/support/SessionBusPeer.h"
#include "tools/rtmp/Subprocess.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace wayland_peer {

// Runs the test process as the unprivileged user "nobody" when it runs as root (sway refuses root
// and the portal must be able to look at its caller); true when the process is not root now.
inline bool dropRootForSession()
{
    if (::geteuid() != 0)
        return true;
    const gid_t nogroup = 65534;
    // Dumpable again afterwards: the portal reads the caller's /proc entries, which a process that
    // changed its user keeps for root alone otherwise.
    return ::setgroups(0, nullptr) == 0 && ::setresgid(nogroup, nogroup, nogroup) == 0 &&
           ::setresuid(65534, 65534, 65534) == 0 && ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0;
}

// A picture of four coloured quadrants (0xRRGGBB, the top row first) of that size, written to png
// (ImageMagick); true when written.
inline bool writeQuadrants(const std::string& png, int width, int height, const unsigned (&colours)[2][2])
{
    auto colour = [&colours](int row, int column) {
        char text[16];
        std::snprintf(text, sizeof text, "xc:#%06x", colours[row][column]);
        return std::string(text);
    };
    const std::string half = std::to_string(width / 2) + "x" + std::to_string(height / 2);
    return rtmptest::run({"convert", "-size", half, colour(0, 0), colour(0, 1), "+append", "(", "-size", half,
                          colour(1, 0), colour(1, 1), "+append", ")", "-append", png}) == 0;
}

class WaylandSessionPeer {
public:
    struct Options {
        bool desktop = true;       // sway, PipeWire, WirePlumber and the wlroots backend
        bool portal = true;        // the desktop portal itself
        std::string background;    // a picture file for the output; empty: plain grey
        int width = 640, height = 480;
        // A small animated window (glxgears through Xwayland) at this place, so that the output
        // keeps drawing as a live desktop does; a negative x: none.
        int tickerX = -1, tickerY = 0, tickerSize = 16;
        std::string formatShim;    // the LD_PRELOAD library the backend runs with

        // A screen cast's desktop: the output of that size shows the picture, the backend runs
        // with the format library, and a small ticker on the top seam of the picture's halves
        // keeps the output drawing.
        static Options castShowing(const std::string& picture, int width, int height, const std::string& shim)
        {
            Options options;
            options.background = picture;
            options.width = width;
            options.height = height;
            options.formatShim = shim;
            options.tickerSize = 16;
            options.tickerX = width / 2 - options.tickerSize / 2;
            return options;
        }
    };

    explicit WaylandSessionPeer(Options options) : m_options(std::move(options)) { m_ready = start(); }
    ~WaylandSessionPeer() { stop(); }
    WaylandSessionPeer(const WaylandSessionPeer&) = delete;
    WaylandSessionPeer& operator=(const WaylandSessionPeer&) = delete;

    bool ready() const { return m_ready; }
    // The X display of the session's Xwayland (":2"), for X11 programs run on this desktop.
    const std::string& xwaylandDisplay() const { return m_xwayland; }
    const std::string& failure() const { return m_failure; }
    // The output's picture as the compositor shows it, into a PNG file (grim); true when written.
    bool screenshot(const std::string& png) const
    {
        return rtmptest::run({"env", "XDG_RUNTIME_DIR=" + m_runtime, "WAYLAND_DISPLAY=" + m_wayland, "grim", png}) == 0;
    }
    // Stops the session's program that logs as `log` ("portal-wlr", "pipewire", ...), as when it
    // ends in the middle of a session; true when it ran.
    bool stopPeer(const std::string& log)
    {
        for (std::size_t i = 0; i < m_pids.size(); ++i)
            if (m_names[i] == log && m_pids[i] > 0) {
                rtmptest::stop(m_pids[i]);
                m_pids[i] = -1;
                return true;
            }
        return false;
    }
    // The peers' own logs, for a failing test's message.
    std::string logs() const
    {
        std::string text;
        for (const char* name : {"sway", "pipewire", "wireplumber", "portal-wlr", "portal"})
            text += std::string("---- ") + name + "\n" + rtmptest::readFile(m_folder + "/" + name + ".log");
        return text;
    }

private:
    bool start()
    {
        m_folder = rtmptest::makeTempDir("strevix-wayland");
        if (m_folder.empty())
            return fail("no session folder");
        m_runtime = m_folder + "/run";
        ::mkdir(m_runtime.c_str(), 0700);
        ::mkdir((m_folder + "/home").c_str(), 0700);
        // Only what this file names listens here: no service directories, so no activation.
        write("bus.conf", "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig>\n  <type>session</type>\n  <listen>unix:path=" + m_runtime + "/bus</listen>\n"
                          "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                          "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n    <allow eavesdrop=\"true\"/>\n"
                          "    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n");
        if (!m_bus.start(30000, m_folder + "/bus.conf"))
            return fail("dbus-daemon did not start");
        setenv("XDG_RUNTIME_DIR", m_runtime);
        setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address());
        setenv("HOME", m_folder + "/home");
        setenv("XDG_CONFIG_HOME", m_folder + "/home/.config");
        setenv("XDG_SESSION_TYPE", "wayland");
        setenv("XDG_CURRENT_DESKTOP", "sway");
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        if (!m_options.desktop)
            return startPortal();

        const std::string background = m_options.background.empty()
                                           ? std::string("bg #808080 solid_color")
                                           : "bg " + m_options.background + " stretch";
        std::string ticker;
        if (m_options.tickerX >= 0) {
            const std::string size = std::to_string(m_options.tickerSize);
            ticker = "floating_minimum_size 4 x 4\ndefault_floating_border none\n"
                     "for_window [title=\"glxgears\"] floating enable, border none, resize set " + size + " " + size +
                     ", move absolute position " + std::to_string(m_options.tickerX) + " " +
                     std::to_string(m_options.tickerY) + "\nexec glxgears -geometry " + size + "x" + size + "\n";
        }
        // sway hands its Xwayland's display to the programs it starts.
        const std::string displayFile = m_folder + "/xwayland-display";
        write("sway.conf", "output HEADLESS-1 resolution " + std::to_string(m_options.width) + "x" +
                               std::to_string(m_options.height) + " " + background + "\nxwayland enable\n" + ticker +
                               "exec sh -c 'printf %s \"$DISPLAY\" > " + displayFile + ".part && mv " + displayFile +
                               ".part " + displayFile + "'\n");
        if (!spawn({"sway", "-c", m_folder + "/sway.conf"}, "sway",
                   {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"}))
            return fail("sway did not start");
        std::string display;
        if (!waitFor([&] { return !(display = waylandSocket()).empty(); }))
            return fail("sway made no Wayland socket");
        setenv("WAYLAND_DISPLAY", display);
        m_wayland = display;
        if (!waitFor([&] { return !(m_xwayland = rtmptest::readFile(displayFile)).empty(); }))
            return fail("sway told no Xwayland display");
        if (!spawn({"pipewire"}, "pipewire"))
            return fail("pipewire did not start");
        if (!waitFor([&] { return exists(m_runtime + "/pipewire-0"); }))
            return fail("pipewire made no socket");
        if (!spawn({"wireplumber"}, "wireplumber"))
            return fail("wireplumber did not start");
        ::mkdir((m_folder + "/home/.config").c_str(), 0700);
        write("portal-wlr.conf", "[screencast]\nchooser_type=none\noutput_name=HEADLESS-1\n");
        std::vector<std::string> extra;
        if (!m_options.formatShim.empty())
            extra.push_back("LD_PRELOAD=" + m_options.formatShim);
        if (!spawn({"/usr/libexec/xdg-desktop-portal-wlr", "-l", "DEBUG", "-c", m_folder + "/portal-wlr.conf"},
                   "portal-wlr", extra))
            return fail("xdg-desktop-portal-wlr did not start");
        if (!waitFor([&] { return hasOwner("org.freedesktop.impl.portal.desktop.wlr"); }))
            return fail("xdg-desktop-portal-wlr took no name on the bus");
        return startPortal();
    }

    bool startPortal()
    {
        if (!m_options.portal)
            return true;
        if (!spawn({"/usr/libexec/xdg-desktop-portal", "-v"}, "portal"))
            return fail("xdg-desktop-portal did not start");
        if (!waitFor([&] { return hasOwner("org.freedesktop.portal.Desktop"); }))
            return fail("xdg-desktop-portal took no name on the bus");
        return true;
    }

    void stop()
    {
        for (auto it = m_pids.rbegin(); it != m_pids.rend(); ++it)
            if (*it > 0)
                rtmptest::stop(*it);
        m_pids.clear();
        m_names.clear();
        m_bus.stop();
        for (const auto& [name, value] : m_saved)
            if (value.first)
                ::setenv(name.c_str(), value.second.c_str(), 1);
            else
                ::unsetenv(name.c_str());
        m_saved.clear();
        if (!m_folder.empty() && !std::getenv("STREVIX_KEEP_SESSION"))
            rtmptest::removeTree(m_folder);
    }

    bool fail(const std::string& why)
    {
        m_failure = why;
        return false;
    }

    void remember(const std::string& name)
    {
        for (const auto& saved : m_saved)
            if (saved.first == name)
                return;
        const char* old = std::getenv(name.c_str());
        m_saved.push_back({name, {old != nullptr, old ? old : ""}});
    }
    void setenv(const std::string& name, const std::string& value)
    {
        remember(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unsetenv(const std::string& name)
    {
        remember(name);
        ::unsetenv(name.c_str());
    }

    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(m_folder + "/" + name) << text;
    }

    static bool exists(const std::string& path)
    {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0;
    }

    std::string waylandSocket() const
    {
        std::string found;
        if (DIR* dir = ::opendir(m_runtime.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                const std::string name = e->d_name;
                if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
                    found = name;
            }
            ::closedir(dir);
        }
        return found;
    }

    bool hasOwner(const std::string& name) const
    {
        const std::string out = m_folder + "/owner.txt";
        rtmptest::run({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus.NameHasOwner", "string:" + name},
                      out, "/dev/null");
        return rtmptest::readFile(out).find("boolean true") != std::string::npos;
    }

    // Polls the condition until it holds or a minute is over (a loaded machine starts sway slowly).
    template <typename Condition>
    static bool waitFor(Condition condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    // Starts a program of the session with this process's environment (pointed at the session)
    // and the extra entries; its error output (where these programs log) goes to <log>.log.
    bool spawn(const std::vector<std::string>& argv, const std::string& log, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> entries;
        for (char** e = environ; *e; ++e)
            entries.emplace_back(*e);
        entries.insert(entries.end(), extra.begin(), extra.end());
        std::vector<char*> envp;
        for (std::string& e : entries)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        testpeer::Streams streams;
        streams.outFile = m_folder + "/" + log + ".out";
        streams.errFile = m_folder + "/" + log + ".log";
        const pid_t pid = testpeer::spawn(argv, streams, envp.data());
        if (pid > 0) {
            m_pids.push_back(pid);
            m_names.push_back(log);
        }
        return pid > 0;
    }

    Options m_options;
    bool m_ready = false;
    std::string m_failure;
    std::string m_folder, m_runtime, m_wayland, m_xwayland;
    testpeer::SessionBusPeer m_bus;
    std::vector<pid_t> m_pids;
    std::vector<std::string> m_names; // each one's log name
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_saved;
};

} // namespace wayland_peer
