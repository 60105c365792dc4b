#pragma once
// Dragging a frameless window by a strip of it: the state both window bases keep.
#include "ui/kit/WindowShape.h"

#include <QPoint>
#include <QRect>

class QMouseEvent;
class QResizeEvent;
class QShowEvent;
class QWidget;

class WindowDrag {
public:
    // A left press inside the strip (edges inside) starts a drag.
    void press(QWidget& window, const QMouseEvent& event, const QRect& strip);
    // While dragging, the window follows the mouse step by step.
    void move(QWidget& window, const QMouseEvent& event);
    // A left release ends the drag.
    void release(const QMouseEvent& event);

    bool dragging() const { return m_dragging; }

private:
    bool m_dragging = false;
    QPoint m_pressPoint; // global mouse position at the press, then at the last step
    int m_windowY = 0;   // the window's y, carried along the drag
};

// A Qt window base with a drag strip: the mouse handlers run the drag, then QWidget's own
// (neither QMainWindow nor QDialog overrides them). Shown or resized, the window's rounded
// corners are cut out where no compositor runs.
template <class QtBase>
class DraggableWindow : public QtBase {
public:
    using QtBase::QtBase;

    // Where, in the window's own coordinates, a left press starts a drag.
    virtual QRect dragArea() const = 0;
    bool dragging() const { return m_drag.dragging(); }

protected:
    void showEvent(QShowEvent* event) override
    {
        QtBase::showEvent(event);
        shapeCorners(*this);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QtBase::resizeEvent(event);
        if (this->isVisible())
            shapeCorners(*this);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_drag.press(*this, *event, dragArea());
        QtBase::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        m_drag.move(*this, *event);
        QtBase::mouseMoveEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_drag.release(*event);
        QtBase::mouseReleaseEvent(event);
    }

private:
    WindowDrag m_drag;
};
