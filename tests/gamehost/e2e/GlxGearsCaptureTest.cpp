// A GLX program none of us wrote (glxgears), started through the game launcher on an Xvfb
// server, captured by the studio's game-capture controller: its pictures reach the controller's
// frame pin and match a screenshot of its window; killing it ends the capture with one stop.
#include "tests/core/support/CollectingSink.h"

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

#include <chrono>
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
    static char name[] = "gamehost_e2e_tests";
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

class GlxGearsCaptureTest : public ::testing::Test {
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
        s.values = [] { return GameCaptureValues {}; };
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
        game = server.start({launcher, "glxgears", "-geometry", "300x300+0+0"},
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
    CollectingSink sink; // the pictures that leave the controller's frame pin
    std::unique_ptr<GameCaptureCommander> commander;
    pid_t game = -1;
    std::string shots;
};

TEST_F(GlxGearsCaptureTest, TheGamesPicturesReachThePipelineAndMatchItsWindow)
{
    EnableGameModeCmd enable;
    commander->execCommand(&enable);
    startGame();
    for (int i = 0; i < 500 && root.attached != 1; ++i)
        pump(10);
    ASSERT_EQ(root.attached, 1) << "the agent announced the game";
    // The name of the executable file itself (Debian's glxgears is a link to it).
    const std::string real = std::filesystem::canonical(run("command -v glxgears")).filename().string();
    EXPECT_EQ(root.hookedName, real);
    pump(200); // the watchdog's start follows the name
    GameReadyCmd ready;
    commander->execCommand(&ready);
    EXPECT_EQ(ready.result, GameCaptureCommander::GameReadyHooked);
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
    EXPECT_EQ(last.pixelFormat, PixelRGB32) << "Mesa offers pixel-pack buffers";

    // The window as the X server shows it, beside the picture of the same moment.
    const std::string window = run("DISPLAY=" + server.name() + " xdotool search --name glxgears | head -1");
    ASSERT_FALSE(window.empty());
    const std::string screenshot = shots + "glxgears-window.png";
    run("DISPLAY=" + server.name() + " import -window " + window + " " + screenshot);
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
    const int stopsBefore = g_postedStops + root.stops;
    ::kill(game, SIGKILL);
    ::waitpid(game, nullptr, 0);
    game = -1;
    for (int tick = 0; tick < 5; ++tick) {
        pump(100);
        marker(CommandPacket::Tick);
    }
    EXPECT_EQ(g_postedStops + root.stops - stopsBefore, 1);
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
    for (int i = 0; i < 500 && root.attached != 1; ++i)
        pump(10);
    ASSERT_EQ(root.attached, 1) << "the waiting agent attached and took the game";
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
