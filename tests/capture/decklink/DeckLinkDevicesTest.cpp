// Finding DeckLink boards: the start-up enumeration, the driver version, and the card list of
// the capture facade following boards that arrive and leave, while capturing too.
#include "DeckLinkTestSupport.h"

#include "capture/CaptureManager.h"
#include "tests/core/support/LogCapture.h"

#include <chrono>
#include <thread>

using decklink_sim::Board;
using decklink_sim::BoardSpec;

namespace {

BoardSpec model(const std::string& name)
{
    BoardSpec plan;
    plan.modelName = name;
    return plan;
}

bool hasLine(const LogCapture& log, const std::string& text)
{
    for (const auto& line : log.lines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

using Enumeration = DeckLinkTest;

TEST_F(Enumeration, BoardsOfOneModelAreCountedFromZero)
{
    auto a = decklink_sim::plugBoard(model("DeckLink Duo Sim"));
    auto b = decklink_sim::plugBoard(model("DeckLink Quad Sim"));
    auto c = decklink_sim::plugBoard(model("DeckLink Duo Sim"));
    BoardSpec noConfiguration = model("DeckLink Broken Sim");
    noConfiguration.hasConfiguration = false;
    auto d = decklink_sim::plugBoard(noConfiguration);
    auto e = decklink_sim::plugBoard(model(""));
    LogCapture log;
    const CardDevices devices = enumerate();
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0]->GetDeviceId(), "DeckLinkSDK://DeckLink Duo Sim [0]");
    EXPECT_EQ(devices[1]->GetDeviceId(), "DeckLinkSDK://DeckLink Quad Sim [0]");
    EXPECT_EQ(devices[2]->GetDeviceId(), "DeckLinkSDK://DeckLink Duo Sim [1]");
    EXPECT_EQ(devices[0]->GetName(), "DeckLink Duo Sim");
    EXPECT_EQ(devices[2]->GetName(), "DeckLink Duo Sim");
    EXPECT_TRUE(hasLine(log, "AppendBlackMagicDevices: query IDeckLinkConfiguration interface failed"));
    EXPECT_TRUE(hasLine(log, "[3] DeckLink Duo Sim"));
    EXPECT_FALSE(hasLine(log, "[4]"));
}

TEST_F(Enumeration, NoDriverNoBoards)
{
    decklink_sim::plugBoard(model("DeckLink Duo Sim"));
    decklink_sim::setDriverInstalled(false);
    LogCapture log;
    EXPECT_TRUE(enumerate().empty());
    EXPECT_TRUE(hasLine(log, "A DeckLink iterator could not be created. Maybe DeckLink drivers not installed."));
    EXPECT_TRUE(hasLine(log, "DeckLink driver version: 0.0.0"));
    EXPECT_TRUE(hasLine(log, "Enumerating BlackMagic devices:"));
}

TEST_F(Enumeration, AnIteratorThatFailsEndsTheList)
{
    decklink_sim::plugBoard(model("DeckLink Duo Sim"));
    decklink_sim::plugBoard(model("DeckLink Quad Sim"));
    decklink_sim::injectDriverFault("Next", E_FAIL, 1);
    EXPECT_TRUE(enumerate().empty());
    EXPECT_EQ(enumerate().size(), 2u);
}

struct VersionCase {
    std::int64_t version;
    const char* text;
    bool usable;
};
class DriverVersion : public DeckLinkTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DriverVersion, TextAndUsability)
{
    decklink_sim::setApiVersion(GetParam().version);
    LogCapture log;
    IDeckLinkIterator* iterator = createDeckLinkIterator();
    ASSERT_NE(iterator, nullptr);
    std::string installed, required;
    EXPECT_EQ(getDeckLinkDriverVersion(&installed, &required, iterator), GetParam().usable);
    EXPECT_EQ(installed, GetParam().text);
    EXPECT_EQ(required, "9.0");
    EXPECT_TRUE(hasLine(log, std::string("DeckLink driver version: ") + GetParam().text));
    EXPECT_EQ(getDeckLinkDriverVersion(nullptr, nullptr, iterator), GetParam().usable);
    iterator->Release();
}

INSTANTIATE_TEST_SUITE_P(Versions, DriverVersion,
                         ::testing::Values(VersionCase{0x0A050100, "10.5.1", true},
                                           VersionCase{0x09000000, "9.0.0", true},
                                           VersionCase{0x08090900, "8.9.9", false},
                                           VersionCase{0x0100000000LL, "0.0.0", true},
                                           VersionCase{0, "0.0.0", true}),
                         [](const auto& info) { return "Version" + std::to_string(info.index); });

// The capture facade's card list: boards present at start-up, then arrivals and removals,
// each told to the program once.
class CardList : public DeckLinkTest {
protected:
    static std::vector<std::string> ids(CaptureManager& manager)
    {
        CaptureDeviceInfoList list;
        manager.EnumerateDevices(list);
        std::vector<std::string> out;
        for (const auto& info : list)
            if (info.cardFlag)
                out.push_back(info.deviceId);
        return out;
    }
};

TEST_F(CardList, FollowsBoardsThatArriveAndLeave)
{
    auto first = decklink_sim::plugBoard(model("DeckLink Duo Sim"));
    CaptureManager manager;
    EXPECT_EQ(ids(manager), std::vector<std::string>{"DeckLinkSDK://DeckLink Duo Sim [0]"});
    EXPECT_TRUE(events().empty()) << "boards present at start-up are no news";

    auto second = decklink_sim::plugBoard(model("DeckLink Duo Sim"));
    EXPECT_EQ(ids(manager),
              (std::vector<std::string>{"DeckLinkSDK://DeckLink Duo Sim [0]", "DeckLinkSDK://DeckLink Duo Sim [1]"}));
    decklink_sim::unplug(first);
    EXPECT_EQ(ids(manager), std::vector<std::string>{"DeckLinkSDK://DeckLink Duo Sim [1]"});
    decklink_sim::unplug(first);
    decklink_sim::replug(first);
    EXPECT_EQ(ids(manager),
              (std::vector<std::string>{"DeckLinkSDK://DeckLink Duo Sim [1]", "DeckLinkSDK://DeckLink Duo Sim [0]"}))
        << "a board plugged in again gets its id back";
    EXPECT_EQ(events(), (std::vector<std::pair<std::string, DeviceState>>{
                            {"DeckLinkSDK://DeckLink Duo Sim [1]", DeviceState::Arrived},
                            {"DeckLinkSDK://DeckLink Duo Sim [0]", DeviceState::Removed},
                            {"DeckLinkSDK://DeckLink Duo Sim [0]", DeviceState::Arrived}}));

    CaptureDeviceInfo info;
    ASSERT_TRUE(manager.SelectDevice("DeckLinkSDK://DeckLink Duo Sim [0]"));
    ASSERT_TRUE(manager.GetDeviceInfo(info));
    EXPECT_EQ(info.name, "DeckLink Duo Sim");
    EXPECT_EQ(info.typeText, "Capture card");
}

TEST_F(CardList, NoNoticesAfterTheFacadeIsGone)
{
    auto board = decklink_sim::plugBoard(model("DeckLink Duo Sim"));
    {
        CaptureManager manager;
    }
    decklink_sim::unplug(board);
    decklink_sim::replug(board);
    EXPECT_TRUE(events().empty());
}

TEST_F(CardList, AFailingStartIsReportedAndLeavesTheCardStopped)
{
    auto board = decklink_sim::plugBoard(model("DeckLink Duo Sim"));
    CaptureManager manager;
    ASSERT_TRUE(manager.SelectDevice("DeckLinkSDK://DeckLink Duo Sim [0]"));
    board->injectFault("StartStreams", E_FAIL);
    manager.StartMonitoring();
    EXPECT_FALSE(manager.IsRunning());
    EXPECT_EQ(errors, std::vector<BroadcastError>{BroadcastError::CameraOpen});
    manager.StartMonitoring();
    EXPECT_TRUE(manager.IsRunning());
    EXPECT_EQ(errors.size(), 1u);
}

// The board runs on its own clock thread and is pulled out while frames flow.
TEST_F(CardList, ABoardRemovedWhileCapturingIsToldAndStopsCleanly)
{
    decklink_sim::setManualClock(false);
    auto board = decklink_sim::plugBoard(model("DeckLink Duo Sim"));
    CaptureManager manager;
    const std::string id = "DeckLinkSDK://DeckLink Duo Sim [0]";
    RecordingTarget target;
    ASSERT_TRUE(manager.SelectDevice(id));
    manager.SetVideoCallbackTarget(&target, 1);
    manager.SetAudioCallbackTarget(&target, 1);
    manager.EnableAudio();
    manager.StartMonitoring();
    ASSERT_TRUE(manager.IsRunning());
    ASSERT_TRUE(target.waitPackets(6, 20000));

    decklink_sim::unplug(board);
    EXPECT_EQ(events(), (std::vector<std::pair<std::string, DeviceState>>{{id, DeviceState::Removed}}));
    EXPECT_TRUE(manager.IsRunning()) << "the selection keeps the device until the program stops it";
    const std::size_t afterRemoval = [&] {
        std::lock_guard<std::mutex> lock(target.mutex);
        return target.packets.size();
    }();
    manager.StopMonitoring();
    EXPECT_FALSE(manager.IsRunning());
    {
        std::lock_guard<std::mutex> lock(target.mutex);
        EXPECT_EQ(target.packets.size(), afterRemoval) << "nothing arrives from a removed board";
    }
    EXPECT_TRUE(ids(manager).empty()) << "the removed board is out of the list";

    decklink_sim::replug(board);
    EXPECT_EQ(events().back(), std::make_pair(id, DeviceState::Arrived));
    ASSERT_TRUE(manager.SelectDevice(id));
    manager.SetVideoCallbackTarget(&target, 1);
    target.clearPackets();
    manager.StartMonitoring();
    ASSERT_TRUE(manager.IsRunning());
    EXPECT_TRUE(target.waitPackets(2, 20000)) << "the board captures again";
    manager.StopMonitoring();
}

} // namespace
