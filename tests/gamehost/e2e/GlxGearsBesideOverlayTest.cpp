// glxgears with another overlay library (Debian's MangoHud) preloaded beside the agent, in either
// order: the game lives on, the agent hooks it and its pictures reach the studio, and the other
// overlay still draws in the game's window (the agent's detours end in its functions) but never
// on air.
#include "GlxGearsGame.h"

namespace {

constexpr const char* kOverlay = "/usr/lib/x86_64-linux-gnu/mangohud/libMangoHud.so";

struct Order {
    const char* name;
    bool agentFirst;
};

std::ostream& operator<<(std::ostream& out, const Order& order)
{
    return out << order.name;
}

class GlxGearsBesideOverlayTest : public GlxGearsGame, public ::testing::WithParamInterface<Order> {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kOverlay))
            GTEST_SKIP() << kOverlay << " is not installed (Debian's mangohud)";
        GlxGearsGame::SetUp();
    }
    // The launcher puts the agent first and keeps the preloads it is given after it; the other
    // order is set after the launcher, just before the game starts.
    std::vector<std::string> gameCommand() const override
    {
        const std::string agent = std::string(STREVIX_BINARY_DIR) + "/bin/libludocap.so";
        const std::string preload = GetParam().agentFirst ? agent + ":" + kOverlay : std::string(kOverlay) + ":" + agent;
        return {"env", "MANGOHUD=1", "LD_PRELOAD=" + preload, "glxgears", "-geometry", geometry()};
    }
    std::string agentLog() { return shellOutput("cat " + folder.root() + "/data/Strevix/GameCapture/*.log 2>&1"); }
};

TEST_P(GlxGearsBesideOverlayTest, TheGameIsHookedAndAiredWhileTheOtherOverlayKeepsDrawingInItsWindow)
{
    ASSERT_NO_FATAL_FAILURE(startCapturedGame()) << agentLog();
    ticks(40);
    ASSERT_EQ(::waitpid(game, nullptr, WNOHANG), 0) << "the game ended";
    const std::string maps = shellOutput("cat /proc/" + std::to_string(game) + "/maps");
    EXPECT_NE(maps.find("libMangoHud.so"), std::string::npos) << "the other overlay is loaded";
    EXPECT_NE(agentLog().find("CKestruneOGL::AttachGraphXMode()"), std::string::npos) << agentLog();

    ASSERT_FALSE(sink.of<VideoFrame>().empty());
    const VideoFrame& last = *sink.of<VideoFrame>().back();
    ASSERT_EQ(last.width, 300);
    ASSERT_EQ(last.height, 300);
    const std::string captured = savePicture(last, std::string("beside-overlay-") + GetParam().name);
    const std::string black = blackPicture(shots + "black.ppm", 300, 300);
    EXPECT_GT(differingShare(black, captured, 300 * 300), 0.05) << captured << ": the picture holds the gears";

    // The other overlay's panel (at the top left, where glxgears leaves its black background) is
    // in the window, and not in what the studio airs. Its "CPU" label is looked for, in the
    // label's own blue: the figures beside it are white, but how many digits they have depends
    // on the machine's load.
    const std::string window = xdotool("search --name glxgears | head -1");
    ASSERT_FALSE(window.empty());
    const std::string shot = shots + "beside-overlay-window-" + GetParam().name;
    constexpr int kLabel[3] = {46, 151, 203};
    constexpr int kLabelPixels = 80; // the label draws about 190
    int inWindow = 0;
    for (int look = 0; look < 20 && inWindow < kLabelPixels; ++look) {
        shellOutput("DISPLAY=" + server.name() + " import -window " + window + " " + shot + ".png");
        shellOutput("convert " + shot + ".png " + shot + ".ppm");
        inWindow = countNear(shot + ".ppm", kLabel[0], kLabel[1], kLabel[2], 30, 0, 0, 150, 60);
        ticks(5);
    }
    EXPECT_GE(inWindow, kLabelPixels) << shot << ".png: the other overlay's label";
    const std::string aired = savePicture(*sink.of<VideoFrame>().back(), std::string("beside-overlay-aired-") + GetParam().name);
    EXPECT_LT(countNear(aired, kLabel[0], kLabel[1], kLabel[2], 30, 0, 0, 150, 60), inWindow / 4)
        << aired << ": no overlay on air";
    marker(CommandPacket::Stop);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, GlxGearsBesideOverlayTest,
                         ::testing::Values(Order {"AgentFirst", true}, Order {"OverlayFirst", false}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
