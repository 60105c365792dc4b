// A DV camcorder and an HDV camera as the studio's camera: the simulated camcorder replays a
// recording of one colour, the program broadcasts it to an nginx ingest, and the recording the
// ingest wrote shows that colour as a viewer's player would.
#include "tests/broadcast/BroadcastRun.h"
#include "tests/broadcast/LiveStreamCheck.h"
#include "tests/capture/dshow/CamcorderMedia.h"

#include "platform/dshow/camcorders/CamcorderSources.h"

#include <gtest/gtest.h>

using namespace broadcasttest;
using rtmptest::NginxPeer;

namespace {

constexpr const char* kDvPath = "\\\\?\\avc#dv_camcorder#studio";
constexpr const char* kHdvPath = "\\\\?\\avc#hdv_camera#studio";

// The mean red, green and blue of a picture from the middle of the show, shrunk.
void meanColourAt(const std::string& recording, const std::string& folder, double rgbMean[3])
{
    const std::string still = folder + "still.rgb";
    ASSERT_TRUE(camtest::ffmpeg("-ss 4 -i " + recording + " -frames:v 1 -s 64x36 -f rawvideo -pix_fmt rgb24 " + still));
    const std::vector<std::uint8_t> rgb = camtest::readFile(still);
    ASSERT_EQ(rgb.size(), 64u * 36u * 3u);
    double sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < rgb.size(); ++i)
        sum[i % 3] += rgb[i];
    for (int c = 0; c < 3; ++c)
        rgbMean[c] = sum[c] / (64.0 * 36.0);
}

TEST(CamcorderBroadcast, DvCamcorderPictureReachesTheIngest)
{
    camtest::Folder folder;
    const std::string dv = folder.path + "studio.dv";
    ASSERT_TRUE(camtest::ffmpeg("-f lavfi -i color=c=0x2060C0:size=720x480:rate=30000/1001 -f lavfi "
                                "-i sine=frequency=440:sample_rate=48000 -t 3 -c:v dvvideo -pix_fmt yuv411p "
                                "-c:a pcm_s16le -ac 2 -f dv " + dv));
    DeviceRegistry::instance().plug(dvCamcorderEntry(kDvPath, "DV camcorder", dv));

    Studio studio;
    ASSERT_TRUE(studio.pulseReady) << "the sound server or its tone did not start";
    ASSERT_TRUE(studio.keyringReady) << "the private Secret Service did not start";
    NginxPeer nginx{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "dv", 1, true);
    studio.global().setCaptureDevice(kDvPath);
    Expected e = expectedOfLevel(root->settingsRoot(), 1);
    const auto onAir = studio.goLive();
    ASSERT_NE(onAir, WallClock::time_point{}) << "not on air";
    runFor(8000);
    bool idle = false;
    const auto off = studio.stop(idle);
    EXPECT_TRUE(idle);
    e.onAirSeconds = std::chrono::duration<double>(off - onAir).count();
    studio.timesOfTheLastShow(e);
    studio.close();
    nginx.stopServer();
    DeviceRegistry::instance().unplug(kDvPath);

    const std::string recording = nginx.recording("dv");
    expectLiveStream(recording, studio.home.path().toStdString(), e);
    // A picture from the middle of the show: the camcorder's colour, not the test camera's bars
    // or the no-signal picture. The levels move a little on the way (DV and H.264 chroma, video
    // range), the order of the three and their distances stay: blue well above green well
    // above red.
    double mean[3] = {0, 0, 0};
    meanColourAt(recording, folder.path, mean);
    const double r = mean[0], g = mean[1], b = mean[2];
    EXPECT_NEAR(r, 0x20, 32);
    EXPECT_NEAR(g, 0x60, 32);
    EXPECT_NEAR(b, 0xC0, 40);
    EXPECT_GT(b - g, 30) << r << " " << g << " " << b;
    EXPECT_GT(g - r, 30) << r << " " << g << " " << b;
}

// The HDV camera's MPEG-2 transport stream, with the camera's own sound picked: its colour and
// its tone reach the ingest, the tone whole (no stretch lost or doubled on the way).
TEST(CamcorderBroadcast, HdvCameraPictureAndSoundReachTheIngest)
{
    camtest::Folder folder;
    const std::string ts = folder.path + "studio.ts";
    ASSERT_TRUE(camtest::ffmpeg("-f lavfi -i color=c=0xC06020:size=1280x720:rate=30000/1001 -f lavfi "
                                "-i sine=frequency=440:sample_rate=48000 -t 3 -c:v mpeg2video -q:v 2 -g 12 -bf 0 "
                                "-c:a mp2 -b:a 256k -ar 48000 -ac 2 -f mpegts " + ts));
    DeviceRegistry::instance().plug(hdvCameraEntry(kHdvPath, "HDV camera", ts));

    Studio studio;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(studio.peersReady(nginx));
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "hdv", 1, true);
    studio.global().setCaptureDevice(kHdvPath);
    const AudioDeviceEntry sound = studio.pickCaptureDeviceSound();
    EXPECT_EQ(sound.name, "HDV camera Audio");
    EXPECT_EQ(sound.path, kHdvPath);
    Expected e = expectedOfLevel(root->settingsRoot(), 1);
    e.toneHz = 440.0;
    bool idle = false;
    e.onAirSeconds = studio.onAirFor(8000, idle);
    studio.timesOfTheLastShow(e);
    ASSERT_GT(e.onAirSeconds, 0.0) << "not on air";
    EXPECT_TRUE(idle);
    studio.close();
    nginx.stopServer();
    DeviceRegistry::instance().unplug(kHdvPath);

    const std::string recording = nginx.recording("hdv");
    expectLiveStream(recording, studio.home.path().toStdString(), e);
    double mean[3] = {0, 0, 0};
    meanColourAt(recording, folder.path, mean);
    EXPECT_GT(mean[0] - mean[1], 30) << mean[0] << " " << mean[1] << " " << mean[2];
    EXPECT_GT(mean[1] - mean[2], 30) << mean[0] << " " << mean[1] << " " << mean[2];
}

} // namespace
