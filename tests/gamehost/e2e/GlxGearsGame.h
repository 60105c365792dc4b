#pragma once
// glxgears (a GLX program none of us wrote) started through the game launcher on an Xvfb server
// the test starts, with the studio's game-capture controller, its command root and a sink on
// its frame pin; the pictures it delivers saved and compared with ImageMagick.
#include "tests/core/support/CollectingSink.h"
#include "tests/core/support/CommandRootFake.h"
#include "tests/core/support/ShellOutput.h"

#include "core/Command.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "gamehost/AgentSettings.h"
#include "gamehost/GameCaptureCommander.h"
#include "gamehost/QGameCaptureWidget.h"
#include "ludocap/core/SharedSection.h"
#include "tests/core/support/XvfbServer.h"
#include "tests/ludocap/core/RuntimeFolder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>




inline QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "gamehost_e2e";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// The studio's root as the game-capture controller sees it: it keeps the game hooked last and
// the lines the player typed, and hands chat lines on to the game.
class Root : public CommandRootFake {
public:
    Root() : CommandRootFake("Root", Routing::None)
    {
        answer<GameHookedProcessInfoCmd>([this](GameHookedProcessInfoCmd& info) {
            attached = info.attached;
            hookedName = info.fileName;
        });
        answer<InteractiveMessageFromGameCmd>([this](InteractiveMessageFromGameCmd& line) { typed.push_back(line.text); });
        answer<ChatMessageCmd>([this](ChatMessageCmd& chat) {
            if (chatTo)
                chatTo->execCommand(&chat); // the studio's root hands chat lines to the game
        });
    }
    int stops() const { return count(StopBroadcastRequestCmd::kId); }
    CommandTarget* chatTo = nullptr;
    std::vector<std::string> typed; // lines the player typed in the game
    int attached = -1;
    std::string hookedName;
};

inline int g_postedStops = 0;


class GlxGearsGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        ASSERT_TRUE(server.ready());
        CommandTarget::setPoster([](Command* command) {
            if (command->id() == StopBroadcastRequestCmd::kId)
                ++g_postedStops;
            delete command;
        });
        GameCaptureCommander::Seams s;
        s.values = [this] { return values(); };
        s.commandRoot = &root;
        s.hotKeys = [] { return shippedHotKeys(); };
        seams(s);
        commander = std::make_unique<GameCaptureCommander>(nullptr, "GameCaptureCommander", s);
        commander->connect(&sink, GameCaptureCommander::kFramePin, 0);
        shots = STREVIX_BINARY_DIR "/tests/gamehost/e2e/shots/";
        std::filesystem::create_directories(shots);
    }
    // The studio's game-capture settings (a fresh user's, hudValues) and the game window's
    // geometry of the test.
    virtual GameCaptureValues values() const { return hudValues(); }
    // A fresh user's settings as the studio reads them: the shipped files (the HUD shown on air,
    // with the chat relay and interactive mode); the player logged in as "me" (the login window).
    static settings::QuorvanSettings& shippedSettings()
    {
        static settings::QuorvanSettings* shipped = [] {
            auto* root = new settings::QuorvanSettings(STREVIX_SOURCE_DIR "/resources/defaults/");
            root->reloadAll();
            return root;
        }();
        return *shipped;
    }
    static GameCaptureValues hudValues()
    {
        GameCaptureValues v = readGameCaptureValues(shippedSettings());
        v.userName = "me";
        return v;
    }
    static std::vector<settings::HotKeyEntry> shippedHotKeys() { return shippedSettings().getGlobalSettings()->loadHotKeys(); }
    virtual void seams(GameCaptureCommander::Seams&) {}
    virtual std::string geometry() const { return "300x300+0+0"; }
    // The game and its arguments, started through the launcher.
    virtual std::vector<std::string> gameCommand() const { return {"glxgears", "-geometry", geometry()}; }
    void TearDown() override
    {
        if (game > 0) {
            ::kill(game, SIGKILL);
            ::waitpid(game, nullptr, 0);
        }
        commander.reset();
        CommandTarget::setPoster(nullptr);
    }
    void pump(int ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            app().processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void marker(int kind)
    {
        auto* packet = new CommandPacket();
        packet->kind = kind;
        commander->deliverCommandPacket(packet, 0);
    }
    void startGame()
    {
        const std::string launcher = STREVIX_SOURCE_DIR "/tools/game/strevix-game";
        std::vector<std::string> command {launcher};
        for (const std::string& part : gameCommand())
            command.push_back(part);
        game = server.start(command,
                            {"STREVIX_AGENT=" + std::string(STREVIX_BINARY_DIR) + "/bin/libludocap.so",
                             std::string("XDG_RUNTIME_DIR=") + std::getenv("XDG_RUNTIME_DIR"),
                             std::string("XDG_DATA_HOME=") + std::getenv("XDG_DATA_HOME"), "HOME=" + folder.root(),
                             kGameRendererThreads});
        ASSERT_GT(game, 0);
    }
    // Waits (bounded) for the agent in the game to announce it; true when it did.
    bool waitForAttach()
    {
        for (int i = 0; i < 500 && root.attached != 1; ++i)
            pump(10);
        return root.attached == 1;
    }
    // Game mode on, the game started and hooked, the capture started.
    void startCapturedGame()
    {
        EnableGameModeCmd enable;
        commander->execCommand(&enable);
        startGame();
        ASSERT_TRUE(waitForAttach()) << "the agent announced the game";
        pump(200);
        GameReadyCmd ready;
        commander->execCommand(&ready);
        ASSERT_EQ(ready.result, GameReadiness::Hooked);
        marker(CommandPacket::Start);
    }
    void ticks(int n)
    {
        for (int tick = 0; tick < n; ++tick) {
            marker(CommandPacket::Tick);
            pump(30);
        }
    }
    std::string xdotool(const std::string& arguments)
    {
        return shellOutput("DISPLAY=" + server.name() + " xdotool " + arguments);
    }
    // Ticks until the condition holds, a bounded number of times.
    template <typename F>
    bool within(int ticksAtMost, F condition)
    {
        for (int i = 0; i < ticksAtMost && !condition(); ++i)
            ticks(1);
        return condition();
    }
    // The frame as a PPM picture, top row first.
    std::string savePicture(const VideoFrame& frame, const std::string& name)
    {
        const std::string path = shots + name + ".ppm";
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << frame.width << " " << frame.height << "\n255\n";
        const int bytes = frame.pixelFormat == PixelRGB32 ? 4 : 3;
        for (int row = frame.height - 1; row >= 0; --row) {
            const uint8_t* p = frame.data + static_cast<std::size_t>(row) * frame.stride;
            for (int x = 0; x < frame.width; ++x, p += bytes) {
                const char rgb[3] = {static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
                out.write(rgb, 3);
            }
        }
        return path;
    }
    static std::string blackPicture(const std::string& path, int width, int height)
    {
        std::ofstream out(path, std::ios::binary);
        out << "P6\n" << width << " " << height << "\n255\n" << std::string(static_cast<std::size_t>(width) * height * 3, '\0');
        return path;
    }
    // Pixels differing by more than the fuzz, as a share of the picture.
    static double differingShare(const std::string& a, const std::string& b, int pixels)
    {
        const std::string count = shellOutput("compare -metric AE -fuzz 20% " + a + " " + b + " null: 2>&1");
        return std::stod(count.empty() ? "1e9" : count) / pixels;
    }

    // A PPM picture's RGB bytes, top row first, and its size.
    static std::vector<unsigned char> readPpm(const std::string& ppm, int& w, int& h)
    {
        std::ifstream in(ppm, std::ios::binary);
        std::string magic;
        int max = 0;
        w = h = 0;
        in >> magic >> w >> h >> max;
        in.get();
        std::vector<unsigned char> px(static_cast<std::size_t>(std::max(w, 0)) * std::max(h, 0) * 3);
        in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
        return px;
    }
    // The pixels the main HUD's header bar (279 wide, 15 of its rows looked for) lights in a game
    // window of that size: the HUD is drawn smaller where its box (280 x 414, with its margins
    // 296 x 447) does not fit the window.
    static int hudHeaderPixels(int width, int height)
    {
        const double scale = std::min({1.0, width / 296.0, height / 447.0});
        return static_cast<int>(279 * scale) * static_cast<int>(15 * scale);
    }
    // Pixels near a colour in a PPM picture inside a box (top-left origin).
    static int countNear(const std::string& ppm, int r, int g, int b, int tolerance, int x0, int y0, int x1, int y1)
    {
        int w = 0, h = 0;
        const std::vector<unsigned char> px = readPpm(ppm, w, h);
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, w); ++x) {
                const unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
                n += std::abs(p[0] - r) < tolerance && std::abs(p[1] - g) < tolerance && std::abs(p[2] - b) < tolerance;
            }
        return n;
    }

    XvfbServer server {"640x480x24"};
    RuntimeFolder folder;
    Root root;
    CollectingSink sink; // the pictures that leave the controller's frame pin
    std::unique_ptr<GameCaptureCommander> commander;
    pid_t game = -1;
    std::string shots;
};
