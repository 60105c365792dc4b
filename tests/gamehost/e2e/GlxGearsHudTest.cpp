// The in-game HUD over a GLX program none of us wrote (glxgears), started through the game
// launcher on an Xvfb server and captured by the studio's game-capture controller: the player
// sees the HUD in the window, with a chat line the studio sent; the broadcast never shows it.
#include "GlxGearsGame.h"

#include <algorithm>
#include <cstdlib>

namespace {

class GlxGearsHudTest : public GlxGearsGame {
protected:
    GameCaptureValues values() const override { return hudValues(); }
    std::string geometry() const override { return "500x500+0+0"; }
};

TEST_F(GlxGearsHudTest, TheHudIsInTheWindowWithTheStudiosChatAndNotInTheBroadcast)
{
    ASSERT_NO_FATAL_FAILURE(startCapturedGame());
    ticks(20);
    ChatMessageCmd chat("bob : <font color='#ffff00'>HELLO FROM THE STUDIO</font>");
    commander->execCommand(&chat);
    for (int tick = 0; tick < 30; ++tick) {
        marker(CommandPacket::Tick);
        pump(30);
    }
    ASSERT_FALSE(sink.of<VideoFrame>().empty());
    const std::string window = shellOutput("DISPLAY=" + server.name() + " xdotool search --name glxgears | head -1");
    ASSERT_FALSE(window.empty());
    const std::string screenshot = shots + "hud-window.png", screenshotPpm = shots + "hud-window.ppm";
    // A loaded machine draws the game's frames slowly: the window is looked at again, a bounded
    // number of times, until the chat line has been drawn into it.
    for (int look = 0; look < 20; ++look) {
        shellOutput("DISPLAY=" + server.name() + " import -window " + window + " " + screenshot);
        shellOutput("convert " + screenshot + " " + screenshotPpm);
        if (countNear(screenshotPpm, 255, 255, 0, 60, 0, 240, 300, 440) > 15)
            break;
        for (int tick = 0; tick < 5; ++tick) {
            marker(CommandPacket::Tick);
            pump(30);
        }
    }
    const std::string captured = savePicture(*sink.of<VideoFrame>().back(), "hud-captured");
    // The main panel stands at the top left: its header bar, its text, and the chat below it
    // with the studio's line in the name's yellow.
    const int header = countNear(screenshotPpm, 0x1F, 0x5F, 0x9F, 24, 0, 0, 300, 60);
    EXPECT_GT(header, 279 * 15) << screenshot;
    EXPECT_GT(countNear(screenshotPpm, 255, 255, 0, 60, 0, 240, 300, 440), 15) << screenshot << ": the chat line";
    EXPECT_GT(countNear(screenshotPpm, 255, 255, 255, 40, 0, 240, 300, 440), 60) << screenshot;
    EXPECT_EQ(countNear(captured, 0x1F, 0x5F, 0x9F, 24, 0, 0, 300, 60), 0) << captured << ": the broadcast has no HUD";
    EXPECT_EQ(countNear(captured, 255, 255, 0, 60, 0, 240, 300, 440), 0) << captured;
    marker(CommandPacket::Stop);
}
} // namespace
