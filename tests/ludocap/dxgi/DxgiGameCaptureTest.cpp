// A simulated Direct3D 10 or 11 game started with the agent preloaded, captured by a studio
// stand-in in this process: the studio's probe measures the DXGI offsets on the libraries the
// game loads, the agent plants its implants in the game's copy of them, and every delivered
// frame must be one whole frame of the game's moving picture, later than the one before.
#include "gamehost/DirectXProbe.h"
#include "tests/ludocap/agent/StudioStandIn.h"
#include "GamePicture.h"
#include "tests/core/support/PeerGroup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct GameCase {
    const char* api;
    d3d::DXGI_FORMAT format;
    int samples;
    bool byBareName = false; // the game loads the libraries by name along its own search path
};

class DxgiGameCapture : public ::testing::TestWithParam<GameCase> {
protected:
    void TearDown() override
    {
        if (m_game > 0) {
            ::kill(m_game, SIGKILL);
            ::waitpid(m_game, nullptr, 0);
        }
    }
    bool startGame(const GameCase& c, int frames)
    {
        const std::string preload = std::string("LD_PRELOAD=") + STREVIX_AGENT;
        std::vector<std::string> env{preload, "STREVIX_GAME_SCREEN=" + screenPath()};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("LD_PRELOAD=", 0) != 0)
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args{STREVIX_GAME, c.byBareName ? "-" : STREVIX_D3D_FOLDER, c.api, std::to_string(c.format),
                                      std::to_string(c.samples), "320", "240", std::to_string(frames), "60"};
        m_game = testpeer::spawn(args, {}, envp.data());
        return m_game > 0;
    }

    std::string screenPath() const
    {
        return besideTestProgram(std::string("dxgi-game-screen-") + GetParam().api + (GetParam().byBareName ? "-by-name" : "")
                                 + ".ppm");
    }
    // The game's last screen (R, G, B), as it wrote it at its end.
    std::vector<uint8_t> lastScreen(int w, int h) const
    {
        std::ifstream in(screenPath(), std::ios::binary);
        std::string magic;
        int width = 0, height = 0, depth = 0;
        in >> magic >> width >> height >> depth;
        in.get();
        std::vector<uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
        if (magic != "P6" || width != w || height != h || !in.read(reinterpret_cast<char*>(rgb.data()), rgb.size()))
            rgb.clear();
        return rgb;
    }

    StudioStandIn studio;
    pid_t m_game = -1;
};

// The HUD is shown: the player sees it on the game's screen, the studio never in its frames.
TEST_P(DxgiGameCapture, EveryDeliveredFrameIsAWholeLaterFrameOfTheGame)
{
    const GameCase c = GetParam();
    constexpr int kFrames = 150;
    constexpr int kWidth = 320, kHeight = 240;
    studio.enableGameMode();
    sg_Dll->SetIndicatorPosition(IconTopLeft);
    sg_Dll->SetHUDVisible(true);
    DirectXProbe probe(DirectXProbe::Seams{STREVIX_D3D_FOLDER, {}, {}, {}, {}, {}});
    ASSERT_TRUE(probe.testDirectX10()) << probe.dx10Error;
    studio.startCapture();
    ASSERT_TRUE(startGame(c, kFrames));

    std::vector<int> frames;
    int deliveries = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (frames.size() < 8 && std::chrono::steady_clock::now() < until) {
        studio.messages(0);
        studio.sendReady.set();
        if (!studio.gameReady.wait(300))
            continue;
        const int width = sg_SharedFrame->m_width, height = sg_SharedFrame->m_height;
        // As the studio reads: the buffer the agent is not writing now, which the delivery
        // before filled; the first delivery has none before it and names no picture.
        if (++deliveries == 1) {
            EXPECT_EQ(width, 0);
            EXPECT_EQ(height, 0);
            continue;
        }
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
        const int stride = (width * 3 + 3) / 4 * 4;
        const char* name = sg_SharedFrame->m_bufferIndex != 0 ? sg_SharedFrame->m_nameB : sg_SharedFrame->m_nameA;
        ludocap::SharedMapping mapping;
        ASSERT_EQ(mapping.openSealed(static_cast<int>(sg_SharedFrame->m_dwProcessId), name,
                                     static_cast<std::size_t>(stride) * height),
                  ludocap::SealedOpen::Opened);
        const auto* view = static_cast<const uint8_t*>(mapping.data());
        const uint8_t* topLeft = view + static_cast<std::size_t>(height - 1) * stride;
        const int n = topLeft[2]; // red of pixel (0, 0): the frame number modulo 256
        EXPECT_EQ(pictureMismatches(view, width, height, stride, kWidth, kHeight, n), 0) << "frame " << n << ", HUD-free";
        // The staging ring reads the copy of the delivery before: only the second delivery after
        // the frame information repeats the first.
        if (frames.size() == 1) {
            EXPECT_GE(n, frames.back());
        } else if (!frames.empty()) {
            EXPECT_GT(n, frames.back()) << "frames come in the game's order";
        }
        frames.push_back(n);
    }
    EXPECT_GE(frames.size(), 8u) << "the game's frames reached the studio";

    int status = 0;
    ASSERT_EQ(::waitpid(m_game, &status, 0), m_game);
    m_game = -1;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the game ran to its end";
    const std::vector<uint8_t> shown = lastScreen(kWidth, kHeight);
    ASSERT_FALSE(shown.empty());
    // The game's screen as a PNG beside the test program, to look at.
    const std::string png = screenPath().substr(0, screenPath().size() - 4) + ".png";
    std::system(("convert " + screenPath() + " " + png + " 2>/dev/null").c_str());
    const std::vector<uint8_t> drawn = gamePicture(kWidth, kHeight, kFrames - 1, c.format);
    const bool bgra = c.format == d3d::DXGI_FORMAT_B8G8R8A8_UNORM;
    int changed = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kWidth) * kHeight; ++i) {
        const uint8_t* p = &drawn[i * 4];
        const uint8_t rgb[3] = {bgra ? p[2] : p[0], p[1], bgra ? p[0] : p[2]};
        if (std::memcmp(rgb, &shown[i * 3], 3) != 0)
            ++changed;
    }
    EXPECT_GT(changed, 2000) << "the HUD is on the game's screen: " << png;
}

INSTANTIATE_TEST_SUITE_P(Games, DxgiGameCapture,
                         ::testing::Values(GameCase{"11", d3d::DXGI_FORMAT_B8G8R8A8_UNORM, 1},
                                           GameCase{"10", d3d::DXGI_FORMAT_R8G8B8A8_UNORM, 4},
                                           GameCase{"11", d3d::DXGI_FORMAT_R8G8B8A8_UNORM, 1, true}),
                         [](const auto& info) {
                             return std::string("Direct3D") + info.param.api + "Format" + std::to_string(info.param.format)
                                    + (info.param.byBareName ? "ByName" : "");
                         });

} // namespace
