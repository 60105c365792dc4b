#pragma once
// A screen grabber: copies a rectangle of the desktop into 32-bit rows (B, G, R, X), with the
// mouse cursor and the highlight picture drawn in.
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

protected:
    // Blends the highlight picture centred on the cursor (cursor in desktop coordinates).
    void blendHighlight(std::uint8_t* destination, int left, int top, int width, int height, int cursorX, int cursorY);
    bool m_drawCursor;
    const std::uint8_t* m_highlight; // borrowed ARGB rows (B, G, R, A in memory), width x 4 apart
    int m_highlightWidth, m_highlightHeight;
};

// The X11 grabber of the display named by DISPLAY (or `display`); throws when it cannot open it.
std::unique_ptr<DesktopGrabberBase> createDesktopGrabber(bool drawCursor, const std::uint8_t* highlight,
                                                         int highlightWidth, int highlightHeight,
                                                         const char* display = nullptr);
