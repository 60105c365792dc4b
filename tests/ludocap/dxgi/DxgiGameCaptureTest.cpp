// A simulated Direct3D 10 or 11 game started with the agent preloaded, captured by a studio
// stand-in in this process: the studio's probe measures the DXGI offsets on the libraries the
// game loads, the agent plants its implants in the game's copy of them, and every delivered
// frame must be one whole frame of the game's moving picture, later than the one before.
#include "gamehost/DirectXProbe.h"
#include "../agent/StudioStandIn.h"
#include "GamePicture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

struct GameCase {
    const char* api;
    d3d::DXGI_FORMAT format;
    int samples;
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
        std::vector<std::string> env{preload};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("LD_PRELOAD=", 0) != 0)
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<std::string> args{STREVIX_GAME, STREVIX_D3D_FOLDER, c.api, std::to_string(c.format),
                                      std::to_string(c.samples), "96", "64", std::to_string(frames), "60"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        return ::posix_spawn(&m_game, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0;
    }

    StudioStandIn studio;
    pid_t m_game = -1;
};

TEST_P(DxgiGameCapture, EveryDeliveredFrameIsAWholeLaterFrameOfTheGame)
{
    const GameCase c = GetParam();
    studio.enableGameMode();
    DirectXProbe probe(DirectXProbe::Seams{STREVIX_D3D_FOLDER, {}, {}, {}, {}, {}});
    ASSERT_TRUE(probe.testDirectX10()) << probe.dx10Error;
    studio.startCapture();
    ASSERT_TRUE(startGame(c, 600));

    std::vector<int> frames;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (frames.size() < 8 && std::chrono::steady_clock::now() < until) {
        studio.messages(0);
        studio.sendReady.set();
        if (!studio.gameReady.wait(300))
            continue;
        const int width = sg_SharedFrame->m_width, height = sg_SharedFrame->m_height;
        ASSERT_EQ(width, 96);
        ASSERT_EQ(height, 64);
        const int stride = (width * 3 + 3) / 4 * 4;
        const char* name = sg_SharedFrame->m_bufferIndex == 1 ? sg_SharedFrame->m_nameA : sg_SharedFrame->m_nameB;
        ludocap::SharedMapping mapping;
        // The agent writes the frame after raising game-ready: give it the moment it needs.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(mapping.open(name, static_cast<std::size_t>(stride) * height));
        const auto* view = static_cast<const uint8_t*>(mapping.data());
        const uint8_t* topLeft = view + static_cast<std::size_t>(height - 1) * stride;
        const int n = topLeft[2]; // red of pixel (0, 0): the frame number modulo 256
        EXPECT_EQ(pictureMismatches(view, width, height, stride, 96, 64, n), 0) << "frame " << n;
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
    EXPECT_EQ(::waitpid(m_game, &status, WNOHANG), 0) << "the game runs on";
}

INSTANTIATE_TEST_SUITE_P(Games, DxgiGameCapture,
                         ::testing::Values(GameCase{"11", d3d::DXGI_FORMAT_B8G8R8A8_UNORM, 1},
                                           GameCase{"10", d3d::DXGI_FORMAT_R8G8B8A8_UNORM, 4}),
                         [](const auto& info) {
                             return std::string("Direct3D") + info.param.api + "Format" + std::to_string(info.param.format);
                         });

} // namespace
