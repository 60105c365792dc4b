#pragma once
// A screen grabber: copies a rectangle of the desktop into 32-bit rows (B, G, R, X), with the
// mouse cursor and the highlight picture drawn in.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class DesktopGrabberBase {
public:
    DesktopGrabberBase(bool drawCursor, const std::uint8_t* highlight, int highlightWidth, int highlightHeight)
        : m_drawCursor(drawCursor), m_highlight(highlight), m_highlightWidth(highlightWidth),
          m_highlightHeight(highlightHeight)
    {
    }
    virtual ~DesktopGrabberBase() = default;
    // Fills width x height x 4 bytes at `destination`; throws std::runtime_error on failure.
    virtual void grab(std::uint8_t* destination, int left, int top, int width, int height) = 0;
    // The screen size, for clamping the requested rectangle.
    virtual void screenSize(int& width, int& height) = 0;
    // False while a stream has not delivered its first picture (nothing to grab yet).
    virtual bool hasPicture() { return true; }
    // Whether a grab now gives a picture the source delivered anew: false while a stream sends
    // none (its picture stays as it last came). A grab of the screen itself always does.
    virtual bool delivering() { return true; }

protected:
    // Blends the highlight picture centred on the cursor (cursor in desktop coordinates).
    void blendHighlight(std::uint8_t* destination, int left, int top, int width, int height, int cursorX, int cursorY);
    bool m_drawCursor;
    const std::uint8_t* m_highlight; // borrowed ARGB rows (B, G, R, A in memory), width x 4 apart
    int m_highlightWidth, m_highlightHeight;
};

// Where the desktop's picture comes from. An X display named here is grabbed over X11; else a
// Wayland session (os::isWaylandSession) is grabbed through the desktop portal's screen cast and any
// other one over X11 of DISPLAY.
struct DesktopSource {
    std::string display;      // X display; empty: the session's own
    std::string restoreToken; // the screen cast's remembered pick; empty: the portal asks
    const std::atomic<bool>* cancel = nullptr; // set: the wait for the user's pick ends at once
};

// The grabber of `source`; throws std::runtime_error (ScreenCastError for the screen cast) when it
// cannot open. grantedToken, when given, receives the screen cast's token for the next time
// (empty for X11 or a portal that keeps no pick).
std::unique_ptr<DesktopGrabberBase> createDesktopGrabber(bool drawCursor, const std::uint8_t* highlight,
                                                         int highlightWidth, int highlightHeight,
                                                         const DesktopSource& source,
                                                         std::string* grantedToken = nullptr);
