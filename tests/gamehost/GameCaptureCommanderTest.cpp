#include "gamehost/GameCaptureCommander.h"
#include "audio/AudioDeviceCommon.h"

#include "FakePageObject.h"
#include "tests/core/support/CommandRootFake.h"
#include "tests/core/support/PeerGroup.h"

#include "core/Command.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "gamehost/QGameCaptureWidget.h"
#include "ludocap/core/AgentHandles.h"
#include "ludocap/core/HudTexts.h"
#include "ludocap/core/SharedSection.h"
#include "os/SystemHelpers.h"
#include "platform/ludolink/Ludolink.h"
#include "tests/ludocap/core/RuntimeFolder.h"

#include <QCoreApplication>
#include <QTimerEvent>
#include <QTranslator>
#include <pugixml.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <atomic>
#include <memory>
#include <utility>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "gamehost_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

const std::vector<HookOffsetSlot> kD3D9Slots = {HookD3D9Present, HookD3D9Reset, HookD3D9SwapChainPresent};
const std::vector<HookOffsetSlot> kDxgiSlots = {HookDxgiPresent, HookDxgiRelease, HookDxgiCreateSwapChain,
                                                HookDxgiResizeBuffers};

// What a probe writes: a distinct non-zero offset per slot.
void writeOffsets(const std::vector<HookOffsetSlot>& wanted)
{
    for (HookOffsetSlot slot : wanted)
        sg_Dll->setHookOffset(slot, 0x1000 + 0x10 * static_cast<uint32_t>(slot));
}

class GameCaptureCommanderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        // The root as the controller sees it: it notes the game hooked last and says yes to a
        // status message.
        root.answer<GameHookedProcessInfoCmd>([this](GameHookedProcessInfoCmd& info) { lastHooked = info.fileName; });
        root.answer<TwitterStatusCmd>([](TwitterStatusCmd& twitter) { twitter.result = true; });
        seams.values = [this] { return values; };
        seams.storeCaptureGame = [this](bool on) { storedCaptureGame = on; };
        seams.commandRoot = &root;
        seams.now = [this] { return now; };
        seams.clockText = [] { return std::string("21:07"); };
        make();
    }
    void make()
    {
        commander.reset();
        commander = std::make_unique<GameCaptureCommander>(nullptr, "GameCaptureCommander", seams);
    }
    void TearDown() override { commander.reset(); }
    template <class C>
    void run(C& command)
    {
        commander->execCommand(&command);
    }
    void marker(int kind)
    {
        auto* packet = new CommandPacket();
        packet->kind = kind;
        commander->deliverCommandPacket(packet, 0);
    }
    int posted(int id) const { return postedCommands.count(id); }
    void pump(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            app().processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    RuntimeFolder folder;
    PostedCommands postedCommands;
    CommandRootFake root;
    std::string lastHooked;
    GameCaptureCommander::Seams seams;
    GameCaptureValues values;
    bool storedCaptureGame = false;
    double now = 10000.0;
    std::unique_ptr<GameCaptureCommander> commander;
};

TEST_F(GameCaptureCommanderTest, GameModePublishesTheListsAndSettingsAndTakesThemBack)
{
    values.ignoreProcesses = {"editor"};
    values.specialGames = {"quake3"};
    values.gameFpsLimit = 30;
    EnableGameModeCmd enable;
    run(enable);
    EXPECT_TRUE(sg_Dll->GetGameMode());
    EXPECT_EQ(sg_Dll->masterWindow(), static_cast<uint32_t>(::getpid()));
    EXPECT_TRUE(ludocap::isWindow(sg_Dll->masterWindow()));
    EXPECT_EQ(sg_Dll->GetFramePeriod(), 333333);
    EXPECT_TRUE(sg_Dll->GetTwitterStatus()) << "the page's Twitter status is asked for";
    EXPECT_EQ(ludocap::readProcessList(ludocap::ListSpecialProcesses), values.ignoreProcesses);
    EXPECT_EQ(ludocap::readProcessList(ludocap::ListSpecialGames), values.specialGames);
    EXPECT_TRUE(storedCaptureGame);
    DisableGameModeCmd disable;
    run(disable);
    EXPECT_FALSE(sg_Dll->GetGameMode());
    EXPECT_TRUE(ludocap::readProcessList(ludocap::ListSpecialProcesses).empty());
    EXPECT_FALSE(storedCaptureGame);
}

TEST_F(GameCaptureCommanderTest, GameReadyTellsWhetherTheAgentHookedAGame)
{
    GameReadyCmd before;
    run(before);
    EXPECT_EQ(before.result, GameReadiness::NoGame);
    EnableGameModeCmd enable;
    run(enable);
    GameReadyCmd none;
    run(none);
    EXPECT_EQ(none.result, GameReadiness::NoGame);
    ludocap::NamedEvent agent;
    ASSERT_TRUE(agent.open(ludocap::kGameHookedEvent));
    agent.reset();
    GameReadyCmd hooked;
    run(hooked);
    EXPECT_EQ(hooked.result, GameReadiness::Hooked);
}

TEST_F(GameCaptureCommanderTest, TheAgentsDisconnectPostsOneStop)
{
    EnableGameModeCmd enable;
    run(enable);
    marker(CommandPacket::Start);
    ASSERT_TRUE(commander->intake().recording());
    ludocap::NamedEvent agent;
    ASSERT_TRUE(agent.open(ludocap::kDisconnectEvent));
    agent.set();
    marker(CommandPacket::Tick);
    EXPECT_EQ(posted(StopBroadcastRequestCmd::kId), 1);
    marker(CommandPacket::Tick); // the next tick takes the normal road (a black picture)
    EXPECT_EQ(posted(StopBroadcastRequestCmd::kId), 1);
    marker(CommandPacket::Stop);
    EXPECT_FALSE(commander->intake().recording());
    EXPECT_TRUE(sg_Dll->get_RecordStop());
}

TEST_F(GameCaptureCommanderTest, AGameKilledWhileWatchedIsReleasedWithOneStop)
{
    EnableGameModeCmd enable;
    run(enable);
    const pid_t game = testpeer::forkPeer();
    if (game == 0) {
        ::pause();
        ::_exit(0);
    }
    sg_SharedFrame->m_dwProcessId = static_cast<uint32_t>(game);
    ludocap::NamedEvent agentHooked;
    ASSERT_TRUE(agentHooked.open(ludocap::kGameHookedEvent));
    agentHooked.reset();
    ludocap::WindowMessage start {ludocap::MsgWatchDog, 1, game};
    commander->widget().dispatch(start);
    ASSERT_TRUE(commander->watchDog().isRunning());
    ::kill(game, SIGKILL);
    ::waitpid(game, nullptr, 0);
    pump(500);
    EXPECT_EQ(root.count(StopBroadcastRequestCmd::kId) + posted(StopBroadcastRequestCmd::kId), 1);
    EXPECT_TRUE(agentHooked.wait(0)) << "released: no game is hooked";
    EXPECT_EQ(sg_SharedFrame->m_dwProcessId, 0u);
    EXPECT_TRUE(sg_Dll->get_RecordStop());
}

TEST_F(GameCaptureCommanderTest, HudToggleIsDebouncedAndThePositionMovesOnlyAfterAPush)
{
    sg_Dll->SetHUDVisible(false);
    ChangeMinimizeStateCmd toggle;
    run(toggle);
    now += 200;
    run(toggle);
    EXPECT_TRUE(sg_Dll->GetHUDVisible()) << "200 ms apart: one toggle";
    now += 600;
    run(toggle);
    EXPECT_FALSE(sg_Dll->GetHUDVisible()) << "600 ms apart: toggled again";

    sg_Dll->SetIndicatorPosition(IconTopLeft);
    GameChangeHUDPositionCmd next;
    run(next);
    EXPECT_EQ(sg_Dll->GetIndicatorPosition(), IconTopLeft) << "no settings pushed yet";
    for (const auto& [from, to] : {std::pair {8, 0}, std::pair {3, 4}}) {
        values.iconPosition = from;
        UpdateGameCaptureSettingsCmd push;
        run(push);
        run(next);
        EXPECT_EQ(sg_Dll->GetIndicatorPosition(), to) << "from " << from;
    }
    GameInteractiveModeCmd interactive;
    sg_Dll->SetInteractiveMode(false);
    sg_Dll->SetHUDVisible(false);
    run(interactive);
    EXPECT_FALSE(sg_Dll->GetInteractiveMode()) << "outside game mode nothing changes";
    EXPECT_FALSE(sg_Dll->GetHUDVisible());
}

// The interactive key in game mode: on, it shows a hidden HUD (the game draws no interactive
// mode without it); off, the HUD stays as it is.
TEST_F(GameCaptureCommanderTest, TheInteractiveKeyShowsAHiddenHudAndTakesOnlyInteractiveModeBack)
{
    EnableGameModeCmd enable;
    run(enable);
    const struct {
        bool interactiveBefore, visibleBefore, interactiveAfter, visibleAfter;
    } cases[] = {
        {false, false, true, true},
        {false, true, true, true},
        {true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("interactive ") + (c.interactiveBefore ? "on" : "off") + ", HUD " +
                     (c.visibleBefore ? "shown" : "hidden"));
        sg_Dll->SetInteractiveMode(c.interactiveBefore);
        sg_Dll->SetHUDVisible(c.visibleBefore);
        GameInteractiveModeCmd interactive;
        run(interactive);
        EXPECT_EQ(sg_Dll->GetInteractiveMode(), c.interactiveAfter);
        EXPECT_EQ(sg_Dll->GetHUDVisible(), c.visibleAfter);
    }
    sg_Dll->SetInteractiveMode(false);
}

TEST_F(GameCaptureCommanderTest, TheAgentsAttachReportNamesTheGame)
{
    ludocap::WindowMessage attach {ludocap::kCopyDataMessage};
    attach.copyDataKind = ludocap::CopyDataAttached;
    const char name[] = "my.game.exe";
    std::memcpy(attach.data, name, sizeof name);
    attach.dataSize = ludocap::kAttachedNameSize;
    commander->widget().dispatch(attach);
    EXPECT_EQ(lastHooked, "my.game.exe");
    GameHookedProcessCmd asked;
    run(asked);
    EXPECT_EQ(asked.processName, "my.game");
    ludocap::WindowMessage unterminated {ludocap::kCopyDataMessage};
    unterminated.copyDataKind = ludocap::CopyDataAttached;
    std::memset(unterminated.data, 'x', 8);
    unterminated.dataSize = 8; // no NUL: the name ends where the data does
    commander->widget().dispatch(unterminated);
    EXPECT_EQ(lastHooked, "xxxxxxxx");
    ludocap::WindowMessage detach {ludocap::kCopyDataMessage};
    detach.copyDataKind = ludocap::CopyDataDetached;
    commander->widget().dispatch(detach);
    GameHookedProcessCmd after;
    run(after);
    EXPECT_EQ(after.processName, "");
}

// A game whose frames cannot be read is shown to the user once, however often its agent says so;
// the next game that cannot be read is shown again.
TEST_F(GameCaptureCommanderTest, AGameThatCannotBeCapturedIsToldOnce)
{
    auto copyData = [](ludocap::CopyDataKind kind, const char* text) {
        ludocap::WindowMessage m {ludocap::kCopyDataMessage};
        m.copyDataKind = kind;
        std::memcpy(m.data, text, std::strlen(text) + 1);
        m.dataSize = ludocap::kAttachedNameSize;
        return m;
    };
    commander->widget().dispatch(copyData(ludocap::CopyDataAttached, "es.game"));
    for (int i = 0; i < 3; ++i)
        commander->widget().dispatch(copyData(ludocap::CopyDataCannotCapture, "its frames cannot be read"));
    EXPECT_EQ(posted(MessageBoxCmd::kId), 1);
    commander->widget().dispatch(copyData(ludocap::CopyDataAttached, "es.game"));
    commander->widget().dispatch(copyData(ludocap::CopyDataCannotCapture, "its frames cannot be read"));
    EXPECT_EQ(posted(MessageBoxCmd::kId), 2) << "the game started again is told of its own";
}

// The hooked game's end of the channel: what the studio sent, in order.
struct GameChannel {
    GameChannel() { EXPECT_TRUE(LulkCreateClient(1)); }
    ~GameChannel() { LulkDestroy(); }
    std::vector<std::pair<int, std::string>> take()
    {
        std::vector<std::pair<int, std::string>> got;
        while (LulkMessage* m = LulkRead())
            got.emplace_back(LulkGetType(m), LulkGetMessage(m));
        return got;
    }
};
using Sent = std::vector<std::pair<int, std::string>>;

class HudRelayCommands : public GameCaptureCommanderTest {
protected:
    void SetUp() override
    {
        GameCaptureCommanderTest::SetUp();
        values.ludolink = true;
        values.channel = "mychannel";
        EnableGameModeCmd enable;
        run(enable);
        ASSERT_TRUE(LulkIsInit());
        game = std::make_unique<GameChannel>();
        // The first write finds the game connected.
        ASSERT_TRUE(LulkGetConnectedStatus());
    }
    void TearDown() override
    {
        game.reset();
        DisableGameModeCmd disable;
        run(disable);
        EXPECT_FALSE(LulkIsInit());
        GameCaptureCommanderTest::TearDown();
    }
    std::unique_ptr<GameChannel> game;
};

// A burst fills the game's end of the channel: what it had no room for is held and goes out as
// the game reads, with no later write to carry it; the last line of the burst arrives too.
TEST_F(HudRelayCommands, TheLastLineOfABurstReachesAGameWhoseEndWasFull)
{
    std::vector<std::string> sent;
    for (int i = 0; i < 200 && LulkHeldRecordsHandle() < 0; ++i) {
        GameServiceMessageCmd line;
        line.message = QString::number(i) + QString(3000, QChar('x'));
        run(line);
        sent.push_back(line.message.toStdString());
    }
    ASSERT_GE(LulkHeldRecordsHandle(), 0) << "the game's end never filled";
    EXPECT_TRUE(commander->hud().waitingToFlush());
    GameServiceMessageCmd last;
    last.message = "the last line";
    run(last);
    sent.push_back("the last line");
    std::vector<std::string> received;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (received.size() < sent.size() && std::chrono::steady_clock::now() < until) {
        for (const auto& [type, text] : game->take())
            received.push_back(text);
        app().processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_EQ(received.size(), sent.size()) << "every line";
    EXPECT_TRUE(received == sent) << "in order";
    EXPECT_EQ(received.back(), "the last line");
    EXPECT_FALSE(commander->hud().waitingToFlush());
}

TEST_F(HudRelayCommands, EachCommandBecomesItsMessage)
{
    ShowStartingProgressCmd starting;
    starting.text = "Connecting";
    run(starting);
    ShowStoppingProgressCmd stopping;
    stopping.text = "Stopping";
    run(stopping);
    GameServiceMessageCmd service;
    service.message = "Service";
    run(service);
    GameServiceMessageFinishCmd finish;
    run(finish);
    ControlBarSetInfoCmd onlyRate(-1.0, 812);
    run(onlyRate);
    ControlBarSetInfoCmd both(29.97, 1500);
    run(both);
    ControlBarSetInfoCmd none(std::nan(""), -1);
    run(none);
    GameTimerEventCmd timerStart(HudTimerEvent::BroadcastStarted), timerStop(HudTimerEvent::BroadcastStopped);
    run(timerStart);
    run(timerStop);
    BroadcastStatusMessageCmd status(BroadcastStatus::Connection, 5), unknown(static_cast<BroadcastStatus>(7), 0);
    marker(CommandPacket::Start); // reads savetofile
    run(status);
    run(unknown);
    TwitterMessageCmd tweet("a tweet &amp; more");
    run(tweet);
    SendChannelNameToGameCmd fromGame(0);
    run(fromGame);
    EXPECT_EQ(game->take(), (Sent {{2, "Connecting"},
                                   {2, "Stopping"},
                                   {2, "Service"},
                                   {3, ""},
                                   {10, "812"},
                                   {6, "29"},
                                   {10, "1500"},
                                   {7, "0"},
                                   {7, "1"},
                                   {9, "9"},
                                   {12, "a tweet &amp; more"},
                                   {11, "mychannel"}}));
    marker(CommandPacket::Stop);
}

// A newly hooked game asks for its chat history; with it come the HUD's own words in the
// user's language, and none in English (the HUD has those). Status lines go as UTF-8.
TEST_F(HudRelayCommands, AGameAskingForItsHistoryGetsTheHudsWordsInTheUsersLanguage)
{
    SendChatHistoryToGameCmd english;
    run(english);
    for (const auto& [type, text] : game->take())
        EXPECT_NE(type, LulkHudText) << text;
    QTranslator russian;
    ASSERT_TRUE(russian.load(STREVIX_CATALOGUE_FOLDER "/strevix_ru"));
    ASSERT_TRUE(QCoreApplication::installTranslator(&russian));
    SendChatHistoryToGameCmd history;
    run(history);
    ShowStartingProgressCmd starting;
    starting.text = QString::fromUtf8("\xD0\x9F\xD0\xBE\xD0\xB4\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xB5"); // Подключение
    run(starting);
    QCoreApplication::removeTranslator(&russian);
    ludocap::HudTexts words;
    std::vector<std::string> lines;
    for (const auto& [type, text] : game->take()) {
        if (type == LulkHudText)
            EXPECT_TRUE(words.apply(text)) << text;
        else if (type == LulkStatusProgress)
            lines.push_back(text);
    }
    EXPECT_EQ(words[ludocap::HudTextPerfectStreaming], "\xD0\xAD\xD0\xA4\xD0\x98\xD0\xA0 \xD0\x98\xD0\x94\xD0\x81\xD0\xA2 "
                                                       "\xD0\x9E\xD0\xA2\xD0\x9B\xD0\x98\xD0\xA7\xD0\x9D\xD0\x9E"); // ЭФИР ИДЁТ ОТЛИЧНО
    EXPECT_EQ(words[ludocap::HudTextStartKey], "\xD0\xA1\xD0\xA2\xD0\x90\xD0\xA0\xD0\xA2: ") << "the label keeps its colon and space";
    for (int id = 0; id < ludocap::HudTextCount; ++id)
        EXPECT_NE(words[static_cast<ludocap::HudTextId>(id)], ludocap::kHudTextEnglish[id]) << "no Russian word for "
                                                                                          << ludocap::kHudTextEnglish[id];
    EXPECT_EQ(lines, (std::vector<std::string> {starting.text.toStdString()})) << "the status line as UTF-8";
}

TEST_F(HudRelayCommands, ChatLinesAreKeptTwentyDeepAndReplayed)
{
    ChatMessageCmd wrong("no markup");
    run(wrong);
    EXPECT_TRUE(commander->hud().chatHistory().empty()) << "a wrong line is neither kept nor sent";
    for (int n = 1; n <= 21; ++n) {
        ChatMessageCmd chat("ann : <font color='#00ff00'>line " + std::to_string(n) + "</font>");
        run(chat);
    }
    Sent first = game->take();
    ASSERT_EQ(first.size(), 21u);
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(first[0].second.c_str()));
    EXPECT_EQ(first[0].first, 4);
    EXPECT_STREQ(doc.child("message").child_value("time"), "21:07");
    EXPECT_STREQ(doc.child("message").child_value("font"), "line 1");
    ASSERT_EQ(commander->hud().chatHistory().size(), 20u);
    SendChatHistoryToGameCmd replay;
    run(replay);
    Sent replayed = game->take();
    ASSERT_EQ(replayed.size(), 20u) << "the first of 21 lines was dropped";
    EXPECT_EQ(replayed.front().second, first[1].second);
    EXPECT_EQ(replayed.back().second, first[20].second);

    SendChannelNameToGameCmd other(1); // another channel: its chat starts empty
    run(other);
    EXPECT_EQ(game->take(), (Sent {{5, "clear chat"}, {11, "mychannel"}}));
    run(replay);
    EXPECT_TRUE(game->take().empty());
}

TEST_F(HudRelayCommands, TwitterLinesAreReplayedOldestFirst)
{
    for (const char* line : {"one", "two"}) {
        TwitterMessageCmd tweet(line);
        run(tweet);
    }
    game->take();
    SendTwitterHistoryToGameCmd replay;
    run(replay);
    EXPECT_EQ(game->take(), (Sent {{12, "one"}, {12, "two"}}));
}

TEST_F(HudRelayCommands, AnErrorLineClearsWhenItsTimerRunsOut)
{
    GameErrorMessageCmd error;
    error.message = "Error connecting to server";
    run(error);
    const int firstTimer = commander->errorTimer().timerId();
    ASSERT_TRUE(commander->errorTimer().isRunning());
    run(error); // a second error restarts the wait
    const int secondTimer = commander->errorTimer().timerId();
    ASSERT_TRUE(commander->errorTimer().isRunning());
    EXPECT_EQ(game->take(), (Sent {{2, "Error connecting to server"}, {2, "Error connecting to server"}}));
    QTimerEvent stale(firstTimer == secondTimer ? secondTimer + 1000 : firstTimer);
    QCoreApplication::sendEvent(&commander->errorTimer(), &stale);
    EXPECT_EQ(root.count(GameServiceMessageFinishCmd::kId), 0) << "an old timer's event is not this one's";
    QTimerEvent due(secondTimer);
    QCoreApplication::sendEvent(&commander->errorTimer(), &due);
    EXPECT_EQ(root.count(GameServiceMessageFinishCmd::kId), 1);
    EXPECT_FALSE(commander->errorTimer().isRunning());
}

TEST_F(GameCaptureCommanderTest, WithoutAChannelServerNothingIsSentButLinesAreKept)
{
    values.ludolink = false;
    EnableGameModeCmd enable;
    run(enable);
    EXPECT_FALSE(LulkIsInit());
    ChatMessageCmd chat("ann : <font color='#00ff00'>hi</font>");
    run(chat);
    EXPECT_EQ(commander->hud().chatHistory().size(), 1u);
    // Game mode off with a server of its own: the channel name is not sent.
    DisableGameModeCmd disable;
    run(disable);
    ASSERT_TRUE(LulkCreateServer(1));
    GameChannel game;
    ASSERT_TRUE(LulkGetConnectedStatus());
    SendChannelNameToGameCmd name(0);
    run(name);
    EXPECT_TRUE(game.take().empty());
    LulkDestroy();
}

// No offsets: no Direct3D game can be hooked, which the user is told, but the agent still goes
// on for an OpenGL game, which needs none.
TEST_F(GameCaptureCommanderTest, AFailingProbeLeavesTheAgentOnForOpenGlGames)
{
    std::atomic<int> probes {0};
    seams.probe = [&probes](GameCaptureCommander::DirectXFlags&) {
        ++probes;
        return false;
    };
    make();
    GameReadyCmd ready;
    run(ready);
    EXPECT_EQ(ready.result, GameReadiness::NoOffsets);
    EnableGameModeCmd enable;
    run(enable);
    EXPECT_EQ(probes.load(), 1);
    EXPECT_EQ(posted(MessageBoxCmd::kId), 1);
    EXPECT_TRUE(sg_Dll->GetGameMode());
    EXPECT_TRUE(sg_Dll->IsHookCBT());
    EXPECT_TRUE(storedCaptureGame);
    EXPECT_TRUE(commander->gameMode());
    GameReadyCmd noGame;
    run(noGame);
    EXPECT_EQ(noGame.result, GameReadiness::NoOffsets) << "no game: the probe's failure is the reason";
    ludocap::NamedEvent agent;
    ASSERT_TRUE(agent.open(ludocap::kGameHookedEvent));
    agent.reset();
    GameReadyCmd hooked;
    run(hooked);
    EXPECT_EQ(hooked.result, GameReadiness::Hooked) << "a game hooked without offsets goes on air";
    DisableGameModeCmd disable;
    run(disable);
    EXPECT_FALSE(sg_Dll->IsHookCBT());
}

TEST_F(GameCaptureCommanderTest, AProbeThatFoundTheOffsetsIsNotRunAgain)
{
    std::atomic<int> probes {0};
    seams.probe = [&probes](GameCaptureCommander::DirectXFlags&) {
        ++probes;
        writeOffsets(kD3D9Slots);
        writeOffsets(kDxgiSlots);
        return true;
    };
    make();
    EnableGameModeCmd enable;
    run(enable);
    EXPECT_EQ(probes.load(), 1);
    EXPECT_TRUE(sg_Dll->GetGameMode());
    EXPECT_EQ(posted(MessageBoxCmd::kId), 0);
    EXPECT_TRUE(commander->hookOffsetsComplete());
    TestDirectXCmd again;
    run(again);
    run(enable);
    EXPECT_EQ(probes.load(), 1) << "complete offsets: the probe only reports done";
    GameReadyCmd ready;
    run(ready);
    EXPECT_EQ(ready.result, GameReadiness::NoGame);
}

// A probe started at start-up ends with nobody waiting; the probe that game mode starts later
// is the one whose answer counts.
TEST_F(GameCaptureCommanderTest, GameModeWaitsForItsOwnProbeNotAnEarlierOne)
{
    std::atomic<int> probes {0};
    seams.probe = [&probes](GameCaptureCommander::DirectXFlags&) {
        if (++probes == 1)
            return false;
        // The second probe takes a while and finds everything.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        writeOffsets(kD3D9Slots);
        writeOffsets(kDxgiSlots);
        return true;
    };
    make();
    TestDirectXCmd atStart;
    run(atStart);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((probes.load() < 1 || commander->probeRunning()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_FALSE(commander->probeRunning());
    EnableGameModeCmd enable;
    run(enable);
    EXPECT_EQ(probes.load(), 2);
    EXPECT_EQ(posted(MessageBoxCmd::kId), 0) << "the earlier probe's failure is not this one's";
    EXPECT_TRUE(commander->hookOffsetsComplete());
    GameReadyCmd ready;
    run(ready);
    EXPECT_EQ(ready.result, GameReadiness::NoGame);
}

// Which offsets make a complete set: the Direct3D 9 ones always, the DXGI ones while Direct3D 10
// is in use. An incomplete set is measured again at the next request.
TEST_F(GameCaptureCommanderTest, TheDxgiOffsetsBelongToACompleteSetWhileDirect3D10IsUsed)
{
    struct Case {
        const char* name;
        bool modernPlatform;
        bool dxgiWritten;
        int dxgiMissing; // -1: none of the four is missing
        bool direct3d10Skipped; // the probe clears vistaOrLater (Direct3D 10 crash flag)
        bool complete;
    };
    const Case cases[] = {
        {"Direct3D 9 and DXGI", true, true, -1, false, true},
        {"Direct3D 9 alone", true, false, -1, false, false},
        {"DXGI Release missing", true, true, HookDxgiRelease, false, false},
        {"DXGI ResizeBuffers missing", true, true, HookDxgiResizeBuffers, false, false},
        {"Direct3D 10 skipped", true, false, -1, true, true},
        {"an older platform", false, false, -1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        os::setModernPlatformApis(c.modernPlatform);
        std::atomic<int> probes {0};
        seams.probe = [&probes, &c](GameCaptureCommander::DirectXFlags& flags) {
            ++probes;
            writeOffsets(kD3D9Slots);
            if (c.dxgiWritten)
                writeOffsets(kDxgiSlots);
            if (c.dxgiMissing >= 0)
                sg_Dll->setHookOffset(static_cast<HookOffsetSlot>(c.dxgiMissing), 0);
            if (c.direct3d10Skipped)
                flags.vistaOrLater = false;
            return true;
        };
        make();
        os::setModernPlatformApis(true);
        EnableGameModeCmd enable;
        run(enable);
        ASSERT_EQ(probes.load(), 1);
        EXPECT_EQ(commander->hookOffsetsComplete(), c.complete);
        GameReadyCmd ready;
        run(ready);
        EXPECT_EQ(ready.result, c.complete ? GameReadiness::NoGame : GameReadiness::NoOffsets);
        TestDirectXCmd again;
        run(again);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (commander->probeRunning() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(probes.load(), c.complete ? 1 : 2) << "an incomplete set is probed again";
        DisableGameModeCmd disable;
        run(disable);
    }
}

// A machine whose sound server does not answer takes ALSA's sound devices and nothing else
// changes: the game capture still measures Direct3D 10 and counts the DXGI offsets, through which
// Direct3D 10 and 11 games are hooked, in the set it needs.
TEST_F(GameCaptureCommanderTest, WithoutASoundServerTheDxgiOffsetsAreStillProbed)
{
    setenv("PULSE_SERVER", "unix:/dev/null/no-sound-server", 1);
    ASSERT_FALSE(AudioDeviceCommon::chooseSoundInterfaces(1000));
    EXPECT_FALSE(AudioDeviceCommon::soundServerSide()) << "the ALSA side is chosen";
    std::atomic<int> probes {0};
    std::atomic<bool> direct3d10 {false};
    seams.probe = [&](GameCaptureCommander::DirectXFlags& flags) {
        ++probes;
        direct3d10 = flags.vistaOrLater && flags.dx10Usable;
        writeOffsets(kD3D9Slots);
        return true;
    };
    make();
    EnableGameModeCmd enable;
    run(enable);
    ASSERT_EQ(probes.load(), 1);
    EXPECT_TRUE(direct3d10.load()) << "the probe is asked to measure Direct3D 10 and DXGI";
    EXPECT_FALSE(commander->hookOffsetsComplete()) << "the DXGI offsets still belong to the set";
    GameReadyCmd ready;
    run(ready);
    EXPECT_EQ(ready.result, GameReadiness::NoOffsets);
    writeOffsets(kDxgiSlots);
    EXPECT_TRUE(commander->hookOffsetsComplete());
    DisableGameModeCmd disable;
    run(disable);
}

TEST_F(GameCaptureCommanderTest, APageObjectIsJoinedToTheBridge)
{
    std::string chat;
    bool twitter = false;
    commander->widget().onPageChatMessage = [&chat](const std::string& text) { chat = text; };
    commander->widget().onTwitterLoginResult = [&twitter](bool ok) { twitter = ok; };
    FakePageObject page;
    AttachToWebviewCmd attach(nullptr, &page);
    run(attach);
    emit page.SendChatMessage("ann", "<font color='#ffffff'>hello</font>");
    emit page.TwitterLogin("success");
    EXPECT_EQ(chat, "ann : <font color='#ffffff'>hello</font>");
    EXPECT_TRUE(twitter);
    SilentObject other; // no such signals: logged, nothing joined
    AttachToWebviewCmd wrong(nullptr, &other);
    run(wrong);
    AttachToWebviewCmd empty;
    run(empty);
}
} // namespace
