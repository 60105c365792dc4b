#include "core/text/ImageHelpers.h"

#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtCore/QHash>

#include <algorithm>
#include <mutex>

namespace {

const QImage& cachedImage(int which)
{
    static const QImage background = loadPicture(QStringLiteral(":/res/transp/CustomWindow/background.png"));
    static const QImage logo = loadPicture(QStringLiteral(":/res/transp/CustomWindow/logo.png"));
    static const QImage edit = loadPicture(QStringLiteral(":/res/transp/CustomWindow/edit.png"));
    return which == 0 ? background : which == 1 ? logo : edit;
}

void copyRow(const QImage& src, int srcRow, QImage& dst, int dstRow)
{
    const qsizetype bytes = std::min(src.bytesPerLine(), dst.bytesPerLine());
    std::copy_n(src.constScanLine(srcRow), bytes, dst.scanLine(dstRow));
}

} // namespace

QImage loadPicture(const QString& path)
{
    // The compiled-in pictures never change: the skin gives many widgets the same ones.
    if (!path.startsWith(QLatin1String(":/")))
        return QImage(path);
    static std::mutex mutex;
    static QHash<QString, QImage> decoded;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto it = decoded.constFind(path);
        if (it != decoded.constEnd())
            return it.value();
    }
    const QImage picture(path);
    const std::lock_guard<std::mutex> lock(mutex);
    decoded.insert(path, picture);
    return picture;
}

QImage stretchImageVertically(const QImage& src, int newHeight)
{
    const int h = src.height();
    if (newHeight == h || src.isNull())
        return src.copy();
    QImage out(src.width(), std::max(newHeight, 0), src.format());
    if (newHeight <= 0 || h <= 0)
        return out;
    out.setColorTable(src.colorTable());
    const int half = std::min(newHeight / 2, h / 2);
    const int extra = std::max(0, newHeight - h);
    int row = 0;
    for (int r = 0; r < half && row < newHeight; ++r)
        copyRow(src, r, out, row++);
    for (int i = 0; i < extra && row < newHeight; ++i)
        copyRow(src, std::min(half, h - 1), out, row++);
    for (int r = h - half; r < h && row < newHeight; ++r)
        copyRow(src, r, out, row++);
    while (row < newHeight)
        copyRow(src, h - 1, out, row++);
    return out;
}

QImage renderTextIcon(const QString& text, int x, int y, int pixelSize, const QString& family, bool italic,
                      bool bold, unsigned argb)
{
    QImage canvas(32, 32, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        QFont font(family);
        font.setPixelSize(2 * pixelSize);
        font.setItalic(italic);
        font.setBold(bold);
        font.setStretch(100);
        painter.setFont(font);
        painter.setPen(QColor::fromRgba(argb));
        painter.drawText(QRect(2 * x, 2 * y, 32, 32), Qt::AlignLeft | Qt::AlignTop, text);
    }
    return canvas.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void drawImageInRect(QPainter& painter, const QImage& image, int x, int y, int width, int height)
{
    painter.drawImage(QRect(x, y, width, height), image, image.rect());
}

QImage scaleNineSlice(const QImage& src, int width, int height, int left, int top, int right, int bottom)
{
    const QImage::Format format = src.isNull() ? QImage::Format_ARGB32 : src.format();
    QImage out(std::max(width, 0), std::max(height, 0), format);
    if (out.isNull())
        return out;
    out.fill(Qt::transparent);
    if (src.isNull())
        return out;
    const int sw = src.width(), sh = src.height();
    const int midW = std::max(0, width - left - right), midH = std::max(0, height - top - bottom);
    const int srcMidW = std::max(0, sw - left - right), srcMidH = std::max(0, sh - top - bottom);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    auto piece = [&](int dx, int dy, int dw, int dh, int sx, int sy, int sWidth, int sHeight) {
        if (dw > 0 && dh > 0 && sWidth > 0 && sHeight > 0)
            p.drawImage(QRect(dx, dy, dw, dh), src, QRect(sx, sy, sWidth, sHeight));
    };
    piece(0, 0, left, top, 0, 0, left, top);
    piece(left, 0, midW, top, left, 0, srcMidW, top);
    piece(width - right, 0, right, top, sw - right, 0, right, top);
    piece(0, top, left, midH, 0, top, left, srcMidH);
    piece(left, top, midW, midH, left, top, srcMidW, srcMidH);
    piece(width - right, top, right, midH, sw - right, top, right, srcMidH);
    piece(0, height - bottom, left, bottom, 0, sh - bottom, left, bottom);
    piece(left, height - bottom, midW, bottom, left, sh - bottom, srcMidW, bottom);
    piece(width - right, height - bottom, right, bottom, sw - right, sh - bottom, right, bottom);
    return out;
}

QImage buildNineSliceImage(const QImage& src, int width, int height, int horizontal, int vertical)
{
    return scaleNineSlice(src, width, height, horizontal, vertical, horizontal, vertical);
}

QImage buildCustomWindowBackground(int width, int height, int extra)
{
    const QImage& background = cachedImage(0);
    const int h = background.height();
    const QImage tall =
        scaleNineSlice(background, background.width(), h + extra - 34, 34, 87, 34, std::max(0, h - 115));
    QImage out = scaleNineSlice(tall, width, height, 34, 64, 34, extra + 30);
    paintCustomWindowLogo(&out);
    return out;
}

void paintCustomWindowLogo(QPaintDevice* device)
{
    if (!device)
        return;
    QPainter painter(device);
    painter.drawImage(37, 33, cachedImage(1));
}

QImage buildEditFrame(int width, int height)
{
    return scaleNineSlice(cachedImage(2), width, height, 2, 2, 1, 1);
}
