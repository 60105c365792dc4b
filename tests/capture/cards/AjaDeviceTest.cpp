#include "capture/cards/AjaDevice.h"

#include "CardTestSupport.h"
#include "capture/DShowDevices.h"
#include "capture/DShowMediaType.h"

#include <cstring>

namespace {

class Aja : public CardTest {
protected:
    std::shared_ptr<AjaDevice> plugAndFind(int index = 0)
    {
        card = simcards::plugAjaCard(index);
        return findAjaDeviceByPath(card.paths.videoPath);
    }
    simcards::Card<simcards::AjaBoard> card;
};

TEST_F(Aja, InputTablesNameTheCardsConnectorsAndNoCountEntry)
{
    auto dev = plugAndFind();
    ASSERT_TRUE(dev);
    const std::vector<std::pair<std::string, int>> video = {
        {"SDI", VideoSdi}, {"ANALOG", VideoComposite}, {"SDI2", VideoOpticalSdi}, {"HDMI", VideoHdmi},
        {"DUALLINK", VideoComponent}};
    const auto inputs = dev->GetVideoInputs();
    ASSERT_EQ(inputs.size(), video.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(inputs[i].id, std::int64_t(i));
        EXPECT_EQ(inputs[i].name, video[i].first);
        EXPECT_EQ(inputs[i].kind, video[i].second);
    }
    const auto audio = dev->GetAudioInputs();
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio[0].name, "EMBEDDED");
    EXPECT_EQ(audio[1].name, "AES");
    EXPECT_EQ(audio[2].name, "ANALOG");
    EXPECT_EQ(audio[2].kind, AudioAnalog);

    for (std::int64_t bad : {-1, 5, 6}) {
        EXPECT_FALSE(dev->ActivateVideoInput(bad)) << bad;
        EXPECT_EQ(dev->GetActiveVideoInput(), 0);
    }
    EXPECT_FALSE(dev->ActivateAudioInput(3)) << "the fourth audio kind is no input of the card";
    EXPECT_FALSE(dev->ActivateAudioInput(-1));
    EXPECT_EQ(dev->GetActiveAudioInput(), 0);
    EXPECT_TRUE(dev->ActivateVideoInput(4));
    EXPECT_EQ(dev->GetActiveVideoInput(), 4);
}

struct FormatRow {
    int code;
    const char* name;
    int width, height, tpf, tps;
    bool interlaced;
};
class AjaFormats : public ::testing::TestWithParam<FormatRow> {};

TEST_P(AjaFormats, CodeGivesNameSizeRateAndScan)
{
    const FormatRow& r = GetParam();
    AjaMediaType t(r.code);
    EXPECT_EQ(t.GetName(), r.name);
    EXPECT_EQ(t.GetFormatName(), "DV");
    EXPECT_EQ(t.GetFormat(), 9);
    EXPECT_EQ(t.GetWidth(), r.width);
    EXPECT_EQ(t.GetHeight(), r.height);
    int tpf = 0, tps = 0;
    t.GetFrameDuration(tpf, tps);
    EXPECT_EQ(tpf, r.tpf);
    EXPECT_EQ(tps, r.tps);
    EXPECT_EQ(t.IsInterlaced(), r.interlaced);
    EXPECT_FALSE(t.Has3D());
}

INSTANTIATE_TEST_SUITE_P(Table, AjaFormats,
                         ::testing::Values(FormatRow{1, "1080i_5000", 1920, 1080, 1000, 25000, true},
                                           FormatRow{2, "1080i_5994", 1920, 1080, 1001, 30000, true},
                                           FormatRow{3, "1080i_6000", 1920, 1080, 1000, 30000, true},
                                           FormatRow{4, "720p_5994", 1280, 720, 1001, 60000, false},
                                           FormatRow{6, "1080psf_2398", 1920, 1080, 1001, 24000, false},
                                           FormatRow{10, "1080p_2500", 1920, 1080, 1000, 25000, false},
                                           FormatRow{27, "1080psf_2K_2500", 1920, 1080, 1000, 25000, false},
                                           FormatRow{32, "525_5994", 720, 480, 1001, 60000, true},
                                           FormatRow{33, "625_5000", 720, 576, 1000, 50000, true},
                                           FormatRow{66, "2K_2398", 720, 480, 1000, 30000, false},
                                           FormatRow{0, "UNKNOWN", 720, 480, 1000, 30000, false},
                                           FormatRow{30, "UNKNOWN", 720, 480, 1000, 30000, false},
                                           FormatRow{99, "UNKNOWN", 720, 480, 1000, 30000, false}),
                         [](const auto& info) { return "Code" + std::to_string(info.param.code); });

TEST_F(Aja, ListsTheSameThirtyOneFormatsForEveryInput)
{
    auto dev = plugAndFind();
    for (std::int64_t input : {0, 3, 77}) {
        std::vector<MediaTypePtr> list{std::make_shared<AjaMediaType>(1)};
        dev->GetVideoInputMediaTypes(input, list);
        ASSERT_EQ(list.size(), 31u);
        EXPECT_EQ(list.front()->GetName(), "1080i_5000");
        EXPECT_EQ(list[26]->GetName(), "1080psf_2K_2500");
        EXPECT_EQ(list[27]->GetName(), "525_5994");
        EXPECT_EQ(list.back()->GetName(), "525_2400");
    }
}

TEST_F(Aja, InitReadsTheCardsSourceAndSignal)
{
    card = simcards::plugAjaCard(0);
    card.board->videoSource = 3;
    card.board->signalFormat = 10;
    auto dev = findAjaDeviceByPath(card.paths.videoPath);
    ASSERT_TRUE(dev);
    EXPECT_TRUE(dev->initialised());
    EXPECT_EQ(dev->GetName(), "AJA Capture 0");
    EXPECT_EQ(dev->GetDeviceId(), card.paths.videoPath);
    EXPECT_EQ(dev->GetActiveVideoInput(), 3);
    EXPECT_EQ(dev->GetCurrentMediaType()->GetName(), "1080p_2500");
    EXPECT_EQ(dev->SaveConfig(), "AjaDeviceConfig:InputIndex=3:AudioInputIndex=0:VideoFormat=10");
}

TEST_F(Aja, CardWithoutSignalAnswerKeepsFormatOneAndSavesNothingUntilInitSucceeds)
{
    card = simcards::plugAjaCard(0);
    card.board->signalFormat = 33;
    dshow::injectFault("AjaControl::GetSourceVideoFormat", E_FAIL);
    auto dev = findAjaDeviceByPath(card.paths.videoPath);
    ASSERT_TRUE(dev);
    EXPECT_FALSE(dev->initialised());
    EXPECT_EQ(dev->SaveConfig(), "");
    // The next question to the device asks the card again, which now answers.
    EXPECT_EQ(dev->GetCurrentMediaType()->GetName(), "625_5000");
    EXPECT_TRUE(dev->initialised());
    EXPECT_NE(dev->SaveConfig(), "");
}

TEST_F(Aja, SetMediaTypeSendsEveryOptionInOrder)
{
    card = simcards::plugAjaCard(2);
    auto dev = findAjaDeviceByPath(card.paths.videoPath);
    ASSERT_TRUE(dev->ActivateVideoInput(2));
    ASSERT_TRUE(dev->ActivateAudioInput(1));
    clearCalls(*card.board);
    EXPECT_TRUE(dev->SetMediaType(std::make_shared<AjaMediaType>(32)));
    const std::vector<std::string> expected = {"GetBoardNumber",        "SetBoardNumber(2)", "SetVideoSource(2)",
                                               "SetReferenceSource(1)", "SetFourCC(1)",      "SetAudioSource(1)",
                                               "SetVideoFormat(32)"};
    EXPECT_EQ(calls(*card.board), expected);
    EXPECT_EQ(card.board->videoFormat, 32);
    EXPECT_EQ(dev->GetCurrentMediaType()->GetName(), "525_5994");

    AM_MEDIA_TYPE mt{};
    makeVideoInfoType(mt, MEDIASUBTYPE_YUY2, 720, 480, 16, 333667);
    clearCalls(*card.board);
    EXPECT_FALSE(dev->SetMediaType(std::make_shared<DShowMediaType>(mt)));
    EXPECT_TRUE(calls(*card.board).empty());
    FreeMediaType(mt);
}

struct OptionFault {
    const char* step;
    bool result;
    std::size_t callsMade; // the failing call included
};
class AjaOptionFaults : public Aja, public ::testing::WithParamInterface<OptionFault> {};

TEST_P(AjaOptionFaults, BoardStepsGoOnAndLaterStepsStop)
{
    const OptionFault& f = GetParam();
    auto dev = plugAndFind(1);
    clearCalls(*card.board);
    dshow::injectFault(f.step, E_FAIL);
    EXPECT_EQ(dev->SetOptions(), f.result);
    EXPECT_EQ(calls(*card.board).size(), f.callsMade);
}

INSTANTIATE_TEST_SUITE_P(Steps, AjaOptionFaults,
                         ::testing::Values(OptionFault{"AjaControl::GetBoardNumber", true, 7},
                                           OptionFault{"AjaControl::SetBoardNumber", true, 7},
                                           OptionFault{"AjaControl::SetVideoSource", false, 3},
                                           OptionFault{"AjaControl::SetReferenceSource", false, 4},
                                           OptionFault{"AjaControl::SetFourCC", false, 5},
                                           OptionFault{"AjaControl::SetAudioSource", false, 6},
                                           OptionFault{"AjaControl::SetVideoFormat", false, 7}),
                         [](const auto& info) { return std::string(info.param.step).substr(12); });

TEST_F(Aja, WithoutTheControlInterfaceOptionsPassAndNothingIsSaved)
{
    auto dev = plugAndFind();
    dshow::injectFault("QueryInterface:IAjaControl", E_NOINTERFACE, 100);
    clearCalls(*card.board);
    EXPECT_TRUE(dev->SetOptions());
    EXPECT_EQ(dev->SaveConfig(), "");
    std::uint32_t dropped = 0;
    EXPECT_EQ(dev->GetDroppedFrameCount(dropped), E_FAIL);
    EXPECT_TRUE(calls(*card.board).empty());
}

TEST_F(Aja, ConfigurationTextRoundTripsOntoAnotherDevice)
{
    auto first = plugAndFind(0);
    ASSERT_TRUE(first->ActivateVideoInput(3));
    ASSERT_TRUE(first->ActivateAudioInput(2));
    ASSERT_TRUE(first->SetMediaType(std::make_shared<AjaMediaType>(19)));
    const std::string text = first->SaveConfig();
    EXPECT_EQ(text, "AjaDeviceConfig:InputIndex=3:AudioInputIndex=2:VideoFormat=19");

    auto other = simcards::plugAjaCard(1);
    dshow::injectFault("AjaControl::GetSourceVideoFormat", E_FAIL);
    auto second = findAjaDeviceByPath(other.paths.videoPath);
    ASSERT_FALSE(second->initialised());
    clearCalls(*other.board);
    ASSERT_TRUE(second->LoadConfig(text.data(), int(text.size())));
    EXPECT_TRUE(calls(*other.board).empty()) << "loading sends nothing to the card";
    EXPECT_EQ(second->SaveConfig(), text);
    EXPECT_EQ(second->GetActiveVideoInput(), 3);
    EXPECT_EQ(second->GetActiveAudioInput(), 2);
    EXPECT_EQ(second->GetCurrentMediaType()->GetName(), "1080p_5994");
}

class AjaCorruptText : public Aja, public ::testing::WithParamInterface<const char*> {};

TEST_P(AjaCorruptText, IsRefusedWholeWithNothingChanged)
{
    auto dev = plugAndFind();
    ASSERT_TRUE(dev->ActivateVideoInput(2));
    ASSERT_TRUE(dev->ActivateAudioInput(1));
    ASSERT_TRUE(dev->SetMediaType(std::make_shared<AjaMediaType>(5)));
    const std::string before = dev->SaveConfig();
    const std::string text = GetParam();
    EXPECT_FALSE(dev->LoadConfig(text.data(), int(text.size())));
    EXPECT_EQ(dev->SaveConfig(), before);
}

INSTANTIATE_TEST_SUITE_P(Texts, AjaCorruptText,
                         ::testing::Values("AjaDeviceConfig:InputIndex=4:AudioInputIndex=0:VideoFormat=x",
                                           "AjaDeviceConfig:InputIndex=4:AudioInputIndex=0",
                                           "AjaDeviceConfig:InputIndex=4:AudioInputIndex=:VideoFormat=3",
                                           "AjaDeviceConfig:InputIndex=5:AudioInputIndex=0:VideoFormat=3",
                                           "AjaDeviceConfig:InputIndex=-1:AudioInputIndex=0:VideoFormat=3",
                                           "AjaDeviceConfig:InputIndex=0:AudioInputIndex=3:VideoFormat=3",
                                           "AjaDeviceConfig:InputIndex=0:AudioInputIndex=0:VideoFormat=70000",
                                           "AjaDeviceConfig:InputIndex=0:AudioInputIndex=0:VideoFormat=%zz",
                                           "AjaDeviceConfig:InputIndex=0:AudioInputIndex=0:VideoFormat",
                                           "BMDeviceConfig:InputIndex=0:AudioInputIndex=0:VideoFormat=3", ""));

TEST_F(Aja, DevicesAreFoundByPathAndKeptOncePerCard)
{
    auto a = simcards::plugAjaCard(0, "AJA One");
    auto b = simcards::plugAjaCard(1, "AJA Two");
    DeviceRegistry::instance().plug(testCameraEntry("cam", "Camera"));
    auto devA = findAjaDeviceByPath(a.paths.videoPath);
    auto devB = findAjaDeviceByPath(b.paths.videoPath);
    ASSERT_TRUE(devA && devB);
    EXPECT_NE(devA, devB);
    EXPECT_EQ(devA->GetName(), "AJA One");
    EXPECT_EQ(devB->GetName(), "AJA Two");
    EXPECT_EQ(findAjaDeviceByPath(a.paths.videoPath), devA);
    EXPECT_FALSE(findAjaDeviceByPath("cam")) << "a camera is no AJA device";
    EXPECT_FALSE(findAjaDeviceByPath("\\\\?\\pci#nothing#0#video"));

    // The graph code's filter of the same card is the listed device.
    EXPECT_EQ(ajaDeviceOfFilter(devA->GetCaptureFilter()), devA);
    EXPECT_TRUE(registerAjaFilter(devB->GetCaptureFilter()));
    auto plain = std::make_shared<TestPatternFilter>();
    EXPECT_FALSE(registerAjaFilter(plain));
    EXPECT_FALSE(ajaDeviceOfFilter(plain));
}

TEST_F(Aja, ClassifiedAsCaptureCardWithItsConfigurator)
{
    auto a = simcards::plugAjaCard(0);
    DeviceRegistry::instance().plug(testCameraEntry("cam", "Camera"));
    CaptureDeviceInfoList list;
    EnumCaptureDevices(list, CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(list.size(), 2u);
    const CaptureDeviceInfo& cardInfo = list[0];
    EXPECT_EQ(cardInfo.deviceId, a.paths.videoPath);
    EXPECT_EQ(cardInfo.typeText, capture_type::CaptureCard);
    EXPECT_TRUE(cardInfo.cardFlag);
    EXPECT_TRUE(hasCardConfigurator(cardInfo));
    EXPECT_EQ(findAjaDevice(cardInfo), findAjaDeviceByPath(a.paths.videoPath));
    EXPECT_EQ(list[1].typeText, capture_type::WebCam);
    EXPECT_FALSE(hasCardConfigurator(list[1]));
}

TEST_F(Aja, DroppedFrameCountComesFromTheCard)
{
    auto dev = plugAndFind();
    card.board->dropped = 7;
    std::uint32_t count = 0;
    EXPECT_EQ(dev->GetDroppedFrameCount(count), S_OK);
    EXPECT_EQ(count, 7u);
    dshow::injectFault("AjaControl::GetDroppedCount", E_UNEXPECTED);
    EXPECT_EQ(dev->GetDroppedFrameCount(count), E_UNEXPECTED);
}

TEST_F(Aja, ListIsEmptiedWhenItsLastUserGoes)
{
    auto dev = plugAndFind();
    std::weak_ptr<AjaDevice> weak = dev;
    dev.reset();
    releaseCardListUser();
    EXPECT_TRUE(weak.expired());
    addCardListUser();
    EXPECT_TRUE(findAjaDeviceByPath(card.paths.videoPath)) << "found again at the next use";
}

} // namespace
