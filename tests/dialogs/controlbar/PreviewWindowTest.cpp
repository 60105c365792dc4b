// The previews: frames copied, flipped and scaled into the preview's own buffer, and handed over
// from a pipeline thread while the GUI thread resizes the preview.
#include "core/HandledEvent.h"
#include "dialogs/preview/PreviewWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class Counter : public HandledEvent {
public:
    void invoke() override { ++calls; }
    int calls = 0;
};

// Top rows red, bottom rows blue (0xAARRGGBB as RGB32 stores it).
std::vector<std::uint32_t> halves(int w, int h)
{
    std::vector<std::uint32_t> pixels(std::size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[std::size_t(y) * w + x] = y < h / 2 ? 0xFFFF0000u : 0xFF0000FFu;
    return pixels;
}

} // namespace

TEST(PreviewWindow, AFrameOfTheBuffersSizeIsCopiedTheRightWayUp)
{
    QWidget parent;
    PreviewWindow preview(&parent);
    preview.resize(64, 48);
    parent.show();
    ASSERT_EQ(preview.frameWidth(), 64);
    const auto frame = halves(64, 48);
    preview.setFrame(reinterpret_cast<const uchar*>(frame.data()), 64, 48, 32, false, true, 0);
    EXPECT_EQ(preview.bufferImage().pixel(10, 5), 0xFFFF0000u);
    preview.setFrame(reinterpret_cast<const uchar*>(frame.data()), 64, 48, 32, true, true, 0);
    EXPECT_EQ(preview.bufferImage().pixel(10, 5), 0xFF0000FFu); // bottom-up: flipped
}

TEST(PreviewWindow, TwentyFourBitFramesAreWidened)
{
    QWidget parent;
    PreviewWindow preview(&parent);
    preview.resize(8, 4);
    parent.show();
    std::vector<std::uint8_t> frame(8 * 4 * 3);
    for (std::size_t i = 0; i < frame.size(); i += 3)
        frame[i] = 0x11, frame[i + 1] = 0x22, frame[i + 2] = 0x33; // blue, green, red
    preview.setFrame(frame.data(), 8, 4, 24, false, true, 0);
    EXPECT_EQ(preview.bufferImage().pixel(7, 3), 0xFF332211u);
    // The same frame scaled into a larger buffer.
    preview.resize(16, 8);
    preview.setFrame(frame.data(), 8, 4, 24, false, true, 0);
    EXPECT_EQ(preview.bufferImage().pixel(8, 4), 0xFF332211u);
}

TEST(PreviewWindow, AnotherShapeGetsBlackBars)
{
    PreviewWindow big(nullptr);
    big.resize(160, 90); // 16:9
    big.show();
    const auto frame = halves(120, 90); // 4:3
    big.setFrame(reinterpret_cast<const uchar*>(frame.data()), 120, 90, 32, false, false, 3);
    const QImage shown = big.bufferImage();
    EXPECT_EQ(shown.pixel(2, 45) & 0xFFFFFFu, 0u);     // bar at the left
    EXPECT_EQ(shown.pixel(157, 45) & 0xFFFFFFu, 0u);   // and at the right
    EXPECT_EQ(shown.pixel(80, 10) & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(shown.pixel(80, 80) & 0xFFFFFFu, 0x0000FFu);
}

TEST(PreviewWindow, ClicksAndCloseRunTheHandlerAndRightClickTogglesFullScreen)
{
    PreviewWindow big(nullptr);
    Counter clicked;
    big.setClickHandler(&clicked);
    big.show();
    QMouseEvent left(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&big, &left);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&big, &twice);
    EXPECT_EQ(clicked.calls, 1);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton, {});
    QApplication::sendEvent(&big, &right);
    EXPECT_TRUE(big.isFullScreen());
    QApplication::sendEvent(&big, &right);
    EXPECT_FALSE(big.isFullScreen());
    EXPECT_FALSE(big.close()); // closing switches back to the small preview instead
    EXPECT_EQ(clicked.calls, 2);
    EXPECT_TRUE(big.isVisible());
}

TEST(PreviewWindow, AStillPictureStaysUntilCleared)
{
    QWidget parent;
    PreviewWindow preview(&parent);
    QImage still(10, 10, QImage::Format_RGB32);
    still.fill(Qt::green);
    preview.setImage(still);
    EXPECT_TRUE(preview.hasFrame());
    const auto frame = halves(preview.frameWidth(), preview.frameHeight());
    preview.setFrame(reinterpret_cast<const uchar*>(frame.data()), preview.frameWidth(), preview.frameHeight(), 32,
                     false, true, 0);
    EXPECT_TRUE(preview.hasFrame());
    preview.clearFrame();
    EXPECT_FALSE(preview.hasFrame());
}

TEST(PreviewWindow, ResizingWhileFramesArriveFromAnotherThread)
{
    QWidget parent;
    PreviewWindow preview(&parent);
    preview.resize(320, 180);
    parent.show();
    const auto frame = halves(1280, 720);
    std::atomic<bool> done {false};
    // The pipeline delivers a picture about every millisecond (far above any frame rate): a
    // sender that never pauses would only starve the GUI thread of the preview's lock.
    std::thread pipeline([&] {
        while (!done) {
            preview.setFrame(reinterpret_cast<const uchar*>(frame.data()), 1280, 720, 32, false, true, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int i = 0; i < 200; ++i) {
        preview.resize(100 + (i % 7) * 37, 60 + (i % 5) * 29);
        QCoreApplication::processEvents();
    }
    done = true;
    pipeline.join();
    QCoreApplication::processEvents();
    preview.setFrame(reinterpret_cast<const uchar*>(frame.data()), 1280, 720, 32, false, true, 0);
    const QImage shown = preview.bufferImage();
    EXPECT_EQ(shown.size(), preview.size());
    EXPECT_EQ(shown.pixel(shown.width() / 2, 2) & 0xFFFFFFu, 0u); // the bar above the 16:9 picture
    EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2 - 10) & 0xFFFFFFu, 0xFF0000u);
}

TEST(PnsrPreviewWindow, LumaBecomesGreyAndAWrongSizeIsDropped)
{
    PnsrPreviewWindow window(4, 2);
    const std::uint8_t luma[8] = {0, 16, 32, 48, 64, 80, 96, 255};
    window.setFrame(luma, 4, 2, 12);
    EXPECT_EQ(window.bufferImage().pixel(1, 0), 0xFF101010u);
    EXPECT_EQ(window.bufferImage().pixel(3, 1), 0xFFFFFFFFu);
    window.setFrame(luma, 2, 2, 12);
    EXPECT_EQ(window.bufferImage().pixel(1, 0), 0xFF101010u);
}
