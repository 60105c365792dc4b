// The recorder box's configuration side: inputs, the one media type and what the device asks
// the box to encode, the configuration text, and the wait for a signal.
#include "tests/capture/h264pro/H264ProTestSupport.h"

#include <atomic>
#include <thread>

using namespace h264pro;

namespace {

class H264ProDevice : public BoxFixture {
protected:
    std::shared_ptr<BlackMagicH264Device> deviceFor(BoxOptions options = {})
    {
        box = plug(std::move(options));
        enumerator = std::make_unique<BlackMagicH264DeviceEnumerator>(seams());
        return deviceOf(*enumerator);
    }
    void TearDown() override
    {
        enumerator.reset();
        BoxFixture::TearDown();
    }
    std::shared_ptr<SimulatedBox> box;
    std::unique_ptr<BlackMagicH264DeviceEnumerator> enumerator;
};

TEST_F(H264ProDevice, InputsAreNamedAfterTheBoxConnection)
{
    struct Case {
        std::int64_t connection;
        const char* video;
        int videoKind;
        const char* audio;
        int audioKind;
    };
    const Case cases[] = {
        {1, "SDI", 1, "SDI", 2},          {2, "HDMI", 2, "HDMI", 3},          {4, "OpticalSDI", 5, "Optical SDI", 2},
        {8, "Component", 6, "Analog", 5}, {16, "Composite", 7, "Analog", 5}, {32, "SVideo", 8, "Analog", 5},
        {64, "UNKNOWN", 0, "UNKNOWN", 0},
    };
    auto device = deviceFor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.connection);
        box->setConnection(c.connection);
        const auto video = device->GetVideoInputs();
        const auto audio = device->GetAudioInputs();
        ASSERT_EQ(video.size(), 1u);
        ASSERT_EQ(audio.size(), 1u);
        EXPECT_EQ(video[0].id, 0);
        EXPECT_EQ(video[0].name, c.video);
        EXPECT_EQ(video[0].kind, c.videoKind);
        EXPECT_EQ(audio[0].name, c.audio);
        EXPECT_EQ(audio[0].kind, c.audioKind);
    }
    dshow::injectFault(step::kGetConfigInt, E_FAIL, 2);
    EXPECT_TRUE(device->GetVideoInputs().empty());
    EXPECT_TRUE(device->GetAudioInputs().empty());
    EXPECT_TRUE(device->ActivateVideoInput(0));
    EXPECT_FALSE(device->ActivateVideoInput(1));
    EXPECT_FALSE(device->ActivateAudioInput(2));
}

TEST_F(H264ProDevice, TheMediaTypeAndTheEncodingFollowTheDetectedModeAndTheSettings)
{
    struct Case {
        const char* name;
        int width, height, videoKbps, audioKbps;
        std::uint32_t wantWidth, wantHeight;
        bool videoRateSet, audioRateSet;
    };
    const Case cases[] = {
        {"both sizes set", 640, 360, 3000, 96, 640, 360, true, true},
        {"width alone leaves the preset's size", 1280, 0, 3000, 96, 1280, 720, true, true},
        {"zero bit rates leave the preset's", 320, 180, 0, 0, 320, 180, false, false},
    };
    auto device = deviceFor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.width = c.width;
        settings.height = c.height;
        settings.videoKbps = c.videoKbps;
        settings.audioKbps = c.audioKbps;
        MediaTypePtr type = device->GetCurrentMediaType();
        ASSERT_TRUE(type);
        EXPECT_EQ(type->GetName(), "HD720p 60");
        EXPECT_EQ(type->GetFormatName(), "H.264");
        EXPECT_EQ(type->GetFormat(), 5);
        EXPECT_EQ(std::uint32_t(type->GetWidth()), c.wantWidth);
        EXPECT_EQ(std::uint32_t(type->GetHeight()), c.wantHeight);
        int tpf = 0, tps = 0;
        type->GetFrameDuration(tpf, tps);
        EXPECT_EQ(tpf, 1000);
        EXPECT_EQ(tps, 60000);
        EXPECT_FALSE(type->IsInterlaced());

        const AppliedEncoding applied = box->appliedEncoding();
        EXPECT_EQ(applied.presetName, "Native (Progressive)");
        EXPECT_EQ(applied.width, c.wantWidth);
        EXPECT_EQ(applied.flags.at(kEncodingProfile), std::int64_t(kProfileBaseline));
        EXPECT_EQ(applied.flags.at(kEncodingBFrames), 0);
        EXPECT_EQ(applied.ints.at(kEncodingAudioChannels), 2);
        EXPECT_EQ(applied.ints.at(kEncodingAudioSampleRate), 48000);
        EXPECT_EQ(applied.ints.count(kEncodingVideoBitrate), c.videoRateSet ? 1u : 0u);
        EXPECT_EQ(applied.ints.count(kEncodingAudioBitrate), c.audioRateSet ? 1u : 0u);
        if (c.videoRateSet) {
            EXPECT_EQ(applied.ints.at(kEncodingVideoBitrate), c.videoKbps);
        }

        std::vector<MediaTypePtr> list;
        device->GetVideoInputMediaTypes(0, list);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]->GetWidth(), type->GetWidth());
        EXPECT_TRUE(device->SetMediaType(list[0]));
    }
}

TEST_F(H264ProDevice, ANewInputModeIsPickedUpByTheNextQuery)
{
    auto device = deviceFor();
    settings.width = settings.height = 0;
    box->setInputMode(fourcc("Hi59"));
    MediaTypePtr type = device->GetCurrentMediaType();
    ASSERT_TRUE(type);
    EXPECT_EQ(type->GetName(), "HD1080i 59.94");
    EXPECT_EQ(type->GetWidth(), 1920);
    EXPECT_FALSE(type->IsInterlaced()); // the box delivers progressive pictures
}

TEST_F(H264ProDevice, SetupFailuresGiveNoMediaType)
{
    struct Case {
        const char* step;
        const char* line; // empty: no line of its own
    };
    const Case cases[] = {
        {step::kGetDetectedMode, "BlackMagicH264Device: IBMDStreamingDeviceInput::GetCurrentDetectedVideoInputMode failed"},
        {step::kGetPresetIterator, ""},
        {step::kSetEncodingMode, "BlackMagicH264Device: IBMDStreamingDeviceInput::SetVideoEncodingMode failed"},
    };
    auto device = deviceFor();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        LogCapture log;
        dshow::injectFault(c.step, E_FAIL);
        EXPECT_FALSE(device->GetCurrentMediaType());
        if (*c.line) {
            EXPECT_TRUE(logged(log, c.line));
        }
        std::vector<MediaTypePtr> list{nullptr};
        device->GetVideoInputMediaTypes(0, list);
        EXPECT_EQ(list.size(), 1u); // the fault was used up: the list is filled again
    }
}

TEST_F(H264ProDevice, WithoutTheNativePresetThereIsNoMediaType)
{
    BoxOptions options;
    options.offerNativePreset = false;
    auto device = deviceFor(options);
    EXPECT_FALSE(device->GetCurrentMediaType());
    EXPECT_FALSE(device->Start());
}

TEST_F(H264ProDevice, TheConfigurationTextIsExactlyTheOneWord)
{
    auto device = deviceFor();
    const std::string saved = device->SaveConfig();
    EXPECT_EQ(saved, "BlackMagicStreaming");
    EXPECT_TRUE(device->LoadConfig(saved.data(), int(saved.size())));
    for (const std::string bad : {"BlackMagicStreamin", "BlackMagicStreamingX", "", "blackmagicstreaming"})
        EXPECT_FALSE(device->LoadConfig(bad.data(), int(bad.size()))) << bad;
    EXPECT_FALSE(device->LoadConfig(nullptr, 19));
    EXPECT_FALSE(device->LoadConfig(saved.data(), -1));
}

TEST(H264ProMediaType, AudioCorrectionDependsOnModeAndHdmi)
{
    struct Case {
        const char* mode;
        double other, hdmi;
    };
    const Case cases[] = {
        {"24ps", 6, 0},    {"2k23", -17, 0},  {"Hp30", 16, 6},    {"Hi59", -44, -64}, {"ntsp", -44, -64},
        {"hp50", -25, -35}, {"Hp59", -24, -35}, {"hp60", -28, -38}, {"pal ", -38, -54}, {"2k25", -38, -54},
        {"iunk", 0, 0},    {"Hp25", -38, -54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const FourCC code = FourCC(std::uint8_t(c.mode[0])) << 24 | FourCC(std::uint8_t(c.mode[1])) << 16 |
                            FourCC(std::uint8_t(c.mode[2])) << 8 | FourCC(std::uint8_t(c.mode[3]));
        EXPECT_EQ(BlackMagicH264MediaType::audioCorrectionFor(code, 1), c.other);
        EXPECT_EQ(BlackMagicH264MediaType::audioCorrectionFor(code, 2), c.hdmi);
        EXPECT_EQ(BlackMagicH264MediaType::audioCorrectionFor(code, 4), c.other);
    }
    BlackMagicH264MediaType type;
    EXPECT_EQ(type.GetName(), "No Signal");
    EXPECT_EQ(type.GetWidth(), 0);
    type.setConnection(2);
    type.setDisplayMode(fourcc("Hi59"));
    EXPECT_EQ(type.audioCorrectionMs(), -64);
    type.setConnection(1);
    EXPECT_EQ(type.audioCorrectionMs(), -44);
}

TEST_F(H264ProDevice, NoSignalAnswersAtOnceAndAnnouncesTheSignalWhenItComes)
{
    BoxOptions options;
    options.inputMode = kInputModeUnknown;
    std::atomic<int> polls{0};
    std::atomic<bool> go{false};
    box = plug(options);
    auto s = seams();
    // Each poll of the watcher is a step of the test's clock, not a real 100 ms; the clock starts
    // once the calls below have answered.
    s.device.sleepMs = [&](int) {
        while (!go)
            std::this_thread::yield();
        if (++polls == 5)
            box->setInputMode(fourcc("hp60"));
        std::this_thread::yield();
    };
    enumerator = std::make_unique<BlackMagicH264DeviceEnumerator>(s);
    auto device = deviceOf(*enumerator);
    ASSERT_TRUE(device);

    std::vector<MediaTypePtr> list;
    device->GetVideoInputMediaTypes(0, list);
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(device->Start());
    EXPECT_TRUE(device->isWatchingForSignal());
    go = true;
    ASSERT_TRUE(events.waitEvent({device->GetDeviceId(), DeviceState::ModeChanged}));
    EXPECT_EQ(polls.load(), 5);
    MediaTypePtr type = device->GetCurrentMediaType();
    ASSERT_TRUE(type);
    EXPECT_EQ(type->GetName(), "HD720p 60");
}

TEST_F(H264ProDevice, TheSignalWatchGivesUpAfterSevenSeconds)
{
    BoxOptions options;
    options.inputMode = kInputModeUnknown;
    box = plug(options);
    std::atomic<int> slept{0};
    auto s = seams();
    s.device.sleepMs = [&](int ms) {
        slept += ms;
        std::this_thread::yield();
    };
    enumerator = std::make_unique<BlackMagicH264DeviceEnumerator>(s);
    auto device = deviceOf(*enumerator);
    EXPECT_FALSE(device->GetCurrentMediaType());
    while (device->isWatchingForSignal())
        std::this_thread::yield();
    EXPECT_EQ(slept.load(), 7000);
    EXPECT_TRUE(events.take().empty());
}

} // namespace
