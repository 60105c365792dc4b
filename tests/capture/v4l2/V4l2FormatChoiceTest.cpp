// Which format a simulated USB camera is started in: the saved one when there is one, else the
// one the requested size picks; the same on every start, whatever format the camera was left
// in by the run before (its driver keeps the last one set, as a real camera's does).
#include "capture/CaptureManager.h"
#include "tests/capture/dshow/CaptureTestSupport.h"
#include "tests/platform/dshow/v4l2sim/SimV4l2.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// YUYV up to 720p at full rate, 1080p only at 5 per second; MJPEG at every size at full rate.
const char* kDeskCamera = "card Desk Camera\nbus usb-0000:00:14.0-1\n"
                          "format YUYV 640x480@30,15 1280x720@30,15 1920x1080@5\n"
                          "format MJPG 1920x1080@30,15 1280x720@30,15 640x480@30\n";

class V4l2FormatChoice : public ::testing::Test {
protected:
    void SetUp() override
    {
        DeviceRegistry::instance().setSystemDevicesEnabled(true);
        simv4l2::plug(0, kDeskCamera);
    }
    void TearDown() override { simv4l2::unplugAll(); }

    std::string cameraPath()
    {
        for (const DeviceEntry& e : DeviceRegistry::instance().list(CLSID_VideoInputDeviceCategory))
            if (e.friendlyName == "Desk Camera")
                return e.devicePath;
        return {};
    }

    // One start as the camera source makes it (a fresh manager, as in a new run of the
    // program): the saved configuration, or the requested size when there is none; the
    // format the camera was started in, as "video0 YUYV 1280x720@30".
    std::string start(const std::string& saved, int width, int height)
    {
        const std::size_t before = simv4l2::streams().size();
        CaptureManager m;
        CaptureDeviceInfoList devices;
        m.EnumerateDevices(devices);
        if (!m.SelectDevice(cameraPath()))
            return "not selected";
        if (!m.LoadDeviceConfig(saved.data(), int(saved.size())))
            m.SetRequestedFormat(width, height, 30.0);
        m.StartMonitoring();
        const bool running = m.IsRunning();
        m.StopMonitoring();
        const std::vector<std::string> streams = simv4l2::streams();
        if (!running || streams.size() != before + 1)
            return "not started";
        return streams.back();
    }

    // The configuration text the device window saves for the listed entry `name`.
    std::string savedConfig(const std::string& formatName, const std::string& name)
    {
        CaptureManager m;
        CaptureDeviceInfoList devices;
        m.EnumerateDevices(devices);
        if (!m.SelectDevice(cameraPath()))
            return {};
        std::vector<MediaTypePtr> types;
        m.GetMediaTypes(types);
        for (const MediaTypePtr& t : types)
            if (t->GetFormatName() == formatName && t->GetName() == name) {
                m.SetMediaType(t);
                return m.SaveDeviceConfig();
            }
        return {};
    }

    CaptureEnvironmentGuard env;
};

TEST_F(V4l2FormatChoice, NothingSavedGivesTheSameFormatOnEveryStart)
{
    ASSERT_FALSE(cameraPath().empty());
    struct Case {
        int width, height;
        std::string stream;
    } cases[] = {
        // 720p: YUYV has it at full rate and comes first.
        {1280, 720, "video0 YUYV 1280x720@30"},
        // 1080p: YUYV has it only at 5 per second, MJPEG at 30.
        {1920, 1080, "video0 MJPG 1920x1080@30"},
        // No size asked: the camera's first format.
        {0, 0, "video0 YUYV 640x480@30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stream);
        EXPECT_EQ(start("", c.width, c.height), c.stream);
        // Another format left set in the camera by someone else does not carry over.
        EXPECT_EQ(start(savedConfig("YUY2", "640x480p 15.00fps"), 0, 0), "video0 YUYV 640x480@15");
        EXPECT_EQ(start("", c.width, c.height), c.stream);
    }
}

TEST_F(V4l2FormatChoice, TheSavedFormatIsTheOneStartedWhateverSizeIsAsked)
{
    const std::string saved = savedConfig("MJPG", "1280x720p 15.00fps");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(start(saved, 1920, 1080), "video0 MJPG 1280x720@15");
    EXPECT_EQ(start(saved, 640, 480), "video0 MJPG 1280x720@15");
}

} // namespace
