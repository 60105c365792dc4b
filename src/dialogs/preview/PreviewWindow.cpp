#include "dialogs/preview/PreviewWindow.h"

#include "core/HandledEvent.h"
#include "core/Log.h"
#include "video/kernels/ColorConvert.h"
#include "video/kernels/FrameUtils.h"
#include "video/kernels/Scale.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <cstring>

PreviewWindow::PreviewWindow(QWidget* parent) : QWidget(parent), m_embedded(parent != nullptr)
{
    m_bufferWidth = std::max(1, width());
    m_bufferHeight = std::max(1, height());
    m_buffer.assign(std::size_t(m_bufferWidth) * m_bufferHeight, 0);
    setWindowIcon(QIcon(":/res/transp/mds.png"));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect d = screen->virtualGeometry();
        setGeometry(d.width() / 2 - d.width() / 4, d.height() / 2 - d.height() / 4, d.width() / 2, d.height() / 2);
    }
    setWindowIconText("Strevix Preview");
    setWindowTitle("Strevix Preview");
    setWindowFlags(Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | (m_embedded ? Qt::Widget : Qt::Window));
    if (m_embedded)
        setToolTip("Left-click to toggle big preview");
    else
        setToolTip("Left-click to toggle small preview, Right-click to toggle full screen");
    setCursor(Qt::PointingHandCursor);
    connect(this, &PreviewWindow::repaintedInternal, this, &PreviewWindow::repaintInternal, Qt::QueuedConnection);
}

PreviewWindow::~PreviewWindow()
{
    std::lock_guard lock(m_lock);
    m_buffer.clear();
}

void PreviewWindow::setFrame(const uchar* bits, int width, int height, int bitsPerPixel, bool bottomUp, bool opaque,
                             int scaleFlags)
{
    if (!bits || width <= 0 || height <= 0 || (bitsPerPixel != 32 && bitsPerPixel != 24))
        return;
    {
        std::lock_guard lock(m_lock);
        if (m_buffer.empty())
            return;
        auto* out = reinterpret_cast<std::uint8_t*>(m_buffer.data());
        const int bw = m_bufferWidth, bh = m_bufferHeight;
        if (width == bw && height == bh) {
            if (bitsPerPixel == 32) {
                std::memcpy(out, bits, std::size_t(bw) * bh * 4);
            } else {
                std::memcpy(out, bits, std::size_t(bw) * bh * 3);
                kernels::expandRgb24ToRgb32InPlace(out, bw, bh);
            }
        } else if (bitsPerPixel == 32) {
            kernels::scaleFrameKeepingAspect(bits, width, height, width * 4, 0, 0, width, height, out, bw, bh, bw * 4, 32,
                                             1.0, 1.0, scaleFlags, 0, 0, 0);
        } else {
            // Scaled as 24-bit rows at the front of the buffer, then widened in place.
            kernels::scaleFrameKeepingAspect(bits, width, height, width * 3, 0, 0, width, height, out, bw, bh, bw * 3, 24,
                                             1.0, 1.0, scaleFlags, 0, 0, 0);
            kernels::expandRgb24ToRgb32InPlace(out, bw, bh);
        }
        // The buffer is kept top-down in both forms.
        if (bottomUp)
            kernels::flipRowsVertically(out, bw * 4, bh);
        if (opaque)
            kernels::fillAlphaByte(out, bw, bh, 255);
    }
    if (m_embedded)
        emit repaintedInternal();
    else
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

void PreviewWindow::setImage(const QImage& image)
{
    std::lock_guard lock(m_lock);
    m_still = image.copy();
    m_showStill = true;
}

void PreviewWindow::clearFrame()
{
    std::lock_guard lock(m_lock);
    m_showStill = false;
}

QImage PreviewWindow::bufferImage() const
{
    std::lock_guard lock(m_lock);
    return QImage(reinterpret_cast<const uchar*>(m_buffer.data()), m_bufferWidth, m_bufferHeight, m_bufferWidth * 4,
                  QImage::Format_RGB32)
        .copy();
}

void PreviewWindow::repaintInternal()
{
    repaint();
}

void PreviewWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (m_clickHandler)
            m_clickHandler->invoke();
    } else if (event->button() == Qt::RightButton) {
        if (isFullScreen())
            showNormal();
        else
            showFullScreen();
    }
}

void PreviewWindow::mouseDoubleClickEvent(QMouseEvent*) {}

void PreviewWindow::paintEvent(QPaintEvent* event)
{
    const QRect r = event->rect();
    if (r.width() == 10 && r.height() == 18)
        return;
    QPainter painter(this);
    std::lock_guard lock(m_lock);
    if (m_showStill && !m_still.isNull()) {
        painter.drawImage(r, m_still, QRect(r.x(), 0, r.width(), m_still.height()));
        return;
    }
    if (m_buffer.empty())
        return;
    const QImage frame(reinterpret_cast<const uchar*>(m_buffer.data()), m_bufferWidth, m_bufferHeight,
                       m_bufferWidth * 4, QImage::Format_RGB32);
    if (m_embedded) {
        painter.setBrush(QColor(255, 0, 0));
        painter.drawRect(0, 0, r.width(), r.height());
        painter.drawImage(r, frame, QRect(r.x(), 0, r.width(), frame.height()));
    } else {
        painter.drawImage(QPoint(0, 0), frame);
    }
}

void PreviewWindow::resizeEvent(QResizeEvent* event)
{
    {
        std::lock_guard lock(m_lock);
        m_bufferWidth = std::max(1, width());
        m_bufferHeight = std::max(1, height());
        m_buffer.assign(std::size_t(m_bufferWidth) * m_bufferHeight, 0);
    }
    QWidget::resizeEvent(event);
}

void PreviewWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    if (m_clickHandler)
        m_clickHandler->invoke();
}

PnsrPreviewWindow::PnsrPreviewWindow(int width, int height)
    : QWidget(nullptr), m_width(std::max(1, width)), m_height(std::max(1, height))
{
    m_buffer.assign(std::size_t(m_width) * m_height, 0);
    setWindowIcon(QIcon(":/res/transp/mds.png"));
    setGeometry(20, 20, width, height);
    setFixedSize(std::max(1, width), std::max(1, height));
    setWindowIconText("Pnsr Preview");
    setWindowTitle("Pnst Preview");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    show();
}

void PnsrPreviewWindow::setFrame(const uchar* bits, int width, int height, int bitsPerPixel)
{
    {
        std::lock_guard lock(m_lock);
        if (width != m_width || height != m_height) {
            log("PnsrPreviewWindow::Bad image here !!");
            return;
        }
        if (bits && bitsPerPixel == 12) {
            for (std::size_t i = 0; i < m_buffer.size(); ++i)
                m_buffer[i] = 0xFF000000u | (std::uint32_t(bits[i]) * 0x010101u);
        } else if (bits && bitsPerPixel == 32) {
            std::memcpy(m_buffer.data(), bits, m_buffer.size() * 4);
        }
    }
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

QImage PnsrPreviewWindow::bufferImage() const
{
    std::lock_guard lock(m_lock);
    return QImage(reinterpret_cast<const uchar*>(m_buffer.data()), m_width, m_height, m_width * 4, QImage::Format_RGB32)
        .copy();
}

void PnsrPreviewWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    std::lock_guard lock(m_lock);
    const QImage frame(reinterpret_cast<const uchar*>(m_buffer.data()), m_width, m_height, m_width * 4,
                       QImage::Format_RGB32);
    painter.drawImage(event->rect(), frame, event->rect());
}
