#include "capture/cards/OspreyDevice.h"

#include "CardTestSupport.h"
#include "capture/DShowDevices.h"
#include "capture/DShowMediaType.h"

namespace {

using simcards::OspreyAudioSpec;

struct TypeRow {
    int standard, mode;
    const char* name;
    int width, height, tpf, tps;
};
class OspreyTypes : public ::testing::TestWithParam<TypeRow> {};

TEST_P(OspreyTypes, StandardAndAspectGiveNameSizeAndRate)
{
    const TypeRow& r = GetParam();
    OspreyMediaType t(r.standard, r.mode);
    EXPECT_EQ(t.GetName(), r.name);
    EXPECT_EQ(t.GetWidth(), r.width);
    EXPECT_EQ(t.GetHeight(), r.height);
    int tpf = 0, tps = 0;
    t.GetFrameDuration(tpf, tps);
    EXPECT_EQ(tpf, r.tpf);
    EXPECT_EQ(tps, r.tps);
    EXPECT_TRUE(t.IsInterlaced());
    EXPECT_EQ(t.GetFormat(), 9);
    EXPECT_EQ(t.GetFormatName(), "DV");
}

INSTANTIATE_TEST_SUITE_P(Table, OspreyTypes,
                         ::testing::Values(TypeRow{0x10, 2, "PAL-B 16:9", 1024, 576, 1000, 25000},
                                           TypeRow{0x200, 0, "PAL-M SqPx", 640, 480, 1001, 30000},
                                           TypeRow{0x1, 1, "NTSC CCIR-601", 720, 480, 1001, 30000},
                                           TypeRow{0x4000, 0, "SECAM-G SqPx", 768, 576, 1000, 25000},
                                           TypeRow{0x100000, 1, "PAL-N-Combo CCIR-601", 720, 576, 1000, 25000},
                                           TypeRow{0x800, 3, "PAL-60 16:9", 852, 480, 1001, 30000},
                                           TypeRow{0x30, 0, "NTSC SqPx", 640, 480, 1001, 30000}));

TEST(OspreyNames, StandardNamesReadBackIncludingSecamG)
{
    for (int standard : {0x1, 0x2, 0x4, 0x10, 0x20, 0x40, 0x80, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000,
                         0x8000, 0x10000, 0x20000, 0x40000, 0x80000, 0x100000})
        EXPECT_EQ(analogStandardFromName(analogStandardName(standard)), standard) << analogStandardName(standard);
    EXPECT_EQ(analogStandardFromName("SECAM-G"), 0x4000);
    EXPECT_EQ(analogStandardFromName("secam-g"), 0x1) << "names compare byte for byte";
    EXPECT_EQ(analogStandardFromName(""), 0x1);
    EXPECT_EQ(pixelAspectFromName("16:9"), 2);
    EXPECT_EQ(pixelAspectFromName("CCIR-601"), 1);
    EXPECT_EQ(pixelAspectFromName("wide"), 0);
}

struct AudioName {
    const char* name;
    const char* display;
    int kind;
};
class OspreyAudioNames : public ::testing::TestWithParam<AudioName> {};

TEST_P(OspreyAudioNames, SecondWordNamesTheConnector)
{
    const AudioName& a = GetParam();
    const CaptureInputInfo info = makeOspreyAudioInput(a.name, 4);
    EXPECT_EQ(info.id, 4);
    EXPECT_EQ(info.name, a.display);
    EXPECT_EQ(info.kind, a.kind);
}

INSTANTIATE_TEST_SUITE_P(Table, OspreyAudioNames,
                         ::testing::Values(AudioName{"osprey unbalanced 2", "Analog # 2", AudioAnalog},
                                           AudioName{"osprey aesebu", "AES/EBU", AudioAesEbu},
                                           AudioName{"osprey balanced", "Analog XLR", AudioAnalogXlr},
                                           AudioName{"osprey sdi-3/4 left pair", "SDI 3/4 # left pair", AudioSdi},
                                           AudioName{"osprey opt", "Optical S/PDIF", AudioOpticalSpdif},
                                           AudioName{"osprey rca 1", "S/PDIF # 1", AudioSpdif},
                                           AudioName{"osprey dv1394", "DV (1394)", AudioDv},
                                           AudioName{"osprey-audio", "Audio", AudioOther},
                                           AudioName{"osprey mic 3", "Audio # 3", AudioOther},
                                           AudioName{"osprey Unbalanced", "Audio", AudioOther}));

class Osprey : public CardTest {
protected:
    std::vector<std::shared_ptr<OspreyDevice>> devices()
    {
        std::vector<std::shared_ptr<OspreyDevice>> list;
        enumerateOspreyDevices(list);
        return list;
    }
    std::shared_ptr<OspreyDevice> plugOne(std::vector<PhysicalConnectorType> connectors,
                                          std::vector<OspreyAudioSpec> audio)
    {
        card = simcards::plugOspreyCard(0, "Osprey Card 0", std::move(connectors), std::move(audio));
        auto list = devices();
        return list.size() == 1 ? list[0] : nullptr;
    }
    simcards::Card<simcards::OspreyBoard> card;
};

TEST_F(Osprey, VideoInputsAreNumberedPerConnectorTypeWithRoutingIds)
{
    auto dev = plugOne({PhysConn_Video_Composite, PhysConn_Video_SVideo, PhysConn_Video_Tuner, PhysConn_Video_SVideo,
                        PhysConn_Video_SerialDigital, PhysConn_Video_1394},
                       {{"Osprey Unbalanced 1", true}});
    ASSERT_TRUE(dev);
    const auto inputs = dev->GetVideoInputs();
    const std::vector<std::tuple<std::int64_t, std::string, int>> expected = {
        {0, "Composite #1", VideoComposite}, {1, "S-Video #1", VideoSVideo}, {3, "S-Video #2", VideoSVideo},
        {4, "SDI #1", VideoSdi},             {5, "DV (1394) #1", VideoDv}};
    ASSERT_EQ(inputs.size(), expected.size());
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(inputs[i].id, std::get<0>(expected[i]));
        EXPECT_EQ(inputs[i].name, std::get<1>(expected[i]));
        EXPECT_EQ(inputs[i].kind, std::get<2>(expected[i]));
    }
    EXPECT_EQ(dev->GetName(), "Osprey Card 0");
    EXPECT_EQ(dev->GetAudioInputs().size(), 1u);
    EXPECT_EQ(dev->GetAudioInputs()[0].name, "Analog # 1");
    EXPECT_EQ(dev->GetActiveAudioInput(), 0);

    EXPECT_TRUE(dev->ActivateVideoInput(3));
    EXPECT_EQ(dev->GetActiveVideoInput(), 3);
    clearCalls(*card.board);
    EXPECT_FALSE(dev->ActivateVideoInput(6));
    EXPECT_FALSE(dev->ActivateVideoInput(-1));
    for (const auto& c : calls(*card.board))
        EXPECT_EQ(c.rfind("SetRoute", 0), std::string::npos) << "the route is not asked for past the inputs";
    EXPECT_EQ(dev->GetActiveVideoInput(), 3);
}

TEST_F(Osprey, CardThatCannotCountItsInputsHasNoInputs)
{
    dshow::injectFault("OspreyRouting::GetCapabilities", E_FAIL);
    auto dev = plugOne({PhysConn_Video_Composite}, {{"Osprey Unbalanced 1", true}});
    ASSERT_TRUE(dev);
    EXPECT_TRUE(dev->GetVideoInputs().empty());
    EXPECT_TRUE(dev->GetAudioInputs().empty());
    EXPECT_EQ(dev->GetActiveAudioInput(), -1);
    EXPECT_FALSE(dev->GetAudioCaptureFilter());
}

TEST_F(Osprey, OffersTwelveFormatsForAnyInput)
{
    auto dev = plugOne({PhysConn_Video_Composite}, {});
    for (std::int64_t input : {0, 9}) {
        std::vector<MediaTypePtr> list;
        dev->GetVideoInputMediaTypes(input, list);
        std::vector<std::string> names;
        for (const auto& t : list)
            names.push_back(t->GetName());
        const std::vector<std::string> expected = {"NTSC SqPx",    "NTSC 16:9",    "NTSC-JP SqPx", "NTSC-JP 16:9",
                                                   "PAL-B SqPx",   "PAL-B 16:9",   "PAL-M SqPx",   "PAL-M 16:9",
                                                   "PAL-N SqPx",   "PAL-N 16:9",   "SECAM-B SqPx", "SECAM-B 16:9"};
        EXPECT_EQ(names, expected);
    }
}

TEST_F(Osprey, SetMediaTypeAppliesAllFourAndReportsTheirResult)
{
    auto dev = plugOne({PhysConn_Video_Composite}, {});
    card.board->control = 0xFFFFFFFF;
    clearCalls(*card.board);
    EXPECT_TRUE(dev->SetMediaType(std::make_shared<OspreyMediaType>(0x10, 2)));
    EXPECT_EQ(card.board->tvFormat, 0x10);
    EXPECT_EQ(card.board->pictureFormat, 0x12u) << "the driver's other bits stay";
    EXPECT_EQ(card.board->control, 0xFCFBFFFFu);
    EXPECT_EQ(dev->GetCurrentMediaType()->GetName(), "PAL-B 16:9");

    // A refused standard: the other steps still run, and the result says so.
    clearCalls(*card.board);
    EXPECT_FALSE(dev->SetMediaType(std::make_shared<OspreyMediaType>(0x30, 0)));
    EXPECT_EQ(card.board->pictureFormat, 0x10u);
    EXPECT_EQ(calls(*card.board).size(), 7u) << "put, get+set aspect, get+set control twice";

    dshow::injectFault("OspreyDevice::SetControl", E_FAIL);
    EXPECT_FALSE(dev->SetMediaType(std::make_shared<OspreyMediaType>(0x1, 0)));

    AM_MEDIA_TYPE mt{};
    makeVideoInfoType(mt, MEDIASUBTYPE_YUY2, 640, 480, 16, 333667);
    clearCalls(*card.board);
    EXPECT_FALSE(dev->SetMediaType(std::make_shared<DShowMediaType>(mt)));
    EXPECT_TRUE(calls(*card.board).empty());
    FreeMediaType(mt);
}

TEST_F(Osprey, ConfigurationTextRoundTripsEveryStandardIncludingSecamG)
{
    auto dev = plugOne({PhysConn_Video_Composite, PhysConn_Video_SVideo}, {{"Osprey Unbalanced 1", true},
                                                                          {"Osprey Balanced 2", true}});
    ASSERT_TRUE(dev->ActivateVideoInput(1));
    ASSERT_TRUE(dev->ActivateAudioInput(1));
    card.board->tvFormat = 0x1;
    card.board->pictureFormat = 2;
    EXPECT_EQ(dev->SaveConfig(), "OspreyDeviceConfig:InputIndex=1:AudioInputIndex=1:VideoStd=NTSC:AspectRatio=16%3a9");

    for (long standard : {0x1L, 0x2L, 0x4L, 0x10L, 0x800L, 0x4000L, 0x8000L, 0x100000L}) {
        card.board->tvFormat = standard;
        card.board->pictureFormat = 1;
        const std::string text = dev->SaveConfig();
        card.board->tvFormat = 0x200;
        card.board->pictureFormat = 0;
        ASSERT_TRUE(dev->LoadConfig(text.data(), int(text.size()))) << text;
        EXPECT_EQ(card.board->tvFormat, standard) << text;
        EXPECT_EQ(card.board->pictureFormat, 1u);
        EXPECT_EQ(dev->SaveConfig(), text);
    }
}

TEST_F(Osprey, WithoutAudioDevicesMinusOneRoundTrips)
{
    auto dev = plugOne({PhysConn_Video_Composite, PhysConn_Video_SerialDigital}, {});
    card.board->route = 1;
    const std::string text = dev->SaveConfig();
    EXPECT_EQ(text, "OspreyDeviceConfig:InputIndex=1:AudioInputIndex=-1:VideoStd=NTSC:AspectRatio=SqPx");
    card.board->route = 0;
    card.board->tvFormat = 0x10;
    ASSERT_TRUE(dev->LoadConfig(text.data(), int(text.size())));
    EXPECT_EQ(card.board->route, 1u);
    EXPECT_EQ(card.board->tvFormat, 0x1);
    EXPECT_EQ(dev->GetActiveAudioInput(), -1);
}

TEST_F(Osprey, UnknownNamesTakeTheDefaults)
{
    auto dev = plugOne({PhysConn_Video_Composite}, {});
    card.board->tvFormat = 0x10;
    card.board->pictureFormat = 2;
    const std::string text = "OspreyDeviceConfig:InputIndex=0:AudioInputIndex=-1:VideoStd=SECAM-Z:AspectRatio=4%3a3";
    ASSERT_TRUE(dev->LoadConfig(text.data(), int(text.size())));
    EXPECT_EQ(card.board->tvFormat, 0x1);
    EXPECT_EQ(card.board->pictureFormat & 3u, 0u);
}

class OspreyCorruptText : public Osprey, public ::testing::WithParamInterface<const char*> {};

TEST_P(OspreyCorruptText, IsRefusedWithNothingSentToTheCard)
{
    auto dev = plugOne({PhysConn_Video_Composite, PhysConn_Video_SVideo}, {{"Osprey Unbalanced 1", true}});
    clearCalls(*card.board);
    const std::string text = GetParam();
    EXPECT_FALSE(dev->LoadConfig(text.data(), int(text.size())));
    EXPECT_TRUE(calls(*card.board).empty());
    EXPECT_EQ(dev->GetActiveAudioInput(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, OspreyCorruptText,
    ::testing::Values("OspreyDeviceConfig:InputIndex=1:AudioInputIndex=:VideoStd=PAL-B:AspectRatio=SqPx",
                      "OspreyDeviceConfig:InputIndex=one:AudioInputIndex=0:VideoStd=PAL-B:AspectRatio=SqPx",
                      "OspreyDeviceConfig:AudioInputIndex=0:VideoStd=PAL-B:AspectRatio=SqPx",
                      "OspreyDeviceConfig:InputIndex=1:AudioInputIndex=-:VideoStd=PAL-B",
                      "OspreyDeviceConfig:InputIndex=1:AudioInputIndex=2147483648:VideoStd=PAL-B",
                      "OspreyDeviceConfig:InputIndex=4294967296:AudioInputIndex=0:VideoStd=PAL-B",
                      "OspreyDeviceConfig:InputIndex=1:AudioInputIndex=0:VideoStd=%4", "AjaDeviceConfig:InputIndex=1"));

TEST_F(Osprey, AudioInputSelectionStaysInsideTheList)
{
    auto dev = plugOne({PhysConn_Video_Composite}, {{"Osprey Unbalanced 1", true}, {"Osprey Aesebu", true}});
    ASSERT_EQ(dev->GetAudioInputs().size(), 2u);
    EXPECT_TRUE(dev->ActivateAudioInput(1));
    EXPECT_FALSE(dev->ActivateAudioInput(-1));
    EXPECT_FALSE(dev->ActivateAudioInput(2));
    EXPECT_EQ(dev->GetActiveAudioInput(), 1);
    EXPECT_TRUE(dev->GetAudioCaptureFilter());
}

TEST_F(Osprey, EachCardGetsTheAudioDevicesOfItsOwnPath)
{
    auto a = simcards::plugOspreyCard(0, "Osprey Card", {PhysConn_Video_Composite},
                                      {{"Osprey Unbalanced 1", true}, {"Osprey Unbalanced 2", true}});
    auto b = simcards::plugOspreyCard(1, "Osprey Card", {PhysConn_Video_SVideo}, {{"Osprey Aesebu 1", true}},
                                      u"Osprey Card B");
    auto list = devices();
    ASSERT_EQ(list.size(), 2u);
    ASSERT_EQ(list[0]->GetAudioInputs().size(), 2u);
    EXPECT_EQ(list[0]->GetAudioInputs()[1].name, "Analog # 2");
    ASSERT_EQ(list[1]->GetAudioInputs().size(), 1u);
    EXPECT_EQ(list[1]->GetAudioInputs()[0].name, "AES/EBU # 1");
    EXPECT_EQ(list[1]->GetAudioInputs()[0].id, 0);

    // Both DirectShow devices have the same friendly name: each finds its own card by path.
    CaptureDeviceInfo infoA, infoB;
    infoA.name = infoB.name = "Osprey Card";
    infoA.deviceId = a.paths.videoPath;
    infoB.deviceId = b.paths.videoPath;
    EXPECT_EQ(findOspreyDevice(infoA), list[0]);
    EXPECT_EQ(findOspreyDevice(infoB), list[1]);
    EXPECT_TRUE(hasCardConfigurator(infoB));

    // An audio device that names no card of the scan is offered to every card.
    simcards::unplugCard(a.paths);
    simcards::unplugCard(b.paths);
    releaseCardListUser();
    addCardListUser();
    a = simcards::plugOspreyCard(0, "Osprey Card", {PhysConn_Video_Composite}, {{"Osprey Unbalanced 1", true}});
    b = simcards::plugOspreyCard(1, "Osprey Card", {PhysConn_Video_Composite}, {});
    DeviceEntry loose;
    loose.category = KSCATEGORY_CAPTURE;
    loose.friendlyName = "Osprey Rca Audio";
    loose.create = [] { return std::make_shared<simcards::CardAudioFilter>(simcards::CLSID_OspreyAudioCapture, 2); };
    DeviceRegistry::instance().plug(loose);
    list = devices();
    ASSERT_EQ(list.size(), 2u);
    ASSERT_EQ(list[0]->GetAudioInputs().size(), 2u);
    EXPECT_EQ(list[0]->GetAudioInputs()[1].name, "S/PDIF # audio");
    ASSERT_EQ(list[1]->GetAudioInputs().size(), 1u);
    EXPECT_EQ(list[1]->GetAudioInputs()[0].name, "S/PDIF # audio");
}

TEST_F(Osprey, CacheScansAgainAfterItsLastUserGoes)
{
    simcards::plugOspreyCard(0, "Osprey Card 0", {PhysConn_Video_Composite}, {});
    ASSERT_EQ(devices().size(), 1u);
    simcards::plugOspreyCard(1, "Osprey Card 1", {PhysConn_Video_Composite}, {});
    EXPECT_EQ(devices().size(), 1u) << "a built cache only copies";
    releaseCardListUser();
    addCardListUser();
    EXPECT_EQ(devices().size(), 2u);
}

TEST_F(Osprey, NonOspreyDevicesHaveNoOspreyConfigurator)
{
    simcards::plugOspreyCard(0, "Osprey Card 0", {PhysConn_Video_Composite}, {});
    DeviceRegistry::instance().plug(testCameraEntry("cam", "Osprey Card 0"));
    CaptureDeviceInfo info;
    info.name = "Osprey Card 0";
    info.deviceId = "cam";
    EXPECT_FALSE(findOspreyDevice(info)) << "the camera's filter is no Osprey filter";
}

} // namespace
