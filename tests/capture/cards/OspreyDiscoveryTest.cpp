#include "capture/cards/OspreyDiscovery.h"

#include "CardTestSupport.h"
#include "capture/GrabContext.h"

namespace {

using simcards::OspreyAudioSpec;

class OspreyScan : public CardTest {};

TEST_F(OspreyScan, VideoScanTakesCardsByTheirCaseSensitiveMarker)
{
    simcards::plugOspreyCard(0, "Osprey 1", {PhysConn_Video_Composite}, {});
    simcards::plugOspreyCard(1, "osprey lower", {PhysConn_Video_Composite}, {});
    simcards::plugOspreyCard(2, "Osprey 1", {PhysConn_Video_SVideo}, {});
    DeviceRegistry::instance().plug(testCameraEntry("cam", "Camera"));
    OspreyDeviceEnum cards;
    ASSERT_EQ(cards.GetCount(), 2) << "two cards of one name are both kept; the lower-case one is none";
    std::string name;
    ASSERT_TRUE(cards.GetName(1, name));
    EXPECT_EQ(name, "Osprey 1");
    EXPECT_FALSE(cards.GetName(2, name));
    EXPECT_FALSE(cards.GetName(-1, name));
    EXPECT_FALSE(cards.GetDevice(2));
    auto second = cards.GetDevice(1);
    ASSERT_TRUE(second);
    std::uint32_t type = 0;
    ASSERT_TRUE(second->GetInputType(0, type));
    EXPECT_EQ(type, std::uint32_t(PhysConn_Video_SVideo));
    EXPECT_TRUE(isOspreyFilter(second->GetFilter()));
    EXPECT_FALSE(isOspreyFilter(nullptr));
}

TEST_F(OspreyScan, EmptyCategoryIsScannedAgainButACompletedScanIsNot)
{
    OspreyDeviceEnum cards;
    EXPECT_EQ(cards.GetCount(), -1);
    simcards::plugOspreyCard(0, "Osprey 1", {PhysConn_Video_Composite}, {});
    EXPECT_EQ(cards.GetCount(), 1) << "the empty category left the scan to the next query";

    DeviceRegistry::instance().unplugAll();
    DeviceRegistry::instance().plug(testCameraEntry("cam", "Camera"));
    OspreyDeviceEnum none;
    EXPECT_EQ(none.GetCount(), -1);
    simcards::plugOspreyCard(1, "Osprey 2", {PhysConn_Video_Composite}, {});
    EXPECT_EQ(none.GetCount(), -1) << "a completed scan is not repeated";
}

TEST_F(OspreyScan, AudioDevicesAreKeptByDriverAnswerOrName)
{
    simcards::plugOspreyCard(0, "Osprey 1", {PhysConn_Video_Composite},
                             {{"Osprey Line", false},   // neither: refused
                              {"OSPREY AUDIO 2", false}, // old driver, capitals still a candidate
                              {"Osprey Line 3", true},  // the driver answers
                              {"Webcam Audio", true}}); // no marker word
    OspreyAudioDeviceEnum audio;
    ASSERT_EQ(audio.GetCount(), 2);
    std::string name;
    ASSERT_TRUE(audio.GetName(0, name));
    EXPECT_EQ(name, "osprey audio 2");
    ASSERT_TRUE(audio.GetName(1, name));
    EXPECT_EQ(name, "osprey line 3");
    EXPECT_TRUE(audio.GetDevice(1)->HasAvStreamDriver());
    EXPECT_FALSE(audio.GetDevice(0)->HasAvStreamDriver());
    EXPECT_EQ(audio.GetDevice(1)->devicePath(), "\\\\?\\pci#ven_osprey&dev_capture#card0#audio2");
}

TEST_F(OspreyScan, AudioCountsMinusOneWithoutCandidatesAndZeroWhenAllAreRefused)
{
    simcards::plugOspreyCard(0, "Osprey 1", {PhysConn_Video_Composite}, {{"Other Line", true}});
    OspreyAudioDeviceEnum none;
    EXPECT_EQ(none.GetCount(), -1);
    std::string name;
    EXPECT_FALSE(none.GetName(0, name));

    simcards::plugOspreyCard(1, "Osprey 2", {PhysConn_Video_Composite}, {{"Osprey Line", false}});
    OspreyAudioDeviceEnum refused;
    EXPECT_EQ(refused.GetCount(), 0);
    EXPECT_FALSE(refused.GetDevice(0));
}

TEST_F(OspreyScan, AtMostTwentyFourAudioDevices)
{
    std::vector<OspreyAudioSpec> specs;
    for (int i = 0; i < 25; ++i)
        specs.push_back({"Osprey Unbalanced " + std::to_string(i), true});
    simcards::plugOspreyCard(0, "Osprey 1", {PhysConn_Video_Composite}, specs);
    OspreyAudioDeviceEnum audio;
    EXPECT_EQ(audio.GetCount(), 24);
    std::string name;
    ASSERT_TRUE(audio.GetName(23, name));
    EXPECT_EQ(name, "osprey unbalanced 23");
}

TEST_F(OspreyScan, DriverOperationsUseTheBlockFields)
{
    auto card = simcards::plugOspreyCard(0, "Osprey 1", {PhysConn_Video_Composite, PhysConn_Video_SVideo}, {},
                                         u"Osprey card with a name far longer than its block");
    OspreyDeviceEnum cards;
    auto dev = cards.GetDevice(0);
    ASSERT_TRUE(dev);
    char16_t buffer[256];
    ASSERT_TRUE(dev->GetDeviceName(buffer));
    EXPECT_EQ(std::u16string(buffer), u"Osprey card with a name far longe") << "cut at the end of the block";

    clearCalls(*card.board);
    EXPECT_FALSE(dev->RouteInput(2));
    EXPECT_FALSE(dev->RouteInput(0xFFFFFFFFu));
    EXPECT_EQ(calls(*card.board), (std::vector<std::string>{"GetCapabilities", "GetCapabilities"}));
    EXPECT_TRUE(dev->RouteInput(1));
    std::uint32_t current = 0;
    ASSERT_TRUE(dev->GetCurrentInput(current));
    EXPECT_EQ(current, 1u);

    card.board->pictureFormat = 0xF1;
    std::uint32_t mode = 9;
    ASSERT_TRUE(dev->GetAspectMode(mode));
    EXPECT_EQ(mode, 1u);
    dshow::injectFault("OspreyPictureFormat::GetPictureFormat", E_FAIL);
    clearCalls(*card.board);
    EXPECT_FALSE(dev->SetAspectMode(2));
    EXPECT_EQ(calls(*card.board), std::vector<std::string>{"GetPictureFormat"}) << "nothing written after a failed read";
    EXPECT_TRUE(dev->SetAspectMode(2));
    EXPECT_EQ(card.board->pictureFormat, 0xF2u);

    card.board->control = 0x07040000;
    EXPECT_TRUE(dev->ClearControlBits24To25());
    EXPECT_EQ(card.board->control, 0x04040000u);
    EXPECT_TRUE(dev->ClearControlBit18());
    EXPECT_EQ(card.board->control, 0x04000000u);
    dshow::injectFault("OspreyDevice::GetControl", E_FAIL);
    clearCalls(*card.board);
    EXPECT_FALSE(dev->ClearControlBit18());
    EXPECT_EQ(calls(*card.board), std::vector<std::string>{"GetControl"});
}

TEST_F(OspreyScan, FailedBindLeavesAnEmptyDevice)
{
    simcards::plugOspreyCard(0, "Osprey 1", {PhysConn_Video_Composite}, {});
    dshow::injectFault("Moniker::BindToObject", E_FAIL);
    OspreyDeviceEnum cards;
    auto dev = cards.GetDevice(0);
    ASSERT_TRUE(dev);
    EXPECT_FALSE(dev->GetFilter());
    std::uint32_t count = 0;
    EXPECT_FALSE(dev->GetInputCount(count));
    long standard = 0;
    EXPECT_FALSE(dev->GetVideoStandard(standard));
    char16_t buffer[256];
    EXPECT_FALSE(dev->GetDeviceName(buffer));
}

} // namespace
