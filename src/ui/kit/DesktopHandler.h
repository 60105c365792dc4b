#pragma once
// Where windows go on the desktop: the screen a rectangle or widget belongs to, and a window
// centred in that screen or held inside it. Stateless; GUI thread only.
#include <QRect>
#include <Qt>

#include <memory>
#include <vector>

class QWidget;

struct ScreenInfo {
    int index = -1;
    QRect available; // the screen without task bars
    QRect full;
};

class DesktopHandler {
public:
    virtual ~DesktopHandler() = default;
    // Every screen, index 0 upward.
    virtual void screens(std::vector<ScreenInfo>& list) const = 0;
    virtual void primaryScreen(ScreenInfo& screen) const = 0;
    // The screen whose full geometry the widget's frame overlaps most.
    virtual void screenOfWidget(const QWidget* widget, ScreenInfo& screen) const;
    // The screen the rectangle overlaps most; on a tie the later one, and the last screen
    // when it touches none.
    virtual void screenOfRect(const QRect& rect, ScreenInfo& screen) const;
    virtual void screenOfPoint(const QPoint& point, ScreenInfo& screen) const;
    // The union of every screen's full geometry.
    virtual QRect virtualDesktopRect() const;
};

// The desktop as the GUI toolkit sees it, and the fitting operations every window uses.
class DesktopHandlerQT : public DesktopHandler {
public:
    enum FitFlag { Clamp = 0, Centre = 1, FullGeometry = 2 };

    void screens(std::vector<ScreenInfo>& list) const override;
    void primaryScreen(ScreenInfo& screen) const override;
    ScreenInfo screenInfo(int index) const;

    // Centres (Centre) or holds inside (no Centre) the screen's available geometry, or its full
    // geometry with FullGeometry; a rectangle larger than the area takes the area's size on
    // that axis. A null screen means the rectangle's own.
    void fitRect(QRect& rect, int flags, const ScreenInfo* screen = nullptr) const;
    void centerRect(QRect& rect, bool available) const;
    void clampRect(QRect& rect, bool available) const;
    // Move the widget (never resize it) centred in, or inside, the available area of the screen
    // of relativeTo, or of its own screen without one.
    void fitWidget(QWidget* widget, const QWidget* relativeTo) const;
    void clampWidget(QWidget* widget, const QWidget* relativeTo) const;

private:
    void placeWidget(QWidget* widget, const QWidget* relativeTo, int flags) const;
};

// The flags of a window the program puts in its place itself (on the panel, or docked along a
// screen's edge). A window manager on an X server leaves such a window where it asks to go; a
// Wayland desktop's manager of Xwayland's windows places every window it manages itself
// (centring the ones of one size, tiling the rest), so there the window bypasses the manager.
Qt::WindowFlags placedByProgram(Qt::WindowFlags flags);

// A fresh handler for the real desktop; tests install a factory that gives a fake one.
std::shared_ptr<DesktopHandlerQT> createDesktopHandler();
using DesktopHandlerFactory = std::shared_ptr<DesktopHandlerQT> (*)();
DesktopHandlerFactory setDesktopHandlerFactory(DesktopHandlerFactory factory);
