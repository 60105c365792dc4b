#include "ui/kit/ScrollBar.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>

#include <algorithm>

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* owner) : QScrollBar(orientation, owner), m_owner(owner)
{
    QPalette pal = palette();
    for (QPalette::ColorRole role : {QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Shadow})
        pal.setBrush(role, QBrush(QColor(255, 255, 255, 0)));
    setPalette(pal);
    connect(this, &QScrollBar::sliderPressed, this, &ScrollBar::onCarriagePressed, Qt::DirectConnection);
    connect(this, &QScrollBar::sliderReleased, this, &ScrollBar::onCarriageReleased, Qt::DirectConnection);
}

ScrollBar::~ScrollBar() = default;

void ScrollBar::measure(const QString& path, int part)
{
    const QPixmap pixmap(path);
    if (horizontal())
        QScrollBar::setGeometry(x(), y(), width(), std::max(height(), pixmap.height()));
    else
        QScrollBar::setGeometry(x(), y(), std::max(width(), pixmap.width()), height());
    const int length = horizontal() ? pixmap.width() : pixmap.height();
    switch (part) {
    case SubLine: m_subLineLength = std::max(m_subLineLength, length); break;
    case AddLine: m_addLineLength = std::max(m_addLineLength, length); break;
    case Handle:
        m_handleMinimum = horizontal() ? std::max(m_handleMinimum, length) : pixmap.height() / 3;
        break;
    default: m_grooveLength = length; break;
    }
}

void ScrollBar::setPartImages(Part part, const QString (&paths)[StateCount])
{
    for (int s = 0; s < StateCount; ++s) {
        measure(paths[s], part);
        m_pictures[part][s] = paths[s];
    }
    m_current[part] = m_pictures[part][Normal];
    updateStyleSheet();
}

void ScrollBar::setSubLineImages(const QString& normal, const QString& hover, const QString& pressed,
                                 const QString& disabled)
{
    setPartImages(SubLine, {normal, hover, pressed, disabled});
}

void ScrollBar::setAddLineImages(const QString& normal, const QString& hover, const QString& pressed,
                                 const QString& disabled)
{
    setPartImages(AddLine, {normal, hover, pressed, disabled});
}

void ScrollBar::setHandleImages(const QString& normal, const QString& hover, const QString& pressed,
                                const QString& disabled)
{
    setPartImages(Handle, {normal, hover, pressed, disabled});
}

void ScrollBar::setGrooveImage(const QString& path)
{
    measure(path, PartCount);
    m_groove = path;
    updateStyleSheet();
}

void ScrollBar::setGeometry(int x, int y, int w, int h)
{
    QScrollBar::setGeometry(x, y, w, h);
    updateStyleSheet();
}

QSize ScrollBar::sizeHint() const
{
    return horizontal() ? QSize(m_grooveLength, height()) : QSize(width(), m_grooveLength);
}

void ScrollBar::updateStyleSheet()
{
    const int length = std::max(m_grooveLength, m_handleMinimum);
    if (horizontal())
        resize(length, height());
    else
        resize(width(), length);
    const QString o = horizontal() ? QStringLiteral("horizontal") : QStringLiteral("vertical");
    const QString noRepeat =
        QStringLiteral("background: transparent;background-image: url(%1);background-repeat: no-repeat;");
    const QString none = QStringLiteral("background: none;");
    const QString lengthWord = horizontal() ? QStringLiteral("width: %1px;") : QStringLiteral("height: %1px;");
    QString sheet = "QScrollBar:" + o + " {";
    sheet += m_grooveLength > 0 ? noRepeat.arg(m_groove) : none;
    sheet += "border: none;";
    sheet += horizontal() ? QString("margin: 0px %1px 0px %2px;").arg(m_addLineLength).arg(m_subLineLength)
                          : QString("margin: %1px 0px %2px 0px;").arg(m_subLineLength).arg(m_addLineLength);
    sheet += "}QScrollBar::handle:" + o + " {";
    sheet += m_handleMinimum > 0 ? QString("background: transparent;background-image: url(%1);").arg(m_current[Handle])
                                 : none;
    sheet += QString(horizontal() ? "min-width: %1px;" : "min-height: %1px;").arg(m_handleMinimum);
    sheet += "}QScrollBar::sub-line:" + o + " {";
    sheet += m_subLineLength > 0 ? noRepeat.arg(m_current[SubLine]) : none;
    sheet += "border: none;" + lengthWord.arg(m_subLineLength) + "subcontrol-origin: margin;";
    sheet += horizontal() ? "subcontrol-position: left;" : "subcontrol-position: top;";
    sheet += "}QScrollBar::add-line:" + o + " {";
    sheet += m_addLineLength > 0 ? noRepeat.arg(m_current[AddLine]) : none;
    sheet += "border: none;" + lengthWord.arg(m_addLineLength) + "subcontrol-origin: margin;";
    sheet += horizontal() ? "subcontrol-position: right;" : "subcontrol-position: bottom;";
    sheet += "}";
    setStyleSheet(sheet);
}

void ScrollBar::show(Part part, State state)
{
    if (m_current[part] == m_pictures[part][state])
        return;
    m_current[part] = m_pictures[part][state];
    updateStyleSheet();
}

void ScrollBar::showAllNormal()
{
    show(AddLine, Normal);
    show(SubLine, Normal);
    show(Handle, Normal);
}

void ScrollBar::onCarriagePressed()
{
    m_current[Handle] = m_pictures[Handle][Pressed];
    updateStyleSheet();
}

void ScrollBar::onCarriageReleased()
{
    m_current[Handle] = m_pictures[Handle][Normal];
    updateStyleSheet();
}

void ScrollBar::enterEvent(QEnterEvent*)
{
    setMouseTracking(true);
}

void ScrollBar::leaveEvent(QEvent*)
{
    setMouseTracking(false);
    m_current[AddLine] = m_pictures[AddLine][Normal];
    m_current[SubLine] = m_pictures[SubLine][Normal];
    m_current[Handle] = m_pictures[Handle][Normal];
    updateStyleSheet();
}

void ScrollBar::updatePartStates(const QMouseEvent& event)
{
    if (!m_hoverTracking)
        return;
    const QPoint p = mapFromGlobal(event.globalPosition().toPoint());
    if (p.x() < 0 || p.x() > width() || p.y() < 0 || p.y() > height()) {
        setMouseTracking(false);
        showAllNormal();
        return;
    }
    const int along = horizontal() ? p.x() : p.y();
    // The add-line zone is measured with the sub-line's length.
    const bool inSub = along < m_subLineLength;
    const bool inAdd = along > m_grooveLength - m_subLineLength;
    if (m_leftDown) {
        if (inSub) {
            show(SubLine, Pressed);
            return;
        }
        show(SubLine, Normal);
        show(AddLine, inAdd ? Pressed : Normal);
    } else {
        show(SubLine, inSub ? Hover : Normal);
        show(AddLine, inAdd ? Hover : Normal);
    }
}

void ScrollBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_leftDown = true;
        updatePartStates(*event);
        m_hoverTracking = false;
    }
    QScrollBar::mousePressEvent(event);
}

void ScrollBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_hoverTracking = true;
        m_leftDown = false;
        updatePartStates(*event);
    }
    QScrollBar::mouseReleaseEvent(event);
}

void ScrollBar::mouseMoveEvent(QMouseEvent* event)
{
    updatePartStates(*event);
    QScrollBar::mouseMoveEvent(event);
}

void ScrollBar::sliderChange(SliderChange change)
{
    QScrollBar::sliderChange(change);
    if (isVisible() && change == SliderValueChange && m_owner)
        m_owner->repaint();
}
