#include "StudioStandIn.h"

#include "ludocap/agent/ChannelIntake.h"
#include "platform/ludolink/Ludolink.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

using ludocap::ChannelIntake;
using ludocap::HudTextPerfectStreaming;

std::string chatXml(const std::string& text, const char* colour = "ff00ff")
{
    std::string xml = "<message><user>ann</user><time>10:02</time><font";
    if (colour)
        xml += std::string(" color=\"") + colour + "\"";
    return xml + " bold=\"true\" italic=\"false\">" + text + "</font></message>";
}

// The studio's end of the channel, in this process.
class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        studio.enableGameMode();
        sg_Dll->SetLudolinkEnable(true);
        ASSERT_TRUE(LulkCreateServer(1));
    }
    void TearDown() override { LulkDestroy(); }
    void send(int type, const std::string& text)
    {
        LulkMessage record {};
        LulkMessage* pointer = &record;
        LulkSetMessage(&pointer, text.c_str(), type);
        ASSERT_TRUE(LulkGetConnectedStatus()) << "the game's client is connected";
        ASSERT_TRUE(LulkWrite(&record));
    }
    // One frame of the HUD's intake.
    void frame(ChannelIntake& intake, bool recording = false)
    {
        LulkMessage* m = intake.poll();
        intake.onStopwatch(m, stopwatch, [this](bool on) { stopwatchCalls.push_back(on); });
        intake.onChannelName(m);
        intake.onStatusMessage(m, recording);
        intake.updateRate(m, recording);
        intake.onWarningCode(m);
        intake.updateStatistics(m, recording, 59.7f);
        intake.onNewChatMessage(m, [](const std::string&) { return 2; });
        intake.onNewTwitterMessage(m);
        intake.onHudText(m);
    }
    StudioStandIn studio;
    bool stopwatch = false;
    std::vector<bool> stopwatchCalls;
};

TEST_F(ChannelTest, EachMessageTypeReachesItsPlaceOnePerFrame)
{
    ChannelIntake intake;
    frame(intake); // connects
    EXPECT_TRUE(intake.channelNameWanted()) << "the first frame asks for the channel name";
    send(LulkChannelName, "mychannel");
    send(LulkStatusProgress, "Connecting");
    send(LulkWarningCode, "7");
    send(LulkWarningCode, "7x");
    send(LulkTimer, "0");
    send(LulkTimer, "0");
    send(LulkTimer, "1");
    send(LulkTwitterLine, "a &amp;lt; b");
    send(LulkStatusFinish, "");
    frame(intake);
    EXPECT_EQ(intake.channelName(), "WWW.STREVIX.TV/MYCHANNEL");
    EXPECT_FALSE(intake.channelNameWanted());
    EXPECT_TRUE(intake.statusText().empty()) << "one message a frame: the status line comes next";
    frame(intake);
    EXPECT_EQ(intake.statusText(), "Connecting");
    EXPECT_EQ(intake.statusCode(), 2);
    EXPECT_TRUE(intake.statusShown());
    frame(intake);
    EXPECT_EQ(intake.warningCode(), 7);
    frame(intake);
    EXPECT_EQ(intake.warningCode(), 7) << "a code that is not a number leaves it";
    frame(intake);
    frame(intake);
    frame(intake);
    EXPECT_EQ(stopwatchCalls, (std::vector<bool> {true, false})) << "a second start leaves the first running";
    frame(intake);
    ASSERT_EQ(intake.twitter().size(), 1u);
    EXPECT_EQ(intake.twitter()[0].text, "a &lt; b") << "entities are read once";
    frame(intake);
    EXPECT_FALSE(intake.statusShown());
    EXPECT_EQ(intake.statusCode(), ChannelIntake::kNoStatus);
    EXPECT_EQ(intake.statisticsText(), "59");
    EXPECT_EQ(intake.rateText(), "0");
}

TEST_F(ChannelTest, ChatKeepsTwentyLinesAndDropsBadOnes)
{
    ChannelIntake intake;
    frame(intake);
    send(LulkChatLine, chatXml("hi"));
    send(LulkChatLine, chatXml("no colour", nullptr));
    send(LulkChatLine, chatXml("bad colour", "ff00zz"));
    send(LulkChatLine, "<message><user>ann</user><font color=\"ff\">no time</font></message>");
    send(LulkChatLine, "not xml <");
    for (int i = 0; i < 6; ++i)
        frame(intake);
    ASSERT_EQ(intake.chat().size(), 2u) << "a line without a colour is kept";
    EXPECT_EQ(intake.chat()[1].colour, 0xFFFFFFFFu) << "and shown in white";
    const ludocap::ChatEntry& hi = intake.chat()[0];
    EXPECT_EQ(hi.colour, 16711935u);
    EXPECT_TRUE(hi.bold);
    EXPECT_FALSE(hi.italic);
    EXPECT_EQ(hi.user, "ann");
    EXPECT_EQ(hi.time, "10:02");
    EXPECT_EQ(hi.height, 2) << "measured once at arrival";
    for (int n = 2; n <= 21; ++n) {
        send(LulkChatLine, chatXml("line " + std::to_string(n)));
        frame(intake);
    }
    ASSERT_EQ(intake.chat().size(), 20u);
    EXPECT_EQ(intake.chat().front().text, "line 2");
    send(LulkClearChat, "clear chat");
    frame(intake);
    EXPECT_TRUE(intake.chat().empty());
}

TEST_F(ChannelTest, WhileRecordingTheNumbersFollowTheStatistics)
{
    ChannelIntake intake;
    frame(intake, true);
    EXPECT_EQ(intake.statisticsText(), "59 / 0");
    send(LulkRecordNumber, "42");
    send(LulkRate, "812");
    frame(intake, true);
    EXPECT_EQ(intake.statisticsText(), "59 / 42");
    frame(intake, true);
    EXPECT_EQ(intake.rateText(), "812");
    frame(intake, false);
    EXPECT_EQ(intake.statisticsText(), "59");
    EXPECT_EQ(intake.rateText(), "0");
}

TEST_F(ChannelTest, WithoutAServerTheNoticeIsShownUnlessTheRecordViewIsOn)
{
    LulkDestroy();
    ChannelIntake intake;
    sg_Dll->SetHUDVisible(false);
    sg_Dll->SetRecordStateView(false);
    frame(intake);
    EXPECT_EQ(intake.statusText(), ChannelIntake::kPipeNotice);
    EXPECT_EQ(intake.statusCode(), 0);
    EXPECT_TRUE(sg_Dll->GetHUDVisible());
    EXPECT_TRUE(intake.notice().armed());

    ChannelIntake stopping;
    sg_Dll->SetRecordStateView(true);
    frame(stopping);
    EXPECT_EQ(stopping.statusText(), "Stopping") << "after the agent's record stop, until the studio clears the view";
    EXPECT_TRUE(stopping.statusShown());
}

// The studio's record view can come on a moment before the agent's record start: the agent's
// "Stopping" of that moment goes once it records, and comes back after its record stop.
TEST_F(ChannelTest, TheAgentsStoppingGoesWhenItRecords)
{
    ChannelIntake intake;
    sg_Dll->SetRecordStateView(true);
    frame(intake);
    ASSERT_EQ(intake.statusText(), "Stopping");
    frame(intake, true);
    EXPECT_FALSE(intake.statusShown());
    EXPECT_EQ(intake.statusText(), "");
    frame(intake, true);
    EXPECT_FALSE(intake.statusShown()) << "not again while it records";
    frame(intake);
    EXPECT_EQ(intake.statusText(), "Stopping") << "after its record stop";

    // A status the studio sent stays while the agent records.
    send(LulkStatusLine, "Reconnecting");
    frame(intake, true);
    frame(intake, true);
    EXPECT_TRUE(intake.statusShown());
    EXPECT_EQ(intake.statusText(), "Reconnecting");
}

// The studio's clear of the status can be lost: sent while the agent drains and makes its
// channel again at its record stop. The agent's "Stopping" still goes with the studio's record
// view, in the first frame after it is cleared; a status the studio sent stays as it is.
TEST_F(ChannelTest, TheAgentsStoppingGoesWithTheStudiosRecordViewWhenTheClearIsLost)
{
    ChannelIntake intake;
    sg_Dll->SetRecordStateView(true);
    frame(intake, true);
    frame(intake); // after the agent's record stop; no clear comes
    ASSERT_EQ(intake.statusText(), "Stopping");
    frame(intake);
    EXPECT_TRUE(intake.statusShown()) << "while the studio's broadcast goes on";
    sg_Dll->SetRecordStateView(false); // the studio's broadcast is over
    frame(intake);
    EXPECT_FALSE(intake.statusShown());
    EXPECT_EQ(intake.statusText(), "");
    frame(intake);
    EXPECT_FALSE(intake.statusShown()) << "and it does not come back";

    send(LulkStatusLine, "Cannot reach the server");
    frame(intake);
    frame(intake);
    EXPECT_TRUE(intake.statusShown()) << "the studio's own line is the studio's to clear";
    EXPECT_EQ(intake.statusText(), "Cannot reach the server");
}

TEST_F(ChannelTest, ADisabledChannelIsNotRead)
{
    ChannelIntake intake;
    frame(intake);
    send(LulkStatusLine, "never seen");
    sg_Dll->SetLudolinkEnable(false);
    frame(intake);
    EXPECT_TRUE(intake.statusText().empty());
    EXPECT_EQ(intake.statisticsText(), "59");
}

TEST_F(ChannelTest, TheDriverAsksForTheChannelNameUntilItCame)
{
    FakeGraphX graphx;
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
    ASSERT_TRUE(g_Proc.OnWindowEvent(EventCreate, 9));
    studio.messages(20);
    auto channelRequests = [this] {
        int n = 0;
        for (const ludocap::WindowMessage& m : studio.messages(50))
            n += m.message == ludocap::MsgChannel;
        return n;
    };
    graphx.PresentFrameBegin();
    graphx.PresentFrameBegin();
    EXPECT_EQ(channelRequests(), 2) << "the first frame's and the second's";
    send(LulkChannelName, "abc");
    graphx.PresentFrameBegin(); // reads the name
    studio.messages(20);
    graphx.PresentFrameBegin();
    EXPECT_EQ(channelRequests(), 0);
    EXPECT_EQ(graphx.channel().channelName(), "WWW.STREVIX.TV/ABC");
}

TEST_F(ChannelTest, ALongChannelNameIsCutToItsBuffer)
{
    ChannelIntake intake;
    frame(intake);
    send(LulkChannelName, std::string(300, 'q'));
    frame(intake);
    EXPECT_EQ(intake.channelName().size(), ChannelIntake::kChannelNameSize - 1);
    EXPECT_EQ(intake.channelName().rfind("WWW.STREVIX.TV/QQQ", 0), 0u);
}

// Texts in the user's language: the HUD's own words, a channel name in UTF-8 (only ASCII's
// letters are made capitals, and a long name is cut between characters).
TEST_F(ChannelTest, TheStudiosWordsAndNamesInUtf8ComeWhole)
{
    ChannelIntake intake;
    frame(intake);
    const std::string perfect = "\xD0\xAD\xD0\xA4\xD0\x98\xD0\xA0"; // ЭФИР
    send(LulkHudText, std::to_string(HudTextPerfectStreaming) + ":" + perfect);
    send(LulkHudText, "no id");
    send(LulkChannelName, "tv-\xD0\xBA\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB"); // tv-канал
    for (int i = 0; i < 3; ++i)
        frame(intake);
    EXPECT_EQ(intake.texts()[HudTextPerfectStreaming], perfect);
    EXPECT_EQ(intake.texts().revision(), 1u) << "the record without an id changed nothing";
    EXPECT_EQ(intake.channelName(), "WWW.STREVIX.TV/TV-\xD0\xBA\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB");
    std::string longName;
    for (int i = 0; i < 60; ++i)
        longName += "\xD0\xB6"; // ж, two bytes
    send(LulkChannelName, longName);
    frame(intake);
    const std::string& cut = intake.channelName();
    EXPECT_LE(cut.size(), ChannelIntake::kChannelNameSize - 1);
    EXPECT_EQ((cut.size() - std::string("WWW.STREVIX.TV/").size()) % 2, 0u) << "no letter cut in half";
    EXPECT_GT(cut.size(), ChannelIntake::kChannelNameSize - 3);
}

TEST_F(ChannelTest, TypedTextGoesEscapedToTheMailslotAndIsAnnounced)
{
    EXPECT_FALSE(ludocap::sendTypedText("a<b", false)) << "no mailslot: nothing written";
    sockaddr_un address {};
    ASSERT_TRUE(ludocap::objectSocketAddress(ludocap::kChatMailslot, address));
    const int slot = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(slot, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_TRUE(ludocap::sendTypedText("a<b", false));
    char got[32] = {};
    const ssize_t n = ::recv(slot, got, sizeof got, MSG_DONTWAIT);
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), std::string("a&lt;b\0", 7));
    ::close(slot);
    bool announced = false;
    for (const ludocap::WindowMessage& m : studio.messages(100))
        announced |= m.message == ludocap::MsgNewChat && m.lParam == 0;
    EXPECT_TRUE(announced);
    EXPECT_FALSE(ludocap::sendTypedText("", false));
}

TEST(XmlText, EscapeAndUnescapeInTheirOrder)
{
    std::string text = "a&\"<>";
    ChannelIntake::EscapeXmlText(text);
    EXPECT_EQ(text, "a&amp;&quot;&lt;&gt;");
    ChannelIntake::UnescapeXmlText(text);
    EXPECT_EQ(text, "a&\"<>");
}

TEST(XmlText, UnescapingIsOnePass)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"&amp;lt;", "&lt;"},       {"&amp;amp;", "&amp;"}, {"a &lt;b&gt; c", "a <b> c"},
        {"&quot;&amp;&quot;", "\"&\""}, {"& lt;", "& lt;"},     {"&am", "&am"},
        {"&", "&"},                 {"", ""},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        ChannelIntake::UnescapeXmlText(text);
        EXPECT_EQ(text, c.out) << c.in;
    }
    std::string typed = "a<b";
    ChannelIntake::EscapeXmlText(typed);
    EXPECT_EQ(typed, "a&lt;b") << "typed text goes to the studio as text";
}

TEST(ChatLine, ColourTable)
{
    struct Case {
        const char* colour; // the font element's attribute, null for none
        bool ok;
        uint32_t value;
    } cases[] = {{"ffff00ff", true, 0xFFFF00FFu}, {nullptr, true, 0xFFFFFFFFu}, {"", false, 0}, {"ff00zz00", false, 0}};
    for (const Case& c : cases) {
        const std::string attribute = c.colour ? std::string(" color='") + c.colour + "'" : std::string();
        const std::string line = "<message><user>u</user><time>t</time><font" + attribute + " bold='false'>x</font></message>";
        ludocap::ChatEntry entry;
        EXPECT_EQ(ChannelIntake::ParseChatLine(line.c_str(), entry), c.ok) << line;
        if (c.ok) {
            EXPECT_EQ(entry.colour, c.value) << line;
        }
    }
}

TEST(ChannelNotice, GivesTheLinuxReason)
{
    const std::string notice = ChannelIntake::kPipeNotice;
    EXPECT_EQ(notice.find("UAC"), std::string::npos);
    EXPECT_NE(notice.find("same user"), std::string::npos);
}

} // namespace
