#pragma once
// The live video preview. Embedded in a parent (the control bar's small preview, the device
// dialog) it is a child widget; without a parent it is the big preview, a window of its own
// titled "Strevix Preview". A pipeline thread hands each frame over with setFrame, which copies
// or scales it into a 32-bit buffer the preview owns, under the preview's lock, and asks the GUI
// thread to show it; widgets are touched only on the GUI thread. A left click runs the click
// handler, a right click toggles full screen, closing the big preview runs the click handler.
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <mutex>
#include <vector>

class HandledEvent;

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget* parent);
    ~PreviewWindow() override;

    // Any thread. bitsPerPixel 32 or 24 (others are ignored); scaleFlags: bit 0 smooth
    // enlargement, bit 1 smooth reduction.
    void setFrame(const uchar* bits, int width, int height, int bitsPerPixel, bool bottomUp, bool opaque, int scaleFlags);
    // A still picture shown in place of the frames until clearFrame (GUI thread).
    void setImage(const QImage& image);
    void clearFrame();
    bool hasFrame() const { return m_showStill; }
    int frameWidth() const { return m_bufferWidth; }
    int frameHeight() const { return m_bufferHeight; }
    void setClickHandler(HandledEvent* handler) { m_clickHandler = handler; }
    bool embedded() const { return m_embedded; }
    // A copy of the buffer as it would be drawn now (top-down RGB32).
    QImage bufferImage() const;

signals:
    void repaintedInternal();

public slots:
    void repaintInternal();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_embedded;
    mutable std::mutex m_lock;
    std::vector<std::uint32_t> m_buffer; // top-down, m_bufferWidth x m_bufferHeight
    int m_bufferWidth = 1, m_bufferHeight = 1;
    std::vector<std::uint8_t> m_rgb24; // 24-bit rows of a scaled 24-bit frame
    QImage m_still;
    bool m_showStill = false;
    HandledEvent* m_clickHandler = nullptr;
};

// The frames of the quality-measurement path: a grey picture from a luma plane, or a copied
// 32-bit frame, in a fixed-size window.
class PnsrPreviewWindow : public QWidget {
    Q_OBJECT
public:
    PnsrPreviewWindow(int width, int height);
    // Any thread.
    void setFrame(const uchar* bits, int width, int height, int bitsPerPixel);
    QImage bufferImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable std::mutex m_lock;
    std::vector<std::uint32_t> m_buffer;
    int m_width, m_height;
};
