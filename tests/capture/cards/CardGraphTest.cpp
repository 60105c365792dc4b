// Pictures from the simulated cards through the capture graph into frames, with the card
// configured through its configurator the way a capture source does it.
#include "CardTestSupport.h"
#include "capture/CGrabBitmap.h"
#include "capture/DShowCaptureManager.h"
#include "capture/cards/AjaDevice.h"
#include "capture/cards/BMDevice.h"
#include "capture/cards/OspreyDevice.h"
#include "core/AudioFrame.h"
#include "core/VideoFrame.h"
#include "platform/dshow/TestPattern.h"

#include <algorithm>
#include <cctype>

namespace {

class CardGraph : public CardTest {
protected:
    struct Seen {
        int width = 0, height = 0, stride = 0, pixelFormat = 0;
        std::vector<double> times;
        std::int64_t firstCounter = -1;
    };
    Seen frames()
    {
        Seen seen;
        std::lock_guard<std::mutex> lock(target.mutex);
        for (Packet* p : target.packets) {
            auto* f = dynamic_cast<VideoFrame*>(p);
            if (!f)
                continue;
            if (seen.times.empty()) {
                seen.width = f->width;
                seen.height = f->height;
                seen.stride = f->stride;
                seen.pixelFormat = f->pixelFormat;
                seen.firstCounter = TestPattern::readCounter(f->data, f->width, f->height, f->stride, 2);
            }
            seen.times.push_back(f->timeStamp);
        }
        return seen;
    }
    static void expectRising(const std::vector<double>& times)
    {
        for (std::size_t i = 1; i < times.size(); ++i)
            EXPECT_GT(times[i], times[i - 1]) << "frame " << i;
    }
    RecordingTarget target;
};

TEST_F(CardGraph, AjaCardStreamsTheFormatItWasSetTo)
{
    auto card = simcards::plugAjaCard(0);
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice(card.paths.videoPath));
    CaptureDeviceInfo info;
    ASSERT_TRUE(m.GetDeviceInfo(info));
    EXPECT_EQ(info.typeText, capture_type::CaptureCard);
    ASSERT_TRUE(std::dynamic_pointer_cast<AjaDevice>(m.GetConfigurator()));
    m.SetMediaType(std::make_shared<AjaMediaType>(32));
    EXPECT_EQ(m.GetCurrentMediaType()->GetName(), "525_5994");
    m.SetVideoCallbackTarget(&target, 0);
    m.StartMonitoring(0, false);
    ASSERT_TRUE(m.IsRunning());
    ASSERT_TRUE(target.waitPackets(4, 10000)) << "the first frames of an AJA card are dropped, then pictures come";
    m.StopMonitoring();
    EXPECT_EQ(card.board->videoFormat, 32);
    const Seen seen = frames();
    EXPECT_EQ(seen.width, 720);
    EXPECT_EQ(seen.height, 480);
    EXPECT_EQ(seen.stride, 1440);
    EXPECT_EQ(seen.pixelFormat, 9);
    EXPECT_GE(seen.firstCounter, 5) << "the card's own pictures, past the dropped ones";
    expectRising(seen.times);
}

TEST_F(CardGraph, DeckLinkCardOverDirectShowStreamsTheChosenMode)
{
    settings.blackmagic = true;
    auto card = simcards::plugDeckLinkCard(0);
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice(card.paths.videoPath));
    auto conf = std::dynamic_pointer_cast<BMDevice>(m.GetConfigurator());
    ASSERT_TRUE(conf);
    std::vector<MediaTypePtr> modes;
    conf->GetVideoInputMediaTypes(0, modes);
    ASSERT_EQ(modes.size(), 9u);
    m.SetMediaType(modes[2]); // PAL
    EXPECT_EQ(m.GetCurrentMediaType()->GetName(), "PAL - 8 bit");
    m.SetVideoCallbackTarget(&target, 0);
    m.StartMonitoring(0, false);
    ASSERT_TRUE(m.IsRunning());
    ASSERT_TRUE(target.waitPackets(3, 10000));
    m.StopMonitoring();
    const Seen seen = frames();
    EXPECT_EQ(seen.width, 720);
    EXPECT_EQ(seen.height, 576);
    EXPECT_EQ(seen.stride, 1440);
    expectRising(seen.times);
}

TEST_F(CardGraph, NativeDeckLinkCardIsLeftToItsOwnFamily)
{
    auto card = simcards::plugDeckLinkCard(0);
    DShowCaptureManager m;
    EXPECT_FALSE(m.SelectDevice(card.paths.videoPath)) << "directshow_blackmagic is off";
}

TEST_F(CardGraph, OspreyCardStreamsAndSurvivesRemoval)
{
    auto card = simcards::plugOspreyCard(0, "Osprey Card 0", {PhysConn_Video_Composite, PhysConn_Video_SVideo},
                                         {{"Osprey Unbalanced 1", true}});
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice(card.paths.videoPath));
    auto conf = std::dynamic_pointer_cast<OspreyDevice>(m.GetConfigurator());
    ASSERT_TRUE(conf);
    EXPECT_TRUE(conf->ActivateVideoInput(1));
    m.SetMediaType(std::make_shared<OspreyMediaType>(0x10, 0));
    EXPECT_EQ(m.GetCurrentMediaType()->GetName(), "PAL-B SqPx");
    const std::string text = m.SaveConfig();
    EXPECT_EQ(text, "OspreyDeviceConfig:InputIndex=1:AudioInputIndex=0:VideoStd=PAL-B:AspectRatio=SqPx");

    m.SetVideoCallbackTarget(&target, 0);
    m.StartMonitoring(0, false);
    ASSERT_TRUE(m.IsRunning());
    ASSERT_TRUE(target.waitPackets(3, 10000));
    const Seen seen = frames();
    EXPECT_GT(seen.width, 0);
    EXPECT_EQ(seen.pixelFormat, 9);
    expectRising(seen.times);

    simcards::unplugCard(card.paths);
    m.RefreshDeviceList();
    EXPECT_FALSE(m.IsRunning());
    CaptureDeviceInfo info;
    EXPECT_FALSE(m.GetDeviceInfo(info));
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(env.root.mutex);
        for (const auto& e : env.root.deviceEvents)
            removed = removed || (e.first == card.paths.videoPath && e.second == DeviceState::Removed);
    }
    EXPECT_TRUE(removed) << "the removal is announced";

    // Back again: found, configured from the saved text, streaming.
    card = simcards::plugOspreyCard(0, "Osprey Card 0", {PhysConn_Video_Composite, PhysConn_Video_SVideo},
                                    {{"Osprey Unbalanced 1", true}});
    ASSERT_TRUE(m.SelectDevice(card.paths.videoPath));
    ASSERT_TRUE(m.LoadConfig(text.data(), int(text.size())));
    EXPECT_EQ(m.GetCurrentMediaType()->GetName(), "PAL-B SqPx");
    target.clearPackets();
    m.StartMonitoring(0, false);
    ASSERT_TRUE(m.IsRunning());
    EXPECT_TRUE(target.waitPackets(2, 10000));
    m.StopMonitoring();
}

// Each family's sound, found by the graph through the card's configurator: the AJA card's from
// output pin 1 of its video filter, the DeckLink and Osprey cards' from the audio device of the
// same card. The probe finds it, and the card's tone (250 Hz left, 500 Hz right) reaches the
// audio target beside the pictures.
class CardSound : public CardGraph, public ::testing::WithParamInterface<const char*> {
protected:
    // Zero crossings of one channel in the first 100 ms of interleaved stereo.
    static int crossings(const std::vector<std::int16_t>& s, int channel)
    {
        int n = 0;
        for (std::size_t i = std::size_t(2 + channel); i < std::min<std::size_t>(s.size(), 9600); i += 2)
            n += (s[i - 2] < 0) != (s[i] < 0);
        return n;
    }
};

TEST_P(CardSound, TheCardsToneReachesTheAudioTargetThroughItsConfigurator)
{
    const std::string family = GetParam();
    simcards::PluggedCard paths;
    if (family == "aja") {
        paths = simcards::plugAjaCard(0).paths;
    } else if (family == "decklink") {
        settings.blackmagic = true;
        paths = simcards::plugDeckLinkCard(0).paths;
    } else {
        paths = simcards::plugOspreyCard(0, "Osprey Card 0", {PhysConn_Video_Composite},
                                         {{"Osprey Unbalanced 1", true}}).paths;
    }
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice(paths.videoPath));
    EXPECT_TRUE(m.HasAudioInput()) << "the probe finds the card's sound";
    RecordingTarget sound;
    m.SetVideoCallbackTarget(&target, 0);
    m.SetAudioCallbackTarget(&sound, 3);
    m.EnableAudio();
    m.StartMonitoring(0, false);
    ASSERT_TRUE(m.IsRunning());
    ASSERT_TRUE(sound.waitPackets(12, 10000));
    EXPECT_TRUE(target.waitPackets(1, 10000));
    m.StopMonitoring();
    std::vector<std::int16_t> s;
    {
        std::lock_guard<std::mutex> lock(sound.mutex);
        for (Packet* p : sound.packets)
            if (auto* f = dynamic_cast<AudioFrame*>(p)) {
                EXPECT_EQ(f->channels, 2);
                EXPECT_EQ(f->sourceId, 3);
                const auto* v = reinterpret_cast<const std::int16_t*>(f->data);
                s.insert(s.end(), v, v + f->length / 2);
            }
    }
    ASSERT_GE(s.size(), 9600u);
    EXPECT_NEAR(crossings(s, 0), 50, 3);
    EXPECT_NEAR(crossings(s, 1), 100, 3);
}

INSTANTIATE_TEST_SUITE_P(Families, CardSound, ::testing::Values("aja", "decklink", "osprey"),
                         [](const auto& info) { return std::string(info.param); });

// A card plugged while the studio runs announces its video device before its audio device; the
// configurator made at the first announcement still finds the card's sound.
TEST_F(CardGraph, DeckLinkCardPluggedWhileRunningFindsItsLaterAudioDevice)
{
    settings.blackmagic = true;
    DShowCaptureManager m;
    auto card = simcards::plugDeckLinkCard(0);
    ASSERT_TRUE(m.SelectDevice(card.paths.videoPath));
    EXPECT_TRUE(m.HasAudioInput());
}

// The card's format comes from its configurator, translated into one its capture filter offers,
// whatever format the camera chosen before it left behind.
TEST_F(CardGraph, OspreyCardStartsInItsConfiguratorsFormatAfterAnotherCamera)
{
    DeviceRegistry::instance().plug(testCameraEntry("cam-a", "Camera A"));
    auto card = simcards::plugOspreyCard(0, "Osprey Card 0", {PhysConn_Video_Composite}, {});
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice("cam-a"));
    std::vector<MediaTypePtr> types;
    ASSERT_EQ(m.GetMediaTypes(types), S_OK);
    ASSERT_FALSE(types.empty());
    m.SetMediaType(types.back()); // a webcam format at 30 frames a second
    ASSERT_TRUE(m.SelectDevice(card.paths.videoPath));
    m.SetMediaType(std::make_shared<OspreyMediaType>(0x10, 0)); // PAL-B, square pixels
    m.SetVideoCallbackTarget(&target, 0);
    m.StartMonitoring(0, false);
    ASSERT_TRUE(m.IsRunning());
    ASSERT_TRUE(target.waitPackets(2, 10000));
    m.StopMonitoring();
    const Seen seen = frames();
    EXPECT_EQ(seen.width, 768);
    EXPECT_EQ(seen.height, 576);
}

// A card whose audio device is gone has no sound; its pictures still come.
TEST_F(CardGraph, DeckLinkCardWithoutItsAudioDeviceHasNoSound)
{
    settings.blackmagic = true;
    auto card = simcards::plugDeckLinkCard(0, {}, false);
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice(card.paths.videoPath));
    EXPECT_FALSE(m.HasAudioInput());
    m.SetVideoCallbackTarget(&target, 0);
    m.StartMonitoring(0, false);
    ASSERT_TRUE(m.IsRunning());
    EXPECT_TRUE(target.waitPackets(2, 10000));
    m.StopMonitoring();
}

// The capture graph itself sends the AJA card its options at every start (a card shared with
// another program may have been set otherwise meanwhile), in the order the card expects them.
TEST_F(CardGraph, TheGraphSendsTheAjaCardItsOptionsAtEveryStart)
{
    auto card = simcards::plugAjaCard(0);
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice(card.paths.videoPath));
    m.SetMediaType(std::make_shared<AjaMediaType>(33));
    CaptureDeviceInfo info;
    ASSERT_TRUE(m.GetDeviceInfo(info));
    CGrabBitmap grab;
    grab.SetVideoTarget(&target, 0);
    for (int run = 0; run < 2; ++run) {
        clearCalls(*card.board);
        {
            std::lock_guard<std::mutex> lock(card.board->mutex);
            card.board->videoFormat = 1; // changed behind the studio's back
        }
        MediaType wanted;
        ASSERT_EQ(grab.StartGrabbingWithPreview(info, &wanted.get()), S_OK);
        grab.StopGrabbing();
        const std::vector<std::string> seen = calls(*card.board);
        auto at = seen.begin();
        for (const char* call :
             {"SetVideoSource(0)", "SetReferenceSource(1)", "SetFourCC(1)", "SetAudioSource(0)", "SetVideoFormat(33)"}) {
            at = std::find(at, seen.end(), call);
            ASSERT_NE(at, seen.end()) << call << " in run " << run;
        }
        std::lock_guard<std::mutex> lock(card.board->mutex);
        EXPECT_EQ(card.board->videoFormat, 33);
    }
}

struct StartFault {
    const char* family;
    const char* step;
    bool running;
};
class CardStartFaults : public CardGraph, public ::testing::WithParamInterface<StartFault> {};

// A step that fails at capture start stops the start with a clear state, or (the card's own
// settings) leaves the card on its previous ones with a log line; nothing crashes.
TEST_P(CardStartFaults, FailingStepLeavesAClearState)
{
    const StartFault& f = GetParam();
    simcards::PluggedCard paths;
    if (std::string(f.family) == "aja")
        paths = simcards::plugAjaCard(0).paths;
    else
        paths = simcards::plugOspreyCard(0, "Osprey Card 0", {PhysConn_Video_Composite}, {}).paths;
    DShowCaptureManager m;
    ASSERT_TRUE(m.SelectDevice(paths.videoPath));
    ASSERT_TRUE(m.GetConfigurator());
    m.SetVideoCallbackTarget(&target, 0);
    dshow::injectFault(f.step, E_FAIL, 100); // every time the start asks
    m.StartMonitoring(0, false);
    EXPECT_EQ(m.IsRunning(), f.running);
    if (f.running) {
        EXPECT_TRUE(target.waitPackets(1, 10000));
    }
    dshow::clearFaults();
    m.StopMonitoring();
    EXPECT_FALSE(m.IsRunning());
}

INSTANTIATE_TEST_SUITE_P(Steps, CardStartFaults,
                         ::testing::Values(StartFault{"aja", "Moniker::BindToObject", false},
                                           StartFault{"aja", "AjaControl::SetVideoSource", true},
                                           StartFault{"aja", "AjaControl::SetVideoFormat", true},
                                           StartFault{"aja", "FilterGraph::Connect", false},
                                           StartFault{"osprey", "StreamConfig::SetFormat", false},
                                           StartFault{"osprey", "MediaControl::Run", false}),
                         [](const auto& info) {
                             std::string n = std::string(info.param.family) + "_" + info.param.step;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

} // namespace
