// A camera show of the real program whose camera (a simulated V4L2 camera,
// tests/platform/dshow/v4l2sim) is pulled out in the middle and plugged back in: the bar leaves
// PERFECT STREAMING within 5 s of the camera's going while its lost-signal picture airs, and
// comes back within 5 s of the camera's start again (its pictures follow at once).
#include "tests/app/ShowProgramUnderTest.h"
#include "tests/platform/dshow/v4l2sim/SimV4l2.h"

#include "platform/dshow/DeviceEnumerator.h"
#include "platform/dshow/Guid.h"

#include <string>

using namespace programtest;

namespace {

const char* kCamera = "card Meeting Camera\nbus usb-0000:00:14.0-2\ncolour c04020\nmarker\nformat YUYV 640x480@30\n";

std::string listedPath(const std::string& name)
{
    for (const DeviceEntry& e : DeviceRegistry::instance().list(CLSID_VideoInputDeviceCategory))
        if (e.friendlyName == name)
            return e.devicePath;
    return {};
}

class CameraPulledOutProgram : public ShowProgram {
protected:
    CameraPulledOutProgram() : ShowProgram("camera-pulled-out-program") {}

    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        simv4l2::plug(0, kCamera);
        const std::string path = listedPath("Meeting Camera");
        ASSERT_FALSE(path.empty()) << "the simulated camera is not listed";
        // The program sees the same cameras: the camera library preloaded, the same folder; the
        // camera is the one the user picked in the panel's video-source list.
        setGlobal({{"capture_device", QString::fromStdString(path)}});
        programEnvironment.push_back({"LD_PRELOAD", STREVIX_SIM_V4L2_LIBRARY});
        programEnvironment.push_back({"STREVIX_V4L2_DIR", QString::fromStdString(simv4l2::folder())});
    }
    void TearDown() override
    {
        ShowProgram::TearDown();
        simv4l2::unplugAll();
    }
};

TEST_F(CameraPulledOutProgram, TheBarLeavesPerfectWhileTheCameraIsOutAndComesBackWithIt)
{
    goLiveWithLivePicture();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(wholeLog().contains("CameraCommander: Start monitoring")) << "not a camera show\n"
                                                                          << log().toStdString();
    ASSERT_FALSE(wholeLog().contains(kPictureFrozen)) << "a delivering camera is fresh\n" << log().toStdString();
    const qsizetype from = log().size();
    ASSERT_TRUE(simv4l2::unplug(0));
    ASSERT_TRUE(heldWithinFiveSeconds("the bar told the lost camera",
                                      [&] { return log().indexOf(kPictureFrozen, from) >= 0; }))
        << "the bar never told the lost camera\n" << log().mid(from).toStdString();

    const qsizetype lost = log().size();
    simv4l2::plug(0, kCamera);
    ASSERT_TRUE(waitFor([&] { return log().indexOf("camera is available again", lost) >= 0; }, 30000))
        << log().mid(lost).toStdString();
    ASSERT_TRUE(heldWithinFiveSeconds("the bar came back with the camera", [&] { return healthyOrLoadedSince(lost); }))
        << "the bar never came back\n" << log().mid(lost).toStdString();
    EXPECT_TRUE(pullsLiveVideo(nginx.port(), "live", "demo"));
    expectCleanExitOnTerm();
}

} // namespace
