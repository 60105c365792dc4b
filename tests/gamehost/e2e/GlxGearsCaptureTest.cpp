// A GLX program none of us wrote (glxgears), started through the game launcher on an Xvfb
// server, captured by the studio's game-capture controller: its pictures reach the controller's
// frame pin and match a screenshot of its window; killing it ends the capture with one stop.
#include "GlxGearsGame.h"

namespace {

// The capture alone: no settings reach the controller (no HUD, no channel), so that the window
// shows the game's own pictures to compare with what is captured. The HUD over the game, shown
// with a fresh user's settings and never captured, is GlxGearsHudTest's.
class GlxGearsCaptureTest : public GlxGearsGame {
protected:
    GameCaptureValues values() const override { return {}; }
};

TEST_F(GlxGearsCaptureTest, TheGamesPicturesReachThePipelineAndMatchItsWindow)
{
    EnableGameModeCmd enable;
    commander->execCommand(&enable);
    startGame();
    ASSERT_TRUE(waitForAttach()) << "the agent announced the game";
    // The name of the executable file itself (Debian's glxgears is a link to it).
    const std::string real = std::filesystem::canonical(shellOutput("command -v glxgears")).filename().string();
    EXPECT_EQ(root.hookedName, real);
    pump(200); // the watchdog's start follows the name
    GameReadyCmd ready;
    commander->execCommand(&ready);
    EXPECT_EQ(ready.result, GameReadiness::Hooked);
    EXPECT_TRUE(commander->watchDog().isRunning());

    marker(CommandPacket::Start);
    for (int tick = 0; tick < 40; ++tick) {
        marker(CommandPacket::Tick);
        pump(30);
    }
    ASSERT_GE(sink.of<VideoFrame>().size(), 30u);
    const VideoFrame& last = *sink.of<VideoFrame>().back();
    EXPECT_EQ(last.sourceId, 31);
    EXPECT_EQ(last.width, 300);
    EXPECT_EQ(last.height, 300);
    EXPECT_EQ(last.pixelFormat, PixelRGB24) << "Mesa under Xvfb draws on the processor: frames are read straight, in 24 bits";

    // The window as the X server shows it, beside the picture of the same moment.
    const std::string window = shellOutput("DISPLAY=" + server.name() + " xdotool search --name glxgears | head -1");
    ASSERT_FALSE(window.empty());
    const std::string screenshot = shots + "glxgears-window.png";
    shellOutput("DISPLAY=" + server.name() + " import -window " + window + " " + screenshot);
    const std::size_t before = sink.of<VideoFrame>().size();
    for (int tick = 0; tick < 3; ++tick)
        marker(CommandPacket::Tick);
    // The gears turn on between the two pictures: the closest of the pictures around the
    // screenshot is the one compared.
    double share = 1.0;
    std::string captured;
    const std::vector<VideoFrame*> frames = sink.of<VideoFrame>();
    for (std::size_t i = before - 2; i < frames.size(); ++i) {
        const std::string picture = savePicture(*frames[i], "glxgears-captured-" + std::to_string(i - before + 2));
        const double s = differingShare(screenshot, picture, 300 * 300);
        if (s < share) {
            share = s;
            captured = picture;
        }
    }
    EXPECT_LT(share, 0.15) << "the captured picture is the window's, up to the gears' motion";
    const std::string black = blackPicture(shots + "black.ppm", 300, 300);
    EXPECT_GT(differingShare(black, captured, 300 * 300), 0.2) << "the picture holds the gears";

    // Killing the game ends the capture with one stop.
    const int stopsBefore = g_postedStops + root.stops();
    ::kill(game, SIGKILL);
    ::waitpid(game, nullptr, 0);
    game = -1;
    for (int tick = 0; tick < 5; ++tick) {
        pump(100);
        marker(CommandPacket::Tick);
    }
    EXPECT_EQ(g_postedStops + root.stops() - stopsBefore, 1);
    EXPECT_EQ(sg_SharedFrame->m_dwProcessId, 0u);
    marker(CommandPacket::Stop);
}

TEST_F(GlxGearsCaptureTest, AGameStartedBeforeGameModeIsCapturedOnceGameModeIsOn)
{
    startGame();
    pump(1500);
    EXPECT_EQ(root.attached, -1) << "no game mode, no announcement";
    EnableGameModeCmd enable;
    commander->execCommand(&enable);
    ASSERT_TRUE(waitForAttach()) << "the waiting agent attached and took the game";
    marker(CommandPacket::Start);
    for (int tick = 0; tick < 10; ++tick) {
        marker(CommandPacket::Tick);
        pump(30);
    }
    ASSERT_FALSE(sink.of<VideoFrame>().empty());
    EXPECT_EQ(sink.of<VideoFrame>().back()->width, 300);
    marker(CommandPacket::Stop);
}
} // namespace
