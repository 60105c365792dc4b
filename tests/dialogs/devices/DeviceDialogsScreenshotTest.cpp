// The device dialogs on a real X server, compared with their stored pictures. The screenshots
// stay in <build>/screenshots.
#include "tests/core/support/XvfbServer.h"
#include "tests/core/support/ScreenshotCheck.h"
#include "tests/capture/dshow/CaptureTestSupport.h"
#include "tests/dialogs/devices/DeviceTestSupport.h"

#include "capture/CaptureManager.h"
#include "core/Commands.h"
#include "dialogs/devices/DeviceConfigWndCommander.h"
#include "platform/dshow/cards/SimulatedCards.h"
#include "tests/pipeline/PipelineSettings.h"
#include "ui/kit/Button.h"
#include "dialogs/preview/PreviewWindow.h"
#include "dialogs/devices/CamPropertiesWindow.h"
#include "dialogs/devices/ColorCorrectionWindow.h"
#include "dialogs/devices/CroppingWinBox.h"
#include "dialogs/devices/DeviceConfigWnd.h"
#include "ui/kit/UvMeter.h"

#include <QtWidgets/QApplication>
#include <QTest>

#include <QImage>

#include <deque>
#include <memory>
#include <mutex>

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

// Rows of a vertical meter's middle column on a screenshot that show the coloured level
// picture rather than its grey background.
int litRows(const QImage& shot, int x, int y, int height)
{
    int lit = 0;
    for (int row = y; row < y + height; ++row) {
        const QColor c = shot.pixelColor(x, row);
        lit += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60;
    }
    return lit;
}

// The card dialog on a live card: the simulated AJA card sends its pictures and, from its video
// filter's audio pin, its tone; the controller's meter stage measures it as source 0 and the
// two meters light with it.
TEST(DeviceDialogsScreenshot, CardDialogMetersFollowTheCardsTone)
{
    const XvfbServer* server = screenshotServer();
    ASSERT_TRUE(server) << "Xvfb did not start";
    CaptureEnvironmentGuard env;
    PipelineSettings settings;
    auto card = simcards::plugAjaCard(0, "AJA Meter Card");
    auto manager = std::make_shared<CaptureManager>();
    // The meter stage posts its readings for the GUI thread, which the dialog's loop runs.
    std::mutex postedLock;
    std::deque<Command*> posted;
    CommandTarget::setPoster([&](Command* c) {
        std::lock_guard<std::mutex> lock(postedLock);
        posted.push_back(c);
    });
    std::unique_ptr<DeviceConfigWndCommander> controller;
    int leftLit = 0, rightLit = 0, leftExtent = 0, rightExtent = 0;
    DeviceConfigWndCommander::Seams seams;
    seams.captureManager = manager;
    seams.global = [&settings] { return &settings.global(); };
    seams.broadcastState = [] { return BroadcastState::Idle; };
    seams.selectedDevice = [&card] {
        CaptureDeviceInfo info;
        info.name = "AJA Meter Card";
        info.deviceId = card.paths.videoPath;
        info.cardFlag = true;
        return info;
    };
    seams.onShown = [&](DeviceConfigDialogMode) {
        DeviceConfigWnd& window = *controller->window();
        window.move(0, 0);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until &&
               (window.leftMeter()->levelExtent() == 0 || window.rightMeter()->levelExtent() == 0)) {
            std::deque<Command*> now;
            {
                std::lock_guard<std::mutex> lock(postedLock);
                now.swap(posted);
            }
            for (Command* c : now) {
                controller->execCommand(c);
                delete c;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        leftExtent = window.leftMeter()->levelExtent();
        rightExtent = window.rightMeter()->levelExtent();
        QTest::qWait(300);
        const ScreenshotResult r = captureAndCompare(*server, "device_config_card_tone", 720, 624, kReference);
        if (r.captured) {
            const QImage shot(QString::fromStdString(r.shot));
            leftLit = litRows(shot, 625 + 11, 73, 65);
            rightLit = litRows(shot, 655 + 11, 73, 65);
        }
        window.closeButton()->click();
    };
    controller = std::make_unique<DeviceConfigWndCommander>(nullptr, "DeviceConfigWndCommander", seams);
    controller->initialize();
    ShowDeviceConfigCmd show;
    controller->execCommand(&show);
    CommandTarget::setPoster({});
    for (Command* c : posted)
        delete c;
    EXPECT_GT(leftExtent, 0) << "the left meter follows the card's left channel";
    EXPECT_GT(rightExtent, 0) << "the right meter follows the card's right channel";
    EXPECT_GT(leftLit, 5) << "the lit left meter is on screen";
    EXPECT_GT(rightLit, 5) << "the lit right meter is on screen";
    controller.reset();
    simcards::unplugCard(card.paths);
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
    properties.hide();
    // A quality faster than the camera: the line under the combos, between them and the buttons.
    CamPropertiesWindow slow;
    const auto at15 = std::make_shared<NamedType>("YUY2", "640x480p 15.00fps", 640, 480, 2, 15000);
    slow.setMediaTypes({at15}, at15);
    slow.setWantedFrameRate(30);
    expectWindowLikeReference(*server, slow, "cam_properties_rate_note", kReference);
}

} // namespace
