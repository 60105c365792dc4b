// The test camera with a tone of its own as the studio's camera: the audio grabber lists its
// sound as "Strevix Test Camera Audio", pairs the camera-mode sound with it when the camera is
// picked, and the broadcast carries that tone (250 Hz on the left, 500 Hz on the right; their
// mono mix crosses zero rising twice in each 4 ms period, so it is measured at 500 Hz) instead
// of the speakers' one.
#include "tests/broadcast/BroadcastRun.h"
#include "tests/broadcast/LiveStreamCheck.h"

#include <gtest/gtest.h>

using namespace broadcasttest;
using rtmptest::NginxPeer;

namespace {

struct TestCameraWithSound {
    TestCameraWithSound() { DeviceRegistry::instance().plugTestCamera(true); }
    ~TestCameraWithSound() { DeviceRegistry::instance().plugTestCamera(false); }
};

TEST(CameraSoundBroadcast, TheTestCamerasToneIsListedPairedAndBroadcast)
{
    TestCameraWithSound camera;
    Studio studio;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(studio.peersReady(nginx));
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "camsound", 1, true);

    // Picking the camera pairs the camera-mode sound with the camera's own: the grabber makes
    // that device first (source 0) and saves it beside the screen sound.
    SelectedDeviceChangedCmd changed;
    root->execCommand(&changed);
    std::vector<SavedAudioDevice> saved;
    int count = 0;
    ASSERT_EQ(SavedAudioDevices::decode(unscrambleCredential(studio.global().getAudioDevices()), saved, count),
              SavedAudioDevices::Error::None);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved[0].id, "102");
    EXPECT_EQ(saved[0].sourceId, 0);

    const AudioDeviceEntry sound = studio.pickCaptureDeviceSound();
    EXPECT_EQ(sound.name, "Strevix Test Camera Audio");
    EXPECT_EQ(sound.id, "102");
    EXPECT_EQ(sound.path, DeviceRegistry::testCameraPath());

    Expected e = expectedOfLevel(root->settingsRoot(), 1);
    e.toneHz = 500.0;
    bool idle = false;
    e.onAirSeconds = studio.onAirFor(8000, idle);
    studio.timesOfTheLastShow(e);
    ASSERT_GT(e.onAirSeconds, 0.0) << "not on air";
    EXPECT_TRUE(idle);
    {
        std::lock_guard<std::mutex> lock(studio.seen.mutex);
        EXPECT_TRUE(studio.seen.errors.empty());
    }
    studio.close();
    nginx.stopServer();
    expectLiveStream(nginx.recording("camsound"), studio.home.path().toStdString(), e);
}

} // namespace
