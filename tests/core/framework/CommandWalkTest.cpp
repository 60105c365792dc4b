// A command walks the tree: each commander runs its own handler for it first, as its list says
// (traced, ending the walk, answering), then hands it to its children in order.
#include "TestCommanders.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "os/Thread.h"
#include "tests/core/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace command_walk {

using Lines = std::vector<std::string>;

// Handles a few commands, each run as its list entry says, and writes what it did into a log
// shared with the rest of the tree.
class Stage : public CommandTarget {
public:
    struct Handled : CommandList<Traced<StartBroadcastCmd>, EndsWalk<StopBroadcastCmd>, GetPingTimeCmd, GetGameModeCmd> {};

    Stage(CommandTarget* parent, const std::string& name, Lines& log) : CommandTarget(parent, name, false), m_log(log)
    {
        handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
        if (parent)
            parent->addChild(this);
    }

    void on(const StartBroadcastCmd&)
    {
        m_log.push_back(name() + " start");
        ::log(name() + " starts");
    }
    void on(const StopBroadcastCmd&) { m_log.push_back(name() + " stop"); }
    void on(GetPingTimeCmd& c)
    {
        c.pingMs = 5;
        m_log.push_back(name() + " ping");
    }
    // Answers only once it knows the mode.
    CommandAnswer on(GetGameModeCmd& c)
    {
        m_log.push_back(name() + " game mode");
        if (!knowsGameMode)
            return CommandAnswer::NotGiven;
        c.result = true;
        return CommandAnswer::Given;
    }
    void ReceivePacket(Packet* packet, int) override { delete packet; }

    bool knowsGameMode = true;

private:
    Lines& m_log;
};

// A commander without handlers that notes every command reaching it with hops left.
class Watcher : public RecordingCommander {
public:
    Watcher(CommandTarget* parent, const std::string& name, Lines& log) : RecordingCommander(parent, name)
    {
        onCommand = [this, &log](Command* command) {
            if (command->hopLimit() >= 0)
                log.push_back(this->name() + " sees " + command->name());
        };
    }
};

// top (a stage) -> [middle (a stage) -> leaf], side
struct Tree {
    Lines log;
    Stage top{nullptr, "Top", log};
    Stage middle{&top, "Middle", log};
    Watcher leaf{&middle, "Leaf", log};
    Watcher side{&top, "Side", log};
};

TEST(CommandWalk, EachCommanderHandlesBeforeItsChildrenAndTheWalkKeepsTheTreesOrder)
{
    Tree tree;
    StartBroadcastCmd start;
    tree.top.execCommand(&start);
    EXPECT_EQ(tree.log, (Lines{"Top start", "Middle start", "Leaf sees StartBroadcastCmd", "Side sees StartBroadcastCmd"}));
    EXPECT_EQ(start.hopLimit(), INT_MAX);

    // A command nobody lists still reaches every commander.
    tree.log.clear();
    AboutCmd about;
    tree.top.execCommand(&about);
    EXPECT_EQ(tree.log, (Lines{"Leaf sees AboutCmd", "Side sees AboutCmd"}));
    EXPECT_FALSE(about.answered());
}

TEST(CommandWalk, AHandlerThatEndsTheWalkKeepsTheCommandFromItsChildrenOnly)
{
    Tree tree;
    StopBroadcastCmd stop;
    tree.middle.execCommand(&stop);
    EXPECT_EQ(tree.log, (Lines{"Middle stop"}));

    // Below a commander without handlers the walk goes on beside the one that ended it.
    Lines log;
    Watcher router(nullptr, "Router", log);
    Stage stage(&router, "Stage", log);
    Watcher below(&stage, "Below", log);
    Watcher beside(&router, "Beside", log);
    StopBroadcastCmd again;
    router.execCommand(&again);
    EXPECT_EQ(log, (Lines{"Router sees StopBroadcastCmd", "Stage stop", "Beside sees StopBroadcastCmd"}));
    EXPECT_EQ(again.hopLimit(), INT_MAX);
}

TEST(CommandWalk, TracedHandlersRunBetweenTheirEnterAndLeaveLinesQuietOnesWithout)
{
    Tree tree;
    LogCapture logs;
    StartBroadcastCmd start;
    tree.top.execCommand(&start);
    GetPingTimeCmd ping;
    tree.top.execCommand(&ping);
    const std::string thread =
        " (thread: " + std::to_string(Thread::currentId()) + (CommandTarget::isGuiThread() ? " 1)" : " 0)");
    EXPECT_EQ(logs.infoTexts(), (Lines{"execCommand(StartBroadcastCmd) \"\" to \"Top\" enter" + thread, "Top starts",
                                       "execCommand(StartBroadcastCmd) \"\" to \"Top\" leave" + thread,
                                       "execCommand(StartBroadcastCmd) \"Top\" to \"Middle\" enter" + thread,
                                       "Middle starts",
                                       "execCommand(StartBroadcastCmd) \"Top\" to \"Middle\" leave" + thread}));
    EXPECT_EQ(tree.log, (Lines{"Top start", "Middle start", "Leaf sees StartBroadcastCmd", "Side sees StartBroadcastCmd",
                               "Top ping", "Middle ping", "Leaf sees GetPingTimeCmd", "Side sees GetPingTimeCmd"}));
}

TEST(CommandWalk, AQuestionIsAnsweredOnlyWhenAHandlerSaysSo)
{
    struct Case {
        const char* what;
        bool topKnows;
        bool middleKnows;
        bool answered;
    } const cases[] = {
        {"both answer", true, true, true},
        {"the child alone answers", false, true, true},
        {"nobody has an answer", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        tree.top.knowsGameMode = c.topKnows;
        tree.middle.knowsGameMode = c.middleKnows;
        GetGameModeCmd question;
        tree.top.execCommand(&question);
        EXPECT_EQ(question.answered(), c.answered);
        EXPECT_EQ(question.result, c.answered);
        EXPECT_EQ(tree.log, (Lines{"Top game mode", "Middle game mode", "Leaf sees GetGameModeCmd", "Side sees GetGameModeCmd"}));
    }

    // A handler that returns nothing answered by running.
    Tree tree;
    GetPingTimeCmd ping;
    tree.middle.execCommand(&ping);
    EXPECT_TRUE(ping.answered());
    EXPECT_EQ(ping.pingMs, 5);
}

TEST(CommandWalk, ASpentHopLimitRunsNoHandler)
{
    // Sent with no hop left, the commander it was sent to handles it and the walk ends there.
    Tree tree;
    StartBroadcastCmd start;
    start.setHopLimit(0);
    tree.top.execCommand(&start);
    EXPECT_EQ(tree.log, (Lines{"Top start"}));
    EXPECT_EQ(start.hopLimit(), 0);

    GetPingTimeCmd ping;
    ping.setHopLimit(-1);
    tree.top.execCommand(&ping);
    EXPECT_FALSE(ping.answered());
    EXPECT_EQ(tree.log, (Lines{"Top start"}));
}

} // namespace command_walk
