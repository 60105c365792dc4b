// glmark2-es2 (EGL and OpenGL ES 2 on X11, a game none of us wrote) started through the game
// launcher with the HUD on: it lives on, its pictures reach the studio, the player sees the HUD
// in its window and the broadcast never shows it. And the same game as one whose frames cannot
// be read.
#include "GlxGearsGame.h"

#include "core/Log.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace {

class GlesGameTest : public GlxGearsGame {
protected:
    void SetUp() override
    {
        if (shellOutput("command -v glmark2-es2").empty())
            GTEST_SKIP() << "glmark2-es2 is not installed (Debian's glmark2-es2-x11)";
        GlxGearsGame::SetUp();
    }
    std::vector<std::string> gameCommand() const override
    {
        // The jellyfish scene: a picture with no black in it.
        return {"glmark2-es2", "--size", "300x300", "--run-forever", "-b", "jellyfish"};
    }
    // The agent's logs as they are on disk, every byte (line ends included), in name order.
    std::string agentLog()
    {
        std::vector<std::filesystem::path> logs;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(folder.root() + "/data/Strevix/GameCapture", error))
            if (entry.path().filename().string().rfind("GCapture_", 0) == 0 && entry.path().extension() == ".log")
                logs.push_back(entry.path());
        std::sort(logs.begin(), logs.end());
        std::string text;
        for (const auto& path : logs)
            text += fileText(path);
        return text;
    }
    // A file's whole text, its last line end with it (a line that is the last one so far ends
    // in its line end too).
    static std::string fileText(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(GlesGameTest, TheGameIsAiredWithTheHudInItsWindowOnly)
{
    ASSERT_NO_FATAL_FAILURE(startCapturedGame()) << agentLog();
    ASSERT_TRUE(within(200, [this] {
        const auto frames = sink.of<VideoFrame>();
        return !frames.empty() && frames.back()->width == 300 && frames.back()->height == 300;
    })) << "the game's pictures reach the studio\n" << agentLog();
    ticks(20);
    ASSERT_EQ(::waitpid(game, nullptr, WNOHANG), 0) << "the game ended";
    EXPECT_NE(agentLog().find("an OpenGL ES"), std::string::npos) << agentLog();

    const std::string captured = savePicture(*sink.of<VideoFrame>().back(), "gles-captured");
    const std::string black = blackPicture(shots + "black.ppm", 300, 300);
    EXPECT_GT(differingShare(black, captured, 300 * 300), 0.5) << captured << ": the game's picture";

    const std::string window = xdotool("search --name glmark2 | head -1");
    ASSERT_FALSE(window.empty());
    const std::string shot = shots + "gles-window";
    int header = 0;
    const int enough = hudHeaderPixels(300, 300);
    for (int look = 0; look < 20 && header <= enough; ++look) {
        shellOutput("DISPLAY=" + server.name() + " import -window " + window + " " + shot + ".png");
        shellOutput("convert " + shot + ".png " + shot + ".ppm");
        header = countNear(shot + ".ppm", 0x1F, 0x5F, 0x9F, 24, 0, 0, 300, 60);
        ticks(5);
    }
    EXPECT_GT(header, enough) << shot << ".png: the HUD's header in the window\n" << agentLog();
    const std::string aired = savePicture(*sink.of<VideoFrame>().back(), "gles-aired");
    EXPECT_EQ(countNear(aired, 0x1F, 0x5F, 0x9F, 24, 0, 0, 300, 60), 0) << aired << ": the broadcast has no HUD";
    marker(CommandPacket::Stop);
}
// The same game with the agent's frame read-back switched off (the agent's test switch), as a
// game whose frames cannot be read: it lives on, the user is told once that it was found but
// cannot be captured and why, the studio's log says so once and grows slowly, the agent writes
// its failure once with a line end, and the game does not ask for the channel name in a loop.
class UnreadableGlesGameTest : public GlesGameTest {
protected:
    std::vector<std::string> gameCommand() const override
    {
        std::vector<std::string> command {"env", "STREVIX_AGENT_NO_READBACK=1"};
        for (const std::string& part : GlesGameTest::gameCommand())
            command.push_back(part);
        return command;
    }
    void TearDown() override
    {
        GlesGameTest::TearDown();
        closeLogFile();
    }
    static std::vector<std::string>& notices()
    {
        static std::vector<std::string> texts;
        return texts;
    }
    static int count(const std::string& text, const std::string& part)
    {
        int n = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
};

TEST_F(UnreadableGlesGameTest, TheUserIsToldOnceAndTheLogsStayQuiet)
{
    const std::string studioLog = folder.root() + "/studio.log";
    ASSERT_TRUE(openLogFile(studioLog.c_str()));
    notices().clear();
    CommandTarget::setPoster([](Command* command) {
        if (command->id() == MessageBoxCmd::kId)
            notices().push_back(static_cast<MessageBoxCmd*>(command)->text.toStdString());
        delete command;
    });
    ASSERT_NO_FATAL_FAILURE(startCapturedGame()) << agentLog();
    const auto started = std::chrono::steady_clock::now();
    const int linesAtStart = count(fileText(studioLog), "\n");
    ASSERT_TRUE(within(100, [] { return !notices().empty(); })) << "the user is told\n" << agentLog();
    ticks(15);
    flushLog();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(::waitpid(game, nullptr, WNOHANG), 0) << "the game ended";

    ASSERT_EQ(notices().size(), 1u);
    EXPECT_EQ(notices()[0], "glmark2-es2 was found but cannot be captured: frame read-back is switched off.");
    const std::string logged = fileText(studioLog);
    EXPECT_EQ(count(logged, "glmark2-es2 was found but cannot be captured: frame read-back is switched off\n"), 1)
        << logged;
    const int added = count(logged, "\n") - linesAtStart;
    EXPECT_LT(added, 100 * seconds) << added << " lines in " << seconds << " s\n" << logged;
    EXPECT_LE(root.count(SendChannelNameToGameCmd::kId), 3) << "channel name requests";

    const std::string log = agentLog();
    const std::string failure = "GetFrameInfo FAILED!";
    const std::size_t first = log.find(failure);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(failure, first + 1), std::string::npos) << "the failure is written once\n" << log;
    EXPECT_EQ(log.compare(first + failure.size(), 2, "\r\n"), 0) << "the line ends";
    EXPECT_EQ(count(log, "the game cannot be captured: frame read-back is switched off"), 1) << log;
    EXPECT_LT(log.size(), 20000u);
    marker(CommandPacket::Stop);
}
} // namespace
