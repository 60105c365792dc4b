#pragma once
// Small fixtures of the kit's tests: solid pictures, a recording handler, mouse events.
#include "core/HandledEvent.h"

#include <QtGui/QImage>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <functional>

inline QImage solid(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Counts its calls and runs an optional probe each time.
class CountingHandler : public HandledEvent {
public:
    CountingHandler() = default;
    explicit CountingHandler(std::function<void()> probe) : m_probe(std::move(probe)) {}
    void invoke() override
    {
        ++calls;
        if (m_probe)
            m_probe();
    }
    int calls = 0;

private:
    std::function<void()> m_probe;
};

// Sends a mouse event at a local position; the global position is the widget's mapping of it,
// or the given global point.
inline void sendMouse(QWidget& widget, QEvent::Type type, QPoint local, Qt::MouseButton button, QPoint global)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(local), QPointF(global), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}
