// The simulated Direct3D 9 and 8 games started through the game launcher with the agent
// preloaded, captured by the studio's game-capture controller: every picture that reaches the
// controller's frame pin is one of the game's frames, in the order they were presented, and
// killing the game ends the capture.
#include "platform/d3d/d3d8/D3d8.h"
#include "platform/d3d/d3d9/D3d9.h"
#include "tests/gamehost/e2e/GlxGearsGame.h"
#include "tools/d3dgame/LegacyGame.h"

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>

namespace {

// A simulated Direct3D 9 or 8 game of a size, started through the game launcher with the agent
// preloaded, writing what its window shows beside the test.
class LegacyGame : public GlxGearsGame {
protected:
    int width = 160, height = 120;

    // The capture alone: no settings reach the controller (no HUD over the small window, only
    // the agent's indicator), unless a test gives a fresh user's.
    GameCaptureValues values() const override { return {}; }

    // As the studio's probe measures them: a device of the test's own on the same library.
    void measureOffsets(int api)
    {
        using legacy_game::probeOffset;
        if (api == 9) {
            d3d::IDirect3D9* d3d = Direct3DCreate9(d3d::D3D_SDK_VERSION_9);
            auto p = legacy_game::presentParameters<d3d::D3DPRESENT_PARAMETERS>(64, 64, d3d::D3DFMT_X8R8G8B8);
            d3d::IDirect3DDevice9* device = nullptr;
            ASSERT_EQ(d3d->CreateDevice(0, d3d::D3DDEVTYPE_HAL, 5, 0, &p, &device), d3d::S_OK);
            d3d::IDirect3DSwapChain9* chain = nullptr;
            device->GetSwapChain(0, &chain);
            sg_Dll->setHookOffset(HookD3D9Present, probeOffset(device, &d3d::IDirect3DDevice9::Present));
            sg_Dll->setHookOffset(HookD3D9Reset, probeOffset(device, &d3d::IDirect3DDevice9::Reset));
            sg_Dll->setHookOffset(HookD3D9SwapChainPresent, probeOffset(chain, &d3d::IDirect3DSwapChain9::Present));
            d3d::release(chain);
            d3d::release(device);
            d3d::release(d3d);
        } else {
            d3d::IDirect3D8* d3d = Direct3DCreate8(d3d::D3D_SDK_VERSION_8);
            auto p = legacy_game::presentParameters<d3d::D3DPRESENT_PARAMETERS8>(64, 64, d3d::D3DFMT_X8R8G8B8);
            d3d::IDirect3DDevice8* device = nullptr;
            ASSERT_EQ(d3d->CreateDevice(0, d3d::D3DDEVTYPE_HAL, 5, 0, &p, &device), d3d::S_OK);
            sg_Dll->setHookOffset(HookD3D8Present, probeOffset(device, &d3d::IDirect3DDevice8::Present));
            sg_Dll->setHookOffset(HookD3D8Reset, probeOffset(device, &d3d::IDirect3DDevice8::Reset));
            d3d::release(device);
            d3d::release(d3d);
        }
    }
    void startLegacyGame(int api, const std::string& name = "window")
    {
        const std::string launcher = std::string(STREVIX_SOURCE_DIR) + "/tools/game/strevix-game";
        const std::string program = std::string(STREVIX_BINARY_DIR) + "/bin/d3d" + std::to_string(api) + "game";
        shot = shots + "d3d" + std::to_string(api) + "game-" + name + ".ppm";
        std::filesystem::remove(shot);
        game = server.start({launcher, program, "4242", std::to_string(width), std::to_string(height), "0", "30", shot},
                            {"STREVIX_AGENT=" + std::string(STREVIX_BINARY_DIR) + "/bin/libludocap.so",
                             std::string("XDG_RUNTIME_DIR=") + std::getenv("XDG_RUNTIME_DIR"),
                             std::string("XDG_DATA_HOME=") + std::getenv("XDG_DATA_HOME"), "HOME=" + folder.root()});
        ASSERT_GT(game, 0);
    }
    std::string shot; // what the game's window shows, written by the game
    // The frame number whose picture the captured frame is (0 when it is none of them).
    int frameNumberOf(const VideoFrame& frame) const
    {
        auto rgb = [&](int x, int y) {
            const uint8_t* p = frame.data + static_cast<std::size_t>(height - 1 - y) * frame.stride + 3 * x;
            return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        };
        for (int n = 1; n < 2000; ++n) {
            bool all = true;
            for (int y = 0; y < height && all; y += 7)
                for (int x = 0; x < width && all; x += 3)
                    all = rgb(x, y) == legacy_game::colourAt(n, x, y, width, height);
            if (all)
                return n;
        }
        return 0;
    }
    // The pictures that left the controller's frame pin, the black stand-ins before the game's
    // first frame taken out; each must be one of the game's frames, in the game's order.
    void expectTheGamesFramesInOrder(int atLeast, int distinctAtLeast)
    {
        std::vector<VideoFrame*> frames = sink.of<VideoFrame>();
        while (!frames.empty() && frames.front()->pixelFormat == PixelRGB32 && frames.front()->width != width)
            frames.erase(frames.begin());
        ASSERT_GE(frames.size(), static_cast<std::size_t>(atLeast));
        int last = 0, distinct = 0;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            ASSERT_EQ(frames[i]->width, width);
            ASSERT_EQ(frames[i]->height, height);
            ASSERT_EQ(frames[i]->pixelFormat, PixelRGB24);
            const int n = frameNumberOf(*frames[i]);
            ASSERT_GT(n, 0) << "picture " << i << " is one of the game's frames";
            EXPECT_GE(n, last) << "pictures come in the game's order";
            distinct += n != last;
            last = n;
        }
        EXPECT_GE(distinct, distinctAtLeast) << "the game's frames move on";
        lastCaptured = frames.back();
    }
    // What the game's window showed last (RGB rows, top first); false when the game wrote none.
    bool windowPicture(std::vector<unsigned char>& rgb)
    {
        std::ifstream in(shot, std::ios::binary);
        std::string magic;
        int w = 0, h = 0, depth = 0;
        in >> magic >> w >> h >> depth;
        in.get();
        if (w != width || h != height)
            return false;
        rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
        in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        return in.good();
    }
    // Ticks the studio until the game has written its window's picture `count` times more (each
    // one a new file put in place), so what it shows is of frames drawn after this call; false
    // after timeoutMs. The game writes one every tenth frame, which a loaded machine draws late.
    bool tickUntilNewWindowPictures(int count, int timeoutMs = 20000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        auto identity = [this] {
            struct stat st {};
            return ::stat(shot.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        ino_t last = identity();
        int seen = 0;
        while (seen < count && std::chrono::steady_clock::now() < until) {
            ticks(1);
            const ino_t now = identity();
            if (now != 0 && now != last) {
                ++seen;
                last = now;
            }
        }
        return seen >= count;
    }
    VideoFrame* lastCaptured = nullptr;
};

class LegacyGameCaptureTest : public LegacyGame, public ::testing::WithParamInterface<int> {};

TEST_P(LegacyGameCaptureTest, EveryCapturedPictureIsTheGamesNextFrame)
{
    const int api = GetParam();
    EnableGameModeCmd enable;
    commander->execCommand(&enable);
    measureOffsets(api);
    startLegacyGame(api);
    ASSERT_TRUE(waitForAttach()) << "the agent announced the game";
    EXPECT_EQ(root.hookedName, "d3d" + std::to_string(api) + "game");
    pump(200);
    marker(CommandPacket::Start);
    for (int tick = 0; tick < 40; ++tick) {
        marker(CommandPacket::Tick);
        pump(30);
    }
    ASSERT_NO_FATAL_FAILURE(expectTheGamesFramesInOrder(20, 15));
    savePicture(*lastCaptured, "d3d" + std::to_string(api) + "game-captured");
    {
        // Each game's window shows the agent's indicator (at (8, 8): red while on air) over
        // the picture, which none of the frames above has.
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(windowPicture(rgb)) << "the game wrote what its window shows";
        const int w = width;
        int red = 0;
        for (int y = 8; y < 30; ++y)
            for (int x = 8; x < 30; ++x) {
                const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
                red += p[0] > 0xC0 && p[1] < 0x60 && p[2] < 0x60;
            }
        EXPECT_GT(red, 150) << "the indicator is in the window";
    }

    const int stopsBefore = g_postedStops + root.stops();
    ::kill(game, SIGKILL);
    ::waitpid(game, nullptr, 0);
    game = -1;
    for (int tick = 0; tick < 5; ++tick) {
        pump(100);
        marker(CommandPacket::Tick);
    }
    EXPECT_EQ(g_postedStops + root.stops() - stopsBefore, 1) << "the game's end stops the capture once";
    marker(CommandPacket::Stop);
}

INSTANTIATE_TEST_SUITE_P(Direct3D, LegacyGameCaptureTest, ::testing::Values(9, 8),
                         [](const auto& info) { return "D3d" + std::to_string(info.param); });

// A fresh user's studio lets every game use the interactive HUD and shows it; the player turns interactive
// mode on inside the Direct3D 9 game and off again.
class LegacyGameInteractiveTest : public LegacyGame {
protected:
    LegacyGameInteractiveTest()
    {
        width = 640;
        height = 480;
    }
    GameCaptureValues values() const override { return hudValues(); }
    // Pixels of the window's picture inside a box that pass a test of their red, green, blue.
    template <class Test> int count(const std::vector<unsigned char>& rgb, int x0, int y0, int x1, int y1, Test test) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
                n += test(p[0], p[1], p[2]);
            }
        return n;
    }
    // The game's background (green 0x30, blue 0x50, whatever its red) as it is, or dimmed (black
    // at alpha 0x88 over it).
    static bool background(int, int g, int b) { return std::abs(g - 0x30) <= 2 && std::abs(b - 0x50) <= 2; }
    static bool dimmedBackground(int, int g, int b)
    {
        return std::abs(g - 0x30 * 119 / 255) <= 2 && std::abs(b - 0x50 * 119 / 255) <= 2;
    }
    void toggleInteractive()
    {
        GameInteractiveModeCmd interactive;
        commander->execCommand(&interactive);
    }
};

TEST_F(LegacyGameInteractiveTest, TheInteractiveHudIsDrawnInTheWindowAndNeverInTheFrames)
{
    EnableGameModeCmd enable;
    commander->execCommand(&enable);
    measureOffsets(9);
    startLegacyGame(9, "interactive");
    ASSERT_TRUE(waitForAttach()) << "the agent announced the game";
    pump(200);
    marker(CommandPacket::Start);
    ticks(10);
    // The game's first frames are past (they start without interactive mode): the player's turn.
    toggleInteractive();
    ASSERT_TRUE(sg_Dll->GetInteractiveMode());
    ASSERT_TRUE(tickUntilNewWindowPictures(3)) << "the game drew on";
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(windowPicture(rgb)) << "the game wrote what its window shows";
    std::filesystem::copy_file(shot, shots + "d3d9game-interactive-seen.ppm", std::filesystem::copy_options::overwrite_existing);
    // Right of the panel (287 x 473 at (8, 8)) the game is dimmed to the window's edge.
    EXPECT_GT(count(rgb, 320, 20, 640, 200, dimmedBackground), 320 * 180 * 9 / 10) << "the game behind the HUD is dimmed";
    EXPECT_EQ(count(rgb, 300, 0, 640, 480, background), 0) << "nowhere the game's picture undimmed";
    EXPECT_GT(count(rgb, 16, 16, 290, 470, [](int r, int g, int b) { return !dimmedBackground(r, g, b); }),
              274 * 454 / 2)
        << "the panel";
    // The HUD cursor stands in the middle (the agent's mouse has not moved): its arrow is white
    // where everything else in the window is dimmed.
    auto white = [](int r, int g, int b) { return r > 220 && g > 220 && b > 220; };
    EXPECT_GT(count(rgb, 320, 240, 352, 272, white), 30) << "the HUD cursor";
    EXPECT_EQ(count(rgb, 360, 200, 640, 480, white), 0);

    // The player leaves interactive mode: the window shows the game as it is again, with the panel.
    toggleInteractive();
    ASSERT_FALSE(sg_Dll->GetInteractiveMode());
    ASSERT_TRUE(tickUntilNewWindowPictures(3)) << "the game drew on";
    ASSERT_TRUE(windowPicture(rgb));
    std::filesystem::copy_file(shot, shots + "d3d9game-interactive-left.ppm", std::filesystem::copy_options::overwrite_existing);
    EXPECT_GT(count(rgb, 320, 20, 640, 200, background), 320 * 180 * 9 / 10) << "no dimmer after leaving";
    EXPECT_EQ(count(rgb, 320, 240, 352, 272, white), 0) << "no HUD cursor after leaving";

    // Every picture the studio was handed, before, during and after, is one of the game's frames.
    ASSERT_NO_FATAL_FAILURE(expectTheGamesFramesInOrder(40, 30));
    savePicture(*lastCaptured, "d3d9game-interactive-captured");
    marker(CommandPacket::Stop);
}

} // namespace
