// Simulated USB cameras (the V4L2 calls answered by a preloaded library) as the studio's camera:
// the program lists them, picks each one's format for the broadcast size, broadcasts them to an
// nginx ingest, skips the damaged pictures, shows the lost-signal picture while a camera is
// pulled out and carries on with it when it is back.
#include "capture/CaptureManager.h"
#include "capture/VideoDeviceNotifier.h"
#include "dialogs/common/DialogCodes.h"
#include "dialogs/devices/CamPropertiesWindow.h"
#include "dialogs/preferences/SettingsCommander.h"
#include "dialogs/preferences/SettingsWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/ComboBox.h"
#include "tests/broadcast/BroadcastRun.h"
#include "tests/broadcast/LiveStreamCheck.h"
#include "tests/capture/dshow/CamcorderMedia.h"
#include "tests/core/support/LogCapture.h"
#include "tests/platform/dshow/v4l2sim/SimV4l2.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <string>

using namespace broadcasttest;
using rtmptest::NginxPeer;

namespace {

// A desk camera as they come: YUYV up to 720p at full rate, 1080p only at 5 per second, and
// MJPEG at every size at full rate. Each camera's picture carries a dark bar at the top that
// moves on by an eighth of the width with every frame and one at the bottom that moves on every
// eight frames, so a recording shows which frames of the camera it holds (their numbers modulo
// 64).
const char* kDeskCamera = "card Desk Camera\nbus usb-0000:00:14.0-1\ncolour 2060c0\nmarker\n"
                          "format YUYV 640x480@30,15 1280x720@30,15 1920x1080@5\n"
                          "format MJPG 1920x1080@30,15 1280x720@30,15 640x480@30\n";
// A second camera that sends only MJPEG, red.
const char* kMjpegCamera = "card Meeting Camera\nbus usb-0000:00:14.0-2\ncolour c04020\nmarker\n"
                           "format MJPG 1920x1080@30 1280x720@30\n";

// How the camera's frames fill a stretch of a recording: each picture's frame number modulo 64
// (the darkest eighth of its top and of its bottom), and the share of pictures that are the
// camera's next frame after the one before (1.0 when every frame of a camera at the recording's
// rate arrived, once each; near 0.5 for a camera at half the rate, each frame shown twice).
// A step of more than 32 frames forward reads as one back: a show whose pictures stand still for
// a second is caught by the longest stand.
struct CameraFrames {
    std::size_t pictures = 0;
    double nextFrameShare = 0.0;
    std::size_t backward = 0; // pictures that show an earlier frame than the one before
    std::size_t longestStand = 0; // the most pictures in a row that show the same frame
    int longestStep = 0;          // the most frames one picture moves on from the one before
    double barContrast = 0.0; // the darkest column against the brightest, as luma levels
    std::string frames; // the frame numbers, for the failure message
};
CameraFrames cameraFramesIn(const std::string& recording, const std::string& folder, double from, double to)
{
    CameraFrames out;
    const std::string columns = folder + "columns.gray";
    std::remove(columns.c_str());
    // Four rows of columns, four columns per marker place (a bar covers the first two): the first
    // row lies in the top part of the picture, the last in the bottom part.
    constexpr int kColumns = 32, kRows = 4;
    if (!camtest::ffmpeg("-ss " + std::to_string(from) + " -t " + std::to_string(to - from) + " -i " + recording +
                         " -an -vf scale=" + std::to_string(kColumns) + ":" + std::to_string(kRows) +
                         ":flags=area -f rawvideo -pix_fmt gray " + columns))
        return out;
    const std::vector<std::uint8_t> luma = camtest::readFile(columns);
    out.pictures = luma.size() / (kColumns * kRows);
    const auto darkestPlace = [](const std::uint8_t* row, double& contrast) {
        const auto [darkest, brightest] = std::minmax_element(row, row + kColumns);
        contrast = double(*brightest - *darkest);
        return int(darkest - row) / 4;
    };
    int previous = -1;
    std::size_t next = 0, stand = 1;
    double contrast = 0.0;
    for (std::size_t i = 0; i < out.pictures; ++i) {
        const std::uint8_t* picture = luma.data() + i * kColumns * kRows;
        double top = 0.0, bottom = 0.0;
        const int frame = darkestPlace(picture, top) + 8 * darkestPlace(picture + (kRows - 1) * kColumns, bottom);
        contrast += std::min(top, bottom) / double(out.pictures);
        const int step = previous >= 0 ? (frame - previous + 64) % 64 : -1;
        next += step == 1;
        out.backward += step > 32;
        if (step <= 32)
            out.longestStep = std::max(out.longestStep, step);
        stand = step == 0 ? stand + 1 : 1;
        out.longestStand = std::max(out.longestStand, stand);
        out.frames += (i ? " " : "") + std::to_string(frame);
        previous = frame;
    }
    out.nextFrameShare = out.pictures > 1 ? double(next) / double(out.pictures - 1) : 0.0;
    out.barContrast = contrast;
    std::printf("%s %.2f-%.2f s: %zu pictures, %.3f of them the camera's next frame, %zu an earlier one, at most %zu "
                "of the same frame in a row, steps of up to %d frames, bar contrast %.0f, %llu frames lost by the cameras so far\n",
                recording.c_str(), from, to, out.pictures, out.nextFrameShare, out.backward, out.longestStand,
                out.longestStep, out.barContrast, static_cast<unsigned long long>(simv4l2::framesLost()));
    return out;
}

// The camera's frames in order at the recording's rate, in a stretch `seconds` long: each picture
// is the frame before it again or a later one, never an earlier one, and new frames keep coming.
// On a quiet machine nearly every picture is the camera's next frame (the share is printed); one
// that cannot decode and code in time (two loaded cores at 1080p MJPEG were seen from 0.05 to
// 0.4) shows some frames twice or three times and skips the ones between, which the constant
// rate is for, and the camera loses the frames that come while the program is not reading.
void expectEveryCameraFrame(const CameraFrames& f, double seconds, double rate)
{
    EXPECT_NEAR(double(f.pictures), seconds * rate, 2.0 + 0.05 * seconds * rate);
    EXPECT_EQ(f.backward, 0u) << "the camera's frames went out of order: " << f.frames;
    EXPECT_LE(f.longestStand, std::size_t(rate)) << "the camera's frames stopped coming: " << f.frames;
    EXPECT_GT(f.barContrast, 40.0) << "no marker: the pictures are not the camera's";
}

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

// The device path of a camera in the program's own device list; empty when it is not there.
std::string programListed(GlobalCommander* root, const std::string& name)
{
    CaptureDeviceInfoList devices;
    root->captureManager()->EnumerateDevices(devices);
    for (const auto& d : devices)
        if (d.name == name)
            return d.deviceId;
    return {};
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

// Two cameras listed and broadcast one after the other in one session, the second plugged in
// while the studio runs: the desk camera at 720p
// takes its YUYV 720p at 30 per second, the MJPEG camera at 1080p its MJPEG 1080p (the second
// camera does not inherit the first one's format). Each recording has the size and rate asked
// and the camera's colour.
TEST_F(V4l2Broadcast, TwoCamerasBroadcastOneAfterTheOtherEachInItsOwnFormat)
{
    simv4l2::plug(0, kDeskCamera);
    Studio studio;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(studio.peersReady(nginx));
    camtest::Folder folder;
    GlobalCommander* root = studio.open(true);
    QObject hotPlug;
    VideoDeviceNotifier::watchFromEventLoop(&hotPlug);

    struct Case {
        std::string name, channel;
        bool plugsInFirst; // the camera arrives while the studio runs
        int width, height;
        std::string stream;
        std::array<double, 3> colour;
    } cases[] = {{"Desk Camera", "desk", false, 1280, 720, "video0 YUYV 1280x720@30", {0x20, 0x60, 0xC0}},
                 {"Meeting Camera", "meeting", true, 1920, 1080, "video1 MJPG 1920x1080@30", {0xC0, 0x40, 0x20}}};
    std::vector<std::pair<std::string, Expected>> recordings;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        if (c.plugsInFirst)
            simv4l2::plug(1, kMjpegCamera);
        std::string path;
        EXPECT_TRUE(runUntil([&] { return !(path = programListed(root, c.name)).empty(); }, 10000))
            << "the program does not list the camera";
        ASSERT_EQ(path, listedPath(c.name));
        studio.pick(nginx.url("live"), c.channel, 1, true);
        setLevelSize(studio, 1, c.width, c.height, 30.0);
        studio.global().setCaptureDevice(path);
        Expected e = expectedOfLevel(root->settingsRoot(), 1);
        ASSERT_EQ(e.width, c.width);
        bool idle = false;
        e.onAirSeconds = studio.onAirFor(4000, idle);
        studio.timesOfTheLastShow(e);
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
        SCOPED_TRACE(recordings[i].first);
        const std::string recording = nginx.recording(recordings[i].first);
        expectLiveStream(recording, studio.home.path().toStdString(), recordings[i].second);
        const auto mean = meanColourAt(recording, folder.path, 2.0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(mean[k], cases[i].colour[k], 36) << " channel " << k;
        const double end = recordings[i].second.onAirSeconds - 0.5;
        expectEveryCameraFrame(cameraFramesIn(recording, folder.path, 1.0, end), end - 1.0, 30.0);
    }
}

// A show from the MJPEG camera with damaged pictures in it, pulled out in the middle and plugged
// back in: the damaged pictures are skipped with a log line, the show stays on air the whole
// time, the pictures of the gap are the lost-signal picture and the camera's own come back.
TEST_F(V4l2Broadcast, DamagedPicturesAreSkippedAndAPulledOutCameraComesBackOnAir)
{
    const std::string camera = std::string(kMjpegCamera) + "damaged 20 21 45\ncut 50\n";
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
    EXPECT_TRUE(runUntil([&] { return logged(log, "picture 50 of"); }, 10000)) << "no line for the cut picture";
    const double cutAt = std::chrono::duration<double>(WallClock::now() - onAir).count();
    EXPECT_TRUE(logged(log, "picture 20 of")) << "no line for the damaged pictures";
    EXPECT_FALSE(logged(log, "does not decode")) << "a damaged picture reached the decoder";
    runFor(2500);
    const double pulledAt = std::chrono::duration<double>(WallClock::now() - onAir).count();
    ASSERT_TRUE(simv4l2::unplug(0));
    EXPECT_TRUE(runUntil([&] { return logged(log, "device unplugged or its media is changed or lost"); }, 10000));
    runFor(1500);
    const double backAt = std::chrono::duration<double>(WallClock::now() - onAir).count();
    // Back under another node number, as a camera whose old node is still held open comes back.
    simv4l2::plug(2, kMjpegCamera);
    EXPECT_TRUE(runUntil([&] { return logged(log, "camera is available again"); }, 10000));
    // Its pictures flow again once the program has started it streaming on its new node.
    EXPECT_TRUE(runUntil(
        [] {
            const std::vector<std::string> streams = simv4l2::streams();
            return !streams.empty() && streams.back().rfind("video2 ", 0) == 0;
        },
        10000));
    const double availableAt = std::chrono::duration<double>(WallClock::now() - onAir).count();
    runFor(3000);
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
    // One show from Go Live to Stop at the level's rate: no part of it missing.
    EXPECT_NEAR(r.span(r.video), e.onAirSeconds, 1.5);
    ASSERT_GT(r.video.size(), 10u);
    EXPECT_NEAR(double(r.video.size() - 1) / (r.video.back().time - r.video.front().time), e.frameRate,
                e.frameRate * 0.05);
    // The camera's frames at its rate before it was pulled out (after the damaged and cut ones,
    // which were left out) and after it came back.
    expectEveryCameraFrame(cameraFramesIn(recording, folder.path, cutAt + 0.3, pulledAt - 0.2), pulledAt - cutAt - 0.5,
                           e.frameRate);
    expectEveryCameraFrame(cameraFramesIn(recording, folder.path, availableAt + 1.0, e.onAirSeconds - 0.3),
                           e.onAirSeconds - availableAt - 1.3, e.frameRate);
    const auto before = meanColourAt(recording, folder.path, pulledAt - 0.7);
    const auto gap = meanColourAt(recording, folder.path, (pulledAt + backAt) / 2 + 0.3);
    const auto after = meanColourAt(recording, folder.path, e.onAirSeconds - 0.8);
    EXPECT_GT(before[0] - before[2], 60) << before[0] << " " << before[1] << " " << before[2];
    // The lost-signal picture: white letters on black, dark on the whole.
    EXPECT_LT(*std::max_element(gap.begin(), gap.end()), 40) << gap[0] << " " << gap[1] << " " << gap[2];
    EXPECT_GE(gap[0], 0.0);
    EXPECT_GT(after[0] - after[2], 60) << after[0] << " " << after[1] << " " << after[2];
    // The camera was opened again, on its new node, when it came back.
    // (The starts before the show are the program's probes of the camera's own sound.)
    const std::vector<std::string> streams = simv4l2::streams();
    ASSERT_GE(streams.size(), 2u);
    EXPECT_EQ(streams[streams.size() - 2], "video0 MJPG 1280x720@30");
    EXPECT_EQ(streams.back(), "video2 MJPG 1280x720@30");
}

// What the camera-properties window lists for a camera: each pixel format with its sizes and
// rates, one entry per rate the camera runs at.
struct ListedFormats {
    std::vector<std::string> spaces;
    std::vector<std::vector<std::string>> sizes; // per space
    std::string shownSpace, shownSize;           // what the window shows first
};

// Opens the video settings of the preferences' chosen camera, reads the lists, and picks
// `space` / `size` (when given) and saves, or closes.
ListedFormats throughCameraProperties(GlobalCommander* root, const std::string& space, const std::string& size,
                                      const QString& screenshot = {})
{
    ListedFormats listed;
    auto* hub = dynamic_cast<UICommander*>(root->children().ui);
    auto* preferences = hub ? dynamic_cast<SettingsCommander*>(hub->holderOf(HubWindow::Preferences)) : nullptr;
    if (!preferences)
        return listed;
    ShowWindowsCmd show(HubWindow::Preferences);
    root->execCommand(&show);
    if (!runUntil([&] { return preferences->window() && preferences->window()->isVisible(); }, 5000))
        return listed;
    SettingsWindow* w = preferences->window();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        CamPropertiesWindow* properties = shownWindow<CamPropertiesWindow>();
        if (!properties)
            return;
        poll.stop();
        QComboBox* spaces = properties->colorSpaceCombo();
        QComboBox* sizes = properties->sizeCombo();
        listed.shownSpace = spaces->currentText().toStdString();
        listed.shownSize = sizes->currentText().toStdString();
        if (!screenshot.isEmpty())
            properties->grab().save(screenshot);
        int pickSpace = -1, pickSize = -1;
        for (int i = 0; i < spaces->count(); ++i) {
            spaces->setCurrentIndex(i);
            emit spaces->activated(i);
            listed.spaces.push_back(spaces->itemText(i).toStdString());
            listed.sizes.emplace_back();
            for (int k = 0; k < sizes->count(); ++k)
                listed.sizes.back().push_back(sizes->itemText(k).toStdString());
            if (listed.spaces.back() == space)
                pickSpace = i;
        }
        if (pickSpace >= 0) {
            spaces->setCurrentIndex(pickSpace);
            emit spaces->activated(pickSpace);
            for (int k = 0; k < sizes->count(); ++k)
                if (sizes->itemText(k).toStdString() == size)
                    pickSize = k;
        }
        if (pickSize >= 0) {
            sizes->setCurrentIndex(pickSize);
            emit sizes->activated(pickSize);
            properties->saveButton()->click();
        } else {
            properties->done(DialogClosed);
        }
    });
    poll.start(50);
    w->btnVideoSettings->click(); // returns when the properties are closed
    poll.stop();
    w->btnSave->click();
    runUntil([&] { return !w->isVisible(); }, 5000);
    return listed;
}

// The desk camera in the device lists and the camera-properties window with its two formats,
// their sizes and rates; with nothing saved the window shows the format the broadcast would
// use, on every opening, whatever camera ran before; the format saved there (MJPEG 720p, not the YUYV 720p the broadcast size would
// pick) is the one the next broadcast runs the camera in.
TEST_F(V4l2Broadcast, TheCameraPropertiesListTheFormatsAndTheSavedOneIsBroadcast)
{
    simv4l2::plug(0, kDeskCamera);
    simv4l2::plug(1, kMjpegCamera);
    Studio studio;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(studio.peersReady(nginx));
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "saved", 1, true);
    setLevelSize(studio, 1, 1280, 720, 30.0);
    const std::string desk = listedPath("Desk Camera"), meeting = listedPath("Meeting Camera");
    CaptureDeviceInfoList devices;
    root->captureManager()->EnumerateDevices(devices);
    std::vector<std::string> names;
    for (const auto& d : devices)
        names.push_back(d.name + " (" + d.typeText + ")");
    EXPECT_NE(std::find(names.begin(), names.end(), "Desk Camera (WEB CAM)"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Meeting Camera (WEB CAM)"), names.end());

    // Nothing saved: the meeting camera's window first, then the desk camera's twice; the desk
    // camera shows the same entry each time, whatever was open before.
    studio.global().setCaptureDevice(meeting);
    const ListedFormats meetingListed = throughCameraProperties(root, "", "");
    ASSERT_EQ(meetingListed.spaces.size(), 1u);
    studio.global().setCaptureDevice(desk);
    const QString shot = QString::fromStdString(std::string(STREVIX_BINARY_DIR) + "/screenshots");
    QDir().mkpath(shot);
    const ListedFormats first = throughCameraProperties(root, "", "", shot + "/v4l2_camera_properties.png");
    const ListedFormats again = throughCameraProperties(root, "", "");
    EXPECT_TRUE(studio.global().getCameraConfig(desk).empty()) << "closing the window saved a format";
    ASSERT_EQ(first.spaces.size(), 2u);
    for (std::size_t i = 0; i < first.spaces.size(); ++i) {
        std::printf("%s:", first.spaces[i].c_str());
        for (const auto& size : first.sizes[i])
            std::printf(" [%s]", size.c_str());
        std::printf("\n");
    }
    std::printf("shown first: %s %s\n", first.shownSpace.c_str(), first.shownSize.c_str());
    // The format the broadcast size picks: YUYV 720p at its fastest rate.
    EXPECT_EQ(first.shownSpace, "YUY2");
    EXPECT_EQ(first.shownSize, "1280x720p 30.00fps");
    EXPECT_EQ(first.shownSpace, again.shownSpace);
    EXPECT_EQ(first.shownSize, again.shownSize);
    EXPECT_EQ(first.sizes, again.sizes);
    // YUYV: 640x480 at 30 and 15, 720p at 30 and 15, 1080p at 5; MJPEG: 1080p and 720p at 30
    // and 15, 640x480 at 30.
    std::size_t entries = 0;
    for (const auto& sizes : first.sizes)
        entries += sizes.size();
    EXPECT_EQ(entries, 10u);

    // MJPEG 720p at 30 chosen and saved: the broadcast runs the camera that way.
    const std::string mjpeg = first.spaces[0].find("MJPG") != std::string::npos ? first.spaces[0] : first.spaces[1];
    const std::size_t m = mjpeg == first.spaces[0] ? 0 : 1;
    std::string size720;
    for (const auto& size : first.sizes[m])
        if (size.find("1280") != std::string::npos && size.find("30") != std::string::npos)
            size720 = size;
    ASSERT_FALSE(size720.empty());
    throughCameraProperties(root, mjpeg, size720);
    EXPECT_FALSE(studio.global().getCameraConfig(desk).empty());
    // The preferences' save picks the level the window shows (a 720p one): the show is at its size.
    Expected e = expectedOfLevel(root->settingsRoot(), root->settingsRoot().getCurrentLevel());
    EXPECT_EQ(e.width, 1280);
    EXPECT_EQ(e.height, 720);
    bool idle = false;
    e.onAirSeconds = studio.onAirFor(3000, idle);
    studio.timesOfTheLastShow(e);
    ASSERT_GT(e.onAirSeconds, 0.0) << "not on air";
    EXPECT_TRUE(idle);
    studio.close();
    nginx.stopServer();
    const std::vector<std::string> streams = simv4l2::streams();
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams.back(), "video0 MJPG 1280x720@30");
    const std::string recording = nginx.recording("saved");
    expectLiveStream(recording, studio.home.path().toStdString(), e);
    camtest::Folder folder;
    const auto mean = meanColourAt(recording, folder.path, 1.5);
    const std::array<double, 3> deskColour{0x20, 0x60, 0xC0};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(mean[k], deskColour[k], 36) << " channel " << k;
    expectEveryCameraFrame(cameraFramesIn(recording, folder.path, 1.0, e.onAirSeconds - 0.5), e.onAirSeconds - 1.5,
                           30.0);
}

} // namespace
