// Small GL games that reach GL the ways real games do (a GLX 1.3 window, SDL2, GLFW, EGL), started
// through the game launcher on an Xvfb server in game mode with the HUD on (or hidden, leaving the
// indicator): each lives on, is hooked and captured, every picture that reaches the studio is
// exactly one of the game's frames (never a HUD pixel in it, the frames in their order), the
// player sees the HUD (or the indicator) in the window, and after every frame the game's GL error state is clean and the state it set is as
// it left it (each game ends with an exit code of its own otherwise).
#include "GlxGearsGame.h"
#include "glgames/GameFrames.h"

#include <sys/wait.h>

namespace {

struct GlGame {
    const char* name;
    const char* program;
    const char* title; // the window's name
    const char* argument = nullptr;
    const char* argument2 = nullptr;
    bool indicator = false; // the HUD hidden: the recording indicator and its label are drawn
};

std::ostream& operator<<(std::ostream& out, const GlGame& game)
{
    return out << game.name;
}

// The frame number of a captured picture, or -1 when any pixel is not what that frame of the
// first window drew.
int frameOf(const VideoFrame& frame)
{
    const int bytes = frame.pixelFormat == PixelRGB32 ? 4 : 3;
    auto at = [&](int x, int y) {
        const uint8_t* p = frame.data + static_cast<std::size_t>(y) * frame.stride + static_cast<std::size_t>(x) * bytes;
        return glgame::Rgb {p[2], p[1], p[0]};
    };
    const glgame::Rgb corner = at(frame.width - 1, frame.height - 1);
    const int n = corner.r | (corner.g << 8);
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
            if (!(at(x, y) == glgame::expected(n, glgame::kFirstWindowBlue, x, y)))
                return -1;
    return n;
}

class GlGamesCaptureTest : public GlxGearsGame, public ::testing::WithParamInterface<GlGame> {
protected:
    GameCaptureValues values() const override
    {
        // The HUD hidden, as the player hides it with the HUD key, leaves the indicator.
        GameCaptureValues v = hudValues();
        if (GetParam().indicator)
            v.showHud = false;
        return v;
    }
    std::vector<std::string> gameCommand() const override
    {
        std::vector<std::string> command {std::string(STREVIX_BINARY_DIR) + "/bin/" + GetParam().program};
        for (const char* argument : {GetParam().argument, GetParam().argument2})
            if (argument)
                command.push_back(argument);
        return command;
    }
    // The agent's logs of the game, for a failure's message.
    std::string logs()
    {
        int status = 0;
        if (game > 0 && ::waitpid(game, &status, WNOHANG) == game) {
            std::cerr << "the game ended: exit " << WEXITSTATUS(status) << " signal "
                      << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n";
            game = -1;
        }
        return shellOutput("cat " + folder.root() + "/data/Strevix/GameCapture/*.log 2>&1 | tail -40");
    }
    bool gameAlive(int& status)
    {
        return game > 0 && ::waitpid(game, &status, WNOHANG) == 0;
    }
};

TEST_P(GlGamesCaptureTest, TheGameLivesOnAndEveryPictureIsOneOfItsFramesWhileItsWindowShowsTheHud)
{
    ASSERT_NO_FATAL_FAILURE(startCapturedGame()) << logs();
    ticks(40);
    int status = 0;
    ASSERT_TRUE(gameAlive(status)) << "the game ended: exit " << WEXITSTATUS(status) << " signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // The studio shows its black placeholder until the game's first picture has come.
    std::vector<VideoFrame*> frames = sink.of<VideoFrame>();
    const auto first = std::find_if(frames.begin(), frames.end(), [](const VideoFrame* f) {
        return f->width == glgame::kSize && f->height == glgame::kSize;
    });
    frames.erase(frames.begin(), first);
    ASSERT_GE(frames.size(), 20u);
    int last = -1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i]->width, glgame::kSize) << "picture " << i;
        ASSERT_EQ(frames[i]->height, glgame::kSize);
        const int n = frameOf(*frames[i]);
        if (n < 0)
            savePicture(*frames[i], std::string(GetParam().name) + "-not-a-frame");
        ASSERT_GE(n, 0) << "picture " << i << " is not one of the game's frames";
        EXPECT_GE(n, last) << "picture " << i << " comes before the one it follows";
        last = n;
    }
    EXPECT_GT(last, frameOf(*frames.front())) << "the pictures follow the game";

    // The window as the player sees it: the HUD's main panel at the top left, or the indicator
    // there (the white sign on its round icon).
    const std::string window =
        shellOutput("DISPLAY=" + server.name() + " xdotool search --name " + GetParam().title + " | head -1");
    ASSERT_FALSE(window.empty());
    const std::string screenshot = shots + GetParam().name + "-window.png";
    const std::string screenshotPpm = shots + GetParam().name + "-window.ppm";
    const int enough = GetParam().indicator ? 10 : hudHeaderPixels(glgame::kSize, glgame::kSize);
    int seen = 0;
    for (int look = 0; look < 20 && seen <= enough; ++look) {
        shellOutput("DISPLAY=" + server.name() + " import -window " + window + " " + screenshot);
        shellOutput("convert " + screenshot + " " + screenshotPpm);
        seen = GetParam().indicator ? countNear(screenshotPpm, 255, 255, 255, 30, 0, 0, 40, 40)
                                    : countNear(screenshotPpm, 0x1F, 0x5F, 0x9F, 24, 0, 0, 300, 60);
        ticks(5);
    }
    EXPECT_GT(seen, enough) << screenshot << (GetParam().indicator ? ": the indicator\n" : ": the HUD's header\n")
                            << logs();
    if (GetParam().indicator) {
        // The hidden HUD keeps a strip at the top (its header and the key that shows it), no panel.
        EXPECT_EQ(countNear(screenshotPpm, 0x1F, 0x5F, 0x9F, 24, 0, 100, 300, 300), 0) << screenshot << ": no HUD panel";
    }
    ASSERT_TRUE(gameAlive(status)) << "the game ended: exit " << WEXITSTATUS(status);
    marker(CommandPacket::Stop);
}

// Two contexts made current in turn before each frame, each on its own window or both on one:
// only the window the agent chose first is captured (never a picture of another window between),
// each context that draws the HUD keeps one HUD set of its own, made once however often the
// contexts alternate, its textures do not pile up, and the game's state and error state stay
// its own in both contexts. A second context that shares the first one's objects and is
// destroyed at every round while the first is current leaves none of its HUD's in the shared
// namespace.
struct TwoContexts {
    const char* name;
    int rounds;
    const char* mode; // the game's option, or null
    int secondMost; // the most textures the second context may hold
    int hudContexts; // the contexts the HUD draws in; 0: each context the game makes
};

std::ostream& operator<<(std::ostream& out, const TwoContexts& c)
{
    return out << c.name;
}

class TwoContextsTest : public GlxGearsGame, public ::testing::WithParamInterface<TwoContexts> {
protected:
    std::vector<std::string> gameCommand() const override
    {
        std::vector<std::string> command {std::string(STREVIX_BINARY_DIR) + "/bin/twocontext_game",
                                          std::to_string(GetParam().rounds), report()};
        if (GetParam().mode)
            command.push_back(GetParam().mode);
        return command;
    }
    std::string report() const { return folder.root() + "/textures.txt"; }
};

TEST_P(TwoContextsTest, OnlyTheChosenWindowIsCapturedAndTheHudsTexturesStayBounded)
{
    ASSERT_NO_FATAL_FAILURE(startCapturedGame());
    // A new context at every round builds a HUD set at every round: on a loaded machine that
    // takes minutes.
    for (int tick = 0; tick < 8000 && !std::filesystem::exists(report()); ++tick)
        ticks(1);
    ASSERT_TRUE(std::filesystem::exists(report())) << "the game did not finish its " << GetParam().rounds << " rounds";
    ticks(10);
    int status = 0;
    ASSERT_EQ(::waitpid(game, &status, WNOHANG), 0) << "the game ended: exit " << WEXITSTATUS(status);

    std::vector<VideoFrame*> frames = sink.of<VideoFrame>();
    frames.erase(frames.begin(), std::find_if(frames.begin(), frames.end(), [](const VideoFrame* f) {
                     return f->width == glgame::kSize && f->height == glgame::kSize;
                 }));
    ASSERT_GE(frames.size(), 20u);
    int last = -1;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const int n = frameOf(*frames[i]);
        if (n < 0)
            savePicture(*frames[i], std::string(GetParam().name) + "-not-a-frame");
        ASSERT_GE(n, 0) << "picture " << i << " is not a frame of the first window";
        EXPECT_GE(n, last) << "picture " << i;
        last = n;
    }
    // One HUD's textures (its fonts and widget images: a few dozen) in the chosen window's
    // context, whatever the number of rounds.
    // The first context's display lists and buffers: the HUD's state list, at most a pair of
    // read-back buffers.
    std::ifstream counts(report());
    int first = -1, second = -1, lists = -1, buffers = -1;
    counts >> first >> second >> lists >> buffers;
    EXPECT_GT(first, 0);
    EXPECT_LT(first, 100) << "textures in the first context after " << GetParam().rounds << " rounds";
    EXPECT_LE(second, GetParam().secondMost) << "textures in the second context";
    EXPECT_GE(lists, 0);
    EXPECT_LE(lists, 2) << "display lists in the first context";
    EXPECT_GE(buffers, 0);
    EXPECT_LE(buffers, 4) << "buffers in the first context";
    const std::string made = shellOutput("cat " + folder.root() +
                                         "/data/Strevix/GameCapture/*.log | grep -o 'the HUD draws in a new context' | wc -l");
    if (GetParam().hudContexts > 0)
        EXPECT_EQ(std::atoi(made.c_str()), GetParam().hudContexts)
            << "HUD sets made in " << GetParam().rounds << " rounds: one per context, never one per change";
    else // the game goes on making contexts after its report
        EXPECT_GT(std::atoi(made.c_str()), GetParam().rounds) << "HUD sets made: one per context";
    marker(CommandPacket::Stop);
}

// The interactive HUD has the mouse: while it is on, the game gets no pointer button or motion
// events (a click on the HUD is no click in the game); once it is off, the game gets them again.
class InteractiveMouseTest : public GlxGearsGame {
protected:
    std::vector<std::string> gameCommand() const override
    {
        if (relative)
            return {std::string(STREVIX_BINARY_DIR) + "/bin/sdl2_game", "--relative", pointerFile()};
        std::vector<std::string> command {std::string(STREVIX_BINARY_DIR) + "/bin/glxwindow_game", "0", pointerFile()};
        if (warps)
            command.push_back("--warp");
        return command;
    }
    // Where the X pointer is on the screen.
    std::pair<int, int> pointerAt()
    {
        int x = -1, y = -1;
        std::sscanf(xdotool("getmouselocation").c_str(), "x:%d y:%d", &x, &y);
        return {x, y};
    }
    bool warps = false;
    bool relative = false; // the SDL2 game in relative mouse mode, on XInput 2 raw motion
    std::string pointerFile() const { return folder.root() + "/pointer.txt"; }
    // The SDL2 game's relative mode is on.
    bool relativeMode() const
    {
        std::ifstream in(pointerFile());
        int presses = 0, motions = 0, on = 0;
        in >> presses >> motions >> on;
        return on == 1;
    }
    // The presses and motions the game has received.
    std::pair<int, int> received() const
    {
        std::ifstream in(pointerFile());
        int presses = 0, motions = 0;
        in >> presses >> motions;
        return {presses, motions};
    }
    // Interactive mode on while the player makes the moves given (xdotool commands), then off
    // again: what the game had received before the moves and once they were made.
    std::pair<std::pair<int, int>, std::pair<int, int>> whileTheHudHasTheMouse(const std::vector<std::string>& moves)
    {
        GameInteractiveModeCmd on;
        commander->execCommand(&on);
        EXPECT_TRUE(sg_Dll->GetInteractiveMode());
        ticks(20);
        const std::pair<int, int> before = received();
        for (const std::string& move : moves)
            xdotool(move);
        ticks(40);
        const std::pair<int, int> after = received();
        GameInteractiveModeCmd off;
        commander->execCommand(&off);
        EXPECT_FALSE(sg_Dll->GetInteractiveMode());
        ticks(10);
        return {before, after};
    }
};

TEST_F(InteractiveMouseTest, TheGameGetsNoPointerEventsWhileTheHudHasTheMouseAndGetsThemBackAfter)
{
    ASSERT_NO_FATAL_FAILURE(startCapturedGame());
    ticks(20);
    xdotool("mousemove 150 200 click 1");
    ASSERT_TRUE(within(100, [&] { return received().first == 1; })) << "the game's own click";

    const auto [before, after] = whileTheHudHasTheMouse({"mousemove 120 170 click 1", "mousemove 160 210 click 1"});
    EXPECT_EQ(after, before) << "no press and no motion reached the game while the HUD had the mouse";

    xdotool("mousemove 150 200 click 1");
    EXPECT_TRUE(within(100, [&] { return received().first == before.first + 1; })) << "the game has its mouse back";
    EXPECT_GT(received().second, before.second);
    int status = 0;
    EXPECT_EQ(::waitpid(game, &status, WNOHANG), 0) << "the game lives on";
    marker(CommandPacket::Stop);
}

// A mouse-look game moves the pointer back to its window's middle at every frame; while the
// HUD has the mouse the pointer stays where the player moved it (the HUD cursor follows it), and
// once the HUD gives the mouse back the game moves it again.
TEST_F(InteractiveMouseTest, AMouseLookGameDoesNotMoveThePointerWhileTheHudHasTheMouse)
{
    warps = true;
    ASSERT_NO_FATAL_FAILURE(startCapturedGame());
    ticks(20);
    xdotool("mousemove 40 60");
    EXPECT_TRUE(within(100, [&] { return pointerAt() == std::make_pair(150, 150); })) << "the game's own warp";

    GameInteractiveModeCmd on;
    commander->execCommand(&on);
    ASSERT_TRUE(sg_Dll->GetInteractiveMode());
    ticks(20);
    xdotool("mousemove 40 60");
    ticks(40);
    EXPECT_EQ(pointerAt(), std::make_pair(40, 60)) << "the pointer stays where the player put it";

    GameInteractiveModeCmd off;
    commander->execCommand(&off);
    ticks(10);
    xdotool("mousemove 70 80");
    EXPECT_TRUE(within(100, [&] { return pointerAt() == std::make_pair(150, 150); })) << "the game warps again";
    marker(CommandPacket::Stop);
}

// A game in SDL2's relative mouse mode reads the mouse as XInput 2 raw motion with the pointer
// grabbed: while the HUD has the mouse it gets no motion and no click that way either, and it
// gets them again once the HUD gives the mouse back.
TEST_F(InteractiveMouseTest, AGameInRelativeMouseModeGetsNoRawMotionWhileTheHudHasTheMouse)
{
    relative = true;
    ASSERT_NO_FATAL_FAILURE(startCapturedGame());
    const std::string window =
        shellOutput("DISPLAY=" + server.name() + " xdotool search --name sdl2-game | head -1");
    ASSERT_FALSE(window.empty());
    xdotool("mousemove 150 150");
    xdotool("windowfocus " + window);
    ASSERT_TRUE(within(200, [&] { return relativeMode(); })) << "the game's relative mode";
    const int motions = received().second;
    xdotool("mousemove_relative 10 10");
    ASSERT_TRUE(within(100, [&] { return received().second > motions; })) << "the game's own motion";

    const auto [before, after] =
        whileTheHudHasTheMouse({"mousemove_relative 20 20", "mousemove_relative -- -15 -5", "click 1"});
    EXPECT_EQ(after, before) << "no raw motion and no press reached the game while the HUD had the mouse";

    xdotool("mousemove_relative 10 10");
    EXPECT_TRUE(within(100, [&] { return received().second > before.second; })) << "the game has its mouse back";
    int status = 0;
    EXPECT_EQ(::waitpid(game, &status, WNOHANG), 0) << "the game lives on";
    marker(CommandPacket::Stop);
}

INSTANTIATE_TEST_SUITE_P(Games, TwoContextsTest,
                         ::testing::Values(TwoContexts {"two_windows", 200, nullptr, 0, 1},
                                           // The HUD is drawn in both contexts, a set of its own in each.
                                           TwoContexts {"one_window", 200, "--one-window", 100, 2},
                                           // A new second context at every round, sharing the first's
                                           // objects: each draws a HUD set of its own once.
                                           TwoContexts {"shared", 200, "--shared", 0, 0}),
                         [](const ::testing::TestParamInfo<TwoContexts>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Games, GlGamesCaptureTest,
                         ::testing::Values(GlGame {"glxwindow", "glxwindow_game", "glxwindow-game"},
                                           GlGame {"sdl2", "sdl2_game", "sdl2-game"},
                                           GlGame {"glfw", "glfw_game", "glfw-game"},
                                           // A 4.5 core-profile context, which has no fixed-function drawing.
                                           GlGame {"glfw_core", "glfw_game", "glfw-game", "--core"},
                                           // A framebuffer object of the game's bound at every swap: the
                                           // window's back buffer is captured and given the HUD all the same.
                                           GlGame {"glfw_fbo", "glfw_game", "glfw-game", "--fbo"},
                                           GlGame {"glfw_core_fbo", "glfw_game", "glfw-game", "--core", "--fbo"},
                                           // The HUD hidden: the indicator alone, on both profiles.
                                           GlGame {"glfw_indicator", "glfw_game", "glfw-game", nullptr, nullptr, true},
                                           GlGame {"glfw_core_indicator", "glfw_game", "glfw-game", "--core", nullptr, true},
                                           GlGame {"glfw_fbo_indicator", "glfw_game", "glfw-game", "--fbo", nullptr, true},
                                           GlGame {"glfw_core_fbo_indicator", "glfw_game", "glfw-game", "--core", "--fbo",
                                                   true},
                                           GlGame {"sdl2_indicator", "sdl2_game", "sdl2-game", nullptr, nullptr, true},
                                           GlGame {"egl", "egl_game", "egl-game"},
                                           // OpenGL ES on EGL: its own read-back and HUD, on ES 3 and on
                                           // ES 2.0 exactly, on the game's X connection or EGL's default one.
                                           GlGame {"egl_es", "egl_game", "egl-game", "--es"},
                                           GlGame {"egl_es2_default_display", "egl_game", "egl-game", "--es2",
                                                   "--default-display"},
                                           GlGame {"egl_es_indicator", "egl_game", "egl-game", "--es", nullptr, true}),
                         [](const ::testing::TestParamInfo<GlGame>& info) { return std::string(info.param.name); });
} // namespace
