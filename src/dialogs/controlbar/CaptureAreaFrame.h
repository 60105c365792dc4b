#pragma once
// The capture area on the desktop and the fourteen handle windows around it: green edge and
// corner marks, a mover above the area showing its width and one left of it showing its height.
// Dragging a handle moves an edge, a corner or the whole area; the zoom buttons and hot keys grow
// or shrink it smoothly around the mouse. Every change runs the area-changed handler (the control
// bar's controller sends the area to the desktop source from it). GUI thread only.
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CornerWindow;
class DesktopHandlerQT;
class HandledEvent;

class CaptureAreaFrame {
public:
    static constexpr float kMinimumWidth = 160.0f;
    static constexpr float kMinimumHeight = 120.0f;
    // Zoom speeds are shares of the area's width per tick, so that a zoom goes as fast on a
    // small area as on the whole screen: a press zooms one step of kPressStep at once (a short
    // click zooms too), and held, the speed grows from kInitialSpeed by kAcceleration a
    // millisecond up to kMaximumSpeed (about 1.6 times in a second, 3 times in two).
    static constexpr float kPressStep = 0.05f;
    static constexpr float kInitialSpeed = 0.005f;
    static constexpr float kAcceleration = 0.00002f;
    static constexpr float kMaximumSpeed = 0.02f;
    static constexpr int kHandleKinds = 14;
    // The screen grab takes every window over the area, the frame's own too: the handles sit this
    // far outside the area, which is as thick as they are, so no pixel of theirs is ever in it.
    static constexpr int kOutsideMargin = 10;

    CaptureAreaFrame();
    ~CaptureAreaFrame();

    QRect areaRect() const;
    void setAreaRect(const QRect& rect);
    // Moves every handle to its place around the area, then runs the area-changed handler.
    void placeHandles();

    void showHandles();
    void hideHandles();
    bool handlesVisible() const;
    void repaintHandles();
    void closeHandles();
    void addHandle(CornerWindow* handle);
    void removeHandle(CornerWindow* handle);
    const std::vector<CornerWindow*>& handles() const { return m_handles; }

    // The full geometry of the screen the area overlaps most.
    QRect areaScreen() const;

    // A handle was dragged by (dx, dy); the release of the mouse ends the drag.
    void dragHandle(int dx, int dy, int kind);
    void finishDrag();

    void startZoomIn();
    void stopZoomIn();
    void startZoomOut();
    void stopZoomOut();
    bool zoomingIn() const { return m_zoomIn; }
    bool zoomingOut() const { return m_zoomOut; }
    float speed() const { return m_speed; }
    // One zoom step, elapsedMs after the previous one.
    void tick(double elapsedMs);
    // Changes the width by delta pixels around centre (shrinking for a negative delta), the height
    // in proportion.
    void zoomAround(QPointF centre, float delta);

    void setAreaChangedHandler(HandledEvent* handler) { m_areaChanged = handler; }
    // Handles sit this far outside the area (on its border with 0).
    void setMargin(int margin) { m_margin = margin; }
    int margin() const { return m_margin; }
    // Where the mouse is, in desktop coordinates (tests give their own).
    void setCursorSource(std::function<QPoint()> source) { m_cursor = std::move(source); }

    // The size and place of a handle of the kind for the integer view (X, Y, R, B) of the area.
    static QSize handleSize(int kind);
    static QPoint handlePosition(int kind, QSize size, int x, int y, int r, int b, int margin);

private:
    void moveTop(float dy, const QRect& bounds);
    void moveBottom(float dy, const QRect& bounds);
    void moveLeft(float dx, const QRect& bounds);
    void moveRight(float dx, const QRect& bounds);
    void moveAll(float dx, float dy, const QRect& bounds);
    // The point the zoom keeps in place: the mouse while it is over the area, else its centre.
    QPointF zoomCentre() const;
    void zoomStep(float share);

    std::shared_ptr<DesktopHandlerQT> m_desktop;
    std::vector<CornerWindow*> m_handles;
    HandledEvent* m_areaChanged = nullptr;
    float m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    bool m_zoomIn = false, m_zoomOut = false;
    float m_speed = 0;
    int m_margin = kOutsideMargin;
    std::function<QPoint()> m_cursor;
};

// One handle window of the capture-area frame.
class CornerWindow : public QWidget {
public:
    CornerWindow(int kind, CaptureAreaFrame* frame, QWidget* parent);
    ~CornerWindow() override;
    int kind() const { return m_kind; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int m_kind;
    CaptureAreaFrame* m_frame;
    bool m_pressed = false;
    QPoint m_last;
};
