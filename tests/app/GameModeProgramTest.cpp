// A game broadcast in the real program: log in, press the game button on the main panel, start
// glxgears (a GLX program none of us wrote) through the game launcher, GO LIVE, and kill the game
// while on air. The ingest must hold the game's own pictures, matching screenshots of its window
// taken during the show; the game's end must stop the show once, a game started next must be
// captured again, and none once the screen button has turned game mode off. A process that holds
// the events the studio shares with the game, and cuts the shared files short, stops neither the
// show nor the program's end.
#include "tests/app/ShowProgramUnderTest.h"
#include "tests/broadcast/LiveStreamCheck.h"
#include "tests/broadcast/RecordingProbe.h"
#include "tests/core/support/ShellOutput.h"
#include "tests/ludocap/core/HeldEvent.h"

#include "core/settings/QuorvanSettings.h"
#include "ludocap/core/AgentHandles.h"
#include "ludocap/core/SharedObjects.h"
#include "ludocap/core/SharedSection.h"

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace programtest;

namespace {

// The screen and game buttons on the panel.
constexpr int kScreenButtonX = 209, kGameButtonX = 234, kSourceButtonsY = 410;
constexpr int kGoLiveX = 196, kGoLiveY = 240;
// The game's window: the shape of the level's pictures, so the studio's fit adds no borders.
constexpr int kGameX = 16, kGameY = 16, kGameWidth = 400, kGameHeight = 225;
constexpr int kGameLevel = 9; // "Optimized gaming mode", chosen by the game button
// The shipped hot keys as the settings store them (key, modifiers, default key, default
// modifiers; Shift+Ctrl 0x06000000) and as xdotool presses them.
struct ShippedHotKey {
    const char* setting;
    const char* stored;
    const char* pressed;
};
constexpr ShippedHotKey kStartKey {"SH_RECORD", "112 100663296 112 100663296", "ctrl+shift+F1"};
constexpr ShippedHotKey kStopKey {"SH_STOP", "113 100663296 113 100663296", "ctrl+shift+F2"};
constexpr ShippedHotKey kHudKey {"SH_MINIMIZE", "114 100663296 114 100663296", "ctrl+shift+F3"};
constexpr ShippedHotKey kInteractiveKey {"SH_INTERACTIVE", "115 100663296 115 100663296", "ctrl+shift+F4"};
// The first line of the HUD's chat list in a 500x600 game window, and what a short line lights of it.
const QRect kChatTopLine(20, 200, 270, 20);
constexpr int kEchoPixels = 8;
// Inside the chat page's white edit box.
const QRect kChatEditBox(40, 415, 150, 30);
// The channel's address on the shown HUD in a 500x600 game window (below the hidden HUD's
// indicator, over glxgears' blue gear), and the white pixels of its text there.
const QRect kHudAddressLine(60, 138, 180, 16);
constexpr int kHudAddressPixels = 40;
// The lower left third of the shows' 400x225 game window, where the HUD, shown there at about
// half its size, lights the texts of its page, and its hidden strip (at the top) draws nothing.
const QRect kSmallWindowHudPage(0, 75, 133, 150);
// On the HUD shown on air in a 500x600 game window: its timer's digits and its status line; the
// red pixels of a status line that says "Stopping".
const QRect kHudTimer(40, 50, 150, 36);
const QRect kHudStatusLine(20, 104, 250, 22);
constexpr int kStatusPixels = 20;
// Pixels of the HUD's header that show it is drawn.
constexpr int kHudHeaderPixels = 500;
// The HUD chat list's second line, below the first.
const QRect kChatSecondLine(20, 222, 270, 20);
// The panel's CHAT tab, in the panel: the channel's lines (right of where a 500-wide game
// window at the left edge covers the panel), and inside its edit box, right of its placeholder.
const QRect kChatTabLines(70, 145, 266, 290);
const QRect kChatTabEditBox(200, 462, 90, 16);

std::string readBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

void writePpm(const std::string& path, const char* rgb, int width, int height)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(QByteArray("P6\n") + QByteArray::number(width) + " " + QByteArray::number(height) + "\n255\n");
    file.write(rgb, qint64(width) * height * 3);
}

// Pixels of two RGB24 pictures of the same size whose colours lie further apart than a quarter
// of the colour cube's diagonal, as ImageMagick's -fuzz 25% counts them; the count stops at
// limit (the callers only ask whether it stays below one, and most pairs pass it early).
long differingPixels(const std::uint8_t* a, const std::uint8_t* b, long pixels, long limit)
{
    constexpr long kFuzz = 3L * 255 * 255 / 16; // (0.25 * sqrt(3) * 255)^2
    long count = 0;
    for (long i = 0; i < pixels && count < limit; ++i, a += 3, b += 3) {
        const long dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
        count += dr * dr + dg * dg + db * db > kFuzz;
    }
    return count;
}

class GameModeProgram : public ShowProgram {
protected:
    GameModeProgram() : ShowProgram("game-mode-program") {}

    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        // No recording of the show, as the preferences' DESKTOP and ZELMORA tabs untick it.
        setGlobal({{"savetofile", "false"}, {"autorecord", "false"}});
        // A folder of the case's own: the cases of one story under two window managers take
        // pictures of the same names, and a failing case's pictures are the ones to look at.
        shots = std::string(STREVIX_BINARY_DIR) + "/screenshots/game_mode/" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        QDir().mkpath(QString::fromStdString(shots));
    }
    void TearDown() override
    {
        stopGame(SIGKILL);
        ShowProgram::TearDown();
    }

    // The program started and logged in; the panel's game button turns game mode on.
    void logInAndEnterGameMode(WindowBox& panel)
    {
        startProgram();
        WindowBox login;
        ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << log().toStdString();
        QThread::msleep(500);
        logInAsDemo(login);
        ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 30000)) << log().toStdString();
        QThread::msleep(1500);
        click(panel, kGameButtonX, kSourceButtonsY);
        ASSERT_TRUE(waitFor([&] { return log().contains("GameCaptureCommander::EnableGameModeCmd"); }, 10000))
            << log().toStdString();
    }

    // glxgears (or another game) through the launcher, on the program's X server and runtime folder.
    void startGame(const QString& geometry = QString("%1x%2+%3+%4").arg(kGameWidth).arg(kGameHeight).arg(kGameX).arg(kGameY),
                   const QStringList& program = {"glxgears", "-geometry"})
    {
        startThroughLauncher(game, QStringList(program) << geometry);
    }
    void stopGame(int sig)
    {
        if (game.state() == QProcess::NotRunning || game.processId() <= 0)
            return;
        ::kill(static_cast<pid_t>(game.processId()), sig);
        if (!game.waitForFinished(10000))
            game.kill();
        game.waitForFinished(5000);
    }
    QString gameWindow(const QString& name = "glxgears") const
    {
        return xdo({"search", "--onlyvisible", "--name", "^" + name + "$"}).section('\n', 0, 0);
    }
    // The game started with the agent and hooked (game mode on); its window's id in gameId.
    void startHookedGame(QString& gameId, const QString& geometry, const QStringList& program = {"glxgears", "-geometry"},
                         const QString& windowName = "glxgears")
    {
        startGame(geometry, program);
        ASSERT_TRUE(waitFor([&] { return !gameWindow(windowName).isEmpty(); }, 20000))
            << readAll(folder + "/game.out").toStdString();
        ASSERT_TRUE(waitFor([&] { return wholeLog().contains("execCommand(GameHookedProcessInfoCmd)"); }, 20000))
            << log().toStdString();
        gameId = gameWindow(windowName);
    }
    // The game's output lines so far that hold text.
    int gameLines(const QString& text) const
    {
        int lines = 0;
        for (const QString& line : readAll(folder + "/game.out").split('\n'))
            lines += line.contains(text);
        return lines;
    }

    // A show started with the studio's Shift+Ctrl+B in the game (read through Xlib or xcb), then
    // a line typed there whose h and m are the HUD-position and 2D-mix keys but for their
    // Shift+Ctrl: nothing fires until Shift+Ctrl+H itself moves the HUD once.
    void typedLettersFireNoHotKey(const QStringList& program, const QString& windowName, const QString& frameLine);
    // The shipped interactive key in the game: the HUD takes the keyboard and the mouse, on its
    // hot-key page; its chat tab opens the chat page, whose edit box takes what the player types.
    // The page's screenshot.
    void openHudChatPage(const QString& gameId, QString& chatPage)
    {
        xdo({"mousemove", "0", "0"});
        xdo({"windowfocus", "--sync", gameId});
        xdo({"key", kInteractiveKey.pressed});
        ASSERT_TRUE(waitFor([&] { return wholeLog().contains("(GameInteractiveModeCmd)"); }, 10000)) << log().toStdString();
        QThread::msleep(1000);
        const QString hotKeyPage = windowShot(gameId, "hud_hot_key_page");
        EXPECT_EQ(whitePixels(hotKeyPage, kChatEditBox), 0) << hotKeyPage.toStdString() << ": no edit box yet";
        xdo({"mousemove", "55", "178"});
        // The chat page is drawn once the game draws its next frames. The HUD takes the mouse at a
        // frame of the game's after the studio's word: a click that came before went to the game
        // (a loaded machine's game draws slowly), so the tab is clicked again until the page opens.
        const auto chatPageOpen = [&] {
            chatPage = windowShot(gameId, "hud_chat_page");
            return whitePixels(chatPage, kChatEditBox) > kChatEditBox.width() * kChatEditBox.height() / 2;
        };
        bool opened = false;
        QElapsedTimer clicking;
        clicking.start();
        while (!opened && clicking.elapsed() < 20000) {
            xdo({"click", "1"});
            opened = waitFor(chatPageOpen, 2000);
        }
        ASSERT_TRUE(opened) << chatPage.toStdString() << ": the chat page did not open";
    }

    // The shipped settings of a fresh user hold the hot key as the test presses it.
    void expectShipped(const ShippedHotKey& key) const
    {
        const QString element = QString("<%1>%2</%1>").arg(key.setting, key.stored);
        EXPECT_TRUE(readAll(data + "strevix_global.xml").contains(element)) << element.toStdString();
    }
    // The shipped key pressed in the game's window.
    void pressInGame(const QString& gameId, const ShippedHotKey& key) const
    {
        xdo({"windowfocus", "--sync", gameId});
        xdo({"key", key.pressed});
    }

    // The screen, beside the other screenshots; the file's path.
    QString screenShot(const std::string& name) const { return windowShot("root", name); }
    // The game's window as the X server shows it, beside the other screenshots; the file's path.
    QString windowShot(const QString& window, const std::string& name) const
    {
        const std::string png = shots + name + ".png";
        const std::string cmd = "DISPLAY=" + xvfb.name() + " import -window " + window.toStdString() + " " + png;
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return QString::fromStdString(png);
    }
    // Pixels of the picture within the box (the whole picture without one) of the colour asked.
    static int pixelsOf(const QString& png, const std::function<bool(const QColor&)>& colour, QRect box = {})
    {
        const QImage picture(png);
        if (box.isNull())
            box = picture.rect();
        int count = 0;
        for (int y = box.top(); y <= box.bottom() && y < picture.height(); ++y)
            for (int x = box.left(); x <= box.right() && x < picture.width(); ++x)
                count += colour(picture.pixelColor(x, y));
        return count;
    }
    // Pixels of the picture within the box that are near white.
    static int whitePixels(const QString& png, const QRect& box)
    {
        return pixelsOf(png, [](const QColor& c) { return c.red() > 215 && c.green() > 215 && c.blue() > 215; }, box);
    }
    // Pixels of the picture within the box that are strongly red (the HUD's "Stopping").
    static int redPixels(const QString& png, const QRect& box)
    {
        return pixelsOf(png, [](const QColor& c) { return c.red() > 160 && c.green() < 90 && c.blue() < 90; }, box);
    }
    // Pixels of the HUD's header blue in the picture (glxgears' gears have none: their blue is
    // as much red as green).
    static int hudHeaderPixels(const QString& png)
    {
        return pixelsOf(png, [](const QColor& c) {
            return std::abs(c.red() - 0x1F) < 24 && std::abs(c.green() - 0x5F) < 24 && std::abs(c.blue() - 0x9F) < 24;
        });
    }

    static bool hudShown(const QString& png) { return whitePixels(png, kHudAddressLine) > kHudAddressPixels; }
    static bool hudShownInSmallWindow(const QString& png) { return whitePixels(png, kSmallWindowHudPage) > 40; }

    int count(const QString& line) const { return wholeLog().count(line); }
    // The file's text: the settings store keeps one parsed copy of a file per process.
    bool storedCaptureGame() const
    {
        return readAll(data + "strevix_global.xml").contains("<capture_game>true</capture_game>");
    }

    QProcess game;
    std::string shots;
};

TEST_F(GameModeProgram, PanelGameModeBroadcastsTheGameAndItsEndStopsTheShowOnce)
{
    WindowBox panel;
    ASSERT_NO_FATAL_FAILURE(logInAndEnterGameMode(panel));
    QThread::msleep(1000);
    expectScreenLikeReference("game_mode_panel");
    EXPECT_TRUE(waitFor([&] { return storedCaptureGame(); }, 5000)) << "game mode is not stored";
    {
        // Read afresh: this process keeps the document it first read of a path (the program
        // wrote the file since, and an earlier test of the process may have read one there).
        settings::QuorvanSettings stored(data.toStdString());
        stored.reloadAll();
        EXPECT_EQ(stored.getGlobalSettings()->getSettingsLevel(), kGameLevel);
    }

    QString gameId;
    ASSERT_NO_FATAL_FAILURE(startHookedGame(gameId, QString("%1x%2+%3+%4").arg(kGameWidth).arg(kGameHeight).arg(kGameX).arg(kGameY)));

    // GO LIVE: the show is on air once the ingest takes the stream.
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("Send ResetReconnectCmd command"); }, 30000))
        << "not on air\n" << log().toStdString();
    // In game mode the game shows the show's state: the panel stays, no control bar comes.
    EXPECT_EQ(xdo({"getwindowname", panel.id}), "Strevix Main Panel");
    ASSERT_TRUE(waitFor([&] { return QFileInfo(QString::fromStdString(nginx.recording("demo"))).size() > 0; }, 10000))
        << "nothing reached the ingest";
    QThread::msleep(1000);
    // The panel on air, the game's window left out.
    expectScreenLikeReference("game_mode_on_air", {{kGameX, kGameY, kGameWidth, kGameHeight}});
    {
        // The HUD is up in the game's window (a fresh user's settings show it on air) and never
        // in the show: what a viewer pulls from the ingest has none of its header's blue.
        QString hudUp;
        int header = 0;
        EXPECT_TRUE(waitFor([&] { return (header = hudHeaderPixels(hudUp = windowShot(gameId, "window_hud"))) > kHudHeaderPixels; }, 20000))
            << hudUp.toStdString() << ": " << header << " pixels of the HUD's header in the window";
        settings::QuorvanSettings levels(data.toStdString());
        levels.reloadAll();
        const broadcasttest::Expected e = broadcasttest::expectedOfLevel(levels, kGameLevel);
        const std::string raw = (folder + "/hud_aired.rgb").toStdString();
        const std::string aired = pulledPicture("demo", 1.0, raw, e.width, e.height);
        ASSERT_FALSE(aired.empty()) << "no picture of the show at the ingest";
        const QImage picture(reinterpret_cast<const uchar*>(aired.data()), e.width, e.height, e.width * 3, QImage::Format_RGB888);
        const QString airedPng = QString::fromStdString(shots) + "window_hud_aired.png";
        picture.save(airedPng);
        EXPECT_EQ(hudHeaderPixels(airedPng), 0) << airedPng.toStdString() << ": the HUD reached the viewers";
        // The shipped HUD key in the game hides it, as a player does: the window shows the game
        // but for the hidden HUD's strip at the top left, to be compared with the show's pictures.
        pressInGame(gameId, kHudKey);
        EXPECT_TRUE(hudShownInSmallWindow(hudUp)) << hudUp.toStdString() << ": the HUD is not up in the window";
        EXPECT_TRUE(waitFor([&] { return !hudShownInSmallWindow(hudUp = windowShot(gameId, "window_hud_hidden")); }, 20000))
            << hudUp.toStdString() << ": the HUD key did not hide the HUD";
    }
    // The game's window as the X server shows it, a few times during the show.
    std::vector<std::string> windowShots;
    for (int i = 0; i < 4; ++i) {
        const std::string shot = shots + "window_" + std::to_string(i) + ".png";
        const std::string cmd = "DISPLAY=" + xvfb.name() + " import -window " + gameId.toStdString() + " " + shot;
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        windowShots.push_back(shot);
        QThread::msleep(1000);
    }

    // The game ends without a word to the studio: the show stops, once.
    stopGame(SIGKILL);
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("GlobalCommander: FreeUnusedMemory"); }, 20000))
        << "the show did not stop\n" << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return xdo({"getwindowname", panel.id}) == "Zelmora Strevix"; }, 10000))
        << "the panel is not back to idle";
    QThread::msleep(3000); // time for a second stop to show
    keepScreenshot("game_mode_after_game");
    EXPECT_EQ(count("GameWatchDog: the watched game ended"), 1);
    EXPECT_EQ(count("GameCaptureCommander::callbackWatchDogKillProc called"), 1);
    EXPECT_EQ(count("GameCaptureCommander::ReceiveCommandPacket game closed"), 1);
    EXPECT_EQ(count("(StopBroadcastRequestCmd) \"GlobalCommander\" to \"GlobalCommander\" enter"), 1);
    EXPECT_EQ(count("GlobalCommander: FreeUnusedMemory"), 1);

    // Game mode stays on: the next game is captured and watched again; its end, with no show
    // on air, stops nothing.
    // The tray is told of each game hooked and (a fresh user's showhookedprocess) of each end.
    const QString hooked = "execCommand(GameHookedProcessInfoCmd) \"GlobalCommander[UICommander]\" to \"MainDialogCommander\" enter";
    EXPECT_EQ(count(hooked), 2);
    startGame();
    EXPECT_TRUE(waitFor([&] { return count(hooked) == 3; }, 20000)) << "the second game was not hooked";
    QThread::msleep(500);
    stopGame(SIGKILL);
    EXPECT_TRUE(waitFor([&] { return count("GameCaptureCommander::callbackWatchDogKillProc called") == 2; }, 10000))
        << "the second game's end was not seen";
    QThread::msleep(1000);
    EXPECT_EQ(count("GlobalCommander: FreeUnusedMemory"), 1);
    // Each game asked for its channel name until the channel brought it (a few frames, until the
    // game's end of the channel is made), not at every one of its thousand frames.
    EXPECT_LE(count("(SendChannelNameToGameCmd) \"GlobalCommander[SourceCommander]\" to \"GameCaptureCommander\" enter"), 40);

    // The screen button turns game mode off: a game started now runs without being captured.
    click(panel, kScreenButtonX, kSourceButtonsY);
    ASSERT_TRUE(waitFor([&] { return log().contains("GameCaptureCommander::DisableGameModeCmd"); }, 10000))
        << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return !storedCaptureGame(); }, 5000)) << "capture_game stays stored";
    const int toldBefore = count(hooked);
    EXPECT_EQ(toldBefore, 5) << "the second game's end and the end of game mode are told";
    startGame();
    ASSERT_TRUE(waitFor([&] { return !gameWindow().isEmpty(); }, 20000)) << readAll(folder + "/game.out").toStdString();
    QThread::msleep(3000);
    EXPECT_EQ(count(hooked), toldBefore) << "a game was hooked outside game mode";
    EXPECT_EQ(game.state(), QProcess::Running) << "the game runs on as usual";
    stopGame(SIGTERM);
    expectCleanExitOnTerm();
    // Nothing of a healthy game show, its game's end included, is said on the terminal.
    expectQuietTerminal();

    // The ingest's recording: the level's pictures, and among them the game's window as the
    // screenshots show it.
    settings::QuorvanSettings levels(data.toStdString());
    levels.reloadAll();
    const broadcasttest::Expected e = broadcasttest::expectedOfLevel(levels, kGameLevel);
    nginx.stopServer();
    const std::string recording = nginx.recording("demo");
    const broadcasttest::Recording r = broadcasttest::probeRecording(recording, folder.toStdString());
    ASSERT_EQ(r.count("video"), 1);
    const broadcasttest::StreamInfo& video = *r.stream("video");
    EXPECT_EQ(video.codec, "h264");
    ASSERT_EQ(video.width, e.width);
    ASSERT_EQ(video.height, e.height);
    ASSERT_GT(r.video.size(), 30u);
    const double rate = double(r.video.size() - 1) / (r.video.back().time - r.video.front().time);
    std::printf("%s: %zu pictures at %.2f/s\n", recording.c_str(), r.video.size(), rate);
    EXPECT_NEAR(rate, e.frameRate, e.frameRate * 0.05);
    EXPECT_TRUE(r.decodes) << r.decodeErrors;

    const std::string work = folder.toStdString() + "/";
    const std::string size = std::to_string(e.width) + "x" + std::to_string(e.height);
    const long pixels = long(e.width) * e.height;
    const std::string frames = readBytes(
        (shellOutput("ffmpeg -v error -y -i " + recording + " -f rawvideo -pix_fmt rgb24 " + work + "frames.rgb"), work + "frames.rgb"));
    const std::size_t frameBytes = std::size_t(pixels) * 3;
    ASSERT_GE(frames.size() / frameBytes, r.video.size() - 1);
    // Picture for picture the gears have turned: the studio took a new frame of the game at
    // most ticks, not a repeat of a held one (a game starved on a loaded machine misses some;
    // a studio that took every other frame would repeat half). The held picture that fills the
    // ticks after the game died (until the studio sees it gone) is left out.
    const std::size_t pictures = frames.size() / frameBytes;
    std::vector<bool> repeat(pictures, false);
    for (std::size_t f = 1; f < pictures; ++f)
        repeat[f] = differingPixels(reinterpret_cast<const std::uint8_t*>(frames.data() + (f - 1) * frameBytes),
                                    reinterpret_cast<const std::uint8_t*>(frames.data() + f * frameBytes),
                                    pixels, pixels / 1000) < pixels / 1000;
    std::size_t lastNew = pictures - 1;
    while (lastNew > 0 && repeat[lastNew])
        --lastNew;
    const auto repeats = std::count(repeat.begin(), repeat.begin() + lastNew + 1, true);
    std::printf("%zu of %zu pictures of the game repeat the one before (%zu after it died)\n", std::size_t(repeats),
                lastNew + 1, pictures - 1 - lastNew);
    EXPECT_LE(std::size_t(repeats), (lastNew + 1) / 4);
    const std::string black = work + "black.ppm";
    shellOutput("ffmpeg -v error -y -f lavfi -i color=black:s=" + size + " -frames:v 1 " + black);
    for (std::size_t i = 0; i < windowShots.size(); ++i) {
        SCOPED_TRACE(windowShots[i]);
        // The studio fits the game's picture into the level's size, keeping its shape.
        const std::string shot = work + "shot_" + std::to_string(i);
        shellOutput("ffmpeg -v error -y -i " + windowShots[i] + " -vf 'scale=" + std::to_string(e.width) + ":" +
                 std::to_string(e.height) + ":force_original_aspect_ratio=decrease,pad=" + std::to_string(e.width) + ":" +
                 std::to_string(e.height) + ":(ow-iw)/2:(oh-ih)/2' -f rawvideo -pix_fmt rgb24 " + shot + ".rgb");
        const std::string shotPixels = readBytes(shot + ".rgb");
        ASSERT_EQ(shotPixels.size(), frameBytes);
        // The picture of the recording nearest the screenshot: the gears turn between pictures.
        std::size_t best = 0;
        long bestDiffering = pixels + 1;
        for (std::size_t f = 0; (f + 1) * frameBytes <= frames.size(); ++f) {
            const long differing = differingPixels(reinterpret_cast<const std::uint8_t*>(frames.data() + f * frameBytes),
                                                   reinterpret_cast<const std::uint8_t*>(shotPixels.data()), pixels,
                                                   bestDiffering);
            if (differing < bestDiffering) {
                bestDiffering = differing;
                best = f;
            }
        }
        // ImageMagick's verdict on that pair, both kept beside the screenshots.
        const std::string picture = shots + "recorded_" + std::to_string(i) + ".ppm";
        const std::string scaled = shots + "window_" + std::to_string(i) + "_scaled.ppm";
        writePpm(picture, frames.data() + best * frameBytes, e.width, e.height);
        writePpm(scaled, shotPixels.data(), e.width, e.height);
        // The hidden HUD's strip (its header and the key that shows it) stands in the game's
        // window (top left) and never in the show: its corner is left out of the comparison, in
        // both pictures alike.
        const std::string corner = "rectangle 0,0," + std::to_string(e.width * 3 / 5) + "," + std::to_string(e.height * 2 / 5);
        for (const std::string& ppm : {scaled, picture})
            shellOutput("convert " + ppm + " -fill black -draw '" + corner + "' " + ppm);
        const double differs = std::stod("0" + shellOutput("compare -metric AE -fuzz 25% " + scaled + " " + picture + " null: 2>&1")) / pixels;
        const double fromBlack = std::stod("0" + shellOutput("compare -metric AE -fuzz 25% " + scaled + " " + black + " null: 2>&1")) / pixels;
        std::printf("window shot %zu: picture %zu of the recording, %.4f of the pixels differ (%.4f from black)\n", i, best,
                    differs, fromBlack);
        EXPECT_LT(differs, 0.02);
        EXPECT_GT(fromBlack, 0.2) << "the window shows nothing to compare";
    }
}


// Another process of the user writes the frame block's size fields on air, as a bug or a
// hostile program would, over and over for two seconds (and on until the studio has met them),
// then stops. While it writes, the
// pictures it spoils are refused; once it stops, the game's pictures air again (they are not
// frozen on the held one); the log says each set of fields once (the writer's, or a mix of its
// fields and the agent's when their writes cross) and the user is told once.
TEST_F(GameModeProgram, HostileFrameFieldsCostOnePictureEach)
{
    WindowBox panel;
    ASSERT_NO_FATAL_FAILURE(logInAndEnterGameMode(panel));
    startGame();
    ASSERT_TRUE(waitFor([&] { return !gameWindow().isEmpty(); }, 20000)) << readAll(folder + "/game.out").toStdString();
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("execCommand(GameHookedProcessInfoCmd)"); }, 20000))
        << log().toStdString();
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("Send ResetReconnectCmd command"); }, 30000))
        << "not on air\n" << log().toStdString();
    const QString ingest = QString::fromStdString(nginx.recording("demo"));
    ASSERT_TRUE(waitFor([&] { return fileSeconds(ingest, folder) > 2.0; }, 30000)) << "nothing reached the ingest";

    ludocap::SharedMapping section;
    ASSERT_TRUE(section.open(ludocap::kSectionName, sizeof(SharedSection))) << "the studio's shared section";
    auto* frame = &static_cast<SharedSection*>(section.data())->frame;
    const QString refused = "the game's picture is refused";
    const QString repeated = "Empty Game Frame, Send Previous frame duplication";
    const struct {
        int width, height, bpp;
    } hostile[] = {{16384, 16384, 32}, {333, kGameHeight, 24}};
    const auto refusals = [&] {
        QStringList lines;
        for (const QString& line : wholeLog().split('\n'))
            if (line.contains(refused))
                lines << line.section(refused, 1);
        return lines;
    };
    // Writes for two seconds, and on until the studio has refused the fields (at most ten
    // seconds: on a loaded machine the studio may not look at the block while it is spoilt).
    const auto writeFor = [&](int width, int height, int bpp, const QString& fields) {
        const auto start = std::chrono::steady_clock::now();
        for (;;) {
            const auto slice = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            while (std::chrono::steady_clock::now() < slice) {
                std::atomic_ref<int32_t>(frame->m_width).store(width);
                std::atomic_ref<int32_t>(frame->m_height).store(height);
                std::atomic_ref<int32_t>(frame->m_bpp).store(bpp);
            }
            const auto spent = std::chrono::steady_clock::now() - start;
            if (spent >= std::chrono::seconds(10) ||
                (spent >= std::chrono::seconds(2) && refusals().join('\n').contains(fields)))
                return;
        }
    };
    for (const auto& h : hostile) {
        SCOPED_TRACE(std::to_string(h.width) + "x" + std::to_string(h.height) + "x" + std::to_string(h.bpp));
        const int before = static_cast<int>(refusals().size());
        const QString fields = QString("(%1 x %2, %3 bits").arg(h.width).arg(h.height).arg(h.bpp);
        writeFor(h.width, h.height, h.bpp, fields);
        EXPECT_TRUE(waitFor([&] { return refusals().join('\n').contains(fields); }, 5000))
            << "the writer's fields were not refused\n" << refusals().join('\n').toStdString();
        // Once the writes stop the game airs again: the held picture is no longer repeated (the
        // studio says so every five seconds while it is), nothing more is refused, the show goes on.
        QThread::msleep(1000);
        const int repeatsBefore = count(repeated);
        const int refusedBefore = static_cast<int>(refusals().size());
        const double secondsBefore = fileSeconds(ingest, folder);
        QThread::msleep(6000);
        EXPECT_EQ(count(repeated), repeatsBefore) << "the held picture is repeated: the game's picture froze";
        EXPECT_GT(fileSeconds(ingest, folder), secondsBefore + 3.0) << "the show stalled";
        const QStringList lines = refusals();
        EXPECT_EQ(lines.size(), refusedBefore) << "refused after the writes stopped";
        EXPECT_GT(lines.size(), before);
        for (qsizetype i = before + 1; i < lines.size(); ++i)
            EXPECT_NE(lines[i], lines[i - 1]) << "the same refusal said twice in a row";
    }
    std::printf("%s\n", refusals().join('\n').toStdString().c_str());
    EXPECT_EQ(count("execCommandInQtThread(MessageBoxCmd)"), 1) << "the user is told once";
    keepScreenshot("game_mode_hostile_fields");
    stopGame(SIGTERM);
    expectCleanExitOnTerm();
}

// A fresh user's game show, from the shipped settings alone, and the player never leaves the
// game: the shipped start key pressed inside it puts the show on air with the HUD up, on its page
// of the shipped hot keys; the HUD's timer counts; a viewer's chat line posted to the channel
// reaches the HUD (the agent's log, and the HUD's chat page opened with the shipped interactive
// key); a line typed there reaches the channel's chat through the panel's chat page and the
// studio's echo of it shows below the viewer's; the shipped stop key ends the show (each key
// exactly once) and the HUD leaves "Stopping".
TEST_F(GameModeProgram, HotKeysAndChatInsideTheGameDriveTheStudio)
{
    for (const ShippedHotKey& key : {kStartKey, kStopKey, kInteractiveKey})
        expectShipped(key);
    WindowBox panel;
    QString gameId;
    // Room for the HUD's chat page.
    ASSERT_NO_FATAL_FAILURE(logInAndEnterGameMode(panel));
    ASSERT_NO_FATAL_FAILURE(startHookedGame(gameId, "500x600+0+0"));
    QThread::msleep(1000);

    // The start key with the game's window focused: on air, the stream at the ingest.
    pressInGame(gameId, kStartKey);
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("Send ResetReconnectCmd command"); }, 30000))
        << "not on air\n" << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return QFileInfo(QString::fromStdString(nginx.recording("demo"))).size() > 0; }, 10000))
        << "nothing reached the ingest";
    EXPECT_TRUE(log().contains("GameCaptureCommander::InitLudolink created")) << "no channel to the HUD";
    QString shot;
    EXPECT_TRUE(waitFor([&] { return hudShown(shot = windowShot(gameId, "fresh_hud_on_air")); }, 20000))
        << shot.toStdString() << ": the HUD is not up on air";
    keepScreenshot("game_hot_key_on_air");
    EXPECT_EQ(count("(StartBroadcastRequestCmd) \"GlobalCommander\" to \"GlobalCommander\" enter"), 1);

    // The HUD's timer counts: its digits change from one second to the next.
    const QImage before = QImage(windowShot(gameId, "fresh_hud_timer_before")).copy(kHudTimer);
    QString after;
    EXPECT_TRUE(waitFor([&] {
        QThread::msleep(500);
        return QImage(after = windowShot(gameId, "fresh_hud_timer_after")).copy(kHudTimer) != before;
    }, 10000)) << after.toStdString() << ": the timer stands still";

    // A viewer's line on the channel: the panel's chat page hands it to the studio, the studio to
    // the game's HUD, which logs it.
    const std::string viewersLine = "hello from a viewer";
    ASSERT_EQ(service.post("/chat/demo?user=viewer", viewersLine), 200);
    EXPECT_TRUE(waitFor([&] {
        return log().contains("GameCaptureCommander new formatted chat message: ") &&
               log().contains(QString::fromStdString(viewersLine));
    }, 20000)) << "the viewer's line did not reach the studio\n" << log().toStdString();
    const QDir agentLogs(data + "GameCapture");
    const auto agentLog = [&] {
        QString text;
        for (const QString& name : agentLogs.entryList({"*.log"}, QDir::Files))
            text += readAll(agentLogs.filePath(name));
        return text;
    };
    const QRegularExpression taken("New chat message: \\d\\d:\\d\\d viewer : +" + QString::fromStdString(viewersLine));
    EXPECT_TRUE(waitFor([&] { return agentLog().contains(taken); }, 20000))
        << agentLogs.entryList().join(" ").toStdString() << ":\n" << agentLog().right(3000).toStdString();

    // The interactive key in the game, then the HUD's chat tab: the viewer's line heads the list.
    QString chatPage;
    ASSERT_NO_FATAL_FAILURE(openHudChatPage(gameId, chatPage));
    int viewers = 0;
    EXPECT_TRUE(waitFor([&] {
        viewers = whitePixels(chatPage = windowShot(gameId, "fresh_hud_viewers_line"), kChatTopLine);
        return viewers > kEchoPixels;
    }, 20000)) << chatPage.toStdString() << ": " << viewers << " white pixels where the viewer's line goes";
    EXPECT_EQ(whitePixels(chatPage, kChatSecondLine), 0) << chatPage.toStdString() << ": one line before";
    QThread::msleep(300);
    const std::string line = "hello from the game";
    xdo({"type", "--delay", "40", QString::fromStdString(line)});
    xdo({"key", "Return"});
    // The line goes through the panel's chat page to the channel's chat, beside the viewer's.
    ASSERT_TRUE(waitFor([&] { return service.requestsTo("/chat/").size() >= 2; }, 15000))
        << "no chat line reached the service\n" << log().toStdString();
    const auto posted = service.requestsTo("/chat/");
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].method, "POST");
    EXPECT_EQ(posted[1].target, "/chat/demo?user=demo");
    EXPECT_EQ(posted[1].body(), line);
    // The studio's echo of the line ("demo : hello from the game") is drawn in white below the
    // viewer's once the game draws its next frames (the HUD takes one message a frame, and a
    // loaded machine draws the game's frames slowly): the window is looked at until it shows.
    int echoed = 0;
    EXPECT_TRUE(waitFor([&] {
        echoed = whitePixels(windowShot(gameId, "hud_chat_echo"), kChatSecondLine);
        return echoed > kEchoPixels;
    }, 20000)) << shots << "hud_chat_echo.png: " << echoed << " white pixels where the echo goes";
    EXPECT_TRUE(log().contains("GameCaptureCommander new chat message: demo : <font color='#ffffff'>" +
                               QString::fromStdString(line) + "</font>"));

    // The interactive key again gives the game its keys back; the stop key then stops the show,
    // once, and the HUD's status line leaves "Stopping".
    const QString interactive = "(GameInteractiveModeCmd) \"GlobalCommander[SourceCommander]\" to \"GameCaptureCommander\" enter";
    pressInGame(gameId, kInteractiveKey);
    ASSERT_TRUE(waitFor([&] { return count(interactive) == 2; }, 10000)) << log().toStdString();
    pressInGame(gameId, kStopKey);
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("GlobalCommander: FreeUnusedMemory"); }, 20000))
        << "the show did not stop\n" << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return xdo({"getwindowname", panel.id}) == "Zelmora Strevix"; }, 10000))
        << "the panel is not back to idle";
    int red = 0;
    EXPECT_TRUE(waitFor([&] {
        red = redPixels(windowShot(gameId, "fresh_hud_stopped"), kHudStatusLine);
        return red < kStatusPixels;
    }, 10000)) << shots << "fresh_hud_stopped.png: " << red << " red pixels of the status line";
    QThread::msleep(1000);
    EXPECT_EQ(count("execCommand(StopBroadcastRequestCmd) \"\" to \"GlobalCommander\" enter"), 1);
    EXPECT_EQ(count("GlobalCommander: FreeUnusedMemory"), 1);
    EXPECT_EQ(count("(StartBroadcastRequestCmd) \"GlobalCommander\" to \"GlobalCommander\" enter"), 1);
    EXPECT_EQ(game.state(), QProcess::Running);

    stopGame(SIGTERM);
    expectCleanExitOnTerm();
    // The hot keys' messages to the program's own window are its own: nothing on the terminal.
    expectQuietTerminal();
}

void GameModeProgram::typedLettersFireNoHotKey(const QStringList& program, const QString& windowName,
                                               const QString& frameLine)
{
    // Hot keys on letters, Shift+Ctrl (0x06000000) with B, H and M, as the preferences' HOTKEYS
    // tab stores them when a user types them there (the tab itself is driven in LoginProgram).
    setGlobal({{"SH_RECORD", "66 100663296 66 100663296"},
               {"SH_HUD_POSITION", "72 100663296 72 100663296"},
               {"SH_DESKTOP_WEB", "77 100663296 77 100663296"}});
    WindowBox panel;
    QString gameId;
    ASSERT_NO_FATAL_FAILURE(logInAndEnterGameMode(panel));
    ASSERT_NO_FATAL_FAILURE(startHookedGame(gameId, "400x300+0+0", program, windowName));
    xdo({"windowfocus", "--sync", gameId});
    xdo({"key", "shift+ctrl+b"});
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 30000)) << "not on air\n" << log().toStdString();

    const QString moved = "(GameChangeHUDPositionCmd) \"GlobalCommander[SourceCommander]\" to \"GameCaptureCommander\" enter";
    const QString inGame = "HotKeyControllerWin: in-game press of slot ";
    const int movedBefore = count(moved);
    xdo({"windowfocus", "--sync", gameId});
    // (No "a": glxgears stops turning at it.)
    xdo({"type", "--delay", "40", "hello from the mix"});
    // The game has drawn a good many frames since (each of which reads the agent's keys).
    const int framesBefore = gameLines(frameLine);
    ASSERT_TRUE(waitFor([&] { return gameLines(frameLine) >= framesBefore + 2; }, 30000))
        << readAll(folder + "/game.out").toStdString();
    keepScreenshot("game_typed_letters");
    EXPECT_EQ(count(inGame + "18"), 0) << "HUD position fired on a bare h";
    EXPECT_EQ(count(inGame + "9"), 0) << "2D mix fired on a bare m";
    EXPECT_EQ(count(moved), movedBefore);

    // The hot key itself still moves the HUD, once.
    xdo({"key", "shift+ctrl+h"});
    EXPECT_TRUE(waitFor([&] { return count(moved) == movedBefore + 1; }, 10000)) << log().toStdString();
    stopGame(SIGTERM);
}

// glxgears reads its keys through Xlib.
TEST_F(GameModeProgram, PlainLettersTypedInAnXlibGameFireNoHotKey)
{
    typedLettersFireNoHotKey({"glxgears", "-geometry"}, "glxgears", " frames in ");
}

// A game that reads its events through xcb, its key releases asked for by nobody.
TEST_F(GameModeProgram, PlainLettersTypedInAnXcbGameFireNoHotKey)
{
    typedLettersFireNoHotKey({XCB_GAME_FIXTURE}, "xcbgame", "frames ");
}

// The keys the HUD names, as a fresh user has them and presses them in the game: the shipped
// interactive key gives the HUD the keyboard and the mouse and takes them back; the shipped
// show-HUD key (the preferences' Minimize) hides the HUD and shows it again.
TEST_F(GameModeProgram, TheKeysTheHudNamesWorkInTheGame)
{
    expectShipped(kInteractiveKey);
    expectShipped(kHudKey);
    WindowBox panel;
    QString gameId;
    ASSERT_NO_FATAL_FAILURE(logInAndEnterGameMode(panel));
    ASSERT_NO_FATAL_FAILURE(startHookedGame(gameId, "500x600+0+0"));
    const QString interactive = "(GameInteractiveModeCmd) \"GlobalCommander[SourceCommander]\" to \"GameCaptureCommander\" enter";
    const QString hudToggle = "(ChangeMinimizeStateCmd) \"GlobalCommander[SourceCommander]\" to \"GameCaptureCommander\" enter";
    // Whether the HUD comes up and its chat page, opened by a click on its tab (clicked again
    // until the HUD has the mouse), shows its edit box.
    const auto chatPageOpens = [&](const std::string& name) {
        if (!waitFor([&] { return hudShown(windowShot(gameId, name)); }, 8000))
            return false;
        return waitFor([&] {
            xdo({"mousemove", "55", "178"});
            xdo({"click", "1"});
            const QString page = windowShot(gameId, name);
            return whitePixels(page, kChatEditBox) > kChatEditBox.width() * kChatEditBox.height() / 2;
        }, 10000);
    };

    xdo({"mousemove", "0", "0"});
    pressInGame(gameId, kInteractiveKey);
    ASSERT_TRUE(waitFor([&] { return count(interactive) == 1; }, 10000)) << log().toStdString();
    EXPECT_TRUE(chatPageOpens("hud_keys_interactive")) << shots << "hud_keys_interactive.png";

    // Pressed again: the HUD lets the keyboard go; the game has its keys and mouse back.
    xdo({"mousemove", "0", "0"});
    pressInGame(gameId, kInteractiveKey);
    ASSERT_TRUE(waitFor([&] { return count(interactive) == 2; }, 10000)) << log().toStdString();
    // The HUD stays up; the show-HUD key hides it and shows it again.
    const QString shown = windowShot(gameId, "hud_keys_shown");
    EXPECT_TRUE(hudShown(shown)) << shown.toStdString();
    for (const bool visible : {false, true}) {
        const int toggles = count(hudToggle);
        // The studio takes one toggle of the HUD in 500 ms, however often its key is pressed.
        QThread::msleep(600);
        xdo({"key", kHudKey.pressed});
        ASSERT_TRUE(waitFor([&] { return count(hudToggle) == toggles + 1; }, 10000)) << log().toStdString();
        const std::string name = visible ? "hud_keys_shown_again" : "hud_keys_hidden";
        QString shot;
        EXPECT_TRUE(waitFor([&] {
            shot = windowShot(gameId, name);
            return hudShown(shot) == visible;
        }, 8000)) << shot.toStdString() << ": " << whitePixels(shot, kHudAddressLine) << " white pixels of the HUD's address line";
    }

    stopGame(SIGTERM);
    expectCleanExitOnTerm();
}

// The game stopped on air (SIGSTOP, as a debugger or a frozen machine stops it): after its last
// picture the lost-signal picture airs (white text on black, none of the game's colours), the
// user is told once, and the program's threads wait on nothing the game owns; the game let go
// again airs again, and SIGTERM ends the program in time.
TEST_F(GameModeProgram, AStoppedGameAirsTheLostSignalPictureUntilItGoesOn)
{
    WindowBox panel;
    QString gameId;
    ASSERT_NO_FATAL_FAILURE(logInAndEnterGameMode(panel));
    ASSERT_NO_FATAL_FAILURE(
        startHookedGame(gameId, QString("%1x%2+%3+%4").arg(kGameWidth).arg(kGameHeight).arg(kGameX).arg(kGameY)));
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("Send ResetReconnectCmd command"); }, 30000))
        << "not on air\n" << log().toStdString();
    settings::QuorvanSettings levels(data.toStdString());
    levels.reloadAll();
    const broadcasttest::Expected e =
        broadcasttest::expectedOfLevel(levels, levels.getGlobalSettings()->getSettingsLevel());
    const std::string raw = (folder + "/pulled.rgb").toStdString();
    // What airs: the game's coloured gears, or the lost-signal picture's white text alone.
    struct Aired {
        int coloured = 0, white = 0;
        std::string picture;
    };
    const auto aired = [&](Aired& a) {
        std::string picture = pulledPicture("demo", 2.0, raw, e.width, e.height);
        if (picture.empty())
            return false;
        a = {};
        for (std::size_t i = 0; i + 2 < picture.size(); i += 3) {
            const auto [lo, hi] = std::minmax({uint8_t(picture[i]), uint8_t(picture[i + 1]), uint8_t(picture[i + 2])});
            a.coloured += hi - lo > 80;
            a.white += lo > 200;
        }
        a.picture = std::move(picture);
        return true;
    };
    Aired a;
    ASSERT_TRUE(waitFor([&] { return aired(a) && a.coloured > 100; }, 30000))
        << "the game's gears never aired: " << a.coloured << " coloured pixels";

    const auto gamePid = static_cast<pid_t>(game.processId());
    const qsizetype stoppedAt = log().size();
    ASSERT_EQ(::kill(gamePid, SIGSTOP), 0);
    // The bar leaves PERFECT STREAMING: the game gives no new pictures.
    EXPECT_TRUE(heldWithinFiveSeconds("the bar told the stopped game",
                                      [&] { return log().indexOf(kPictureFrozen, stoppedAt) >= 0; }))
        << log().mid(stoppedAt).toStdString();
    EXPECT_TRUE(waitFor([&] { return log().contains("the game stopped answering"); }, 20000))
        << "the stall is not told\n" << log().toStdString();
    const QString told = "the user is shown the box \"Game mode error\": \"The game stopped answering";
    EXPECT_TRUE(waitFor([&] { return count(told) == 1; }, 10000)) << "the user is not told";
    EXPECT_TRUE(waitFor([&] { return aired(a) && a.coloured == 0 && a.white > 100; }, 30000))
        << "not the lost-signal picture: " << a.coloured << " coloured, " << a.white << " white pixels";
    keepScreenshot("game_mode_stopped_game");
    QDir().mkpath(STREVIX_BINARY_DIR "/screenshots");
    QImage(reinterpret_cast<const uchar*>(a.picture.data()), e.width, e.height, e.width * 3, QImage::Format_RGB888)
        .save(STREVIX_BINARY_DIR "/screenshots/game_mode_stopped_game_aired.png");
    // The stall goes on and is not told again.
    QThread::msleep(3000);
    EXPECT_EQ(count(told), 1) << "told more than once";
    EXPECT_EQ(program.state(), QProcess::Running);

    const qsizetype continuedAt = log().size();
    ASSERT_EQ(::kill(gamePid, SIGCONT), 0);
    EXPECT_TRUE(waitFor([&] { return log().contains("the game answers again"); }, 20000))
        << "the game's return is not seen\n" << log().toStdString();
    EXPECT_TRUE(heldWithinFiveSeconds("the bar came back with the game", [&] { return healthyOrLoadedSince(continuedAt); }))
        << log().mid(continuedAt).toStdString();
    EXPECT_TRUE(waitFor([&] { return aired(a) && a.coloured > 100; }, 30000))
        << "the game's gears do not air again: " << a.coloured << " coloured pixels";
    EXPECT_EQ(count(told), 1);
    stopGame(SIGTERM);
    expectCleanExitOnTerm();
}

// A process of the user holds the mutexes of the events the studio shares with the game (as a
// game stopped in a debugger while holding one does) and cuts the shared files in the folder to
// nothing: the show goes on (the game's last picture, then the lost-signal one), the user is
// told, the panel answers, and SIGTERM during the hold ends the program within 5 s with a
// playable recording.
TEST_F(GameModeProgram, AGameHoldingItsEventsNeverStopsTheShowOrTheProgram)
{
    recordToVideosFolder();
    // Recorded to the user's folder only: the preferences' ZELMORA tab's channel-page box unticked.
    setGlobal({{"autorecord", "false"}});
    WindowBox panel;
    QString gameId;
    const QString geometry = QString("%1x%2+%3+%4").arg(kGameWidth).arg(kGameHeight).arg(kGameX).arg(kGameY);
    ASSERT_NO_FATAL_FAILURE(logInAndEnterGameMode(panel));
    ASSERT_NO_FATAL_FAILURE(startHookedGame(gameId, geometry));
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("Send ResetReconnectCmd command"); }, 30000))
        << "not on air\n" << log().toStdString();
    const QString ingest = QString::fromStdString(nginx.recording("demo"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo(ingest).size() > 0; }, 10000)) << "nothing reached the ingest";
    QThread::msleep(2000); // some of the game on air before the hold

    std::vector<QString> before;
    for (const WindowBox& w : visibleWindows())
        before.push_back(w.id);
    HoldingChild holder({ludocap::kGameReadyEvent, ludocap::kSendReadyEvent, ludocap::kDisconnectEvent,
                         ludocap::kSetLocalHotKeysEvent, ludocap::kUnsetLocalHotKeysEvent},
                        false);
    ASSERT_TRUE(holder.holding());
    // The files in the folder cut to nothing, and the memory files behind them refusing it.
    for (const char* name : {ludocap::kSectionName, "event-HANDLE_GAME_READY_", "event-HANDLE_KR_SET_LOCAL_HOTKEYS__"}) {
        const std::string path = ludocap::objectPath(name);
        const QStringList meeting = readAll(QString::fromStdString(path)).trimmed().split(' ');
        ASSERT_EQ(meeting.size(), 2) << path;
        const std::string behind = "/proc/" + meeting[0].toStdString() + "/fd/" + meeting[1].toStdString();
        EXPECT_NE(::truncate(behind.c_str(), 0), 0) << behind;
        EXPECT_EQ(errno, EPERM) << behind;
        EXPECT_EQ(::truncate(path.c_str(), 0), 0) << path;
    }

    ASSERT_TRUE(waitFor([&] { return log().contains("the game stopped answering"); }, 20000))
        << "the stall is not told\n" << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return log().contains("the user is shown the box \"Game mode error\": \"The game stopped answering"); }, 10000))
        << "the user is not told\n" << log().toStdString();
    keepScreenshot("game_mode_stalled");
    // The GUI answers: the box's Ok closes it, long before the box would fade on its own.
    WindowBox box;
    ASSERT_TRUE(waitFor([&] {
        for (const WindowBox& w : visibleWindows())
            if (std::find(before.begin(), before.end(), w.id) == before.end()) {
                box = w;
                return true;
            }
        return false;
    }, 5000)) << "no box on the screen";
    click(box, box.width / 2, box.height - 44);
    EXPECT_TRUE(waitFor([&] { return !isVisible(box.id); }, 5000)) << "the box's Ok was not answered";
    // The show goes on through the hold: the ingest keeps growing, the panel answers a click.
    QElapsedTimer held;
    held.start();
    qint64 size = QFileInfo(ingest).size();
    int grew = 0;
    while (held.elapsed() < 60000) {
        QThread::msleep(5000);
        const qint64 now = QFileInfo(ingest).size();
        grew += now > size;
        size = now;
    }
    EXPECT_GE(grew, 10) << "the show did not go on through the hold";
    EXPECT_EQ(program.state(), QProcess::Running);
    EXPECT_EQ(game.state(), QProcess::Running) << "the game survives its shared files cut short";
    // A game started after the cut still finds the studio: the names are put back.
    EXPECT_TRUE(log().contains("shared names removed or cut by another process were put back"))
        << log().right(4000).toStdString();
    ludocap::SharedMapping late;
    EXPECT_TRUE(late.open(ludocap::kSectionName, sizeof(SharedSection), true))
        << "the section cannot be met after its name was cut";
    late.close();

    QElapsedTimer ending;
    ending.start();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000)) << "still running a minute after SIGTERM";
    std::printf("the program ended %lld ms after SIGTERM\n", static_cast<long long>(ending.elapsed()));
    EXPECT_LT(ending.elapsed(), 5000) << log().right(4000).toStdString();
    expectNormalExit(readAll(folder + "/program.out"));
    EXPECT_TRUE(log().contains("------- PROGRAM END -------"));
    const QStringList files = QDir(videos).entryList({"*.mp4"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
    const broadcasttest::Recording r =
        broadcasttest::probeRecording((videos + "/" + files[0]).toStdString(), folder.toStdString());
    EXPECT_EQ(r.count("video"), 1);
    EXPECT_TRUE(r.decodes) << r.decodeErrors;
    EXPECT_GE(r.span(r.video), 60.0);
}

// The channel's chat both ways while on air: a line typed in the panel's CHAT tab shows in the
// game's HUD, and a line typed in the HUD shows in the CHAT tab, each once. Without a window
// manager and under openbox.
class GameModeChat : public GameModeProgram, public testing::WithParamInterface<bool> {};

TEST_P(GameModeChat, ChatGoesBetweenTheChatTabAndTheHud)
{
    if (GetParam()) {
        ASSERT_TRUE(startWindowManager());
    }
    expectShipped(kInteractiveKey);
    WindowBox panel;
    ASSERT_NO_FATAL_FAILURE(logInAndEnterGameMode(panel));
    QString gameId;
    ASSERT_NO_FATAL_FAILURE(startHookedGame(gameId, "500x600+0+0"));

    // GO LIVE: on air, the panel shows its CHAT tab, the channel's chat with its edit box.
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("Send ResetReconnectCmd command"); }, 30000))
        << "not on air\n" << log().toStdString();
    const QRect editBox = kChatTabEditBox.translated(panel.x, panel.y);
    const QRect lines = kChatTabLines.translated(panel.x, panel.y);
    QString tab;
    ASSERT_TRUE(waitFor([&] {
        tab = screenShot("chat_tab_on_air");
        return whitePixels(tab, editBox) == editBox.width() * editBox.height();
    }, 20000)) << tab.toStdString() << ": no edit box in the CHAT tab";
    EXPECT_EQ(whitePixels(tab, lines), 0) << tab.toStdString() << ": the chat was empty";

    // The HUD's interactive mode, on its chat page: the list is empty.
    QString hud;
    ASSERT_NO_FATAL_FAILURE(openHudChatPage(gameId, hud));
    EXPECT_EQ(whitePixels(hud, kChatTopLine), 0) << hud.toStdString() << ": the list was empty before";

    // A line typed in the CHAT tab: it goes to the channel, and from the page to the HUD.
    const QString fromTab = "hello from the chat tab";
    xdo({"mousemove", QString::number(editBox.center().x()), QString::number(editBox.center().y())});
    xdo({"click", "1"});
    QThread::msleep(300);
    xdo({"type", "--delay", "40", fromTab});
    xdo({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return !service.requestsTo("/chat/").empty(); }, 15000))
        << "no chat line reached the service\n" << log().toStdString();
    EXPECT_EQ(service.requestsTo("/chat/")[0].target, "/chat/demo?user=demo");
    EXPECT_EQ(service.requestsTo("/chat/")[0].body(), fromTab.toStdString());
    int shown = 0;
    QString hudShot;
    EXPECT_TRUE(waitFor([&] {
        hudShot = windowShot(gameId, "chat_hud_from_tab");
        shown = whitePixels(hudShot, kChatTopLine);
        return shown > kEchoPixels;
    }, 20000)) << shots << "chat_hud_from_tab.png: " << shown << " white pixels where the line goes";
    EXPECT_EQ(whitePixels(hudShot, kChatSecondLine), 0) << hudShot.toStdString() << ": one line only";
    EXPECT_TRUE(waitFor([&] {
        return log().contains("GameCaptureCommander new chat message: demo : <font color='#ffffff'>" + fromTab + "</font>");
    }, 5000)) << log().toStdString();
    int tabLine = 0;
    EXPECT_TRUE(waitFor([&] {
        tabLine = whitePixels(screenShot("chat_tab_own_line"), lines);
        return tabLine > kEchoPixels;
    }, 10000)) << shots << "chat_tab_own_line.png: the CHAT tab does not show its line";

    // A line typed in the HUD: it goes through the panel's page to the channel as typed, and the
    // CHAT tab shows it below the first; the HUD shows the studio's echo of it, and the page hands
    // it back to nobody.
    const QString fromHud = "hello from the game & \"friends\"";
    xdo({"windowfocus", "--sync", gameId});
    QThread::msleep(300);
    xdo({"type", "--delay", "40", fromHud});
    xdo({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return service.requestsTo("/chat/").size() >= 2; }, 15000))
        << "the HUD's line did not reach the service\n" << log().toStdString();
    EXPECT_EQ(service.requestsTo("/chat/")[1].target, "/chat/demo?user=demo");
    EXPECT_EQ(service.requestsTo("/chat/")[1].body(), fromHud.toStdString());
    int both = 0;
    EXPECT_TRUE(waitFor([&] {
        both = whitePixels(screenShot("chat_tab_hud_line"), lines);
        return both > tabLine + kEchoPixels;
    }, 15000)) << shots << "chat_tab_hud_line.png: " << both << " light pixels, " << tabLine << " before";
    EXPECT_TRUE(waitFor([&] {
        shown = whitePixels(windowShot(gameId, "chat_hud_from_game"), kChatSecondLine);
        return shown > kEchoPixels;
    }, 20000)) << shots << "chat_hud_from_game.png: " << shown << " white pixels where the echo goes";
    EXPECT_TRUE(log().contains("GameCaptureCommander new chat message: demo : <font color='#ffffff'>"
                               "hello from the game &amp; &quot;friends&quot;</font>")) << log().toStdString();
    QThread::msleep(1500);
    EXPECT_EQ(count("GameCaptureCommander new chat message: "), 2) << log().toStdString();
    EXPECT_EQ(service.requestsTo("/chat/").size(), 2u);

    stopGame(SIGTERM);
    expectCleanExitOnTerm();
    expectQuietTerminal();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, GameModeChat, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "openbox" : "no_window_manager");
                         });

} // namespace
