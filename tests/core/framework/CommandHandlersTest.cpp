// Typed handlers: the command's id reaches the handler of its class, as that class.
#include "core/CommandHandlers.h"
#include "core/Commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A command outside the catalogue's ids, below and above the listed ones.
class OffCatalogueCmd : public Command {
public:
    explicit OffCatalogueCmd(int id) : m_id(id) {}
    int id() const override { return m_id; }

private:
    int m_id;
};

// A handler that answers into the queries and records what it was called with.
struct Recorder {
    std::vector<std::string> calls;
    void on(const StartBroadcastCmd&) { calls.push_back("start"); }
    void on(GetPingTimeCmd& c) { c.pingMs = 42; calls.push_back("ping"); }
    void on(const MessageBoxCmd& c) { calls.push_back("box " + c.text.toStdString()); }
    void on(MessageCheckBoxCmd& c) { c.checked = true; calls.push_back("check " + c.text.toStdString()); }
};

using Handled = CommandList<GetPingTimeCmd, StartBroadcastCmd, MessageBoxCmd, MessageCheckBoxCmd>;

bool send(Recorder& recorder, Command& command)
{
    return Handled::dispatch(command, [&recorder](auto& c) { recorder.on(c); });
}

TEST(CommandHandlers, EachListedCommandReachesItsOwnHandlerAsItsClass)
{
    Recorder recorder;
    StartBroadcastCmd start;
    GetPingTimeCmd ping;
    MessageBoxCmd box;
    box.text = "plain";
    MessageCheckBoxCmd check;
    check.text = "with box";
    EXPECT_TRUE(send(recorder, ping));
    EXPECT_TRUE(send(recorder, start));
    EXPECT_TRUE(send(recorder, check));
    EXPECT_TRUE(send(recorder, box));
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"ping", "start", "check with box", "box plain"}));
    EXPECT_EQ(ping.pingMs, 42) << "the answer is written into the command sent";
    EXPECT_TRUE(check.checked);
}

TEST(CommandHandlers, ACommandOutsideTheListIsNotHandled)
{
    Recorder recorder;
    StopBroadcastCmd stop;            // between listed ids
    AboutCmd about;                   // id 0, below them
    NotifyMemoryInfoCmd memory;       // the catalogue's last id, above them
    OffCatalogueCmd negative(-1), far(100000);
    for (Command* command : std::vector<Command*>{&stop, &about, &memory, &negative, &far}) {
        SCOPED_TRACE(command->id());
        EXPECT_FALSE(send(recorder, *command));
    }
    EXPECT_TRUE(recorder.calls.empty());
}

TEST(CommandHandlers, ACommandMadeFromAListedClassIsHandledOnlyWhenItsOwnClassIsListed)
{
    // A check box is a message box with an id of its own: a list of message boxes alone
    // leaves it to whoever handles check boxes.
    int boxes = 0;
    MessageCheckBoxCmd check;
    EXPECT_FALSE(CommandList<MessageBoxCmd>::dispatch(check, [&](MessageBoxCmd&) { ++boxes; }));
    EXPECT_EQ(boxes, 0);
}

TEST(CommandHandlers, AConstCommandReachesItsHandlerAsConst)
{
    struct Reader {
        int seen = 0;
        void operator()(const GetPingTimeCmd& c) { seen = c.pingMs; }
        void operator()(const StartBroadcastCmd&) { seen = -1; }
    } reader;
    GetPingTimeCmd ping;
    ping.pingMs = 7;
    const Command& sent = ping;
    EXPECT_TRUE((CommandList<StartBroadcastCmd, GetPingTimeCmd>::dispatch(sent, reader)));
    EXPECT_EQ(reader.seen, 7);
}

TEST(CommandHandlers, ListsReportTheirIdsInTheirOrderAndJoinInOrder)
{
    EXPECT_EQ(std::vector<int>(Handled::ids.begin(), Handled::ids.end()),
              (std::vector<int>{GetPingTimeCmd::kId, StartBroadcastCmd::kId, MessageBoxCmd::kId, MessageCheckBoxCmd::kId}));
    using Joined = JoinCommandLists<CommandList<StopBroadcastCmd>, CommandList<>, CommandList<AboutCmd, QuitCmd>>;
    EXPECT_EQ(std::vector<int>(Joined::ids.begin(), Joined::ids.end()),
              (std::vector<int>{StopBroadcastCmd::kId, AboutCmd::kId, QuitCmd::kId}));
    static_assert(Joined::contains(AboutCmd::kId) && !Joined::contains(StartBroadcastCmd::kId));
    static_assert(!Joined::contains(-1) && !Joined::contains(100000));
    AboutCmd about;
    EXPECT_FALSE(CommandList<>::dispatch(about, [](auto&) {}));
}

} // namespace
