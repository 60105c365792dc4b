#include "ui/kit/ProgressBar.h"

#include "core/text/ImageHelpers.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cstdlib>

ProgressBar::ProgressBar(QWidget* parent) : QWidget(parent)
{
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(QColor(255, 255, 255, 0)));
    setPalette(pal);
}

void ProgressBar::setImage(const QString& path)
{
    m_image = loadPicture(path);
    setGeometry(x(), y(), m_image.width(), m_image.height());
}

int ProgressBar::shownWidth() const
{
    const int span = std::abs(maximum - minimum);
    if (span == 0)
        return 0;
    const double share = static_cast<double>(m_image.width()) / span * value;
    return std::clamp(static_cast<int>(share), 0, m_image.width());
}

void ProgressBar::paintEvent(QPaintEvent* event)
{
    const int shown = shownWidth();
    if (shown != 0) {
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), m_image, QRect(0, 0, shown, m_image.height()));
    }
    QWidget::paintEvent(event);
}
