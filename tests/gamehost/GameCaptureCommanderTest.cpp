#include "gamehost/GameCaptureCommander.h"

#include "core/Command.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "gamehost/QGameCaptureWidget.h"
#include "ludocap/core/AgentHandles.h"
#include "ludocap/core/SharedSection.h"
#include "../ludocap/core/RuntimeFolder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <csignal>
#include <memory>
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

// The root of the tree as the controller sees it: records what it executes and what is posted.
class RecordingRoot : public CommandTarget {
public:
    RecordingRoot() : CommandTarget(nullptr, "Root", false) {}
    void ReceivePacket(Packet* packet, int) override { delete packet; }
    void execCommand(Command* command) override
    {
        executed.push_back(command->id());
        if (auto* info = dynamic_cast<GameHookedProcessInfoCmd*>(command))
            lastHooked = info->fileName;
        if (auto* twitter = dynamic_cast<TwitterStatusCmd*>(command))
            twitter->result = true;
    }
    int count(int id) const { return static_cast<int>(std::count(executed.begin(), executed.end(), id)); }
    std::vector<int> executed;
    std::string lastHooked;
};

std::vector<int> g_posted;

class GameCaptureCommanderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        g_posted.clear();
        CommandTarget::setPoster([](Command* command) {
            g_posted.push_back(command->id());
            delete command;
        });
        GameCaptureCommander::Surroundings s;
        s.values = [this] { return values; };
        s.storeCaptureGame = [this](bool on) { storedCaptureGame = on; };
        s.commandRoot = &root;
        s.now = [this] { return now; };
        commander = std::make_unique<GameCaptureCommander>(nullptr, "GameCaptureCommander", s);
    }
    void TearDown() override
    {
        commander.reset();
        CommandTarget::setPoster(nullptr);
    }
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
    int posted(int id) const { return static_cast<int>(std::count(g_posted.begin(), g_posted.end(), id)); }
    void pump(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            app().processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    RuntimeFolder folder;
    RecordingRoot root;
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
    EXPECT_EQ(before.result, GameCaptureCommander::GameReadyNoGame);
    EnableGameModeCmd enable;
    run(enable);
    GameReadyCmd none;
    run(none);
    EXPECT_EQ(none.result, GameCaptureCommander::GameReadyNoGame);
    ludocap::NamedEvent agent;
    ASSERT_TRUE(agent.open(ludocap::kGameHookedEvent));
    agent.reset();
    GameReadyCmd hooked;
    run(hooked);
    EXPECT_EQ(hooked.result, GameCaptureCommander::GameReadyHooked);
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
    const pid_t game = ::fork();
    if (game == 0) {
        ::pause();
        ::_exit(0);
    }
    sg_SharedFrame->m_dwProcessId = static_cast<uint32_t>(game);
    ludocap::SharedMapping leftBehind; // the game's mapping, which nobody will remove now
    ASSERT_TRUE(leftBehind.create("Frame_game-20261217-0000000-1-1", 64));
    std::strcpy(sg_SharedFrame->m_nameA, "Frame_game-20261217-0000000-1-1");
    std::strcpy(sg_SharedFrame->m_nameB, "../../etc/passwd");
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
    ludocap::SharedMapping probe;
    EXPECT_FALSE(probe.open("Frame_game-20261217-0000000-1-1", 1)) << "the dead game's mapping is removed";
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
    run(interactive);
    EXPECT_FALSE(sg_Dll->GetInteractiveMode()) << "outside game mode nothing changes";
}

TEST_F(GameCaptureCommanderTest, TheAgentsAttachReportNamesTheGame)
{
    ludocap::WindowMessage attach {ludocap::kCopyDataMessage};
    attach.copyDataKind = ludocap::CopyDataAttached;
    const char name[] = "my.game.exe";
    std::memcpy(attach.data, name, sizeof name);
    attach.dataSize = ludocap::kAttachedNameSize;
    commander->widget().dispatch(attach);
    EXPECT_EQ(root.lastHooked, "my.game.exe");
    GameHookedProcessCmd asked;
    run(asked);
    EXPECT_EQ(asked.processName, "my.game");
    ludocap::WindowMessage unterminated {ludocap::kCopyDataMessage};
    unterminated.copyDataKind = ludocap::CopyDataAttached;
    std::memset(unterminated.data, 'x', 8);
    unterminated.dataSize = 8; // no NUL: the name ends where the data does
    commander->widget().dispatch(unterminated);
    EXPECT_EQ(root.lastHooked, "xxxxxxxx");
    ludocap::WindowMessage detach {ludocap::kCopyDataMessage};
    detach.copyDataKind = ludocap::CopyDataDetached;
    commander->widget().dispatch(detach);
    GameHookedProcessCmd after;
    run(after);
    EXPECT_EQ(after.processName, "");
}
} // namespace
