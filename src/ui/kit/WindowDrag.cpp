#include "ui/kit/WindowDrag.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>

void WindowDrag::press(QWidget& window, const QMouseEvent& event, const QRect& strip)
{
    if (event.button() == Qt::LeftButton && strip.contains(event.position().toPoint())) {
        m_dragging = true;
        m_pressPoint = event.globalPosition().toPoint();
        m_windowY = window.y();
    }
}

void WindowDrag::move(QWidget& window, const QMouseEvent& event)
{
    if (!m_dragging)
        return;
    const QPoint g = event.globalPosition().toPoint();
    const int y = m_windowY + (g.y() - m_pressPoint.y());
    const int x = window.x() + (g.x() - m_pressPoint.x());
    m_windowY = y;
    window.setGeometry(x, y, window.width(), window.height());
    m_pressPoint = g;
}

void WindowDrag::release(const QMouseEvent& event)
{
    if (event.button() == Qt::LeftButton)
        m_dragging = false;
}
