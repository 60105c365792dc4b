#include "capture/CGrabBitmap.h"

#include "CaptureTestSupport.h"
#include "core/AudioFrame.h"
#include "platform/dshow/FaultInjection.h"
#include "platform/dshow/cardaudio/ToneAudioSource.h"

#include <gtest/gtest.h>

namespace {

AudioMediaTypePtr caps(int channels)
{
    auto a = std::make_shared<AudioMediaType>();
    a->channels = channels;
    a->sampleRate = 48000;
    a->bitsPerSample = 16;
    return a;
}

struct RuleCase {
    const char* label;
    std::vector<int> channels; // 0: a null entry
    int chosen;
};
class CardAudioFormatRule : public ::testing::TestWithParam<RuleCase> {};

TEST_P(CardAudioFormatRule, MostChannelsFirstOfEqualOnes)
{
    std::vector<AudioMediaTypePtr> list;
    for (int c : GetParam().channels)
        list.push_back(c < 0 ? nullptr : caps(c));
    EXPECT_EQ(chooseCardAudioFormat(list), GetParam().chosen);
}

INSTANTIATE_TEST_SUITE_P(Lists, CardAudioFormatRule,
                         ::testing::Values(RuleCase{"TwoEightEight", {2, 8, 8}, 1}, RuleCase{"Empty", {}, -1},
                                           RuleCase{"OneStereo", {2}, 0}, RuleCase{"SixteenLate", {6, 2, 8, 16, 16}, 3},
                                           RuleCase{"NoChannels", {0, 0}, -1}, RuleCase{"NullEntry", {-1, 4}, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

CaptureDeviceInfo card()
{
    CaptureDeviceInfo d;
    d.name = "Strevix Test Camera";
    d.deviceId = DeviceRegistry::testCameraPath();
    d.typeText = capture_type::CaptureCard;
    return d;
}

// Zero crossings of one channel of interleaved 16-bit sound.
int crossings(const std::vector<std::int16_t>& s, int channels, int channel)
{
    int n = 0;
    for (std::size_t i = std::size_t(channels + channel); i < s.size(); i += std::size_t(channels))
        n += (s[i - std::size_t(channels)] < 0) != (s[i] < 0);
    return n;
}

class CardAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        dshow::clearFaults();
        grab.SetVideoTarget(&video, 0);
        grab.SetAudioTarget(&audio, 1);
        grab.SetAudioBranchEnabled(true);
        grab.EnableAudio();
    }
    void TearDown() override { grab.StopGrabbing(); }
    // The card's sound as it reached the audio target, interleaved.
    std::vector<std::int16_t> sound(int& channels)
    {
        std::lock_guard<std::mutex> lock(audio.mutex);
        std::vector<std::int16_t> out;
        for (Packet* p : audio.packets)
            if (auto* f = dynamic_cast<AudioFrame*>(p)) {
                channels = f->channels;
                const auto* s = reinterpret_cast<const std::int16_t*>(f->data);
                out.insert(out.end(), s, s + f->length / 2);
            }
        return out;
    }
    HRESULT start()
    {
        MediaType wanted;
        makeVideoInfoType(wanted.get(), MEDIASUBTYPE_YUY2, 640, 480, 16, 333333);
        return grab.StartGrabbingWithPreview(card(), &wanted.get());
    }
    CaptureEnvironmentGuard env;
    RecordingTarget video, audio;
    CGrabBitmap grab;
};

TEST_F(CardAudio, CardWithoutAudioDeviceBuildsNothingAndStillCaptures)
{
    ASSERT_EQ(start(), S_OK);
    EXPECT_FALSE(grab.HasCardAudio());
    EXPECT_FALSE(grab.context().pGraph->FindFilterByName("Sound Sample Grabber"));
    EXPECT_TRUE(video.waitPackets(1, 5000));
}

struct FamilyCase {
    const char* label;
    CardAudioFamily family;
};
class CardAudioPerFamily : public CardAudio, public ::testing::WithParamInterface<FamilyCase> {};

// The eight-channel format is set on the card, and the user's channel pair (3 and 6) comes out
// of it: the third channel's tone is 750 Hz, the sixth's 1500 Hz.
TEST_P(CardAudioPerFamily, MostChannelsFormatAndTheChosenPair)
{
    auto tone = std::make_shared<ToneAudioSource>(std::vector<ToneCapability>{{2, 48000}, {8, 48000}, {8, 44100}});
    CardAudioSeams seams;
    if (GetParam().family == CardAudioFamily::Osprey)
        seams.ospreyAudio = [tone](const CaptureDeviceInfo&) { return tone; };
    else
        seams.deckLinkAudio = [tone](const std::shared_ptr<Filter>&) { return tone; };
    grab.setCardAudioSeams(seams);
    grab.SetAudioChannelPair(3, 6);
    ASSERT_EQ(start(), S_OK);
    EXPECT_TRUE(grab.HasCardAudio());
    const auto& g = *grab.context().pGraph;
    for (const char* name : {"Audio Source", "Sound Sample Grabber", "NullRender"})
        EXPECT_TRUE(g.FindFilterByName(name)) << name;
    AM_MEDIA_TYPE connected{};
    ASSERT_EQ(grab.context().audioGrabber->GetConnectedMediaType(&connected), S_OK);
    const auto* wf = reinterpret_cast<const WAVEFORMATEX*>(connected.pbFormat);
    EXPECT_EQ(wf->nChannels, 8);
    EXPECT_EQ(wf->nSamplesPerSec, 48000u);
    FreeMediaType(connected);
    ASSERT_TRUE(audio.waitPackets(12, 5000));
    grab.StopGrabbing();
    int channels = 0;
    std::vector<std::int16_t> s = sound(channels);
    ASSERT_EQ(channels, 2);
    ASSERT_GE(s.size(), 2u * 4800);
    s.resize(2 * 4800); // 100 ms
    EXPECT_NEAR(crossings(s, 2, 0), 150, 4);
    EXPECT_NEAR(crossings(s, 2, 1), 300, 4);
}

INSTANTIATE_TEST_SUITE_P(Families, CardAudioPerFamily,
                         ::testing::Values(FamilyCase{"Osprey", CardAudioFamily::Osprey},
                                           FamilyCase{"DeckLink", CardAudioFamily::DeckLink}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(CardAudio, BranchOffBuildsNothing)
{
    auto tone = std::make_shared<ToneAudioSource>(std::vector<ToneCapability>{{2, 48000}});
    CardAudioSeams seams;
    seams.ospreyAudio = [tone](const CaptureDeviceInfo&) { return tone; };
    grab.setCardAudioSeams(seams);
    grab.SetAudioBranchEnabled(false);
    ASSERT_EQ(start(), S_OK);
    EXPECT_FALSE(grab.HasCardAudio());
    EXPECT_FALSE(grab.context().pGraph->FindFilterByName("Audio Source"));
}

// The AJA card's sound is on its video filter, already in the graph: no "Audio Source" is
// added, and a source that is not in the graph cannot be connected; the pictures go on.
TEST_F(CardAudio, AjaAddsNoAudioSourceAndItsFailureKeepsTheVideo)
{
    auto tone = std::make_shared<ToneAudioSource>(std::vector<ToneCapability>{{2, 48000}}, true);
    CardAudioSeams seams;
    seams.ajaAudio = [tone](const std::shared_ptr<Filter>&) { return tone; };
    grab.setCardAudioSeams(seams);
    ASSERT_EQ(start(), S_OK);
    EXPECT_FALSE(grab.context().pGraph->FindFilterByName("Audio Source"));
    EXPECT_TRUE(grab.HasCardAudio());
    EXPECT_FALSE(getInPin(grab.context().audioGrabber, 0)->isConnected());
    EXPECT_TRUE(video.waitPackets(1, 5000));
}

// Render mode 1 asks the graph for its own renderer; this platform has none, so the sound is
// grabbed without being played and no null renderer ends the branch.
TEST_F(CardAudio, RenderModeOneEndsWithTheGraphsRenderer)
{
    auto tone = std::make_shared<ToneAudioSource>(std::vector<ToneCapability>{{2, 48000}});
    CardAudioSeams seams;
    seams.ospreyAudio = [tone](const CaptureDeviceInfo&) { return tone; };
    grab.setCardAudioSeams(seams);
    grab.SetCardAudioRenderMode(1);
    ASSERT_EQ(start(), S_OK);
    EXPECT_FALSE(grab.context().pGraph->FindFilterByName("NullRender"));
    EXPECT_TRUE(audio.waitPackets(3, 5000));
}

TEST_F(CardAudio, GrabberThatCannotBeAddedLeavesNoCardAudioAndKeepsTheVideo)
{
    auto tone = std::make_shared<ToneAudioSource>(std::vector<ToneCapability>{{8, 48000}});
    CardAudioSeams seams;
    seams.ospreyAudio = [tone](const CaptureDeviceInfo&) { return tone; };
    grab.setCardAudioSeams(seams);
    dshow::injectFault("FilterGraph::AddFilter:Sound Sample Grabber", E_FAIL);
    ASSERT_EQ(start(), S_OK);
    EXPECT_FALSE(grab.HasCardAudio());
    EXPECT_TRUE(video.waitPackets(1, 5000));
}

// The test camera with a tone of its own: a plain camera (not a card, camcorder or HD camera)
// whose filter has an audio capture pin. Its sound is grabbed beside the pictures, so a probe
// finds it and its tone reaches the audio target; without the pin, or with the audio branches
// off, no audio grabber is built.
class OwnSound : public CardAudio {
protected:
    HRESULT startCamera()
    {
        CaptureDeviceInfo d = card();
        d.typeText = capture_type::WebCam;
        MediaType wanted;
        makeVideoInfoType(wanted.get(), MEDIASUBTYPE_YUY2, 640, 480, 16, 333333);
        return grab.StartGrabbingWithPreview(d, &wanted.get());
    }
};

TEST_F(OwnSound, TheTestCamerasToneComesThroughItsOwnPin)
{
    DeviceRegistry::instance().plugTestCamera(true);
    ASSERT_EQ(startCamera(), S_OK);
    EXPECT_TRUE(grab.HasCardAudio());
    const auto& g = *grab.context().pGraph;
    EXPECT_TRUE(g.FindFilterByName("Sound Sample Grabber"));
    EXPECT_TRUE(g.FindFilterByName("NullRender"));
    EXPECT_FALSE(g.FindFilterByName("Audio Source")) << "the sound comes from the camera's own filter";
    ASSERT_TRUE(audio.waitPackets(12, 5000));
    EXPECT_TRUE(video.waitPackets(1, 5000)) << "pictures beside the sound";
    grab.StopGrabbing();
    int channels = 0;
    std::vector<std::int16_t> s = sound(channels);
    ASSERT_EQ(channels, 2);
    ASSERT_GE(s.size(), 2u * 4800);
    s.resize(2 * 4800); // 100 ms
    EXPECT_NEAR(crossings(s, 2, 0), 50, 3) << "250 Hz on the left";
    EXPECT_NEAR(crossings(s, 2, 1), 100, 3) << "500 Hz on the right";
}

TEST_F(OwnSound, NoPinOrNoAudioBranchesBuildNoGrabber)
{
    ASSERT_EQ(startCamera(), S_OK);
    EXPECT_FALSE(grab.HasCardAudio()) << "the test camera as plugged at start has no sound";
    grab.StopGrabbing();

    DeviceRegistry::instance().plugTestCamera(true);
    grab.SetAudioBranchEnabled(false);
    ASSERT_EQ(startCamera(), S_OK);
    EXPECT_FALSE(grab.HasCardAudio());
    EXPECT_TRUE(video.waitPackets(1, 5000));
}

// The sound that cannot be grabbed leaves the pictures going.
TEST_F(OwnSound, AGrabberThatCannotBeConnectedKeepsTheVideo)
{
    DeviceRegistry::instance().plugTestCamera(true);
    dshow::injectFault("FilterGraph::AddFilter:NullRender", E_FAIL);
    ASSERT_EQ(startCamera(), S_OK);
    EXPECT_FALSE(grab.HasCardAudio());
    EXPECT_TRUE(video.waitPackets(1, 5000));
}

} // namespace
