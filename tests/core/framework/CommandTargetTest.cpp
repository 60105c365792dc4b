#include "TestCommanders.h"
#include "tests/core/support/FakeClock.h"

#include "core/Commands.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// root -> a -> a1, root -> b
struct Tree {
    RecordingCommander root{nullptr, "Root"};
    RecordingCommander a{&root, "A"};
    RecordingCommander a1{&a, "A1"};
    RecordingCommander b{&root, "B"};

    std::vector<std::string> all()
    {
        std::vector<std::string> out;
        for (RecordingCommander* c : {&root, &a, &a1, &b})
            out.insert(out.end(), c->seen.begin(), c->seen.end());
        return out;
    }
};

TEST(CommandRouting, ReachesEveryNodeInChildOrderAndRestoresHopLimit)
{
    Tree tree;
    std::vector<std::string> order;
    for (RecordingCommander* c : {&tree.root, &tree.a, &tree.a1, &tree.b})
        c->onCommand = [&order, c](Command*) { order.push_back(c->name()); };
    ProbeCmd cmd;
    tree.root.execCommand(&cmd);
    EXPECT_EQ(order, (std::vector<std::string>{"Root", "A", "A1", "B"}));
    EXPECT_EQ(cmd.hopLimit(), INT_MAX);
    EXPECT_EQ(cmd.senderName(), "Root");
    EXPECT_EQ(cmd.receiverName(), "Root"); // the last commander that passed it on
    EXPECT_EQ(cmd.posted(), 0);
}

struct HopCase {
    int hopLimit;
    std::vector<std::string> handled;
};

class HopLimit : public ::testing::TestWithParam<HopCase> {};

TEST_P(HopLimit, LimitsDepth)
{
    Tree tree;
    ProbeCmd cmd;
    cmd.setHopLimit(GetParam().hopLimit);
    tree.root.execCommand(&cmd);
    EXPECT_EQ(tree.all(), GetParam().handled);
    EXPECT_EQ(cmd.hopLimit(), GetParam().hopLimit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HopLimit,
    ::testing::Values(HopCase{-1, {}}, HopCase{0, {"Root:500"}},
                      HopCase{1, {"Root:500", "A:500", "B:500"}},
                      HopCase{2, {"Root:500", "A:500", "A1:500", "B:500"}},
                      HopCase{INT_MAX, {"Root:500", "A:500", "A1:500", "B:500"}}));

TEST(CommandRouting, EachLevelLowersTheHopLimitByOne)
{
    Tree tree;
    ProbeCmd cmd;
    tree.root.execCommand(&cmd);
    EXPECT_EQ(tree.a1.hopsSeen, std::vector<int>{INT_MAX - 2});
}

TEST(CommandRouting, ExplicitRecipientsGetItOnceThenItTravelsTheirSubtrees)
{
    Tree tree;
    ProbeCmd cmd;
    cmd.addRecipient(&tree.a);
    tree.root.execCommand(&cmd);
    // Root handles it, delivers to A (routed now), A passes it to A1; B is not a recipient.
    EXPECT_EQ(tree.all(), (std::vector<std::string>{"Root:500", "A:500", "A1:500"}));
    EXPECT_TRUE(cmd.isRouted());
}

TEST(CommandRouting, ChildAddedDuringRoutingReceivesTheCommand)
{
    Tree tree;
    RecordingCommander late(nullptr, "Late");
    tree.a.onCommand = [&](Command*) { tree.root.addChild(&late); };
    ProbeCmd cmd;
    tree.root.execCommand(&cmd);
    EXPECT_EQ(late.seen, std::vector<std::string>{"Late:500"});
}

TEST(CommandRouting, UnhandledCatalogueCommandPassesThroughWithoutEffect)
{
    Tree tree;
    SendTwitterHistoryToGameCmd cmd;
    tree.root.execCommand(&cmd);
    EXPECT_EQ(tree.all().size(), 4u);
    EXPECT_EQ(cmd.hopLimit(), INT_MAX);
}

TEST(CommandRouting, NullCommandAndNullChildAreRefused)
{
    RecordingCommander root(nullptr, "Root");
    root.execCommand(nullptr);
    root.addChild(nullptr);
    EXPECT_EQ(root.childCount(), 0);
    EXPECT_TRUE(root.seen.empty());
}

TEST(CommandRouting, RemoveChildIgnoresAbsentAndDoesNotDelete)
{
    Tree tree;
    RecordingCommander stranger(nullptr, "X");
    tree.root.removeChild(&stranger);
    tree.root.removeChild(&tree.a);
    EXPECT_EQ(tree.root.childCount(), 1);
    EXPECT_EQ(tree.root.childAt(0), &tree.b);
}

TEST(CommandRouting, RootIsTheTopOfTheParentChainUnlessInstalled)
{
    Tree tree;
    EXPECT_EQ(tree.a1.root(), &tree.root);
    RecordingCommander other(nullptr, "Other");
    CommandTarget::setRoot(&other);
    EXPECT_EQ(tree.a1.root(), &other);
    CommandTarget::setRoot(nullptr);
}

// ---- timers -------------------------------------------------------------------------------

class Timers : public ::testing::Test {
protected:
    Timers()
    {
        clock.setSystemTime(1000.0);
        clock.reset(0.0);
        clock.start();
        root.setClock(&clock);
        child.setClock(&clock);
    }
    void at(double ms)
    {
        clock.setSystemTime(1000.0 + ms);
        root.tick();
    }
    std::size_t fired() const { return root.seen.size(); }

    FakeClock clock;
    RecordingCommander root{nullptr, "Root"};
    RecordingCommander child{&root, "Child"};
};

TEST_F(Timers, IdsStartAtOneAndRise)
{
    EXPECT_EQ(root.addTimer(new ProbeCmd, 0, 0), 1);
    EXPECT_EQ(root.addTimer(new ProbeCmd, 0, 0), 2);
    EXPECT_EQ(root.addTimer(new ProbeCmd, 0, 0), 3);
    EXPECT_EQ(child.addTimer(new ProbeCmd, 0, 0), 1);
}

TEST_F(Timers, OneShotFiresOnNextTickAndIsGone)
{
    const int id = root.addTimer(new ProbeCmd, 0, 0);
    at(0);
    EXPECT_EQ(fired(), 1u);
    EXPECT_EQ(child.seen.size(), 1u); // the timer's command travels the subtree
    at(1000);
    EXPECT_EQ(fired(), 1u);
    EXPECT_FALSE(root.removeTimer(id, true));
}

TEST_F(Timers, DueTogetherFireNewestFirst)
{
    root.addTimer(new ProbeCmd(601), 100, 0);
    root.addTimer(new ProbeCmd(602), 100, 0);
    at(100);
    EXPECT_EQ(root.seen, (std::vector<std::string>{"Root:602", "Root:601"}));
}

TEST_F(Timers, RemoveWithoutDeleteFiresOnceMoreAtItsDueTime)
{
    const int id = root.addTimer(new ProbeCmd, 1000, 1000);
    at(1000);
    EXPECT_EQ(fired(), 1u);
    EXPECT_TRUE(root.removeTimer(id, false));
    at(1500);
    EXPECT_EQ(fired(), 1u); // not due yet
    at(2000);
    EXPECT_EQ(fired(), 2u); // the last firing
    at(3000);
    at(4000);
    EXPECT_EQ(fired(), 2u);
    EXPECT_FALSE(root.removeTimer(id, false));
}

TEST_F(Timers, RemoveWithDeleteStopsAtOnce)
{
    const int id = root.addTimer(new ProbeCmd, 0, 1000);
    EXPECT_TRUE(root.removeTimer(id, true));
    at(0);
    at(1000);
    EXPECT_EQ(fired(), 0u);
    EXPECT_FALSE(root.removeTimer(99, true));
}

TEST_F(Timers, BehindScheduleFiresOncePerTickWithoutBurst)
{
    root.addTimer(new ProbeCmd, 0, 100);
    at(0);
    at(1000); // ten periods late
    EXPECT_EQ(fired(), 2u);
    at(1000);
    at(1000);
    EXPECT_EQ(fired(), 4u); // still behind, one per tick
}

TEST_F(Timers, TimerMayRemoveItselfWhileFiring)
{
    int id = 0;
    root.onCommand = [&](Command* cmd) {
        if (cmd->id() == 700) {
            EXPECT_TRUE(root.removeTimer(id, true));
        }
    };
    id = root.addTimer(new ProbeCmd(700), 0, 100);
    at(0);
    at(100);
    EXPECT_EQ(fired(), 1u);
}

TEST_F(Timers, PeriodicTimerKeepsItsRhythm)
{
    root.addTimer(new ProbeCmd, 500, 1000);
    for (double t : {0.0, 499.0, 500.0, 1000.0, 1499.0, 1500.0, 2500.0})
        at(t);
    EXPECT_EQ(fired(), 3u); // 500, 1500, 2500
}

TEST(SharedClock, OutlivesEveryCommander)
{
    Clock* shared = nullptr;
    {
        RecordingCommander first(nullptr, "First");
        shared = &first.clock();
        EXPECT_TRUE(shared->isRunning());
    }
    RecordingCommander second(nullptr, "Second");
    EXPECT_EQ(&second.clock(), shared);
    EXPECT_TRUE(shared->isRunning());
    const double before = shared->getTime();
    EXPECT_GE(shared->getTime(), before);
}

} // namespace
