// A capture card as the camera of a broadcast: the simulated AJA, DeckLink (through DirectShow)
// and Osprey cards, configured by their configurators when the capture starts, through the
// program's own commander tree to an nginx ingest; the recording is judged as a viewer's player
// would judge it. The DeckLink and Osprey cases broadcast the card's own sound (the card's tone,
// 250 Hz on the left and 500 Hz on the right, whose mono mix sounds at 250 Hz).
#include "tests/broadcast/BroadcastRun.h"
#include "tests/broadcast/LiveStreamCheck.h"

#include "platform/dshow/cards/SimulatedCards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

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
    studio.timesOfTheLastShow(e);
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

constexpr double kCardToneHz = 500.0;

// Broadcasts the card at `videoPath` (plugged by `plug` once the studio is open) with the card's
// own sound for eight seconds, and judges the ingest's recording of `channel`.
void broadcastCardWithItsSound(const char* channel, const std::string& soundName,
                               const std::function<std::string(Studio&)>& plug)
{
    Studio studio;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
    ASSERT_TRUE(studio.peersReady(nginx));
    DeviceRegistry::instance().setSystemDevicesEnabled(false);
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), channel, 1, true);
    const std::string videoPath = plug(studio);
    studio.global().setCaptureDevice(videoPath);
    const AudioDeviceEntry sound = studio.pickCaptureDeviceSound();
    EXPECT_EQ(sound.name, soundName);
    EXPECT_EQ(sound.path, videoPath) << "the card's sound is paired with the card by its path";
    Expected e = expectedOfLevel(root->settingsRoot(), 1);
    e.toneHz = kCardToneHz;

    bool idle = false;
    e.onAirSeconds = studio.onAirFor(8000, idle);
    studio.timesOfTheLastShow(e);
    ASSERT_GT(e.onAirSeconds, 0.0) << "not on air";
    EXPECT_TRUE(idle) << "state " << studio.stateName();
    {
        std::lock_guard<std::mutex> lock(studio.seen.mutex);
        EXPECT_TRUE(studio.seen.errors.empty());
    }
    studio.close();
    nginx.stopServer();
    expectLiveStream(nginx.recording(channel), studio.home.path().toStdString(), e);
}

TEST(CardBroadcast, DeckLinkCardOverDirectShowWithItsSoundReachesTheIngest)
{
    simcards::Card<simcards::DeckLinkBoard> card;
    broadcastCardWithItsSound("decklink", "DeckLink Studio Video Audio", [&card](Studio& studio) {
        // The studio drives this card through DirectShow, its configurator's road; the card is
        // plugged after the choice, as the list is read when a device arrives.
        studio.global().setDirectshowBlackmagic(true);
        card = simcards::plugDeckLinkCard(0, "DeckLink Studio");
        return card.paths.videoPath;
    });
    if (!card.board)
        return; // the studio did not open
    if (!HasFatalFailure()) {
        std::lock_guard<std::mutex> lock(card.board->mutex);
        EXPECT_NE(card.board->format->majortype, GUID_NULL) << "the configurator set the card's mode on its pin";
    }
    simcards::unplugCard(card.paths);
}

TEST(CardBroadcast, OspreyCardWithItsSoundReachesTheIngest)
{
    simcards::Card<simcards::OspreyBoard> card;
    broadcastCardWithItsSound("osprey", "Osprey Studio Audio", [&card](Studio& studio) {
        card = simcards::plugOspreyCard(0, "Osprey Studio", {PhysConn_Video_Composite, PhysConn_Video_SVideo},
                                        {{"Osprey Studio Audio In", true}});
        // The card as its configuration window stored it: the S-Video input, PAL-B.
        studio.global().setCameraConfig(
            card.paths.videoPath, "OspreyDeviceConfig:InputIndex=1:AudioInputIndex=0:VideoStd=PAL-B:AspectRatio=SqPx");
        return card.paths.videoPath;
    });
    if (!card.board)
        return; // the studio did not open
    if (!HasFatalFailure()) {
        std::lock_guard<std::mutex> lock(card.board->mutex);
        EXPECT_EQ(card.board->route, 1u) << "the stored input reached the card";
    }
    simcards::unplugCard(card.paths);
}

} // namespace
