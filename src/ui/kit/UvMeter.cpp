#include "ui/kit/UvMeter.h"

#include <QtGui/QPainter>

#include <algorithm>

UvMeter::UvMeter(QWidget* parent) : QWidget(parent) {}

double UvMeter::share(double v) const
{
    const double span = m_maximum - m_minimum;
    return span == 0.0 ? 0.0 : (v - m_minimum) / span;
}

int UvMeter::levelExtent() const
{
    const int length = vertical() ? m_levelImage.height() : m_levelImage.width();
    const int c = static_cast<int>(length * share(m_level));
    return std::clamp(c, 0, length);
}

int UvMeter::peakPosition() const
{
    const int length = vertical() ? m_levelImage.height() : m_levelImage.width();
    const int mark = vertical() ? m_peakImage.height() : m_peakImage.width();
    const double at = vertical() ? 1.0 - share(m_peak) : share(m_peak);
    int p = static_cast<int>(length * at);
    p -= p % 2;
    p = std::max(p, 0);
    if (p + mark > length)
        p = length - mark;
    return p;
}

void UvMeter::paintEvent(QPaintEvent*)
{
    if (width() < 1 || height() < 1)
        return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_background);
    const QImage& level = m_grey ? m_greyLevel : m_levelImage;
    const int lit = levelExtent();
    if (lit > 0) {
        if (vertical()) {
            // The lit band reaches the picture's last row.
            const int top = m_levelImage.height() - lit;
            painter.drawImage(QPoint(0, top), level, QRect(0, top, level.width(), lit));
        } else {
            painter.drawImage(QPoint(0, 0), level, QRect(0, 0, lit, level.height()));
        }
    }
    if (m_peakImage.width() >= 1 && m_peakImage.height() >= 1) {
        const QImage& mark = m_grey ? m_greyPeak : m_peakImage;
        const int p = peakPosition();
        painter.drawImage(vertical() ? QPoint(0, p) : QPoint(p, 0), mark);
    }
}
