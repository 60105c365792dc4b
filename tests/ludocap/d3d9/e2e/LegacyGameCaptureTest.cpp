// The simulated Direct3D 9 and 8 games started through the game launcher with the agent
// preloaded, captured by the studio's game-capture controller: every picture that reaches the
// controller's frame pin is one of the game's frames, in the order they were presented, and
// killing the game ends the capture.
#include "platform/d3d/d3d8/D3d8.h"
#include "platform/d3d/d3d9/D3d9.h"
#include "tests/gamehost/e2e/GlxGearsGame.h"
#include "tools/d3dgame/LegacyGame.h"

#include <cstdlib>

namespace {

class LegacyGameCaptureTest : public GlxGearsGame, public ::testing::WithParamInterface<int> {
protected:
    static constexpr int kWidth = 160, kHeight = 120;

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
    void startLegacyGame(int api)
    {
        const std::string launcher = std::string(STREVIX_SOURCE_DIR) + "/tools/game/strevix-game";
        const std::string program = std::string(STREVIX_BINARY_DIR) + "/bin/d3d" + std::to_string(api) + "game";
        shot = shots + "d3d" + std::to_string(api) + "game-window.ppm";
        std::filesystem::remove(shot);
        game = server.start({launcher, program, "4242", std::to_string(kWidth), std::to_string(kHeight), "0", "30", shot},
                            {"STREVIX_AGENT=" + std::string(STREVIX_BINARY_DIR) + "/bin/libludocap.so",
                             std::string("XDG_RUNTIME_DIR=") + std::getenv("XDG_RUNTIME_DIR"),
                             std::string("XDG_DATA_HOME=") + std::getenv("XDG_DATA_HOME"), "HOME=" + folder.root()});
        ASSERT_GT(game, 0);
    }
    std::string shot; // what the game's window shows, written by the game
    // The frame number whose picture the captured frame is (0 when it is none of them).
    static int frameNumberOf(const VideoFrame& frame)
    {
        auto rgb = [&](int x, int y) {
            const uint8_t* p = frame.data + static_cast<std::size_t>(kHeight - 1 - y) * frame.stride + 3 * x;
            return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        };
        for (int n = 1; n < 2000; ++n) {
            bool all = true;
            for (int y = 0; y < kHeight && all; y += 7)
                for (int x = 0; x < kWidth && all; x += 3)
                    all = rgb(x, y) == legacy_game::colourAt(n, x, y, kWidth, kHeight);
            if (all)
                return n;
        }
        return 0;
    }
};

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
    // Black stand-ins may come first, until the game's first frame is there.
    std::vector<VideoFrame*> frames = sink.of<VideoFrame>();
    while (!frames.empty() && frames.front()->pixelFormat == PixelRGB32 && frames.front()->width != kWidth)
        frames.erase(frames.begin());
    ASSERT_GE(frames.size(), 20u);
    int last = 0, distinct = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i]->width, kWidth);
        ASSERT_EQ(frames[i]->height, kHeight);
        ASSERT_EQ(frames[i]->pixelFormat, PixelRGB24);
        const int n = frameNumberOf(*frames[i]);
        ASSERT_GT(n, 0) << "picture " << i << " is one of the game's frames";
        EXPECT_GE(n, last) << "pictures come in the game's order";
        distinct += n != last;
        last = n;
    }
    EXPECT_GE(distinct, 15) << "the game's frames move on";
    savePicture(*frames.back(), "d3d" + std::to_string(api) + "game-captured");
    {
        // Each game's window shows the agent's indicator (at (8, 8): red while on air) over
        // the picture, which none of the frames above has.
        std::ifstream in(shot, std::ios::binary);
        std::string magic;
        int w = 0, h = 0, depth = 0;
        in >> magic >> w >> h >> depth;
        in.get();
        ASSERT_EQ(w, kWidth) << "the game wrote what its window shows";
        std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
        in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
        int red = 0;
        for (int y = 8; y < 30; ++y)
            for (int x = 8; x < 30; ++x) {
                const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * w + x) * 3];
                red += p[0] > 0xC0 && p[1] < 0x60 && p[2] < 0x60;
            }
        EXPECT_GT(red, 150) << "the indicator is in the window";
    }

    const int stopsBefore = g_postedStops + root.stops;
    ::kill(game, SIGKILL);
    ::waitpid(game, nullptr, 0);
    game = -1;
    for (int tick = 0; tick < 5; ++tick) {
        pump(100);
        marker(CommandPacket::Tick);
    }
    EXPECT_EQ(g_postedStops + root.stops - stopsBefore, 1) << "the game's end stops the capture once";
    marker(CommandPacket::Stop);
}

INSTANTIATE_TEST_SUITE_P(Direct3D, LegacyGameCaptureTest, ::testing::Values(9, 8),
                         [](const auto& info) { return "D3d" + std::to_string(info.param); });

} // namespace
