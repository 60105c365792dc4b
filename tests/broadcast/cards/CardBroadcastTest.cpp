// A capture card as the camera of a broadcast: the simulated AJA card, configured by its
// configurator when the capture starts, through the program's own commander tree to an nginx
// ingest; the recording is judged as a viewer's player would judge it.
#include "tests/broadcast/BroadcastRun.h"
#include "tests/broadcast/LiveStreamCheck.h"

#include "platform/dshow/cards/SimulatedCards.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace broadcasttest;
using rtmptest::NginxPeer;

namespace {

TEST(CardBroadcast, AjaCardPicturesReachTheIngestAsOneLiveStream)
{
    Studio studio;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(studio.pulseReady) << "the sound server or its tone did not start";
    ASSERT_TRUE(studio.keyringReady) << "the private Secret Service did not start";
    ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    DeviceRegistry::instance().setSystemDevicesEnabled(false);
    auto card = simcards::plugAjaCard(0, "AJA Studio Card");
    card.board->signalFormat = 35; // 525 lines at 24 frames a second

    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "card", 1, true);
    studio.global().setCaptureDevice(card.paths.videoPath);
    Expected e = expectedOfLevel(root->settingsRoot(), 1);

    const auto onAir = studio.goLive();
    ASSERT_NE(onAir, WallClock::time_point{}) << "not on air";
    runFor(8000);
    EXPECT_EQ(studio.state(), GlobalCommander::OnAir);
    bool idle = false;
    const auto off = studio.stop(idle);
    EXPECT_TRUE(idle) << "state " << studio.stateName();
    e.onAirSeconds = std::chrono::duration<double>(off - onAir).count();
    {
        std::lock_guard<std::mutex> lock(studio.seen.mutex);
        EXPECT_TRUE(studio.seen.errors.empty());
    }
    {
        std::lock_guard<std::mutex> lock(card.board->mutex);
        EXPECT_EQ(card.board->videoFormat, 35) << "the capture start sent the format to the card";
        EXPECT_NE(std::find(card.board->calls.begin(), card.board->calls.end(), "SetFourCC(1)"),
                  card.board->calls.end());
    }
    studio.close();
    nginx.stopServer();
    expectLiveStream(nginx.recording("card"), studio.home.path().toStdString(), e);
    simcards::unplugCard(card.paths);
}

} // namespace
