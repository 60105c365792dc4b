#include "ui/kit/Slider.h"

#include "core/HandledEvent.h"

#include <QtCore/QEvent>
#include <QtGui/QPixmap>

#include <algorithm>
#include <cstdlib>

Slider::Slider(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent)
{
    QPalette pal = palette();
    for (QPalette::ColorRole role : {QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Shadow})
        pal.setBrush(role, QBrush(QColor(255, 255, 255, 0)));
    setPalette(pal);
    setRange(0, 100);
    setFocusPolicy(Qt::ClickFocus);
    connect(this, &QSlider::sliderPressed, this, &Slider::onCarriagePressed, Qt::DirectConnection);
    connect(this, &QSlider::sliderReleased, this, &Slider::onCarriageReleased, Qt::DirectConnection);
    connect(this, &QSlider::valueChanged, this, &Slider::onValueChanged, Qt::DirectConnection);
}

void Slider::setGrooveImage(const QString& path)
{
    loadImage(path, Groove);
    rebuildStyleSheet();
}

void Slider::setHandleImages(const QString& normal, const QString& second, const QString& dragged,
                             const QString& disabled)
{
    loadImage(normal, HandleNormal);
    loadImage(second, HandleSecond);
    loadImage(dragged, HandleDragged);
    loadImage(disabled, HandleDisabled);
    m_currentHandle = m_paths[HandleNormal];
    rebuildStyleSheet();
}

void Slider::setSnap(int value, int distance)
{
    m_snapValue = value;
    m_snapDistance = distance;
}

void Slider::loadImage(const QString& path, Slot slot)
{
    const QPixmap pixmap(path);
    if (orientation() == Qt::Horizontal) {
        setGeometry(x(), y(), width(), std::max(height(), pixmap.height()));
        if (slot == Groove)
            m_grooveLength = pixmap.width();
        else
            m_handleExtent = std::max(m_handleExtent, pixmap.width());
    } else {
        setGeometry(x(), y(), std::max(width(), pixmap.width()), height());
        if (slot == Groove)
            m_grooveLength = pixmap.height();
        else
            m_handleExtent = pixmap.height();
    }
    m_paths[slot] = path;
}

void Slider::rebuildStyleSheet()
{
    const bool horizontal = orientation() == Qt::Horizontal;
    const int extent = std::max(m_grooveLength, m_handleExtent);
    if (horizontal)
        setGeometry(x(), y(), extent, height());
    else
        setGeometry(x(), y(), width(), extent);
    const QString size = QString(horizontal ? "width: %1px;" : "height: %1px;").arg(m_handleExtent);
    const QString word = horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
    const QString groove =
        m_grooveLength < 1
            ? QStringLiteral("background: none;")
            : QString("background: transparent;background-image: url(%1);background-repeat: no-repeat;").arg(m_paths[Groove]);
    const QString handle = m_handleExtent < 1
                               ? QStringLiteral("background: none;")
                               : QString("background: transparent;background-image: url(%1);").arg(m_currentHandle);
    setStyleSheet("QSlider::groove:" + word + " {" + groove + "border: none;}QSlider::handle:" + word + " {" + handle +
                  size + "}");
}

void Slider::onCarriagePressed()
{
    m_dragging = true;
    m_currentHandle = m_paths[HandleDragged];
    rebuildStyleSheet();
}

void Slider::onCarriageReleased()
{
    m_dragging = false;
    m_currentHandle = m_paths[HandleNormal];
    rebuildStyleSheet();
}

void Slider::changeEvent(QEvent* event)
{
    // Qt ends a drag when the slider is disabled (its release shows the normal handle), so the
    // handle is chosen after Qt's own handling: a disabled slider always shows the disabled one.
    QAbstractSlider::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        m_currentHandle = isEnabled() ? m_paths[HandleNormal] : m_paths[HandleDisabled];
        rebuildStyleSheet();
    }
}

void Slider::onValueChanged(int)
{
    if (m_snapDistance > 0 && m_dragging && std::abs(m_snapValue - value()) < m_snapDistance)
        setValue(m_snapValue);
    if (valueChangedHandler)
        valueChangedHandler->invoke();
}
