// Simulated USB cameras (the V4L2 calls answered by a preloaded library) as the studio's camera:
// the program lists them, picks each one's format for the broadcast size, broadcasts them to an
// nginx ingest, skips the damaged pictures, shows the lost-signal picture while a camera is
// pulled out and carries on with it when it is back.
#include "capture/VideoDeviceNotifier.h"
#include "tests/broadcast/BroadcastRun.h"
#include "tests/broadcast/LiveStreamCheck.h"
#include "tests/capture/dshow/CamcorderMedia.h"
#include "tests/core/support/LogCapture.h"
#include "tests/platform/dshow/v4l2sim/SimV4l2.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace broadcasttest;
using rtmptest::NginxPeer;

namespace {

// A desk camera as they come: YUYV up to 720p at full rate, 1080p only at 5 per second, and
// MJPEG at every size at full rate.
const char* kDeskCamera = "card Desk Camera\nbus usb-0000:00:14.0-1\ncolour 2060c0\n"
                          "format YUYV 640x480@30,15 1280x720@30,15 1920x1080@5\n"
                          "format MJPG 1920x1080@30,15 1280x720@30,15 640x480@30\n";
// A second camera that sends only MJPEG, red.
const char* kMjpegCamera = "card Meeting Camera\nbus usb-0000:00:14.0-2\ncolour c04020\n"
                           "format MJPG 1920x1080@30 1280x720@30\n";

// The device path the program lists for a camera name; empty when it is not listed.
std::string listedPath(const std::string& name)
{
    for (const DeviceEntry& e : DeviceRegistry::instance().list(CLSID_VideoInputDeviceCategory))
        if (e.friendlyName == name)
            return e.devicePath;
    return {};
}

// The mean red, green and blue of the picture at `second` of a recording, shrunk.
std::array<double, 3> meanColourAt(const std::string& recording, const std::string& folder, double second)
{
    const std::string still = folder + "still.rgb";
    std::remove(still.c_str());
    std::array<double, 3> mean{-1, -1, -1};
    if (!camtest::ffmpeg("-ss " + std::to_string(second) + " -i " + recording +
                         " -frames:v 1 -s 64x36 -f rawvideo -pix_fmt rgb24 " + still))
        return mean;
    const std::vector<std::uint8_t> rgb = camtest::readFile(still);
    if (rgb.size() != 64u * 36u * 3u)
        return mean;
    mean = {0, 0, 0};
    for (std::size_t i = 0; i < rgb.size(); ++i)
        mean[i % 3] += rgb[i] / (64.0 * 36.0);
    return mean;
}

bool logged(const LogCapture& log, const std::string& part)
{
    for (const std::string& line : log.lines())
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

void setLevelSize(Studio& studio, int level, int width, int height, double fps)
{
    auto general = studio.root->settingsRoot().getGeneralSettings(level);
    general->setWidgetWidth(width);
    general->setWidgetHeight(height);
    general->setFramesPerSecond(fps);
}

class V4l2Broadcast : public ::testing::Test {
protected:
    void TearDown() override { simv4l2::unplugAll(); }
};

// Two cameras listed and broadcast one after the other in one session: the desk camera at 720p
// takes its YUYV 720p at 30 per second, the MJPEG camera at 1080p its MJPEG 1080p (the second
// camera does not inherit the first one's format). Each recording has the size and rate asked
// and the camera's colour.
TEST_F(V4l2Broadcast, TwoCamerasBroadcastOneAfterTheOtherEachInItsOwnFormat)
{
    simv4l2::plug(0, kDeskCamera);
    simv4l2::plug(1, kMjpegCamera);
    Studio studio;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(studio.peersReady(nginx));
    camtest::Folder folder;
    GlobalCommander* root = studio.open(true);
    const std::string desk = listedPath("Desk Camera"), meeting = listedPath("Meeting Camera");
    ASSERT_FALSE(desk.empty());
    ASSERT_FALSE(meeting.empty());

    struct Case {
        std::string path, channel;
        int width, height;
        std::string stream;
        std::array<double, 3> colour;
    } cases[] = {{desk, "desk", 1280, 720, "video0 YUYV 1280x720@30", {0x20, 0x60, 0xC0}},
                 {meeting, "meeting", 1920, 1080, "video1 MJPG 1920x1080@30", {0xC0, 0x40, 0x20}}};
    std::vector<std::pair<std::string, Expected>> recordings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        studio.pick(nginx.url("live"), c.channel, 1, true);
        setLevelSize(studio, 1, c.width, c.height, 30.0);
        studio.global().setCaptureDevice(c.path);
        Expected e = expectedOfLevel(root->settingsRoot(), 1);
        ASSERT_EQ(e.width, c.width);
        bool idle = false;
        e.onAirSeconds = studio.onAirFor(4000, idle);
        ASSERT_GT(e.onAirSeconds, 0.0) << "not on air";
        EXPECT_TRUE(idle);
        const std::vector<std::string> streams = simv4l2::streams();
        ASSERT_FALSE(streams.empty());
        EXPECT_EQ(streams.back(), c.stream);
        recordings.emplace_back(c.channel, e);
    }
    studio.close();
    nginx.stopServer();

    for (std::size_t i = 0; i < recordings.size(); ++i) {
        const std::string recording = nginx.recording(recordings[i].first);
        expectLiveStream(recording, studio.home.path().toStdString(), recordings[i].second);
        const auto mean = meanColourAt(recording, folder.path, 2.0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(mean[k], cases[i].colour[k], 36) << recordings[i].first << " channel " << k;
    }
}

// A show from the MJPEG camera with damaged pictures in it, pulled out in the middle and plugged
// back in: the damaged pictures are skipped with a log line, the show stays on air the whole
// time, the pictures of the gap are the lost-signal picture and the camera's own come back.
TEST_F(V4l2Broadcast, DamagedPicturesAreSkippedAndAPulledOutCameraComesBackOnAir)
{
    const std::string camera = std::string(kMjpegCamera) + "damaged 20 21 45\n";
    simv4l2::plug(0, camera);
    LogCapture log;
    // The log file only: Qt's own warnings stay on stderr, as in the other broadcast tests.
    qInstallMessageHandler(nullptr);
    Studio studio;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(studio.peersReady(nginx));
    camtest::Folder folder;
    GlobalCommander* root = studio.open(true);
    // The program's event loop watches the camera folder, as it watches udev.
    QObject hotPlug;
    VideoDeviceNotifier::watchFromEventLoop(&hotPlug);
    studio.pick(nginx.url("live"), "unplug", 1, true);
    setLevelSize(studio, 1, 1280, 720, 30.0);
    const std::string path = listedPath("Meeting Camera");
    ASSERT_FALSE(path.empty());
    studio.global().setCaptureDevice(path);
    Expected e = expectedOfLevel(root->settingsRoot(), 1);

    const auto onAir = studio.goLive();
    ASSERT_NE(onAir, WallClock::time_point{}) << "not on air";
    EXPECT_TRUE(runUntil([&] { return logged(log, "does not decode, skipped"); }, 10000))
        << "no line for the damaged pictures";
    runFor(1500);
    const double pulledAt = std::chrono::duration<double>(WallClock::now() - onAir).count();
    ASSERT_TRUE(simv4l2::unplug(0));
    EXPECT_TRUE(runUntil([&] { return logged(log, "device unplugged or its media is changed or lost"); }, 10000));
    runFor(1500);
    const double backAt = std::chrono::duration<double>(WallClock::now() - onAir).count();
    simv4l2::plug(0, kMjpegCamera);
    EXPECT_TRUE(runUntil([&] { return logged(log, "camera is available again"); }, 10000));
    runFor(2500);
    EXPECT_EQ(studio.state(), GlobalCommander::OnAir);
    bool idle = false;
    const auto off = studio.stop(idle);
    EXPECT_TRUE(idle);
    e.onAirSeconds = std::chrono::duration<double>(off - onAir).count();
    studio.close();
    nginx.stopServer();

    const std::string recording = nginx.recording("unplug");
    const Recording r = probeRecording(recording, studio.home.path().toStdString());
    ASSERT_EQ(r.count("video"), 1);
    EXPECT_EQ(r.stream("video")->width, 1280);
    EXPECT_EQ(r.stream("video")->height, 720);
    EXPECT_TRUE(r.decodes) << r.decodeErrors;
    // One show from Go Live to Stop: no part of it missing.
    EXPECT_NEAR(r.span(r.video), e.onAirSeconds, 1.5);
    const auto before = meanColourAt(recording, folder.path, pulledAt - 0.7);
    const auto gap = meanColourAt(recording, folder.path, (pulledAt + backAt) / 2 + 0.3);
    const auto after = meanColourAt(recording, folder.path, e.onAirSeconds - 0.8);
    EXPECT_GT(before[0] - before[2], 60) << before[0] << " " << before[1] << " " << before[2];
    // The lost-signal picture: white letters on black, dark on the whole.
    EXPECT_LT(*std::max_element(gap.begin(), gap.end()), 40) << gap[0] << " " << gap[1] << " " << gap[2];
    EXPECT_GE(gap[0], 0.0);
    EXPECT_GT(after[0] - after[2], 60) << after[0] << " " << after[1] << " " << after[2];
    // The camera was opened again when it came back.
    const std::vector<std::string> streams = simv4l2::streams();
    EXPECT_GE(streams.size(), 2u);
}

} // namespace
