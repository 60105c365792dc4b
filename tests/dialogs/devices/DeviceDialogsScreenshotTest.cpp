// The device dialogs on a real X server, compared with their stored pictures. The screenshots
// stay in <build>/screenshots.
#include "../../capture/desktop/XvfbServer.h"
#include "../../ui/kit/ScreenshotCheck.h"
#include "tests/capture/dshow/CaptureTestSupport.h"
#include "tests/dialogs/devices/DeviceTestSupport.h"

#include "capture/CaptureManager.h"
#include "dialogs/controlbar/PreviewWindow.h"
#include "dialogs/devices/CamPropertiesWindow.h"
#include "dialogs/devices/ColorCorrectionWindow.h"
#include "dialogs/devices/CroppingWinBox.h"
#include "dialogs/devices/DeviceConfigWnd.h"
#include "ui/kit/UvMeter.h"

#include <QtWidgets/QApplication>
#include <QTest>

#include <memory>

#include <gtest/gtest.h>

namespace {

const std::string kReference = STREVIX_TEST_SOURCE_DIR "/reference";

// Eight vertical colour bars over a grey ramp, 32-bit, top-down.
QImage bars(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    const QRgb colours[8] = {qRgb(235, 235, 235), qRgb(235, 235, 16), qRgb(16, 235, 235), qRgb(16, 235, 16),
                             qRgb(235, 16, 235), qRgb(235, 16, 16), qRgb(16, 16, 235), qRgb(16, 16, 16)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, y < h * 3 / 4 ? colours[x * 8 / w] : qRgb(x * 255 / w, x * 255 / w, x * 255 / w));
    return image;
}

TEST(DeviceDialogsScreenshot, CroppingBoxWithAPicture)
{
    const XvfbServer* server = screenshotServer();
    ASSERT_TRUE(server) << "Xvfb did not start";
    CroppingWinBox box;
    box.setAspect(16, 9);
    box.setCropValues(60, 80, 80, 60);
    box.fitImageRect(1280, 720);
    box.setFrame(bars(640, 360), false, 1280, 720);
    box.refreshValues(false);
    expectWindowLikeReference(*server, box, "cropping_box_16_9", kReference);
}

TEST(DeviceDialogsScreenshot, CardConfigurationWithRowsPreviewAndMeters)
{
    const XvfbServer* server = screenshotServer();
    ASSERT_TRUE(server) << "Xvfb did not start";
    CaptureEnvironmentGuard env;
    auto manager = std::make_shared<CaptureManager>();
    auto card = std::make_shared<RecordingCard>();
    card->videoInputs = {{1, "SDI 1", VideoSdi}, {2, "HDMI 1", VideoHdmi}, {3, "S-Video", VideoSVideo}};
    card->audioInputs = {{10, "Embedded", AudioEmbedded}, {11, "Analog XLR", AudioAnalogXlr}};
    manager->cardDevices().add(card);
    ASSERT_TRUE(manager->SelectDevice("card-test"));
    DeviceConfigWnd window;
    window.setCaptureDevice(manager);
    window.fitPreview(1280, 720);
    const QImage picture = bars(320, 180).convertToFormat(QImage::Format_RGB32);
    // The preview sizes its buffer when it is laid out on screen, as it is before any frame.
    window.move(0, 0);
    window.show();
    QApplication::processEvents();
    window.preview()->clearFrame();
    window.showFrame(picture.constBits(), 320, 180, 32, false, true, 0);
    window.leftMeter()->setLevel(-6.0);
    window.rightMeter()->setLevel(-18.0);
    window.leftMeter()->update();
    window.rightMeter()->update();
    expectWindowLikeReference(*server, window, "device_config_card", kReference);
}

TEST(DeviceDialogsScreenshot, ColourCorrectionAndCameraProperties)
{
    const XvfbServer* server = screenshotServer();
    ASSERT_TRUE(server) << "Xvfb did not start";
    ColorCorrectionWindow colour(nullptr, true, 1.3, 0.75, 1.0, ColorCorrectionWindow::radiansOf(30));
    expectWindowLikeReference(*server, colour, "color_correction_enabled", kReference);
    colour.hide();
    CamPropertiesWindow properties;
    properties.setMediaTypes({type("YUY2", "640 x 480"), type("MJPG", "1280 x 720"), type("YUY2", "320 x 240")},
                             type("YUY2", "320 x 240"));
    expectWindowLikeReference(*server, properties, "cam_properties", kReference);
}

} // namespace
