// A command walks the tree: each commander runs its own handler for it first, as its list says
// (traced, ending the walk, answering), then hands it to its children in order.
#include "TestCommanders.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "os/Thread.h"
#include "tests/core/support/AssertRecorder.h"
#include "tests/core/support/LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace command_walk {

using Lines = std::vector<std::string>;

// Handles a few commands, each run as its list entry says, and writes what it did into a log
// shared with the rest of the tree.
class Stage : public CommandTarget {
public:
    struct Handled : CommandList<Traced<StartBroadcastCmd>, EndsWalk<StopBroadcastCmd>, GetPingTimeCmd, RequestStreamNameCmd> {};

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
    // Answers only once it knows the name (a question several commanders answer in part).
    CommandAnswer on(RequestStreamNameCmd& c)
    {
        m_log.push_back(name() + " stream name");
        if (!knowsName)
            return CommandAnswer::NotGiven;
        c.streamName = name();
        return CommandAnswer::Given;
    }
    void ReceivePacket(Packet* packet, int) override { delete packet; }

    bool knowsName = true;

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
        tree.top.knowsName = c.topKnows;
        tree.middle.knowsName = c.middleKnows;
        RequestStreamNameCmd question;
        tree.top.execCommand(&question);
        EXPECT_EQ(question.answered(), c.answered);
        EXPECT_EQ(question.streamName, c.middleKnows ? "Middle" : c.topKnows ? "Top" : "");
        EXPECT_EQ(tree.log, (Lines{"Top stream name", "Middle stream name", "Leaf sees RequestStreamNameCmd",
                                   "Side sees RequestStreamNameCmd"}));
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

// Answers the frame-count question, the one question each of several such commanders answers.
class Counter : public CommandTarget {
public:
    struct Handled : CommandList<GetTotalFramesCmd, GetPingTimeCmd> {};

    Counter(CommandTarget* parent, const std::string& name, int frames)
        : CommandTarget(parent, name, false), m_frames(frames)
    {
        handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
        if (parent)
            parent->addChild(this);
    }
    void on(GetTotalFramesCmd& c) { c.totalFrames += m_frames; }
    void on(GetPingTimeCmd& c) { c.pingMs += m_frames; }
    void ReceivePacket(Packet* packet, int) override { delete packet; }

private:
    int m_frames;
};

// A commander whose children are there for its pins alone.
class PinOwner : public RecordingCommander {
public:
    PinOwner(CommandTarget* parent, const std::string& name) : RecordingCommander(parent, name)
    {
        keepCommandsFromChildren();
    }
};

Lines refusals(const LogCapture& logs)
{
    Lines found;
    for (const std::string& line : logs.infoTexts())
        if (line.find("the second is refused") != std::string::npos)
            found.push_back(line);
    return found;
}

// A tree put together case by case; the commanders go with it.
struct Built {
    std::vector<std::unique_ptr<CommandTarget>> commanders;
    template <class T, class... Args>
    T& make(Args&&... args)
    {
        commanders.push_back(std::make_unique<T>(std::forward<Args>(args)...));
        return static_cast<T&>(*commanders.back());
    }
};

std::string refusal(const char* second, const char* first)
{
    return std::string("CommandTarget: ") + second + " answers GetTotalFramesCmd, which " + first +
        " answers already: a question has one answerer, the second is refused";
}

struct RefusalCase {
    const char* what;
    std::function<CommandTarget&(Built&)> build; // returns the root
    Lines refused;
    int frames; // the frame count the root's question gets
};

// A question has one answerer in the tree: the commander that brings a second one is refused
// that question when it joins, loudly, wherever in the tree the two are and in whichever order
// the tree is put together.
TEST(CommandWalk, ASecondAnswererToAQuestionIsRefusedWhenTheTreeIsBuilt)
{
    const RefusalCase cases[] = {
        {"siblings",
         [](Built& b) -> CommandTarget& {
             auto& root = b.make<RecordingCommander>(nullptr, "Root");
             b.make<Counter>(&root, "First", 1);
             b.make<Counter>(&root, "Second", 10);
             return root;
         },
         {refusal("Second", "First")}, 1},
        {"a subtree built on a hub not yet in the tree, added beside the first answerer",
         [](Built& b) -> CommandTarget& {
             auto& root = b.make<RecordingCommander>(nullptr, "Root");
             b.make<Counter>(&root, "First", 1);
             auto& hub = b.make<RecordingCommander>(&root, "Hub");
             root.removeChild(&hub);
             auto& chain = b.make<RecordingCommander>(&hub, "Chain");
             b.make<Counter>(&chain, "Deep", 10);
             root.addChild(&hub);
             return root;
         },
         {refusal("Deep", "First")}, 1},
        {"the later one joins higher up",
         [](Built& b) -> CommandTarget& {
             auto& root = b.make<RecordingCommander>(nullptr, "Root");
             auto& hub = b.make<RecordingCommander>(&root, "Hub");
             b.make<Counter>(&hub, "Deep", 10);
             b.make<Counter>(&root, "Top", 1);
             return root;
         },
         {refusal("Top", "Deep")}, 10},
        {"behind a commander that keeps commands from its children: never reached, never refused",
         [](Built& b) -> CommandTarget& {
             auto& root = b.make<RecordingCommander>(nullptr, "Root");
             b.make<Counter>(&root, "First", 1);
             auto& owner = b.make<PinOwner>(&root, "Owner");
             b.make<Counter>(&owner, "Behind", 10);
             return root;
         },
         {}, 1},
        {"one commander reached twice is one answerer",
         [](Built& b) -> CommandTarget& {
             auto& root = b.make<RecordingCommander>(nullptr, "Root");
             auto& left = b.make<RecordingCommander>(&root, "Left");
             auto& right = b.make<RecordingCommander>(&root, "Right");
             right.addChild(&b.make<Counter>(&left, "Shared", 1));
             return root;
         },
         {}, 2},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture logs;
        AssertRecorder asserts;
        Built built;
        CommandTarget& root = c.build(built);
        EXPECT_EQ(refusals(logs), c.refused);
        ASSERT_EQ(asserts.asked.size(), c.refused.size());
        for (const std::string& text : asserts.asked)
            EXPECT_THAT(text, testing::StartsWith("Assertion failed at core/CommandTarget.cpp "));
        GetTotalFramesCmd frames;
        root.execCommand(&frames);
        EXPECT_EQ(frames.totalFrames, c.frames);
    }

    // A question gathered from several commanders is not refused: each adds its part.
    LogCapture logs;
    AssertRecorder asserts;
    RecordingCommander root(nullptr, "Root");
    Counter first(&root, "First", 1);
    Counter second(&root, "Second", 10);
    EXPECT_TRUE(first.answers(GetTotalFramesCmd::kId));
    EXPECT_FALSE(second.answers(GetTotalFramesCmd::kId));
    EXPECT_TRUE(second.answers(GetPingTimeCmd::kId));
    GetPingTimeCmd ping;
    root.execCommand(&ping);
    EXPECT_EQ(ping.pingMs, 11);
}

} // namespace command_walk
