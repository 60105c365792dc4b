// A DV camcorder as the studio's camera: the simulated camcorder replays a recording of one
// colour, the program broadcasts it to an nginx ingest, and the recording the ingest wrote
// shows that colour as a viewer's player would.
#include "tests/broadcast/BroadcastRun.h"
#include "tests/broadcast/LiveStreamCheck.h"
#include "tests/capture/dshow/CamcorderMedia.h"

#include "platform/dshow/camcorders/CamcorderSources.h"

#include <gtest/gtest.h>

using namespace broadcasttest;
using rtmptest::NginxPeer;

namespace {

constexpr const char* kDvPath = "\\\\?\\avc#dv_camcorder#studio";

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
    studio.close();
    nginx.stopServer();
    DeviceRegistry::instance().unplug(kDvPath);

    const std::string recording = nginx.recording("dv");
    expectLiveStream(recording, studio.home.path().toStdString(), e);
    // A picture from the middle of the show, shrunk: the camcorder's colour, not the test
    // camera's bars or the no-signal picture.
    const std::string still = folder.path + "still.rgb";
    ASSERT_TRUE(camtest::ffmpeg("-ss 4 -i " + recording + " -frames:v 1 -s 64x36 -f rawvideo -pix_fmt rgb24 " + still));
    const std::vector<std::uint8_t> rgb = camtest::readFile(still);
    ASSERT_EQ(rgb.size(), 64u * 36u * 3u);
    double sum[3] = {0, 0, 0};
    for (std::size_t i = 0; i < rgb.size(); ++i)
        sum[i % 3] += rgb[i];
    // The levels move a little on the way (DV and H.264 chroma, video range), the order of the
    // three and their distances stay: blue well above green well above red.
    const double pixels = 64.0 * 36.0;
    const double r = sum[0] / pixels, g = sum[1] / pixels, b = sum[2] / pixels;
    EXPECT_NEAR(r, 0x20, 32);
    EXPECT_NEAR(g, 0x60, 32);
    EXPECT_NEAR(b, 0xC0, 40);
    EXPECT_GT(b - g, 30) << r << " " << g << " " << b;
    EXPECT_GT(g - r, 30) << r << " " << g << " " << b;
}

} // namespace
