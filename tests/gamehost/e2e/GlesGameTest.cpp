// glmark2-es2 (EGL and OpenGL ES 2 on X11), a game the agent hooks but cannot read yet, started
// through the game launcher with the channel relay on: it lives on, the agent says once that it
// cannot read its frames (one line, with a line end, and a count of the repeats), and the game
// does not ask the studio for the channel name at its frame rate.
#include "GlxGearsGame.h"

namespace {

class GlesGameTest : public GlxGearsGame {
protected:
    GameCaptureValues values() const override { return hudValues(); }
    std::vector<std::string> gameCommand() const override
    {
        return {"glmark2-es2", "--size", "300x300", "--run-forever", "-b", "clear"};
    }
    std::string agentLog() { return shellOutput("cat " + folder.root() + "/data/Strevix/GameCapture/GCapture_*.log 2>&1"); }
};

TEST_F(GlesGameTest, AGameThatCannotBeReadIsToldOnceAndNeverAskedInALoop)
{
    if (shellOutput("command -v glmark2-es2").empty())
        GTEST_SKIP() << "glmark2-es2 is not installed (Debian's glmark2-es2-x11)";
    ASSERT_NO_FATAL_FAILURE(startCapturedGame()) << agentLog();
    ticks(60);
    ASSERT_EQ(::waitpid(game, nullptr, WNOHANG), 0) << "the game ended";
    const std::string log = agentLog();
    const std::string failure = "GetFrameInfo FAILED!";
    const std::size_t first = log.find(failure);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(failure, first + 1), std::string::npos) << "the failure is written once\n" << log;
    EXPECT_EQ(log.compare(first + failure.size(), 2, "\r\n"), 0) << "the line ends";
    EXPECT_LT(log.size(), 20000u);
    EXPECT_LE(root.count(SendChannelNameToGameCmd::kId), 3) << "channel name requests";
    marker(CommandPacket::Stop);
}
} // namespace
