// Frames from a thread of their own reach the device dialog while it closes: nothing is drawn
// after it has ended, and nothing races (run under ThreadSanitizer too).
#include "dialogs/devices/DeviceConfigWndCommander.h"

#include "capture/CaptureManager.h"
#include "core/VideoFrame.h"
#include "dialogs/devices/DeviceConfigWnd.h"
#include "tests/capture/dshow/CaptureTestSupport.h"
#include "tests/dialogs/devices/DeviceTestSupport.h"
#include "tests/pipeline/PipelineSettings.h"
#include "ui/kit/Button.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

// Qt's own worker threads (image conversion and painting) synchronise in code that is not
// instrumented, so the allocations they make look racy; what Qt allocates is not this test's.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\ncalled_from_lib:libQt6Gui.so.6\n";
}

namespace {

TEST(DeviceFramesThread, FramesWhileTheDialogCloses)
{
    CaptureEnvironmentGuard env;
    PipelineSettings s;
    auto manager = std::make_shared<CaptureManager>();
    manager->cardDevices().add(std::make_shared<RecordingCard>());
    std::atomic<int> drawn{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> dialogOpen{false};
    std::atomic<int> drawnAfterClose{0};
    std::unique_ptr<DeviceConfigWndCommander> controller;
    std::thread device;

    DeviceConfigWndCommander::Seams seams;
    seams.captureManager = manager;
    seams.global = [&] { return &s.global(); };
    seams.broadcastState = [] { return BroadcastState::Idle; };
    seams.selectedDevice = [] {
        CaptureDeviceInfo info;
        info.deviceId = "card-test";
        info.cardFlag = true;
        return info;
    };
    seams.frameShown = [&](int, int, int) {
        ++drawn;
        if (!dialogOpen)
            ++drawnAfterClose;
    };
    seams.onShown = [&](DeviceConfigDialogMode) {
        dialogOpen = true;
        device = std::thread([&] {
            while (!stop) {
                auto* f = new VideoFrame(64 * 48 * 4, 0);
                f->pixelFormat = PixelRGB32;
                f->width = 64;
                f->height = 48;
                f->stride = 64 * 4;
                std::memset(f->data, 80, std::size_t(f->length));
                controller->AddPacket(f);
                std::this_thread::yield();
            }
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return drawn.load() >= 3; }, 20000));
        controller->window()->finishButton()->click();
    };
    controller = std::make_unique<DeviceConfigWndCommander>(nullptr, "DeviceConfigWndCommander", seams);
    controller->initialize();
    ShowDeviceConfigCmd show;
    controller->execCommand(&show);
    dialogOpen = false;
    EXPECT_TRUE(show.changed);
    const int before = drawn.load();
    QTest::qWait(100); // the thread goes on delivering
    stop = true;
    device.join();
    EXPECT_EQ(drawn.load(), before) << "no frame is drawn once the dialog has ended";
    EXPECT_EQ(drawnAfterClose.load(), 0);
}

} // namespace
