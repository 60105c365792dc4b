#pragma once
// Whether a read-out's text is drawn whole: the bright pixels inside the read-out's box against
// those of the same text drawn on a canvas large enough that nothing is clipped. Broken
// seven-segment digits (a font taller than the box loses the top and bottom segments) lose a
// large share of them.
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>

namespace readout_check {

inline int brightPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    const QRect box = area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (qGray(image.pixel(x, y)) > 100 && qAlpha(image.pixel(x, y)) > 100)
                ++count;
    return count;
}

inline int brightPixelsOfWholeText(const QFont& font, const QString& text)
{
    const QFontMetrics metrics(font);
    QImage canvas(metrics.horizontalAdvance(text) + 40, metrics.height() * 3, QImage::Format_ARGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.setFont(font);
    painter.setPen(QColor(208, 208, 208));
    painter.drawText(canvas.rect(), Qt::AlignCenter, text);
    painter.end();
    return brightPixels(canvas, canvas.rect());
}

// True when the box shows at least 90 % of the whole text's bright pixels.
inline bool drawnWhole(const QImage& image, const QRect& box, const QFont& font, const QString& text)
{
    const int whole = brightPixelsOfWholeText(font, text);
    return whole > 0 && brightPixels(image, box) * 10 >= whole * 9;
}

} // namespace readout_check
