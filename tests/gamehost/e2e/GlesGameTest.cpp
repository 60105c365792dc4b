// glmark2-es2 (EGL and OpenGL ES 2 on X11, a game none of us wrote) started through the game
// launcher with the HUD on: it lives on, its pictures reach the studio, the player sees the HUD
// in its window and the broadcast never shows it.
#include "GlxGearsGame.h"

namespace {

class GlesGameTest : public GlxGearsGame {
protected:
    void SetUp() override
    {
        if (shellOutput("command -v glmark2-es2").empty())
            GTEST_SKIP() << "glmark2-es2 is not installed (Debian's glmark2-es2-x11)";
        GlxGearsGame::SetUp();
    }
    GameCaptureValues values() const override { return hudValues(); }
    std::vector<std::string> gameCommand() const override
    {
        // The jellyfish scene: a picture with no black in it.
        return {"glmark2-es2", "--size", "300x300", "--run-forever", "-b", "jellyfish"};
    }
    std::string agentLog() { return shellOutput("cat " + folder.root() + "/data/Strevix/GameCapture/GCapture_*.log 2>&1"); }
};

TEST_F(GlesGameTest, TheGameIsAiredWithTheHudInItsWindowOnly)
{
    ASSERT_NO_FATAL_FAILURE(startCapturedGame()) << agentLog();
    ASSERT_TRUE(within(200, [this] {
        const auto frames = sink.of<VideoFrame>();
        return !frames.empty() && frames.back()->width == 300 && frames.back()->height == 300;
    })) << "the game's pictures reach the studio\n" << agentLog();
    ticks(20);
    ASSERT_EQ(::waitpid(game, nullptr, WNOHANG), 0) << "the game ended";
    EXPECT_NE(agentLog().find("an OpenGL ES"), std::string::npos) << agentLog();

    const std::string captured = savePicture(*sink.of<VideoFrame>().back(), "gles-captured");
    const std::string black = blackPicture(shots + "black.ppm", 300, 300);
    EXPECT_GT(differingShare(black, captured, 300 * 300), 0.5) << captured << ": the game's picture";

    const std::string window = xdotool("search --name glmark2 | head -1");
    ASSERT_FALSE(window.empty());
    const std::string shot = shots + "gles-window";
    int header = 0;
    for (int look = 0; look < 20 && header <= 279 * 15; ++look) {
        shellOutput("DISPLAY=" + server.name() + " import -window " + window + " " + shot + ".png");
        shellOutput("convert " + shot + ".png " + shot + ".ppm");
        header = countNear(shot + ".ppm", 0x1F, 0x5F, 0x9F, 24, 0, 0, 300, 60);
        ticks(5);
    }
    EXPECT_GT(header, 279 * 15) << shot << ".png: the HUD's header in the window\n" << agentLog();
    const std::string aired = savePicture(*sink.of<VideoFrame>().back(), "gles-aired");
    EXPECT_EQ(countNear(aired, 0x1F, 0x5F, 0x9F, 24, 0, 0, 300, 60), 0) << aired << ": the broadcast has no HUD";
    marker(CommandPacket::Stop);
}
} // namespace
