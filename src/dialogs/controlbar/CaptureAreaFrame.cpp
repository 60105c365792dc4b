#include "dialogs/controlbar/CaptureAreaFrame.h"

#include "core/HandledEvent.h"
#include "ui/kit/DesktopHandler.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
const QColor kFrameGreen(50, 230, 50, 255);

enum Anchor { TopLeft, TopRight, BottomLeft, BottomRight, TopMover, LeftMover };

struct KindRow {
    int width, height;
    Qt::CursorShape cursor;
    Anchor anchor;
};

constexpr KindRow kKinds[CaptureAreaFrame::kHandleKinds] = {
    {50, 10, Qt::SizeVerCursor, TopLeft},      {50, 10, Qt::SizeVerCursor, TopRight},
    {50, 10, Qt::SizeVerCursor, BottomLeft},   {50, 10, Qt::SizeVerCursor, BottomRight},
    {50, 20, Qt::SizeAllCursor, TopMover},     {20, 50, Qt::SizeAllCursor, LeftMover},
    {10, 50, Qt::SizeHorCursor, TopLeft},      {10, 50, Qt::SizeHorCursor, BottomLeft},
    {10, 50, Qt::SizeHorCursor, TopRight},     {10, 50, Qt::SizeHorCursor, BottomRight},
    {10, 10, Qt::SizeFDiagCursor, TopLeft},    {10, 10, Qt::SizeBDiagCursor, TopRight},
    {10, 10, Qt::SizeBDiagCursor, BottomLeft}, {10, 10, Qt::SizeFDiagCursor, BottomRight},
};
} // namespace

CaptureAreaFrame::CaptureAreaFrame() : m_desktop(createDesktopHandler()), m_cursor([] { return QCursor::pos(); }) {}

// The controller owns and deletes the handles.
CaptureAreaFrame::~CaptureAreaFrame() = default;

QRect CaptureAreaFrame::areaRect() const
{
    return QRect(int(m_x), int(m_y), int(m_width), int(m_height));
}

void CaptureAreaFrame::setAreaRect(const QRect& rect)
{
    m_x = float(rect.x());
    m_y = float(rect.y());
    m_width = float(rect.width());
    m_height = float(rect.height());
    placeHandles();
}

QSize CaptureAreaFrame::handleSize(int kind)
{
    if (kind < 0 || kind >= kHandleKinds)
        return QSize(30, 30);
    return QSize(kKinds[kind].width, kKinds[kind].height);
}

QPoint CaptureAreaFrame::handlePosition(int kind, QSize size, int x, int y, int r, int b, int m)
{
    const int w = size.width(), h = size.height();
    switch (kind < 0 || kind >= kHandleKinds ? TopLeft : kKinds[kind].anchor) {
    case TopLeft:
        return QPoint(x - m, y - m);
    case TopRight:
        return QPoint(r + 1 + m - w, y - m);
    case BottomLeft:
        return QPoint(x - m, b + 1 + m - h);
    case BottomRight:
        return QPoint(r + 1 + m - w, b + 1 + m - h);
    case TopMover:
        return QPoint((x + r) / 2 - 25, y - m - 10);
    case LeftMover:
        return QPoint(x - m - 10, (y + b) / 2 - 25);
    }
    return QPoint(x, y);
}

void CaptureAreaFrame::placeHandles()
{
    // The desktop source takes the new area under its own lock when the handler sends it; the
    // windows move outside any lock, so a screen grab never waits for them. An area at the
    // screen's edge has its handles there beyond the edge: kept off the area, they are off the
    // screen (the whole screen shows no frame at all).
    const int x = int(m_x), y = int(m_y);
    const int r = x + int(m_width) - 1, b = y + int(m_height) - 1;
    for (CornerWindow* handle : m_handles) {
        handle->move(handlePosition(handle->kind(), handle->size(), x, y, r, b, m_margin));
        if (handle->kind() == 4 || handle->kind() == 5)
            handle->update();
    }
    if (m_areaChanged)
        m_areaChanged->invoke();
}

void CaptureAreaFrame::showHandles()
{
    for (CornerWindow* handle : m_handles)
        if (handle->isHidden())
            handle->show();
}

void CaptureAreaFrame::hideHandles()
{
    for (CornerWindow* handle : m_handles)
        if (handle->isVisible())
            handle->hide();
}

bool CaptureAreaFrame::handlesVisible() const
{
    return !m_handles.empty() && m_handles.front()->isVisible();
}

void CaptureAreaFrame::repaintHandles()
{
    for (CornerWindow* handle : m_handles)
        handle->repaint();
}

void CaptureAreaFrame::closeHandles()
{
    for (CornerWindow* handle : m_handles)
        handle->close();
}

void CaptureAreaFrame::addHandle(CornerWindow* handle)
{
    m_handles.push_back(handle);
}

void CaptureAreaFrame::removeHandle(CornerWindow* handle)
{
    m_handles.erase(std::remove(m_handles.begin(), m_handles.end(), handle), m_handles.end());
}

QRect CaptureAreaFrame::areaScreen() const
{
    ScreenInfo screen;
    m_desktop->screenOfRect(areaRect(), screen);
    return screen.full;
}

void CaptureAreaFrame::moveTop(float dy, const QRect& bounds)
{
    const float oldBottom = std::trunc(m_y + m_height);
    m_y += dy;
    m_height -= dy;
    if (m_height < kMinimumHeight) {
        m_height = kMinimumHeight;
        m_y = oldBottom - kMinimumHeight;
    } else if (m_y < float(bounds.top())) {
        m_y = float(bounds.top());
        m_height = oldBottom - m_y;
    }
}

void CaptureAreaFrame::moveBottom(float dy, const QRect& bounds)
{
    m_height += dy;
    if (m_height < kMinimumHeight)
        m_height = kMinimumHeight;
    else if (m_y + m_height > float(bounds.top() + bounds.height()))
        m_height = float(bounds.top() + bounds.height()) - m_y;
}

void CaptureAreaFrame::moveLeft(float dx, const QRect& bounds)
{
    const float oldRight = std::trunc(m_x + m_width);
    m_x += dx;
    m_width -= dx;
    if (m_width < kMinimumWidth) {
        m_width = kMinimumWidth;
        m_x = oldRight - kMinimumWidth;
    } else if (m_x < float(bounds.left())) {
        m_x = float(bounds.left());
        m_width = oldRight - m_x;
    }
}

void CaptureAreaFrame::moveRight(float dx, const QRect& bounds)
{
    m_width += dx;
    if (m_width < kMinimumWidth)
        m_width = kMinimumWidth;
    else if (m_x + m_width > float(bounds.left() + bounds.width()))
        m_width = float(bounds.left() + bounds.width()) - m_x;
}

void CaptureAreaFrame::moveAll(float dx, float dy, const QRect& bounds)
{
    m_x += dx;
    if (m_x < float(bounds.left()))
        m_x = float(bounds.left());
    else if (m_x + m_width > float(bounds.left() + bounds.width()))
        m_x = float(bounds.left() + bounds.width()) - m_width;
    m_y += dy;
    if (m_y < float(bounds.top()))
        m_y = float(bounds.top());
    else if (m_y + m_height > float(bounds.top() + bounds.height()))
        m_y = float(bounds.top() + bounds.height()) - m_height;
}

void CaptureAreaFrame::dragHandle(int dx, int dy, int kind)
{
    const QRect bounds = m_desktop->virtualDesktopRect();
    const float fx = float(dx), fy = float(dy);
    switch (kind) {
    case 0: case 1: moveTop(fy, bounds); break;
    case 2: case 3: moveBottom(fy, bounds); break;
    case 4: case 5: moveAll(fx, fy, bounds); break;
    case 6: case 7: moveLeft(fx, bounds); break;
    case 8: case 9: moveRight(fx, bounds); break;
    case 10: moveTop(fy, bounds); moveLeft(fx, bounds); break;
    case 11: moveTop(fy, bounds); moveRight(fx, bounds); break;
    case 12: moveBottom(fy, bounds); moveLeft(fx, bounds); break;
    case 13: moveBottom(fy, bounds); moveRight(fx, bounds); break;
    default: return;
    }
    placeHandles();
}

void CaptureAreaFrame::finishDrag()
{
    QRect r = areaRect();
    const QRect before = r;
    m_desktop->fitRect(r, DesktopHandlerQT::FullGeometry);
    if (r != before)
        setAreaRect(r);
    r = areaRect();
    const QRect screen = areaScreen();
    if (r.width() > screen.width() + 2 || r.height() > screen.height() + 2)
        setAreaRect(screen);
}

void CaptureAreaFrame::startZoomIn()
{
    m_zoomIn = true;
    m_zoomOut = false;
    m_speed = kInitialSpeed;
    zoomStep(kPressStep);
}

void CaptureAreaFrame::stopZoomIn()
{
    m_zoomIn = false;
    m_speed = 0;
}

void CaptureAreaFrame::startZoomOut()
{
    m_zoomOut = true;
    m_zoomIn = false;
    m_speed = kInitialSpeed;
    zoomStep(kPressStep);
}

void CaptureAreaFrame::stopZoomOut()
{
    m_zoomOut = false;
    m_speed = 0;
}

QPointF CaptureAreaFrame::zoomCentre() const
{
    const QPoint p = m_cursor ? m_cursor() : QPoint();
    if (float(p.x()) >= m_x && float(p.x()) < m_x + m_width && float(p.y()) >= m_y && float(p.y()) < m_y + m_height)
        return QPointF(p);
    return QPointF(m_x + m_width * 0.5f, m_y + m_height * 0.5f);
}

void CaptureAreaFrame::zoomStep(float share)
{
    const float delta = share * m_width;
    zoomAround(zoomCentre(), m_zoomIn ? -delta : delta);
}

void CaptureAreaFrame::tick(double elapsedMs)
{
    if (!m_zoomIn && !m_zoomOut)
        return;
    m_speed = std::min(kMaximumSpeed, m_speed + kAcceleration * float(elapsedMs));
    zoomStep(m_speed);
}

void CaptureAreaFrame::zoomAround(QPointF centre, float delta)
{
    if (delta == 0.0f || m_width <= 0.0f || m_height <= 0.0f)
        return;
    const float oldWidth = m_width, oldHeight = m_height;
    float newWidth = oldWidth + delta;
    float newHeight = oldHeight * newWidth / oldWidth;
    const QRect s = areaScreen();
    if (newWidth < kMinimumWidth)
        newWidth = kMinimumWidth;
    else if (newWidth > float(s.width()))
        newWidth = float(s.width());
    if (newHeight < kMinimumHeight)
        newHeight = kMinimumHeight;
    else if (newHeight > float(s.height()))
        newHeight = float(s.height());
    const float cx = float(centre.x()), cy = float(centre.y());
    m_x = cx + (m_x - cx) * newWidth / oldWidth;
    m_y = cy + (m_y - cy) * newHeight / oldHeight;
    m_width = newWidth;
    m_height = newHeight;
    if (m_x < float(s.left()))
        m_x = float(s.left());
    else if (m_x + newWidth > float(s.left() + s.width()))
        m_x = float(s.left() + s.width()) - newWidth;
    if (m_y < float(s.top()))
        m_y = float(s.top());
    else if (m_y + newHeight > float(s.top() + s.height()))
        m_y = float(s.top() + s.height()) - newHeight;
    placeHandles();
}

CornerWindow::CornerWindow(int kind, CaptureAreaFrame* frame, QWidget* parent)
    // Out of the window manager's hands: a manager keeps the windows it manages on the screen,
    // and would move the handles of an area at the screen's edge onto the area, into the grab.
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint),
      m_kind(kind), m_frame(frame)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_frame)
        m_frame->addHandle(this);
    QPalette p = palette();
    p.setBrush(QPalette::Button, QBrush(QColor(255, 255, 255, 0)));
    setPalette(p);
    if (kind >= 0 && kind < CaptureAreaFrame::kHandleKinds)
        setCursor(kKinds[kind].cursor);
    resize(CaptureAreaFrame::handleSize(kind));
}

CornerWindow::~CornerWindow()
{
    if (m_frame)
        m_frame->removeHandle(this);
}

void CornerWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_last = event->globalPosition().toPoint();
    }
}

void CornerWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    if (m_frame)
        m_frame->finishDrag();
}

void CornerWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !m_frame)
        return;
    const QPoint now = event->globalPosition().toPoint();
    const QPoint d = now - m_last;
    m_frame->dragHandle(d.x(), d.y(), m_kind);
    m_last += d;
}

void CornerWindow::paintEvent(QPaintEvent* event)
{
    if (event->rect().width() == 10 && event->rect().height() == 18)
        return;
    QPainter painter(this);
    painter.setClipRect(rect());
    const int w = width(), h = height();
    QPen green(kFrameGreen, 20);
    switch (m_kind) {
    case 0: painter.setPen(green); painter.drawLine(25, 0, w, 0); break;
    case 1: painter.setPen(green); painter.drawLine(0, 0, w - 25, 0); break;
    case 2: painter.setPen(green); painter.drawLine(25, h, w, h); break;
    case 3: painter.setPen(green); painter.drawLine(0, h, w - 25, h); break;
    case 6: painter.setPen(green); painter.drawLine(0, 25, 0, h); break;
    case 7: painter.setPen(green); painter.drawLine(0, 0, 0, h - 25); break;
    case 8: painter.setPen(green); painter.drawLine(w, 25, w, h); break;
    case 9: painter.setPen(green); painter.drawLine(w, 0, w, h - 25); break;
    case 10: painter.setPen(green); painter.drawPoint(0, 0); break;
    case 11: painter.setPen(green); painter.drawPoint(w, 0); break;
    case 12: painter.setPen(green); painter.drawPoint(0, h); break;
    case 13: painter.setPen(green); painter.drawPoint(w, h); break;
    case 4: {
        painter.setPen(QPen(QColor(230, 230, 230), 40));
        painter.drawLine(0, 0, w, 0);
        painter.setPen(QPen(kFrameGreen, 18));
        painter.drawLine(10, 10, w - 10, 10);
        painter.setPen(QColor(250, 250, 250));
        painter.scale(1.2, 1.2);
        painter.drawText(QRect(-4, -2, 50, 20), Qt::AlignCenter, QString::number(m_frame ? m_frame->areaRect().width() : 0));
        break;
    }
    case 5: {
        painter.setPen(QPen(QColor(230, 230, 230), 40));
        painter.drawLine(0, 0, 0, h);
        painter.setPen(QPen(kFrameGreen, 18));
        painter.drawLine(10, 10, 10, h - 10);
        painter.setPen(QColor(250, 250, 250));
        // Written upwards and centred along the mover as well as across it: a four-digit height
        // started low on the mover runs past its top end.
        painter.translate(-20, h);
        painter.rotate(-90);
        painter.scale(1.2, 1.2);
        painter.drawText(QRectF(0, 0, h / 1.2, 50), Qt::AlignCenter, QString::number(m_frame ? m_frame->areaRect().height() : 0));
        break;
    }
    default:
        break;
    }
}
