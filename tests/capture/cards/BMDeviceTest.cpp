#include "capture/cards/BMDevice.h"

#include "CardTestSupport.h"
#include "capture/DShowDevices.h"
#include "capture/GrabContext.h"

namespace {

MediaType videoType(int width, int height, int bits, REFERENCE_TIME interval)
{
    MediaType mt;
    makeVideoInfoType(mt.get(), MEDIASUBTYPE_YUY2, width, height, bits, interval);
    return mt;
}

struct ModeRow {
    int width, height, bits;
    REFERENCE_TIME interval;
    const char* name;
};
class BMModeNames : public ::testing::TestWithParam<ModeRow> {};

TEST_P(BMModeNames, FormatBlockGivesTheModeName)
{
    const ModeRow& r = GetParam();
    EXPECT_EQ(bmModeName(videoType(r.width, r.height, r.bits, r.interval).get()), r.name);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BMModeNames,
    ::testing::Values(ModeRow{720, 486, 16, 417083, "NTSC - 8 bit (3:2 pulldown removal)"},
                      ModeRow{720, 486, 16, 333667, "NTSC - 8 bit"}, ModeRow{720, 576, 20, 400000, "PAL - 10 bit"},
                      ModeRow{1920, 1080, 20, 400000, "HD 1080i 25 - 10 bit"},
                      ModeRow{1920, 1080, 20, 333667, "HD 1080i 29.97 - 10 bit"},
                      ModeRow{1920, 1080, 20, 417083, "HD 1080p 23.98 - 10 bit"},
                      ModeRow{1920, 1080, 20, 200000, "HD 1080p 50 - 10 bit"},
                      ModeRow{1280, 720, 30, 166833, "HD 720p 59.94 - 10 bit RGB"},
                      ModeRow{1280, 720, 16, 200000, "HD 720p 50 - 8 bit"},
                      ModeRow{2048, 1556, 16, 400000, "2K 1556p 25 - 8 bit"}, ModeRow{2048, 1556, 16, 416667, "2K 1556p 24.00 - 8 bit"},
                      ModeRow{1920, 1088, 20, 400000, "Unknow - 10 bit"}, ModeRow{1920, 1080, 24, 0, "HD 1080p 0 - "}));

TEST(BMModeName, NoFormatBlockIsUnknow)
{
    AM_MEDIA_TYPE mt{};
    EXPECT_EQ(bmModeName(mt), "Unknow");
}

class BM : public CardTest {
protected:
    void SetUp() override
    {
        CardTest::SetUp();
        settings.blackmagic = true;
    }
};

TEST_F(BM, InputTablesAndTheSwitchSentForEachVideoInput)
{
    auto card = simcards::plugDeckLinkCard(0);
    auto dev = findBMDeviceByPath(card.paths.videoPath);
    ASSERT_TRUE(dev);
    const std::vector<std::pair<const char*, int>> video = {{"SDI", VideoSdi},         {"COMPONENT", VideoComponent},
                                                            {"COMPOSITE", VideoComposite}, {"SVIDEO", VideoSVideo},
                                                            {"HDMI", VideoHdmi},       {"OPTICALSDI", VideoOpticalSdi}};
    const auto inputs = dev->GetVideoInputs();
    ASSERT_EQ(inputs.size(), video.size());
    const char* sent[] = {"SetVideoInput(1,0,0)", "SetVideoInput(0,1,0)", "SetVideoInput(0,1,0)",
                          "SetVideoInput(0,1,0)", "SetVideoInput(1,0,0)", "SetVideoInput(1,0,0)"};
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(inputs[i].name, video[i].first);
        EXPECT_EQ(inputs[i].kind, video[i].second);
        clearCalls(*card.board);
        EXPECT_TRUE(dev->ActivateVideoInput(std::int64_t(i)));
        EXPECT_EQ(calls(*card.board), std::vector<std::string>{sent[i]});
        EXPECT_EQ(dev->GetActiveVideoInput(), std::int64_t(i));
    }
    clearCalls(*card.board);
    EXPECT_FALSE(dev->ActivateVideoInput(6));
    EXPECT_FALSE(dev->ActivateVideoInput(-1));
    EXPECT_TRUE(calls(*card.board).empty());
    EXPECT_EQ(dev->GetActiveVideoInput(), 5);

    dshow::injectFault("DeckLinkControl::SetVideoInput", E_FAIL);
    EXPECT_FALSE(dev->ActivateVideoInput(1));
    EXPECT_EQ(dev->GetActiveVideoInput(), 1) << "the index stays stored";
    const auto audio = dev->GetAudioInputs();
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio[1].name, "AES");
}

TEST_F(BM, AudioFilterIsTheOneOfTheSameCard)
{
    auto first = simcards::plugDeckLinkCard(0);
    auto second = simcards::plugDeckLinkCard(1);
    auto silent = simcards::plugDeckLinkCard(2, "", false);
    auto dev = findBMDeviceByPath(second.paths.videoPath);
    ASSERT_TRUE(dev && dev->GetAudioCaptureFilter());
    clearCalls(*first.board);
    clearCalls(*second.board);
    EXPECT_TRUE(dev->ActivateAudioInput(2));
    EXPECT_TRUE(calls(*first.board).empty());
    EXPECT_EQ(calls(*second.board), std::vector<std::string>{"SetAudioInput(2)"});
    EXPECT_FALSE(dev->ActivateAudioInput(3));

    auto noAudio = findBMDeviceByPath(silent.paths.videoPath);
    ASSERT_TRUE(noAudio);
    EXPECT_FALSE(noAudio->GetAudioCaptureFilter()) << "another card's audio is not this card's";
    EXPECT_FALSE(noAudio->ActivateAudioInput(1));
    EXPECT_EQ(noAudio->GetActiveAudioInput(), 1);
}

TEST_F(BM, ListsThePinsFormatsWithModeNamesAndSetsTheChosenOne)
{
    auto card = simcards::plugDeckLinkCard(0);
    auto dev = findBMDeviceByPath(card.paths.videoPath);
    std::vector<MediaTypePtr> list;
    dev->GetVideoInputMediaTypes(0, list);
    std::vector<std::string> names;
    for (const auto& t : list)
        names.push_back(t->GetName());
    const std::vector<std::string> expected = {
        "NTSC - 8 bit",         "NTSC - 8 bit (3:2 pulldown removal)", "PAL - 8 bit",
        "HD 720p 59.94 - 8 bit", "HD 720p 50 - 8 bit",                  "HD 1080i 25 - 8 bit",
        "HD 1080i 29.97 - 8 bit", "HD 1080p 23.98 - 8 bit",             "HD 1080p 50 - 8 bit"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(list[0]->GetFormatName(), "DV");

    ASSERT_TRUE(dev->SetMediaType(list[5]));
    EXPECT_EQ(dev->GetCurrentMediaType()->GetName(), "HD 1080i 25 - 8 bit");
    EXPECT_EQ(dev->GetCurrentMediaType()->GetWidth(), 1920);
    std::lock_guard<std::mutex> lock(card.board->mutex);
    EXPECT_EQ(frameTimeOf(card.board->format.get()), 400000) << "the pin took the format";
}

TEST_F(BM, OtherMediaTypesAndFormatsThePinRefusesFail)
{
    auto card = simcards::plugDeckLinkCard(0);
    auto dev = findBMDeviceByPath(card.paths.videoPath);
    MediaType plain = videoType(720, 486, 16, 333667);
    EXPECT_FALSE(dev->SetMediaType(std::make_shared<DShowMediaType>(plain.get())));
    MediaType odd = videoType(800, 600, 16, 333667);
    EXPECT_FALSE(dev->SetMediaType(std::make_shared<BMMediaType>(odd.get(), "odd")));
}

TEST_F(BM, InitWithoutAFormatBlockSavesNothing)
{
    auto card = simcards::plugDeckLinkCard(0);
    dshow::injectFault("StreamConfig::GetFormat", E_FAIL);
    auto dev = findBMDeviceByPath(card.paths.videoPath);
    ASSERT_TRUE(dev);
    EXPECT_FALSE(dev->initialised());
    EXPECT_EQ(dev->SaveConfig(), "");
    EXPECT_EQ(dev->GetCurrentMediaType()->GetName(), "");
}

TEST_F(BM, ConfigurationTextRoundTripsOntoAnotherDevice)
{
    auto a = simcards::plugDeckLinkCard(0);
    auto devA = findBMDeviceByPath(a.paths.videoPath);
    std::vector<MediaTypePtr> list;
    devA->GetVideoInputMediaTypes(0, list);
    ASSERT_TRUE(devA->SetMediaType(list[3]));
    devA->ActivateVideoInput(4);
    devA->ActivateAudioInput(1);
    const std::string text = devA->SaveConfig();
    EXPECT_EQ(text.rfind("BMDeviceConfig:InputIndex=4:AudioInputIndex=1:MajorType=", 0), 0u) << text;

    auto b = simcards::plugDeckLinkCard(1);
    auto devB = findBMDeviceByPath(b.paths.videoPath);
    clearCalls(*b.board);
    ASSERT_TRUE(devB->LoadConfig(text.data(), int(text.size())));
    EXPECT_TRUE(calls(*b.board).empty()) << "loading sends nothing to the card";
    EXPECT_EQ(devB->SaveConfig(), text);
    EXPECT_EQ(devB->GetActiveVideoInput(), 4);
    EXPECT_EQ(devB->GetActiveAudioInput(), 1);
    EXPECT_EQ(devB->GetCurrentMediaType()->GetName(), "HD 720p 59.94 - 8 bit");
}

class BMCorruptText : public BM, public ::testing::WithParamInterface<std::string> {};

TEST_P(BMCorruptText, IsRefusedWholeWithNothingChanged)
{
    auto card = simcards::plugDeckLinkCard(0);
    auto dev = findBMDeviceByPath(card.paths.videoPath);
    dev->ActivateVideoInput(2);
    dev->ActivateAudioInput(2);
    const std::string before = dev->SaveConfig();
    ASSERT_NE(before, "");
    // The good text of another choice, then damaged.
    auto other = simcards::plugDeckLinkCard(1);
    auto source = findBMDeviceByPath(other.paths.videoPath);
    source->ActivateVideoInput(1);
    source->ActivateAudioInput(1);
    std::string text = source->SaveConfig();
    const std::string& damage = GetParam();
    const std::size_t at = text.find(damage.substr(0, damage.find('>')));
    ASSERT_NE(at, std::string::npos) << damage;
    const std::string from = damage.substr(0, damage.find('>')), to = damage.substr(damage.find('>') + 1);
    text.replace(at, from.size(), to);
    EXPECT_FALSE(dev->LoadConfig(text.data(), int(text.size()))) << text;
    EXPECT_EQ(dev->SaveConfig(), before);
    EXPECT_EQ(dev->GetActiveVideoInput(), 2);
    EXPECT_EQ(dev->GetActiveAudioInput(), 2);
}

// "old>new": the first occurrence of old in the saved text becomes new.
INSTANTIATE_TEST_SUITE_P(Damages, BMCorruptText,
                         ::testing::Values("SubType={>SubType=x", "FormatType={>FormatType={zz",
                                           "SampleSize=>SampleSize=q", "MajorType=>Major=",
                                           "InputIndex=1>InputIndex=6", "AudioInputIndex=1>AudioInputIndex=",
                                           "AudioInputIndex=1>AudioInputIndex=3", "BMDeviceConfig>AjaDeviceConfig",
                                           "FixedSizeSamples=1>FixedSizeSamples=%z"));

TEST_F(BM, DirectShowUseFollowsTheSetting)
{
    auto card = simcards::plugDeckLinkCard(0);
    std::shared_ptr<Filter> filter;
    CaptureDeviceInfo info;
    info.deviceId = card.paths.videoPath;
    info.name = "DeckLink Capture 0 Video";
    ASSERT_EQ(GetCapDevice(info, filter, CLSID_VideoInputDeviceCategory), S_OK);

    settings.blackmagic = false;
    EXPECT_FALSE(registerBMFilter(filter));
    EXPECT_FALSE(bmDeviceOfFilter(filter));
    EXPECT_TRUE(isNativeDeckLinkFilter(filter));
    bool cardFlag = false, skip = false;
    EXPECT_TRUE(IsCaptureCard(info, &cardFlag, skip));
    EXPECT_TRUE(skip) << "the DeckLink device family drives it";

    settings.blackmagic = true;
    EXPECT_FALSE(isNativeDeckLinkFilter(filter));
    EXPECT_TRUE(isDeckLinkFilter(filter));
    auto dev = bmDeviceOfFilter(filter);
    ASSERT_TRUE(dev);
    EXPECT_EQ(dev->GetDeviceId(), card.paths.videoPath);
    EXPECT_EQ(dev->GetName(), "DeckLink Capture 0 Video");
    EXPECT_EQ(findBMDeviceByPath(card.paths.videoPath), dev);
    IsCaptureCard(info, &cardFlag, skip);
    EXPECT_FALSE(skip);
    EXPECT_TRUE(cardFlag);
    EXPECT_EQ(findDeckLinkDevice(info), dev);
}

} // namespace
