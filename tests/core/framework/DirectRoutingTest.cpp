// A command that one commander of the tree alone handles goes from the root straight to it;
// every other command travels the whole tree.
#include "TestCommanders.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace direct_routing {

// Writes "<name> <command> <sender[receiver]> <hops>" into a shared log for every command its
// execCommand sees, then routes it as the base does. A handler lists AboutCmd (which one
// commander of the studio handles alone) and StopBroadcastCmd (which many do).
class LoggingCommander : public CommandTarget {
public:
    struct Handled : CommandList<AboutCmd, StopBroadcastCmd> {};

    LoggingCommander(CommandTarget* parent, const std::string& name, std::vector<std::string>& log, bool handles,
                     bool passesOn = true)
        : CommandTarget(parent, name, false), m_log(log), m_handles(handles), m_passesOn(passesOn)
    {
        if (parent)
            parent->addChild(this);
    }

    std::span<const int> handledCommands() const override
    {
        return m_handles ? std::span<const int>(Handled::ids) : std::span<const int>();
    }
    bool passesOnUnlisted() const override { return m_passesOn; }

    void execCommand(Command* command) override
    {
        m_log.push_back(name() + " " + command->name() + " " + command->routeName() + " "
                        + std::to_string(INT_MAX - command->hopLimit()));
        CommandTarget::execCommand(command);
    }
    void ReceivePacket(Packet* packet, int) override { delete packet; }

private:
    std::vector<std::string>& m_log;
    const bool m_handles;
    const bool m_passesOn;
};

// Root -> Router -> (Quiet, Handler), Root -> Last; whether Router passes commands on decides
// between the straight way and the walk.
struct RoutedTree {
    explicit RoutedTree(bool routerPassesOn) : router(&root, "Router", log, false, routerPassesOn) {}

    std::vector<std::string> log;
    LoggingCommander root{nullptr, "Root", log, false};
    LoggingCommander router;
    LoggingCommander quiet{&router, "Quiet", log, false};
    LoggingCommander handler{&router, "Handler", log, true};
    LoggingCommander last{&root, "Last", log, false};

    std::vector<std::string> linesOf(const std::string& name) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : log)
            if (line.rfind(name + " ", 0) == 0)
                lines.push_back(line);
        return lines;
    }
};

using Lines = std::vector<std::string>;

TEST(DirectRouting, ASingleRecipientCommandReachesItsHandlerOnceAndNoOtherCommander)
{
    RoutedTree tree(true);
    ASSERT_EQ(tree.root.directRecipient(AboutCmd::kId), &tree.handler);
    AboutCmd about;
    tree.root.execCommand(&about);
    // The root is where it was sent; nobody between or beside sees it.
    EXPECT_EQ(tree.log, (Lines{"Root AboutCmd  0", "Handler AboutCmd Root[Router] 2"}));
    EXPECT_EQ(about.hopLimit(), INT_MAX);
}

TEST(DirectRouting, ABroadcastCommandStillReachesEveryCommanderInOrder)
{
    RoutedTree tree(true);
    EXPECT_EQ(tree.root.directRecipient(StopBroadcastCmd::kId), nullptr);
    StopBroadcastCmd stop;
    tree.root.execCommand(&stop);
    EXPECT_EQ(tree.log, (Lines{"Root StopBroadcastCmd  0", "Router StopBroadcastCmd Root 1",
                               "Quiet StopBroadcastCmd Root[Router] 2", "Handler StopBroadcastCmd Root[Router] 2",
                               "Last StopBroadcastCmd Root[Root] 1"}));
}

TEST(DirectRouting, TheHandlerSeesTheNamesAndHopsTheWalkWouldHaveGivenIt)
{
    // The same command through a tree whose router keeps the walk, sent fresh and after a post
    // to the GUI thread stamped it.
    for (bool posted : {false, true}) {
        SCOPED_TRACE(posted ? "posted" : "sent");
        Lines seen[2];
        for (bool straight : {true, false}) {
            RoutedTree tree(straight);
            AboutCmd about;
            if (posted)
                about.stamp("Poster", true);
            tree.root.execCommand(&about);
            seen[straight ? 0 : 1] = tree.linesOf("Handler");
            EXPECT_EQ(about.posted(), posted ? 1 : 0);
        }
        ASSERT_EQ(seen[0].size(), 1u);
        EXPECT_EQ(seen[0], seen[1]);
    }
}

TEST(DirectRouting, AsTheRootsFirstChildTheHandlerIsNamedOnlyByTheRoot)
{
    // The walk's first hand-over names the sender alone; a posted command keeps its poster.
    for (bool posted : {false, true}) {
        std::vector<std::string> log;
        LoggingCommander root(nullptr, "Root", log, false);
        LoggingCommander front(&root, "Front", log, true, false);
        LoggingCommander after(&root, "After", log, false);
        AboutCmd about;
        if (posted)
            about.stamp("Poster", true);
        root.execCommand(&about);
        EXPECT_EQ(log, (Lines{std::string("Root AboutCmd ") + (posted ? "Poster" : "") + " 0",
                              std::string("Front AboutCmd ") + (posted ? "Poster[Root]" : "Root") + " 1"}));
    }
}

TEST(DirectRouting, TheRouteFollowsTheTreeAsChildrenComeAndGo)
{
    RoutedTree tree(true);
    {
        // A second handler: the command is no longer one commander's and travels the walk.
        LoggingCommander second(&tree.last, "Second", tree.log, true);
        EXPECT_EQ(tree.root.directRecipient(AboutCmd::kId), nullptr);
        AboutCmd about;
        tree.root.execCommand(&about);
        EXPECT_EQ(tree.log, (Lines{"Root AboutCmd  0", "Router AboutCmd Root 1", "Quiet AboutCmd Root[Router] 2",
                                   "Handler AboutCmd Root[Router] 2", "Last AboutCmd Root[Root] 1",
                                   "Second AboutCmd Root[Last] 2"}));
        tree.last.removeChild(&second);
    }
    tree.log.clear();
    AboutCmd again;
    tree.root.execCommand(&again);
    EXPECT_EQ(tree.log, (Lines{"Root AboutCmd  0", "Handler AboutCmd Root[Router] 2"}));

    // Without its handler the command travels the walk and reaches nobody who handles it.
    tree.router.removeChild(&tree.handler);
    EXPECT_EQ(tree.root.directRecipient(AboutCmd::kId), nullptr);
    tree.log.clear();
    AboutCmd unhandled;
    tree.root.execCommand(&unhandled);
    EXPECT_EQ(tree.log, (Lines{"Root AboutCmd  0", "Router AboutCmd Root 1", "Quiet AboutCmd Root[Router] 2",
                               "Last AboutCmd Root[Root] 1"}));
}

TEST(DirectRouting, BelowACommanderThatDoesNotPassCommandsOnTheWalkIsKept)
{
    // The router may act on what it does not list: it sees the command, and so does its other child.
    RoutedTree tree(false);
    EXPECT_EQ(tree.root.directRecipient(AboutCmd::kId), nullptr);
    AboutCmd about;
    tree.root.execCommand(&about);
    EXPECT_EQ(tree.log, (Lines{"Root AboutCmd  0", "Router AboutCmd Root 1", "Quiet AboutCmd Root[Router] 2",
                               "Handler AboutCmd Root[Router] 2", "Last AboutCmd Root[Root] 1"}));
}

TEST(DirectRouting, SentBelowTheRootACommandTravelsThatSubtree)
{
    RoutedTree tree(true);
    EXPECT_EQ(tree.router.directRecipient(AboutCmd::kId), nullptr);
    AboutCmd about;
    tree.router.execCommand(&about);
    EXPECT_EQ(tree.log, (Lines{"Router AboutCmd  0", "Quiet AboutCmd Router 1", "Handler AboutCmd Router[Router] 1"}));
}

TEST(DirectRouting, ExplicitRecipientsStillGetTheCommand)
{
    RoutedTree tree(true);
    AboutCmd about;
    about.addRecipient(&tree.quiet);
    tree.root.execCommand(&about);
    EXPECT_EQ(tree.log, (Lines{"Root AboutCmd  0", "Quiet AboutCmd  1"}));
}

} // namespace direct_routing
