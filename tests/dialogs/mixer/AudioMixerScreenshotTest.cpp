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

} // namespace

