#pragma once

#include <cstdint>
#include <string>

// Keeps the screen saver away while on air. On the X display, every keepAway() resets the
// server's screen saver: its idle timer starts again and a saver that runs ends. Where the
// session bus offers the desktop's screen-saver interface (org.freedesktop.ScreenSaver), begin()
// asks it to hold the saver back for the broadcast and end() lets it go. Without a display or
// that interface the part concerned does nothing, and says so once in the log.
class ScreenSaverKeepAlive {
public:
    // display: the X display to open ("" takes DISPLAY).
    explicit ScreenSaverKeepAlive(std::string display = {});
    virtual ~ScreenSaverKeepAlive();
    ScreenSaverKeepAlive(const ScreenSaverKeepAlive&) = delete;
    ScreenSaverKeepAlive& operator=(const ScreenSaverKeepAlive&) = delete;

    virtual void begin();
    virtual void keepAway();
    virtual void end();

    bool inhibited() const { return m_inhibited; }

private:
    std::string m_displayName;
    void* m_display = nullptr; // Display*, opened on first use
    bool m_noDisplayNoted = false;
    bool m_noBusNoted = false;
    bool m_inhibited = false;
    uint32_t m_cookie = 0;
};
