// The mixer window with two lines on a real X server, compared with its stored picture. The
// screenshot stays in <build>/screenshots.
#include "tests/core/support/XvfbServer.h"
#include "tests/core/support/ScreenshotCheck.h"
#include "tests/dialogs/mixer/AudioMixerTestSupport.h"

#include "dialogs/mixer/AudioMixerWindow.h"
#include "ui/kit/UvMeter.h"

#include <QLabel>
#include <QtWidgets/QApplication>

#include <cstdlib>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace {


TEST(AudioMixerScreenshotTest, TwoLinesWithLevelsDrawLikeTheReference)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    FakeGrabber grabber;
    grabber.addDevice("mic", "Microphone (USB headset)");
    grabber.addDevice("spk", "Speakers' Audio", AudioDeviceEntry::TypeLoopback);
    grabber.addInUse("mic", 0, 1.0);
    grabber.addInUse("spk", 1, 0.5, true);
    grabber.addDevice("usb", "USB Audio CODEC");
    grabber.addInUse("usb", 2);
    grabber.inUse.back().present = false;
    AudioMixerWindow::Seams s;
    s.execute = [&](Command& c) { grabber.execute(c); };
    AudioMixerWindow window(nullptr, std::move(s));
    window.LoadDeviceLines(false);
    window.setLineLevels(0, 2, -12, -15, -6, -9, false, false, false);
    window.setLineLevels(1, 2, -20, -20, -10, -10, false, false, true);
    window.masterMeter(0)->setLevel(-6.0);
    window.masterMeter(0)->setPeak(-3.0);
    window.masterMeter(1)->setLevel(-9.0);
    window.masterMeter(1)->setPeak(-4.0);
    window.masterLabel()->setText("0.0");
    expectWindowLikeReference(*screenshotServer(), window, "audio_mixer_two_lines", STREVIX_TEST_SOURCE_DIR "/reference");
}

// The "-dB" and "+dB" over the lines' meters stand in the strip between the frame's blue line and
// the list, each over its end of the meters: no pixel of theirs is on the line.
TEST(AudioMixerScreenshotTest, TheMeterEndsAreLabelledClearOfTheFrameLine)
{
    ASSERT_TRUE(screenshotServer()) << "Xvfb did not start";
    FakeGrabber grabber;
    grabber.addDevice("mic", "Microphone (USB headset)");
    grabber.addInUse("mic", 0, 1.0);
    AudioMixerWindow::Seams s;
    s.execute = [&](Command& c) { grabber.execute(c); };
    AudioMixerWindow window(nullptr, std::move(s));
    window.LoadDeviceLines(false);
    const QImage picture = window.grab().toImage();
    const UvMeter* meter = window.lineAt(0)->meter(0);
    const QRect meters(meter->mapTo(&window, QPoint(0, 0)), meter->size());
    const int listTop = window.lineAt(0)->mapTo(&window, QPoint(0, 0)).y();
    const QRgb line = picture.pixel(meters.center().x(), 59);
    ASSERT_GT(qBlue(line) - qRed(line), 60) << "the frame's line is not at row 59";
    int onTheLine = 0, leftEnd = 0, rightEnd = 0;
    for (int x = meters.left() - 40; x <= meters.right() + 40; ++x) {
        for (int y : {59, 60}) // the line is blue all along
            onTheLine += qBlue(picture.pixel(x, y)) - qRed(picture.pixel(x, y)) < 40;
        for (int y = 61; y < listTop; ++y) {
            const QColor c = picture.pixelColor(x, y);
            if (c.lightness() > 90 && std::abs(c.red() - c.blue()) < 20) {
                leftEnd += x >= meters.left() && x < meters.left() + 25;
                rightEnd += x > meters.right() - 25 && x <= meters.right();
            }
        }
    }
    EXPECT_EQ(onTheLine, 0) << "a label is drawn over the frame's line";
    EXPECT_GT(leftEnd, 5) << "no -dB over the meters' left end";
    EXPECT_GT(rightEnd, 5) << "no +dB over the meters' right end";
}

} // namespace

