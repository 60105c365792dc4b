// The in-game HUD over a GLX program none of us wrote (glxgears), started through the game
// launcher on an Xvfb server and captured by the studio's game-capture controller: the player
// sees the HUD in the window, with a chat line the studio sent; the broadcast never shows it.
#include "core/Command.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/VideoFrame.h"
#include "gamehost/GameCaptureCommander.h"
#include "gamehost/QGameCaptureWidget.h"
#include "ludocap/core/SharedSection.h"
#include "../../capture/desktop/XvfbServer.h"
#include "../../ludocap/core/RuntimeFolder.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>


namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "gamehost_e2e_hud_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

class Root : public CommandTarget {
public:
    Root() : CommandTarget(nullptr, "Root", false) {}
    void ReceivePacket(Packet* packet, int) override { delete packet; }
    void execCommand(Command* command) override
    {
        if (auto* info = dynamic_cast<GameHookedProcessInfoCmd*>(command)) {
            attached = info->attached;
            hookedName = info->fileName;
        }
        if (command->id() == StopBroadcastRequestCmd::kId)
            ++stops;
    }
    int attached = -1;
    std::string hookedName;
    int stops = 0;
};

// The pictures that leave the controller's frame pin.
class FrameSink : public CommandTarget {
public:
    FrameSink() : CommandTarget(nullptr, "Sink", false) {}
    void ReceivePacket(Packet* packet, int) override
    {
        if (auto* frame = dynamic_cast<VideoFrame*>(packet))
            frames.emplace_back(frame);
        else
            delete packet;
    }
    void ReceiveCommandPacket(CommandPacket* packet, int) override { delete packet; }
    std::vector<std::unique_ptr<VideoFrame>> frames;
};

int g_postedStops = 0;

std::string run(const std::string& command)
{
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

class GlxGearsHudTest : public ::testing::Test {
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
        s.values = [] {
            GameCaptureValues v;
            v.showHud = true;
            v.ludolink = true;
            v.iconPosition = 0;
            v.userName = "me";
            return v;
        };
        s.commandRoot = &root;
        commander = std::make_unique<GameCaptureCommander>(nullptr, "GameCaptureCommander", s);
        commander->connect(&sink, GameCaptureCommander::kFramePin, 0);
        shots = std::string(STREVIX_BINARY_DIR) + "/tests/gamehost/e2e/shots/";
        std::filesystem::create_directories(shots);
    }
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
        const std::string launcher = std::string(STREVIX_SOURCE_DIR) + "/tools/game/strevix-game";
        game = server.start({launcher, "glxgears", "-geometry", "500x500+0+0"},
                            {"STREVIX_AGENT=" + std::string(STREVIX_BINARY_DIR) + "/bin/libludocap.so",
                             std::string("XDG_RUNTIME_DIR=") + std::getenv("XDG_RUNTIME_DIR"),
                             std::string("XDG_DATA_HOME=") + std::getenv("XDG_DATA_HOME"), "HOME=" + folder.root()});
        ASSERT_GT(game, 0);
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
        const std::string count = run("compare -metric AE -fuzz 20% " + a + " " + b + " null: 2>&1");
        return std::stod(count.empty() ? "1e9" : count) / pixels;
    }

    XvfbServer server {"640x480x24"};
    RuntimeFolder folder;
    Root root;
    FrameSink sink;
    std::unique_ptr<GameCaptureCommander> commander;
    pid_t game = -1;
    std::string shots;
    // Pixels near a colour in a PPM picture, inside a box (top-left origin).
    static int countNear(const std::string& ppm, int r, int g, int b, int tolerance, int x0, int y0, int x1, int y1)
    {
        std::ifstream in(ppm, std::ios::binary);
        std::string magic;
        int w = 0, h = 0, max = 0;
        in >> magic >> w >> h >> max;
        in.get();
        std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 3);
        in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
        int n = 0;
        for (int y = y0; y < std::min(y1, h); ++y)
            for (int x = x0; x < std::min(x1, w); ++x) {
                const unsigned char* p = &px[(static_cast<std::size_t>(y) * w + x) * 3];
                n += std::abs(p[0] - r) < tolerance && std::abs(p[1] - g) < tolerance && std::abs(p[2] - b) < tolerance;
            }
        return n;
    }
};

TEST_F(GlxGearsHudTest, TheHudIsInTheWindowWithTheStudiosChatAndNotInTheBroadcast)
{
    EnableGameModeCmd enable;
    commander->execCommand(&enable);
    startGame();
    for (int i = 0; i < 500 && root.attached != 1; ++i)
        pump(10);
    ASSERT_EQ(root.attached, 1) << "the agent announced the game";
    pump(200);
    GameReadyCmd ready;
    commander->execCommand(&ready);
    ASSERT_EQ(ready.result, GameCaptureCommander::GameReadyHooked);
    marker(CommandPacket::Start);
    for (int tick = 0; tick < 20; ++tick) {
        marker(CommandPacket::Tick);
        pump(30);
    }
    ChatMessageCmd chat("bob : <font color='#ffff00'>HELLO FROM THE STUDIO</font>");
    commander->execCommand(&chat);
    for (int tick = 0; tick < 30; ++tick) {
        marker(CommandPacket::Tick);
        pump(30);
    }
    ASSERT_FALSE(sink.frames.empty());
    const std::string window = run("DISPLAY=" + server.name() + " xdotool search --name glxgears | head -1");
    ASSERT_FALSE(window.empty());
    const std::string screenshot = shots + "hud-window.png", screenshotPpm = shots + "hud-window.ppm";
    run("DISPLAY=" + server.name() + " import -window " + window + " " + screenshot);
    run("convert " + screenshot + " " + screenshotPpm);
    const std::string captured = savePicture(*sink.frames.back(), "hud-captured");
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
