#pragma once
// An Xvfb server the test starts on a free display number and stops again, and a painter that
// covers its screen with a known picture. No X11 header leaks out of here. The server and the
// programs started on it are peers of the test (PeerGroup.h): they end with the test program.
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// The environment entry a game started on a test's server renders with: the software renderer
// on the game's own thread. A game draws as fast as it can (no server here paces its swaps), and
// with a renderer thread for every processor it took one and a half to three processors for the
// same few hundred frames a second; a case counts one core for its game.
inline constexpr const char* kGameRendererThreads = "LP_NUM_THREADS=0";

class XvfbServer {
public:
    explicit XvfbServer(const char* geometry = "640x480x24");
    ~XvfbServer();
    bool ready() const { return m_ready; }
    const std::string& name() const { return m_name; }
    // Runs a program with DISPLAY set to this server and waits (bounded) for it.
    bool run(std::vector<std::string> args) const;
    // Starts a program with DISPLAY set to this server, PATH and the extra environment entries
    // ("NAME=value"), without waiting; its pid, or -1 when it could not be started.
    pid_t start(std::vector<std::string> args, std::vector<std::string> environment = {}) const;
    // Ends the server at once (SIGKILL), as a display server that crashed: the programs on it
    // lose their connection.
    void kill();
    // The server's process, -1 when it is not running.
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::string m_name;
    bool m_ready = false;
};

// Paints the whole screen through an override-redirect window that stays shown.
class ScreenPainter {
public:
    explicit ScreenPainter(const std::string& display);
    ~ScreenPainter();
    // pixel(x, y) gives 0xRRGGBB.
    void paint(const std::function<unsigned long(int, int)>& pixel);
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    void* m_display;
    unsigned long m_window = 0;
    int m_width = 0, m_height = 0;
};
