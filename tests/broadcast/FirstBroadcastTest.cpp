// The first broadcast: the program's own commander tree, from the built-in test camera (or the
// desktop of an X server) and a tone played into the sound server, to an nginx ingest that
// records what it receives; the recording is then judged as a viewer's player would judge it.
#include "tests/broadcast/BroadcastRun.h"
#include "tests/broadcast/GameFrameReader.h"
#include "tests/broadcast/LiveStreamCheck.h"
#include "tests/broadcast/RecordingProbe.h"
#include "tests/broadcast/TestCameraSteps.h"
#include "tests/core/support/LogCapture.h"
#include "tests/core/support/ShellOutput.h"
#include "tests/publish/recording/OutsideReaders.h"
#include "tests/core/support/XvfbServer.h"

#include "core/HubWindow.h"
#include "dialogs/controlbar/BroadcastDialogCommander.h"
#include "dialogs/controlbar/BroadcastWindow.h"
#include "dialogs/preview/PreviewWindow.h"
#include "dialogs/devices/CamPropertiesWindow.h"
#include "dialogs/devices/ColorCorrectionWindow.h"
#include "dialogs/devices/ColorCorrectionWindowCommander.h"
#include "dialogs/devices/CropModel.h"
#include "dialogs/devices/CroppingWinBox.h"
#include "capture/CaptureManager.h"
#include "platform/dshow/TestPattern.h"
#include "dialogs/main/MainWindow.h"
#include "dialogs/mixer/AudioMixerCommander.h"
#include "core/settings/QualityLevels.h"
#include "pipeline/EncoderCommander.h"
#include "pipeline/MeasureCommander.h"
#include "dialogs/preferences/SettingsCommander.h"
#include "dialogs/preferences/SettingsWindow.h"
#include "dialogs/mixer/AudioMixerWindow.h"
#include "ui/kit/Button.h"
#include "ui/kit/ComboBox.h"
#include "ui/kit/Edit.h"
#include "ui/kit/Menu.h"
#include "ui/kit/Slider.h"
#include "ui/kit/CheckBox.h"
#include "ui/kit/StyledComboBoxes.h"
#include "ui/kit/UvMeter.h"
#include "ui/services/ChannelInfo.h"
#include "platform/decklink/DeckLinkSimulator.h"

#include <QLabel>
#include <filesystem>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>

#include <unistd.h>

using namespace broadcasttest;
using rtmptest::NginxPeer;

namespace {

Expected levelOf(GlobalCommander& root, int level)
{
    return expectedOfLevel(root.settingsRoot(), level);
}

std::string joined(const std::vector<QString>& texts)
{
    std::string out;
    for (const QString& t : texts)
        out += "[" + t.toStdString() + "] ";
    return out;
}


double seconds(WallClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

class FirstBroadcast : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(studio.pulseReady) << "the sound server or its tone did not start";
        ASSERT_TRUE(studio.keyringReady) << "the private Secret Service did not start";
        ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
    }

    // Go Live, some seconds on air, Stop; the time on air. beforeStop runs at the end of the show.
    double broadcast(int channelSeconds, const std::function<void()>& beforeStop = {})
    {
        EXPECT_TRUE(studio.loopbackPicked) << "the sound server offers no loopback";
        EXPECT_TRUE(studio.passwordKept) << "the account password did not reach the keyring";
        const auto onAir = studio.goLive();
        EXPECT_NE(onAir, WallClock::time_point{}) << "not on air; messages: " << joined(studio.seen.messages)
                                              << " progress: " << joined(studio.seen.progress);
        if (onAir == WallClock::time_point{})
            return 0.0;
        runFor(channelSeconds * 1000);
        EXPECT_EQ(studio.state(), GlobalCommander::OnAir);
        if (beforeStop)
            beforeStop();
        bool idle = false;
        const auto off = studio.stop(idle);
        EXPECT_TRUE(idle) << "state " << studio.stateName();
        return seconds(off - onAir);
    }

    // What a user sees of a broadcast that went well.
    void multiStreamShow(bool sameSound);

    void expectQuietRun()
    {
        std::lock_guard<std::mutex> lock(studio.seen.mutex);
        EXPECT_TRUE(studio.seen.messages.empty()) << joined(studio.seen.messages);
        EXPECT_TRUE(studio.seen.errors.empty()) << broadcastErrorName(studio.seen.errors.front());
        ASSERT_FALSE(studio.seen.stopCodes.empty());
        EXPECT_EQ(studio.seen.stopCodes.back(), BroadcastError::None);
    }

    std::string work() const { return studio.home.path().toStdString(); }

    // The studio in game mode on the display already set, publishing level 1 as channel "game";
    // the studio and the game meet in a runtime folder of this test's own.
    GlobalCommander* openInGameMode()
    {
        const QString runtime = studio.home.path() + "/run";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
        GlobalCommander* root = studio.open(false, true);
        studio.pick(nginx.url("live"), "game", 1, false);
        EnableGameModeCmd enable;
        root->execCommand(&enable);
        return root;
    }

    // A game program started through the game launcher with the agent.
    void glGameReachesTheIngest(const std::vector<std::string>& program, const std::string& search, double lit);
    // timesFile: where a simulated Direct3D game writes when it presented each frame, or empty.
    static pid_t startGame(std::vector<std::string> program, const std::string& timesFile = {})
    {
        std::vector<std::string> command {"env", "STREVIX_AGENT=" + std::string(STREVIX_BINARY_DIR) + "/bin/libludocap.so",
                                          kGameRendererThreads, "STREVIX_GAME_TIMES=" + timesFile,
                                          std::string(STREVIX_SOURCE_DIR) + "/tools/game/strevix-game"};
        command.insert(command.end(), program.begin(), program.end());
        return rtmptest::spawn(command, "/dev/null");
    }

    // Whether the studio answers that a game is hooked within ten seconds.
    static bool gameHooked(GlobalCommander* root)
    {
        return runUntil(
            [&] {
                GameReadyCmd ready;
                root->execCommand(&ready);
                return ready.result == GameReadiness::Hooked;
            },
            10000);
    }

    // The show is also recorded into a file of its own; the folder it goes to.
    std::string recordIntoAFile()
    {
        const std::string folder = work() + "/videos";
        QDir().mkpath(QString::fromStdString(folder));
        studio.global().setSavetofile(true);
        studio.global().setVideoSaveFolder(folder);
        return folder;
    }

    Studio studio;
    NginxPeer nginx{STREVIX_SOURCE_DIR};
};

TEST_F(FirstBroadcast, TestCameraAndToneReachTheIngestAsOneLiveStream)
{
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "first", 1, true);
    Expected e = levelOf(*root, 1);
    e.onAirSeconds = broadcast(8);
    studio.timesOfTheLastShow(e);
    expectQuietRun();
    for (const char* text : {"Starting.....", "Get Audio Device List", "Starting Pin Graph", "Stopping....."})
        EXPECT_TRUE(studio.seen.sawProgress(text)) << text << " not among " << joined(studio.seen.progress);
    int cameraWidth = 0, cameraHeight = 0;
    root->captureManager()->GetResolution(cameraWidth, cameraHeight);
    studio.close();
    nginx.stopServer();
    expectLiveStream(nginx.recording("first"), work(), e);
    // The camera runs at the level's rate: every picture on air is a picture of its own.
    expectCameraSteps(cameraCounters(nginx.recording("first"), work(), cameraWidth, cameraHeight), 1);
}

// A DeckLink board (simulated, on its own clock) as the camera: its pictures and the tone reach
// the ingest as one live stream.
TEST_F(FirstBroadcast, DeckLinkBoardReachesTheIngest)
{
    decklink_sim::reset();
    decklink_sim::BoardSpec plan;
    plan.modelName = "DeckLink Studio Sim";
    auto board = decklink_sim::plugBoard(plan);
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "deck", 1, true);
    studio.global().setCaptureDevice("DeckLinkSDK://DeckLink Studio Sim [0]");
    Expected e = levelOf(*root, 1);
    e.onAirSeconds = broadcast(8);
    studio.timesOfTheLastShow(e);
    expectQuietRun();
    EXPECT_GT(board->framesDelivered(), 100) << "the board did not stream through the show";
    studio.close();
    nginx.stopServer();
    decklink_sim::reset();
    expectLiveStream(nginx.recording("deck"), work(), e);
}

// The main panel's own window drives the show: the channel from the login's list, the level from
// the quality list, the test camera from the video sources, GO LIVE, the on-air panel, Stop from
// the tray, the panel back to idle.
TEST_F(FirstBroadcast, ThePanelsButtonGoesLiveAndItsTrayStops)
{
    GlobalCommander* root = studio.open(true, false, false);
    studio.pick(nginx.url("live"), "panel", 0, true);
    MainDialogCommander* panel = studio.panel();
    ASSERT_NE(panel, nullptr);
    ChannelInfoList channels(1);
    channels[0].shortName = "panel";
    ChannelsInfoCmd info(&channels);
    root->execCommand(&info);
    ShowWindowsCmd show(HubWindow::Main);
    root->execCommand(&show);
    MainWindow* w = panel->mainWindow();
    ASSERT_TRUE(w->isVisible());
    QComboBox* quality = w->qualityCombo();
    const int normal = quality->findData(1);
    ASSERT_GE(normal, 0);
    quality->setCurrentIndex(normal);
    panel->oncomboQualityActivated(normal);
    EXPECT_EQ(root->settingsRoot().getCurrentLevel(), 1);
    ComboBox* sources = w->videoSourceCombo();
    int camera = -1;
    for (int i = 0; i < int(panel->videoSources().size()); ++i)
        if (panel->videoSources()[i].deviceId == DeviceRegistry::testCameraPath())
            camera = i;
    ASSERT_GE(camera, 0) << "the test camera is not among the video sources";
    sources->setCurrentIndex(camera);
    sources->itemSelected();
    Expected e = levelOf(*root, 1);

    const auto asked = WallClock::now();
    w->goLiveButton()->click();
    const bool onAir = runUntil([&] { return studio.state() == GlobalCommander::OnAir; }, 30000);
    ASSERT_TRUE(onAir) << "messages: " << joined(studio.seen.messages);
    const auto from = WallClock::now();
    e.startSeconds = seconds(from - asked);
    EXPECT_TRUE(runUntil([&] { return panel->onAir(); }, 5000));
    EXPECT_EQ(w->windowTitle(), "Strevix Main Panel");
    EXPECT_FALSE(w->channelCombo()->isEnabled());
    EXPECT_TRUE(w->trayItem(MainWindow::TrayStop)->isEnabled());
    runFor(6000);
    w->trayItem(MainWindow::TrayStop)->trigger();
    const auto off = WallClock::now();
    EXPECT_TRUE(runUntil([&] { return studio.state() == GlobalCommander::Idle; }, 30000)) << studio.stateName();
    e.stopSeconds = seconds(WallClock::now() - off);
    runFor(500);
    e.onAirSeconds = seconds(off - from);
    EXPECT_FALSE(panel->onAir());
    EXPECT_TRUE(w->channelCombo()->isEnabled());
    EXPECT_TRUE(w->goLiveButton()->isEnabled());
    EXPECT_EQ(w->windowTitle(), "Zelmora Strevix");
    EXPECT_TRUE(studio.seen.messages.empty()) << joined(studio.seen.messages);
    studio.close();
    nginx.stopServer();
    expectLiveStream(nginx.recording("panel"), work(), e);
}

// Taken out of the tree, the main panel answers no question: nobody tells the root the game
// mode, so GO LIVE is refused with the reason in the log, and nothing starts.
TEST_F(FirstBroadcast, WithoutThePanelNobodyAnswersTheGameModeAndGoLiveIsRefused)
{
    GlobalCommander* root = studio.open(true, false, false);
    MainDialogCommander* panel = studio.panel();
    ASSERT_NE(panel, nullptr);
    CommandTarget* hub = root->children().ui;
    hub->removeChild(panel);
    {
        LogCapture logs;
        const std::string reason = "GlobalCommander: no commander answered GetGameModeCmd, the broadcast does not start";
        const auto logged = [&] {
            const auto lines = logs.infoTexts();
            return std::find(lines.begin(), lines.end(), reason) != lines.end();
        };
        studio.post(new StartBroadcastRequestCmd());
        EXPECT_TRUE(runUntil(logged, 10000));
        EXPECT_EQ(studio.state(), GlobalCommander::Idle) << studio.stateName();
        const auto lines = logs.infoTexts();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "Send StartBroadcastCmd command"), lines.end());
    }
    hub->addChild(panel);
    studio.close();
}

// The control bar of the program's own hub shows the live picture while on air: the preview
// stage of the processor chain paces the outgoing pictures out to the bar's small preview, which
// shows the test camera's moving colour bars.
TEST_F(FirstBroadcast, TheControlBarShowsTheLivePicture)
{
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "bar", 1, true);
    studio.global().setDisplayPrewievResult(true);
    studio.global().setDisplayPrewievInWinResult(false);
    auto* hub = dynamic_cast<UICommander*>(root->children().ui);
    ASSERT_NE(hub, nullptr);
    auto* controller = dynamic_cast<BroadcastDialogCommander*>(hub->holderOf(HubWindow::ControlBar));
    ASSERT_NE(controller, nullptr);
    // The distinct saturated colours along the middle row of the bar's preview.
    auto barColours = [&](QImage* kept) {
        const QImage shown = controller->bar() ? controller->bar()->preview()->bufferImage() : QImage();
        if (kept)
            *kept = shown;
        std::vector<QRgb> colours;
        if (shown.isNull())
            return colours;
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb c = shown.pixel(x, shown.height() / 2) & 0xFFFFFFu;
            const int high = std::max({qRed(c), qGreen(c), qBlue(c)}), low = std::min({qRed(c), qGreen(c), qBlue(c)});
            if (high - low > 120 && std::none_of(colours.begin(), colours.end(), [&](QRgb k) {
                    return std::abs(qRed(k) - qRed(c)) + std::abs(qGreen(k) - qGreen(c)) + std::abs(qBlue(k) - qBlue(c)) < 60;
                }))
                colours.push_back(c);
        }
        return colours;
    };
    double onAirSeconds = broadcast(6, [&] {
        QImage first, later;
        EXPECT_TRUE(runUntil([&] { return barColours(&first).size() >= 4; }, 5000))
            << "the bar's preview shows " << barColours(nullptr).size() << " colours";
        EXPECT_EQ(controller->bar()->preview()->frameWidth(), 112);
        QDir().mkpath(STREVIX_BINARY_DIR "/screenshots");
        first.save(STREVIX_BINARY_DIR "/screenshots/controlbar_live_preview.png");
        // The bars move: the picture is live, not a still.
        EXPECT_TRUE(runUntil([&] { return barColours(&later).size() >= 4 && later != first; }, 5000));
    });
    EXPECT_GT(onAirSeconds, 5.0);
    expectQuietRun();
    studio.close();
    nginx.stopServer();
}

// The audio mixer during a show: the tone on the speakers' loopback shows its level on the
// loopback's line and on the master meters, and muting the line silences the broadcast from
// that moment on (ffmpeg's volumedetect on the recording, before and after).
TEST_F(FirstBroadcast, TheMixerShowsTheTonesLevelAndItsMuteSilencesTheBroadcast)
{
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "mixer", 1, true);
    ASSERT_TRUE(studio.loopbackPicked) << "the sound server offers no loopback";
    const auto onAir = studio.goLive();
    ASSERT_NE(onAir, WallClock::time_point{}) << joined(studio.seen.messages);
    auto* hub = dynamic_cast<UICommander*>(root->children().ui);
    ASSERT_NE(hub, nullptr);
    auto* mixer = dynamic_cast<AudioMixerCommander*>(hub->holderOf(HubWindow::AudioMixer));
    ASSERT_NE(mixer, nullptr);
    auto* show = new ShowAudioMixerCmd;
    show->show = true;
    studio.post(show);
    AudioMixerLine* line = nullptr;
    ASSERT_TRUE(runUntil([&] {
        AudioMixerWindow* w = mixer->window();
        line = w && w->lineCount() == 1 ? w->lineAt(0) : nullptr;
        return line && line->meter(0)->level() > -40.0 && w->masterMeter(0)->level() > -40.0;
    }, 15000)) << "no line with a level";
    runFor(1000);
    // The tone: a sine of 8000 (of 32768) on both channels, -12.2 dBFS. The meters read the
    // peak in dB above the alignment level, which is the calibration (18 dB) below full scale.
    const double tone = 20.0 * std::log10(8000.0 / 32768.0);
    const double calibration = studio.global().getUvmeterCalibration();
    AudioMixerWindow* window = mixer->window();
    for (int side : {0, 1}) {
        EXPECT_NEAR(line->meter(side)->level(), tone + calibration, 1.5) << "line, side " << side;
        EXPECT_NEAR(window->masterMeter(side)->level(), tone + calibration, 1.5) << "master, side " << side;
    }
    line->muteBox()->click();
    const auto muted = WallClock::now();
    runFor(4000);
    bool idle = false;
    studio.stop(idle);
    ASSERT_TRUE(idle) << studio.stateName();
    const double mutedAt = seconds(muted - onAir);
    studio.close();
    nginx.stopServer();
    const std::string file = nginx.recording("mixer");
    auto maxVolume = [&](double from, double length) {
        char command[1024];
        std::snprintf(command, sizeof command,
                      "ffmpeg -nostdin -v info -ss %.2f -t %.2f -i '%s' -vn -af volumedetect -f null - 2>&1 "
                      "| sed -n 's/.*max_volume: \\(.*\\) dB.*/\\1/p'",
                      from, length, file.c_str());
        const std::string out = shellOutput(command);
        return out.empty() ? 1.0 : std::atof(out.c_str());
    };
    const double before = maxVolume(0.5, mutedAt - 1.0);
    const double after = maxVolume(mutedAt + 1.0, 2.0);
    std::printf("muted at %.2f s: max volume %.1f dB before, %.1f dB after\n", mutedAt, before, after);
    EXPECT_NEAR(before, tone, 2.0);
    EXPECT_LT(after, -50.0);
}

TEST_F(FirstBroadcast, DesktopOfAnXServerReachesTheIngest)
{
    XvfbServer x("800x600x24");
    ASSERT_TRUE(x.ready());
    qputenv("DISPLAY", QByteArray::fromStdString(x.name()));
    GlobalCommander* root = studio.open(false);
    studio.pick(nginx.url("live"), "desk", 1, false);
    // The area the user marked on the screen: all of it.
    CaptureAreaCmd area;
    area.width = 800;
    area.height = 600;
    root->execCommand(&area);
    Expected e = levelOf(*root, 1);
    e.onAirSeconds = broadcast(6);
    studio.timesOfTheLastShow(e);
    expectQuietRun();
    studio.close();
    nginx.stopServer();
    expectLiveStream(nginx.recording("desk"), work(), e);
}

// The 2D mix: the X server's desktop, painted one colour, fills the picture (its 4:3 kept between
// bars in the 16:9 picture) and the test camera sits in the bottom left corner (a quarter of the
// width and height). One decoded picture of the recording shows the desktop colour outside the
// corner and the camera's bars inside it.
TEST_F(FirstBroadcast, TwoDimensionalMixShowsTheCameraInTheDesktopsCorner)
{
    XvfbServer x("800x600x24");
    ASSERT_TRUE(x.ready());
    ScreenPainter painter(x.name());
    painter.paint([](int, int) { return 0x2040C0ul; });
    qputenv("DISPLAY", QByteArray::fromStdString(x.name()));
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "mix", 1, true);
    root->globalSettings()->setEffectMode(3); // the 2D mix
    CaptureAreaCmd area;
    area.width = 800;
    area.height = 600;
    root->execCommand(&area);
    Expected e = levelOf(*root, 1);
    e.onAirSeconds = broadcast(6);
    studio.timesOfTheLastShow(e);
    studio.close();
    nginx.stopServer();
    const std::string file = nginx.recording("mix");
    const std::string rgb = work() + "/mix.rgb";
    const int w = e.width, h = e.height;
    rtmptest::run({"ffmpeg", "-v", "error", "-y", "-sseof", "-2", "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                   "rgb24", rgb});
    const std::string bytes = rtmptest::readFile(rgb);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(w) * h * 3) << "no picture decoded from " << file;
    // Kept beside the build's screenshots for a look.
    rtmptest::run({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                   std::to_string(w) + "x" + std::to_string(h), "-i", rgb, std::string(STREVIX_BINARY_DIR) + "/screenshots/two_d_mix.png"});
    auto at = [&](double fx, double fy) {
        const std::size_t i = (static_cast<std::size_t>(fy * h) * w + static_cast<std::size_t>(fx * w)) * 3;
        return std::array<int, 3>{static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(bytes[i + 1]),
                                  static_cast<uint8_t>(bytes[i + 2])};
    };
    auto desktop = [](const std::array<int, 3>& c) {
        return std::abs(c[0] - 0x20) < 24 && std::abs(c[1] - 0x40) < 24 && std::abs(c[2] - 0xC0) < 24;
    };
    for (auto [fx, fy] : {std::pair{0.5, 0.5}, std::pair{0.8, 0.1}, std::pair{0.3, 0.1}, std::pair{0.8, 0.9}, std::pair{0.4, 0.9}})
        EXPECT_TRUE(desktop(at(fx, fy))) << "desktop expected at " << fx << "," << fy << ": " << at(fx, fy)[0] << " "
                                         << at(fx, fy)[1] << " " << at(fx, fy)[2];
    // Inside the corner: the camera's colour bars, not the desktop.
    int cameraLike = 0;
    for (double fx = 0.02; fx < 0.24; fx += 0.02)
        cameraLike += desktop(at(fx, 0.82)) ? 0 : 1;
    EXPECT_GE(cameraLike, 8) << "the camera's corner shows the desktop";
}

std::vector<std::string> recordingsIn(const std::string& folder);

// What a picture of a 16:9 show from the painted desktop, the test camera or both shows.
enum class Shown { Camera, Desktop, Both, Other };

Shown shownIn(const std::string& rgb, int w, int h, unsigned desktopColour)
{
    auto pixel = [&](double fx, double fy) {
        const std::size_t i = (std::size_t(fy * h) * w + std::size_t(fx * w)) * 3;
        return std::array<int, 3>{std::uint8_t(rgb[i]), std::uint8_t(rgb[i + 1]), std::uint8_t(rgb[i + 2])};
    };
    auto desktopAt = [&](double fx, double fy) {
        const auto c = pixel(fx, fy);
        return std::abs(c[0] - int(desktopColour >> 16)) < 24 && std::abs(c[1] - int((desktopColour >> 8) & 0xff)) < 24 &&
               std::abs(c[2] - int(desktopColour & 0xff)) < 24;
    };
    // A colour bar of the camera: bright, and not the desktop's colour (the bars beside a 4:3
    // desktop are black).
    auto cameraAt = [&](double fx, double fy) {
        const auto c = pixel(fx, fy);
        return std::max({c[0], c[1], c[2]}) > 150 && !desktopAt(fx, fy);
    };
    int middle = 0, corner = 0;
    for (double fx = 0.3; fx < 0.71; fx += 0.05)
        middle += desktopAt(fx, 0.5) ? 1 : 0;
    for (double fx = 0.02; fx < 0.24; fx += 0.02)
        corner += cameraAt(fx, 0.82) ? 1 : 0;
    if (middle == 0)
        return Shown::Camera;
    if (middle >= 8)
        return corner >= 6 ? Shown::Both : corner == 0 ? Shown::Desktop : Shown::Other;
    return Shown::Other;
}

const char* shownName(Shown s)
{
    switch (s) {
    case Shown::Camera: return "camera";
    case Shown::Desktop: return "desktop";
    case Shown::Both: return "both";
    default: return "neither";
    }
}

// The control bar's source buttons switch the show while it is on air: the camera first, then
// SCREEN (the painted desktop), then 2D MIX (both). The file recorded during the show and the
// ingest's recording show each source at the time it was picked.
TEST_F(FirstBroadcast, TheBarsSourceButtonsSwitchWhatTheRecordingShows)
{
    XvfbServer x("800x600x24");
    ASSERT_TRUE(x.ready());
    constexpr unsigned kDesktop = 0x2040C0u;
    ScreenPainter painter(x.name());
    painter.paint([](int, int) { return (unsigned long)kDesktop; });
    qputenv("DISPLAY", QByteArray::fromStdString(x.name()));
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "switch", 1, true);
    const std::string folder = recordIntoAFile();
    CaptureAreaCmd area;
    area.width = 800;
    area.height = 600;
    root->execCommand(&area);
    auto* hub = dynamic_cast<UICommander*>(root->children().ui);
    ASSERT_NE(hub, nullptr);
    auto* controller = dynamic_cast<BroadcastDialogCommander*>(hub->holderOf(HubWindow::ControlBar));
    ASSERT_NE(controller, nullptr);
    Expected e = levelOf(*root, 1);

    const auto onAir = studio.goLive();
    ASSERT_NE(onAir, WallClock::time_point{}) << "messages: " << joined(studio.seen.messages);
    ASSERT_NE(controller->bar(), nullptr);
    runFor(5000);
    const double toScreen = seconds(WallClock::now() - onAir);
    controller->bar()->screenButton()->click();
    EXPECT_EQ(studio.global().getEffectMode(), static_cast<int>(EffectMode::Screen));
    runFor(5000);
    const double toBoth = seconds(WallClock::now() - onAir);
    controller->bar()->mix2dButton()->click();
    EXPECT_EQ(studio.global().getEffectMode(), static_cast<int>(EffectMode::Mix2d));
    runFor(5000);
    const double end = seconds(WallClock::now() - onAir);
    bool idle = false;
    studio.stop(idle);
    EXPECT_TRUE(idle) << studio.stateName();
    studio.close();
    nginx.stopServer();

    const auto files = recordingsIn(folder);
    ASSERT_EQ(files.size(), 1u);
    const int w = e.width, h = e.height;
    // A second and a half before each switch (and before the end) the picture shows the source
    // picked last; start-up and the switch's own transition are left out.
    const std::pair<double, Shown> expected[] = {
        {toScreen - 1.5, Shown::Camera}, {toBoth - 1.5, Shown::Desktop}, {end - 1.5, Shown::Both}};
    for (const std::string& file : {files[0], nginx.recording("switch")}) {
        SCOPED_TRACE(file);
        int n = 0;
        for (const auto& [at, want] : expected) {
            const std::string rgb = pictureAt(file, at, work() + "/switch.rgb", w, h);
            ASSERT_FALSE(rgb.empty()) << "no picture at " << at << " s";
            keepPictureAsPng(work() + "/switch.rgb", w, h,
                             std::string(STREVIX_BINARY_DIR) + "/screenshots/source_switch_" +
                                 (file == files[0] ? "mp4_" : "flv_") + std::to_string(n++) + ".png");
            EXPECT_EQ(shownName(shownIn(rgb, w, h, kDesktop)), std::string(shownName(want))) << "at " << at << " s";
        }
    }
}

// The open cropping box among the windows, once the camera's picture reached it.
CroppingWinBox* openCropBoxWithPicture()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = dynamic_cast<CroppingWinBox*>(w))
            if (box->isVisible() && box->model().horizontalScale() > 0)
                return box;
    return nullptr;
}

// What a decoded picture of the cropped test camera shows of the camera's own marks: the dark
// box behind the frame number at the top left, the dark left end of the bar code along the
// bottom (its leading bits are 0), both in the column `x`, and the width of the colour bars.
struct CameraMarks {
    int topDark = 0;    // dark rows from the top
    int bottomDark = 0; // dark rows from the bottom
    int barWidth = 0;   // the commonest run of one colour along the middle row
};

CameraMarks marksIn(const std::string& rgb, int w, int h, int x, int barStep, int from, int to)
{
    auto at = [&](int px, int py) {
        const std::size_t i = (std::size_t(py) * w + px) * 3;
        return std::array<int, 3>{std::uint8_t(rgb[i]), std::uint8_t(rgb[i + 1]), std::uint8_t(rgb[i + 2])};
    };
    auto dark = [&](int px, int py) {
        const auto c = at(px, py);
        return std::max({c[0], c[1], c[2]}) < 60;
    };
    CameraMarks m;
    while (m.topDark < h && dark(x, m.topDark))
        ++m.topDark;
    while (m.bottomDark < h && dark(x, h - 1 - m.bottomDark))
        ++m.bottomDark;
    std::map<int, int> runs;
    int start = from;
    for (int px = from + 1; px <= to; ++px) {
        const bool changed = px == to || [&] {
            const auto a = at(px - 1, h / 2), b = at(px, h / 2);
            return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > barStep;
        }();
        if (!changed)
            continue;
        // Whole runs only, not the two cut at the picture's edges, nor the steps of a blurred
        // edge between two bars.
        if (start > from && px < to && px - start >= 8)
            ++runs[px - start];
        start = px;
    }
    int best = 0;
    for (const auto& [length, count] : runs) {
        int near = 0; // runs within two pixels of this length: the scaled bars differ by one
        for (int d = -2; d <= 2; ++d)
            near += runs.count(length + d) ? runs.at(length + d) : 0;
        if (near > best) {
            best = near;
            m.barWidth = length;
        }
    }
    return m;
}

// Opens the cropping box with `open` (which returns when the box is closed) and, once the
// camera's picture is in it, types the crop's four values with Shift held (any shape) and saves.
struct TypedCrop {
    bool saved = false;
    int cameraWidth = 0, cameraHeight = 0; // the frames the box showed
};

TypedCrop typeCropWhenShown(const std::function<void()>& open, const CropValues& crop)
{
    TypedCrop typed;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        CroppingWinBox* box = openCropBoxWithPicture();
        if (!box)
            return;
        poll.stop();
        QTest::keyPress(box, Qt::Key_Shift);
        box->edit(CropLeft)->setText(QString::number(crop.left));
        box->edit(CropRight)->setText(QString::number(crop.right));
        box->edit(CropTop)->setText(QString::number(crop.top));
        box->edit(CropBottom)->setText(QString::number(crop.bottom));
        QTest::keyRelease(box, Qt::Key_Shift);
        const CropValues v = box->model().cropValues();
        typed.cameraWidth = box->model().frameWidth();
        typed.cameraHeight = box->model().frameHeight();
        typed.saved = v == crop;
        EXPECT_TRUE(typed.saved) << v.left << " " << v.right << " " << v.top << " " << v.bottom;
        box->saveButton()->click();
    });
    poll.start(50);
    open();
    poll.stop();
    return typed;
}

// The recording shows the test camera's frame of cameraWidth x cameraHeight without the crop's
// edges, scaled to fit the level's size: the camera's marks keep the share of them the crop left.
// barStep: the least colour step between two bars (grey bars differ less than coloured ones).
void expectCameraCropped(const std::string& file, const std::string& work, const Expected& e, int cameraWidth,
                         int cameraHeight, const CropValues& crop, int barStep = 90,
                         const std::string& kept = "cropped_broadcast")
{
    SCOPED_TRACE(file);
    ASSERT_GT(cameraWidth, 320);
    ASSERT_GT(cameraHeight, 240);
    const int w = e.width, h = e.height;
    const int digit = std::max(2, cameraHeight / 48);
    const int box = 7 * digit, strip = TestPattern::stripHeight(cameraHeight);
    // The cropped picture is scaled to fit the level's size whole, centred between black bars.
    const int keptWidth = cameraWidth - crop.left - crop.right, keptHeight = cameraHeight - crop.top - crop.bottom;
    const double scale = std::min(double(w) / keptWidth, double(h) / keptHeight);
    const double left = (w - keptWidth * scale) / 2, top = (h - keptHeight * scale) / 2;
    // The column between the first two digits lies inside the box and in a bar-code block of a
    // leading 0.
    const int column = int(left + (4.5 * digit - crop.left) * scale);
    ASSERT_GT(column, 0);
    // The bars pass under the marks; a dark one lengthens a dark run, so the shortest of
    // several pictures is taken.
    CameraMarks shortest{h, h, 0};
    std::vector<int> barWidths;
    for (double at : {1.5, 2.2, 2.9, 3.6, 4.3}) {
        const std::string rgb = pictureAt(file, at, work + "/crop.rgb", w, h);
        ASSERT_FALSE(rgb.empty()) << "no picture at " << at << " s";
        const CameraMarks m = marksIn(rgb, w, h, column, barStep, int(left) + 2, int(w - left) - 2);
        shortest.topDark = std::min(shortest.topDark, m.topDark);
        shortest.bottomDark = std::min(shortest.bottomDark, m.bottomDark);
        barWidths.push_back(m.barWidth);
    }
    keepPictureAsPng(work + "/crop.rgb", w, h, std::string(STREVIX_BINARY_DIR) + "/screenshots/" + kept + ".png");
    EXPECT_NEAR(shortest.topDark, top + (box - crop.top) * scale, 2.0) << "the top crop";
    EXPECT_NEAR(shortest.bottomDark, top + (strip - crop.bottom) * scale, 2.0) << "the bottom crop";
    std::sort(barWidths.begin(), barWidths.end());
    EXPECT_NEAR(barWidths[barWidths.size() / 2], cameraWidth / 8 * scale, 2.0) << "the left and right crops";
}

// A crop typed into the cropping box reaches the broadcast: the box is opened on the test camera
// as the preferences' Crop button opens it, the four values are typed and saved, and the ingest's
// recording shows the camera's picture without the cropped edges, scaled to the level's size.
// The camera's marks, for its frame of W x H: eight bars W / 8 wide, the frame-number box
// 7 x max(2, H / 48) rows high with a gap column between its first two digits, the bar code
// along the last stripHeight(H) rows.
TEST_F(FirstBroadcast, TheCropTypedIntoTheCroppingBoxIsWhatTheBroadcastLoses)
{
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "crop", 1, true);
    constexpr int kLeft = 20, kRight = 60, kTop = 30, kBottom = 10;
    CroppingBoxCmd open(nullptr, 4, 3);
    const TypedCrop typed = typeCropWhenShown([&] { root->execCommand(&open); }, {kTop, kRight, kLeft, kBottom});
    ASSERT_TRUE(typed.saved) << "the cropping box did not show the camera's picture";
    const int cameraWidth = typed.cameraWidth, cameraHeight = typed.cameraHeight;
    auto& g = studio.global();
    EXPECT_EQ(g.getCroppingLeft(), kLeft);
    EXPECT_EQ(g.getCroppingRight(), kRight);
    EXPECT_EQ(g.getCroppingTop(), kTop);
    EXPECT_EQ(g.getCroppingBottom(), kBottom);

    Expected e = levelOf(*root, 1);
    e.onAirSeconds = broadcast(6);
    studio.timesOfTheLastShow(e);
    expectQuietRun();
    studio.close();
    nginx.stopServer();
    expectCameraCropped(nginx.recording("crop"), work(), e, cameraWidth, cameraHeight, {kTop, kRight, kLeft, kBottom});
}

// A person sets the test camera up from the preferences and the next broadcast shows exactly
// that: the preferences open, Video Settings opens the camera's properties where 640 x 480 is
// picked, Crop opens the cropping box on the live picture in that format where a crop is
// typed, the colour correction takes the colour away, SAVE closes the preferences; the ingest's
// recording shows the cropped camera of that format, grey.
TEST_F(FirstBroadcast, TheDeviceSetUpFromThePreferencesIsWhatTheNextBroadcastShows)
{
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "setup", 1, true);
    auto* hub = dynamic_cast<UICommander*>(root->children().ui);
    ASSERT_NE(hub, nullptr);
    auto* preferences = dynamic_cast<SettingsCommander*>(hub->holderOf(HubWindow::Preferences));
    ASSERT_NE(preferences, nullptr);
    ShowWindowsCmd show(HubWindow::Preferences);
    root->execCommand(&show);
    ASSERT_TRUE(runUntil([&] { return preferences->window() && preferences->window()->isVisible(); }, 5000));
    SettingsWindow* w = preferences->window();
    ASSERT_TRUE(w->btnVideoSettings->isEnabled()) << "the test camera is not the chosen video source";

    // The camera's properties: 640 x 480 in the first colour space that offers it.
    QString picked, opened;
    bool rateNoteShown = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        CamPropertiesWindow* properties = shownWindow<CamPropertiesWindow>();
        if (!properties)
            return;
        poll.stop();
        // Nothing saved yet: the window opens on the mode the show would take, at its rate.
        opened = properties->sizeCombo()->currentText();
        rateNoteShown = !properties->rateNote()->isHidden();
        for (int space = 0; space < properties->colorSpaceCombo()->count() && picked.isEmpty(); ++space) {
            properties->colorSpaceCombo()->setCurrentIndex(space);
            emit properties->colorSpaceCombo()->activated(space);
            QComboBox* sizes = properties->sizeCombo();
            for (int i = 0; i < sizes->count(); ++i)
                if (sizes->itemText(i).contains("640") && sizes->itemText(i).contains("480")) {
                    sizes->setCurrentIndex(i);
                    emit sizes->activated(i);
                    picked = sizes->itemText(i);
                    break;
                }
        }
        properties->saveButton()->click();
    });
    poll.start(50);
    w->btnVideoSettings->click(); // returns when the properties are closed
    poll.stop();
    ASSERT_FALSE(picked.isEmpty()) << "the test camera offers no 640 x 480";
    EXPECT_TRUE(opened.endsWith(" 30.00fps")) << opened.toStdString() << " under a quality of 30 frames a second";
    EXPECT_FALSE(rateNoteShown) << "the camera offers the quality's rate";
    EXPECT_FALSE(studio.global().getCameraConfig(DeviceRegistry::testCameraPath()).empty());

    // The crop, on the live picture in the picked format.
    const CropValues crop{30, 60, 20, 10}; // top, right, left, bottom
    const TypedCrop typed = typeCropWhenShown([&] { w->btnVideoCropping->click(); }, crop);
    ASSERT_TRUE(typed.saved) << "the cropping box did not show the camera's picture";
    EXPECT_EQ(QSize(typed.cameraWidth, typed.cameraHeight), QSize(640, 480)) << "the box shows the picked format";

    // The colour correction: on, with no colour left.
    ShowColorCorrectionCmd colour;
    root->execCommand(&colour);
    auto* correction = dynamic_cast<ColorCorrectionWindowCommander*>(hub->holderOf(HubWindow::ColourCorrection));
    ASSERT_NE(correction, nullptr);
    ASSERT_TRUE(runUntil([&] { return correction->window() && correction->window()->isVisible(); }, 5000));
    if (!correction->window()->enableBox()->isChecked())
        correction->window()->enableBox()->click();
    correction->window()->slider(2)->setValue(0); // the chroma level
    EXPECT_TRUE(studio.global().getColorCorrectionEnabled());

    w->btnSave->click();
    EXPECT_TRUE(runUntil([&] { return !w->isVisible(); }, 5000)) << "the preferences did not close on SAVE";

    Expected e = levelOf(*root, 1);
    e.onAirSeconds = broadcast(6);
    studio.timesOfTheLastShow(e);
    expectQuietRun();
    studio.close();
    nginx.stopServer();
    const std::string file = nginx.recording("setup");
    // Grey bars differ by at least 25 levels of luma from their neighbours.
    expectCameraCropped(file, work(), e, 640, 480, crop, 45, "device_set_up_broadcast");
    const std::string rgb = pictureAt(file, 3.0, work() + "/grey.rgb", e.width, e.height);
    ASSERT_FALSE(rgb.empty());
    int coloured = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3 * 97) {
        const int r = std::uint8_t(rgb[i]), g = std::uint8_t(rgb[i + 1]), b = std::uint8_t(rgb[i + 2]);
        coloured += std::max({r, g, b}) - std::min({r, g, b}) > 24;
    }
    EXPECT_EQ(coloured, 0) << "the colour correction did not take the colour away";
}

// A GL game started through the launcher in game mode is broadcast: the last recorded picture is
// its window's. search is how xdotool finds the window ("--name glxgears"); lit is the least
// share of the picture that is not black (the game's own picture and the bars beside it).
void FirstBroadcast::glGameReachesTheIngest(const std::vector<std::string>& program, const std::string& search,
                                            double lit)
{
    XvfbServer x("800x600x24");
    ASSERT_TRUE(x.ready());
    qputenv("DISPLAY", QByteArray::fromStdString(x.name()));
    GlobalCommander* root = openInGameMode();
    const pid_t game = startGame(program);
    ASSERT_GT(game, 0);
    EXPECT_TRUE(gameHooked(root)) << "the game is hooked";
    Expected e = levelOf(*root, 1);
    // The window as the X server shows it at the end of the show; the pictures stay in the
    // build folder, in a folder of the case's own (the games' cases run beside each other).
    const std::string shots = std::string(STREVIX_BINARY_DIR) + "/tests/broadcast/shots/" +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    QDir().mkpath(QString::fromStdString(shots));
    // The game moves on between a look at its window and the show's last picture, the more so
    // on a loaded machine: the window is looked at a few times over the show's last second, and
    // the last picture is judged against the look it is nearest.
    const std::string shot = shots + "game-window.png";
    constexpr int kLooks = 4;
    const auto lookAt = [&](int n) { return shots + "game-window-" + std::to_string(n) + ".png"; };
    e.onAirSeconds = broadcast(6, [&] {
        // The HUD is up in the window (the shipped settings show it on air) and never in the
        // show: its key hides it, as a player does, and its hidden strip's corner is left out of
        // the comparison below.
        ChangeMinimizeStateCmd hideHud;
        root->execCommand(&hideHud);
        runFor(1500);
        // import with no window would wait for a click on one.
        const std::string window = shellOutput("DISPLAY=" + x.name() + " xdotool search " + search + " | head -1");
        for (int n = 0; n < kLooks && !window.empty(); ++n) {
            shellOutput("DISPLAY=" + x.name() + " import -window " + window + " " + lookAt(n));
            QThread::msleep(250);
        }
        shellOutput("cp " + lookAt(kLooks - 1) + " " + shot);
    });
    studio.timesOfTheLastShow(e);
    expectQuietRun();
    rtmptest::stop(game);
    studio.close();
    nginx.stopServer();
    const std::string recording = nginx.recording("game");
    expectLiveStream(recording, work(), e);
    // The last picture of the recording is the window's, up to the gears' turn since and the
    // encoding; a black picture of that size is not.
    const std::string size = std::to_string(e.width) + ":" + std::to_string(e.height);
    const std::string last = shots + "game-last.png", scaled = shots + "game-window-scaled.png";
    const std::string black = shots + "black.png";
    shellOutput("ffmpeg -v error -y -sseof -0.2 -i " + recording + " -frames:v 1 " + last);
    shellOutput("ffmpeg -v error -y -f lavfi -i color=black:s=" + std::to_string(e.width) + "x" + std::to_string(e.height) +
          " -frames:v 1 " + black);
    const double pixels = double(e.width) * e.height;
    // The hidden HUD's strip stands in the window's top left corner and never in the show: that
    // corner is left out, in both pictures alike.
    const std::string corner = "rectangle 0,0," + std::to_string(e.width * 3 / 5) + "," + std::to_string(e.height * 2 / 5);
    const std::string lastMasked = shots + "game-last-masked.png";
    shellOutput("convert " + last + " -fill black -draw '" + corner + "' " + lastMasked);
    double differs = 1.0;
    for (int n = 0; n < kLooks; ++n) {
        // The studio fits the game's picture into the level's size, keeping its shape.
        const std::string scaledLook = shots + "game-window-scaled-" + std::to_string(n) + ".png";
        shellOutput("ffmpeg -v error -y -i " + lookAt(n) + " -vf 'scale=" + size +
                    ":force_original_aspect_ratio=decrease,pad=" + size + ":(ow-iw)/2:(oh-ih)/2' " + scaled);
        shellOutput("convert " + scaled + " -fill black -draw '" + corner + "' " + scaledLook);
        differs = std::min(differs, std::stod("0" + shellOutput("compare -metric AE -fuzz 25% " + scaledLook + " " +
                                                                lastMasked + " null: 2>&1")) / pixels);
    }
    const double fromBlack = std::stod("0" + shellOutput("compare -metric AE -fuzz 25% " + black + " " + last + " null: 2>&1")) / pixels;
    std::printf("game picture: %.3f of the pixels differ from the window, %.3f from black\n", differs, fromBlack);
    EXPECT_LT(differs, 0.15);
    EXPECT_GT(fromBlack, lit);
}

// The gears light a fifth to a quarter of the level's picture, as they turn.
TEST_F(FirstBroadcast, GlxGameInGameModeReachesTheIngest)
{
    glGameReachesTheIngest({"glxgears", "-geometry", "320x240+0+0"}, "--name glxgears", 0.15);
}

// A game from Debian (an SDL2 shooter drawing with OpenGL, its sound off: the test's sound
// server is not its business) in a 512x384 window. Its menu is mostly dark space whose drifting
// stars light 0.088 to 0.11 of the picture from one run to the next: the bound says "not black"
// (a black picture lights none), the comparison with the window says "this game's picture".
TEST_F(FirstBroadcast, DebianGlGameInGameModeReachesTheIngest)
{
    const std::string program = "/usr/games/chromium-bsu";
    if (!std::filesystem::exists(program))
        GTEST_SKIP() << program << " is not installed (scripts/deps.txt: chromium-bsu)";
    glGameReachesTheIngest({program, "-w", "-v", "0", "-na"}, "--class chromium-bsu", 0.04);
}

// A simulated Direct3D game of the table below: its name, its program's arguments for a
// picture of a size, and how a recorded picture tells its frame.
struct DirectXGame {
    const char* name;
    std::vector<std::string> (*command)(int width, int height);
    FrameSeen (*read)(const RgbPicture&);
};

void PrintTo(const DirectXGame& game, std::ostream* out)
{
    *out << game.name;
}

// The games present 30 frames a second until they are ended.
constexpr int kGameRate = 30;

std::vector<std::string> legacyGame(const char* program, int width, int height)
{
    return {std::string(STREVIX_BINARY_DIR) + "/bin/" + program, "4242", std::to_string(width), std::to_string(height), "0",
            std::to_string(kGameRate)};
}

// The Direct3D 10 and 11 game loads the program's own libraries, as the studio's probe does.
std::vector<std::string> dxgiGame(const char* api, d3d::DXGI_FORMAT format, int samples, int width, int height)
{
    return {std::string(STREVIX_BINARY_DIR) + "/bin/dxgigame", std::string(STREVIX_BINARY_DIR) + "/bin/d3d", api,
            std::to_string(format), std::to_string(samples), std::to_string(width), std::to_string(height), "0",
            std::to_string(kGameRate)};
}

class GameBroadcast : public FirstBroadcast, public testing::WithParamInterface<DirectXGame> {};

// Each second of the recording holds a second of the game: the frames read from pictures a second
// apart (frames, each modulo period) were presented by the game a second apart, by the game's own
// times (timesFile: "N MICROSECONDS" a frame). The game's times and not its rate are the measure:
// on a loaded machine the game itself falls behind its rate and catches up, and the studio carries
// that as it comes. The frames are placed in the game's run where the times of the seconds fit best.
void expectASecondOfTheGameEachSecond(const std::vector<int>& frames, int period, const std::string& timesFile)
{
    std::map<int, double> presented; // frame number: seconds
    std::ifstream in(timesFile);
    int n = 0;
    long long microseconds = 0;
    while (in >> n >> microseconds)
        presented[n] = static_cast<double>(microseconds) / 1e6;
    ASSERT_FALSE(presented.empty()) << timesFile << ": the game wrote no times";
    ASSERT_GE(frames.size(), 2u);
    std::vector<double> best;
    double bestMiss = 1e9;
    for (const auto& [first, at] : presented) {
        if (first % period != frames[0])
            continue;
        std::vector<double> times {at};
        int number = first;
        double miss = 0.0;
        for (std::size_t k = 1; k < frames.size(); ++k) {
            number += (frames[k] - frames[k - 1] + period) % period;
            const auto found = presented.find(number);
            if (found == presented.end())
                break;
            miss += std::abs(found->second - times.back() - 1.0);
            times.push_back(found->second);
        }
        if (times.size() == frames.size() && miss < bestMiss) {
            bestMiss = miss;
            best = times;
        }
    }
    ASSERT_EQ(best.size(), frames.size()) << "the frames read are not a run of the game's";
    for (std::size_t k = 1; k < best.size(); ++k) {
        const double held = best[k] - best[k - 1];
        std::printf("second %zu: %.3f s of the game\n", k, held);
        // The show opens on the last picture the game gave before it, which on a loaded machine
        // may be older than the start by up to the time the first live one takes to come: the
        // first second may hold more of the game, never less.
        const double most = k == 1 ? 1.0 + 2.0 / 3 : 1.0 + 1.0 / 3;
        EXPECT_GE(held, 1.0 - 1.0 / 3) << "second " << k << ": a second of the recording holds " << held << " s of the game";
        EXPECT_LE(held, most) << "second " << k << ": a second of the recording holds " << held << " s of the game";
    }
}

// A simulated Direct3D game through the game launcher: game mode's probe measures the offsets
// on the program's own libraries, the agent hooks the game's copies with them, and the ingest
// holds the game's moving picture the right way up and nothing the agent draws on the game's
// screen, a second's worth of frames further on at each second, with the speakers' tone.
TEST_P(GameBroadcast, InGameModeReachesTheIngest)
{
    const DirectXGame& game = GetParam();
    XvfbServer x("800x600x24");
    ASSERT_TRUE(x.ready());
    qputenv("DISPLAY", QByteArray::fromStdString(x.name()));
    GlobalCommander* root = openInGameMode();
    GameReadyCmd before;
    root->execCommand(&before);
    ASSERT_EQ(before.result, GameReadiness::NoGame) << "the probe found the offsets; no game yet";
    Expected e = levelOf(*root, 1);
    // The game draws at the level's size, so the studio's fit adds no borders.
    const std::string presentTimes = work() + "/presents.txt";
    const pid_t pid = startGame(game.command(e.width, e.height), presentTimes);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(gameHooked(root)) << "the game is hooked";
    e.onAirSeconds = broadcast(6);
    studio.timesOfTheLastShow(e);
    expectQuietRun();
    rtmptest::stop(pid);
    studio.close();
    nginx.stopServer();
    const std::string recording = nginx.recording("game");
    expectLiveStream(recording, work(), e);
    // The last picture, looked at, stays in the build folder.
    const std::string shots = std::string(STREVIX_BINARY_DIR) + "/tests/broadcast/shots/";
    QDir().mkpath(QString::fromStdString(shots));
    shellOutput("ffmpeg -v error -y -sseof -0.2 -i " + recording + " -frames:v 1 " + shots + game.name + "-last.png");
    // One picture a second of the show.
    const std::string raw = work() + "/seconds.rgb";
    shellOutput("ffmpeg -v error -y -i " + recording + " -vf fps=1 -f rawvideo -pix_fmt rgb24 " + raw);
    QFile rawFile(QString::fromStdString(raw));
    ASSERT_TRUE(rawFile.open(QIODevice::ReadOnly)) << "no pictures";
    const QByteArray pictures = rawFile.readAll();
    const std::size_t size = std::size_t(e.width) * e.height * 3;
    ASSERT_GE(std::size_t(pictures.size()) / size, 5u);
    std::vector<int> frames;
    int period = 1;
    for (std::size_t at = 0; at + size <= std::size_t(pictures.size()); at += size) {
        const RgbPicture picture{reinterpret_cast<const std::uint8_t*>(pictures.data()) + at, e.width, e.height};
        const FrameSeen seen = game.read(picture);
        EXPECT_GE(seen.frame, 0) << "second " << frames.size() << ": " << seen.why;
        std::printf("second %zu: frame %d (of %d)\n", frames.size(), seen.frame, seen.period);
        frames.push_back(seen.frame);
        period = seen.period;
    }
    if (std::find(frames.begin(), frames.end(), -1) == frames.end())
        expectASecondOfTheGameEachSecond(frames, period, presentTimes);
}

INSTANTIATE_TEST_SUITE_P(
    Games, GameBroadcast,
    testing::Values(DirectXGame{"d3d9game", [](int w, int h) { return legacyGame("d3d9game", w, h); }, &readLegacyFrame},
                    DirectXGame{"d3d8game", [](int w, int h) { return legacyGame("d3d8game", w, h); }, &readLegacyFrame},
                    // Direct3D 10 multisampled (resolved before the copy), Direct3D 11 in B, G, R, A.
                    DirectXGame{"d3d10game",
                                [](int w, int h) { return dxgiGame("10", d3d::DXGI_FORMAT_R8G8B8A8_UNORM, 4, w, h); },
                                &readDxgiFrame},
                    DirectXGame{"d3d11game",
                                [](int w, int h) { return dxgiGame("11", d3d::DXGI_FORMAT_B8G8R8A8_UNORM, 1, w, h); },
                                &readDxgiFrame}),
    [](const testing::TestParamInfo<DirectXGame>& info) { return std::string(info.param.name); });

// A show of the "Medium + Mobile" level. sameSound: Mobile's sound set to Medium's, so one audio
// encoder codes it for both streams.
void FirstBroadcast::multiStreamShow(bool sameSound)
{
    GlobalCommander* root = studio.open(true);
    const int level = 5; // "Medium + Mobile"
    if (sameSound)
        root->settingsRoot().getGeneralSettings(settings::LevelMobile)->setAudioBitrate(
            root->settingsRoot().getGeneralSettings(settings::LevelMedium)->getAudioBitrate());
    studio.pick(nginx.url("live"), "multi", level, true);
    const std::vector<int> streams = root->settingsRoot().getStreamLevels(level);
    ASSERT_EQ(streams.size(), 2u);
    // Every profile airs what its own level's file says: its size, its key frames and its rate
    // (Mobile's 15 beside Medium's 30).
    std::vector<Expected> expected;
    for (int single : streams)
        expected.push_back(levelOf(*root, single));
    ASSERT_LT(expected[1].frameRate, expected[0].frameRate) << "a slower stream beside the show's rate";
    const double onAir = broadcast(8);
    expectQuietRun();
    auto* encoder = dynamic_cast<EncoderCommander*>(root->children().encoder);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->audioEncoderCount(), sameSound ? 1 : 2);
    EXPECT_EQ(encoder->audioStreamCount(), 2);
    int cameraWidth = 0, cameraHeight = 0;
    root->captureManager()->GetResolution(cameraWidth, cameraHeight);
    studio.close();
    nginx.stopServer();
    for (size_t i = 0; i < streams.size(); ++i) {
        expected[i].onAirSeconds = onAir;
        studio.timesOfTheLastShow(expected[i]);
        const std::string file = nginx.recording(std::string("multi") + settings::levelSuffix(streams[i]));
        expectLiveStream(file, work(), expected[i]);
        // The camera runs at the show's rate; the slower stream takes every other picture of it.
        expectCameraSteps(cameraCounters(file, work(), cameraWidth, cameraHeight),
                          int(expected[0].frameRate / expected[i].frameRate + 0.5));
    }
}

TEST_F(FirstBroadcast, MultiStreamLevelSendsEveryProfileAsItsOwnStream)
{
    multiStreamShow(false);
}

// The shared encoder's sound reaches both streams whole: each carries the tone over the show.
TEST_F(FirstBroadcast, MultiStreamProfilesOfOneSoundEachAirIt)
{
    multiStreamShow(true);
}

TEST_F(FirstBroadcast, IngestThatGoesAwayAndComesBackGetsTheRestOfTheShow)
{
    GlobalCommander* root = studio.open(true);
    // The writers are asked to reconnect 6 s after the loss in place of 10: still after the
    // ingest is back, as with the product's delay, without waiting the rest of it out.
    auto* measure = dynamic_cast<MeasureCommander*>(root->children().measure);
    ASSERT_NE(measure, nullptr);
    measure->setReconnectDelayMs(6000);
    studio.pick(nginx.url("live"), "again", 1, true);
    const Expected e = levelOf(*root, 1);
    const auto onAir = studio.goLive();
    ASSERT_NE(onAir, WallClock::time_point{}) << joined(studio.seen.messages);
    runFor(6000);

    // The ingest goes away for a few seconds; what it recorded so far is kept aside.
    nginx.stopServer();
    const std::string first = work() + "/again-first.flv";
    ASSERT_EQ(std::rename(nginx.recording("again").c_str(), first.c_str()), 0);
    runFor(4000);
    ASSERT_TRUE(nginx.startServer());

    // The broadcast finds the ingest again, in place or through a restart, and goes on.
    const std::string second = nginx.recording("again");
    const bool back = runUntil(
        [&] {
            return studio.state() == GlobalCommander::OnAir && rtmptest::readFile(second).size() > 200000;
        },
        60000);
    EXPECT_TRUE(back) << "state " << studio.stateName() << " messages " << joined(studio.seen.messages);
    runFor(3000);
    bool idle = false;
    studio.stop(idle);
    EXPECT_TRUE(idle);
    {
        std::lock_guard<std::mutex> lock(studio.seen.mutex);
        EXPECT_TRUE(studio.seen.messages.empty()) << joined(studio.seen.messages);
        // The broadcast bar showed the lost connection while the ingest was away.
        const auto& codes = studio.seen.statusCodes;
        EXPECT_NE(std::find(codes.begin(), codes.end(), BroadcastStatus::Connection), codes.end());
    }
    studio.close();
    nginx.stopServer();
    expectLiveStream(first, work(), e, false);
    expectLiveStream(second, work(), e, false);
}

TEST_F(FirstBroadcast, IngestThatCannotBeReachedIsToldToTheUser)
{
    studio.open(true);
    // Nothing listens on this port.
    studio.pick("rtmp://127.0.0.1:" + std::to_string(rtmptest::freeLoopbackPort()) + "/live", "nowhere", 1, true);
    studio.post(new StartBroadcastRequestCmd());
    const bool told = runUntil(
        [&] {
            std::lock_guard<std::mutex> lock(studio.seen.mutex);
            return !studio.seen.messages.empty();
        },
        60000);
    ASSERT_TRUE(told) << "state " << studio.stateName() << " progress " << joined(studio.seen.progress);
    EXPECT_TRUE(runUntil([&] { return studio.state() == GlobalCommander::Idle; }, 10000));
    std::lock_guard<std::mutex> lock(studio.seen.mutex);
    // The message, which blames no way in particular: the direct ways (ports 1935 and 80) were
    // tried before the HTTP tunnel, so the tunnel's failure is not why the ingest is out of reach.
    const QString message = studio.seen.messages.front();
    EXPECT_TRUE(message.startsWith("Error connecting to server")) << message.toStdString();
    EXPECT_FALSE(message.contains("RTMPT")) << message.toStdString();
    ASSERT_FALSE(studio.seen.stopCodes.empty());
    EXPECT_EQ(studio.seen.stopCodes.back(), BroadcastError::ServerConnection);
}

// The MP4 files a recording folder holds.
std::vector<std::string> recordingsIn(const std::string& folder)
{
    std::vector<std::string> out;
    QDir dir(QString::fromStdString(folder));
    for (const QString& name : dir.entryList({"*.mp4"}, QDir::Files))
        out.push_back(folder + "/" + name.toStdString());
    return out;
}

TEST_F(FirstBroadcast, RecordingOnLeavesAnMp4OfTheWholeShow)
{
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "kept", 1, true);
    const std::string folder = recordIntoAFile();
    Expected e = levelOf(*root, 1);
    e.onAirSeconds = broadcast(8);
    studio.timesOfTheLastShow(e);
    expectQuietRun();
    EXPECT_TRUE(studio.seen.sawProgress("Starting file writer")) << joined(studio.seen.progress);
    studio.close();
    nginx.stopServer();
    const auto files = recordingsIn(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("/Zelmora Strevix-"), std::string::npos) << files[0];
    // The file on disk is judged as the ingest's copy of the same show is.
    expectLiveStream(files[0], work(), e);
    expectLiveStream(nginx.recording("kept"), work(), e);
    const Recording mp4 = probeRecording(files[0], work());
    const Recording flv = probeRecording(nginx.recording("kept"), work());
    EXPECT_NEAR(double(mp4.video.size()), double(flv.video.size()), 2.0) << "the file holds every picture sent";
    std::string errors;
    EXPECT_TRUE(mp4test::gstreamerDecodes(files[0], work(), errors)) << errors;
    const std::string report = mp4test::mediainfoReport(files[0], work());
    EXPECT_NE(report.find("AVC"), std::string::npos) << report;
    EXPECT_NE(report.find("AAC"), std::string::npos) << report;
    QDir dir(QString::fromStdString(folder));
    EXPECT_TRUE(dir.entryList({"*.hdr_tmp"}, QDir::Files).isEmpty());
}

TEST_F(FirstBroadcast, FullDiskEndsTheRecordingButNotTheBroadcast)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    const std::string folder = work() + "/small";
    QDir().mkpath(QString::fromStdString(folder));
    // Room for a few seconds of the show.
    ASSERT_EQ(rtmptest::run({"mount", "-t", "tmpfs", "-o", "size=128k", "tmpfs", folder}), 0);
    struct Unmount {
        std::string at;
        ~Unmount() { rtmptest::run({"umount", at}); }
    } unmount{folder};
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "full", 1, true);
    studio.global().setSavetofile(true);
    studio.global().setVideoSaveFolder(folder);
    Expected e = levelOf(*root, 1);
    e.onAirSeconds = broadcast(8); // still on air at the end, checked there
    studio.timesOfTheLastShow(e);
    {
        std::lock_guard<std::mutex> lock(studio.seen.mutex);
        ASSERT_EQ(studio.seen.messages.size(), 1u) << joined(studio.seen.messages);
        EXPECT_TRUE(studio.seen.messages[0].contains("No space left on device")) << joined(studio.seen.messages);
        EXPECT_TRUE(studio.seen.errors.empty());
    }
    studio.close();
    nginx.stopServer();
    // The viewers got the whole show.
    expectLiveStream(nginx.recording("full"), work(), e);
    // The disk holds the part of the show that fitted, as a file that plays, and nothing else.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        left.push_back(entry.path().string());
    ASSERT_EQ(left.size(), 1u) << left.back();
    const auto files = recordingsIn(folder);
    ASSERT_EQ(files.size(), 1u);
    const std::string copy = work() + "/cut.mp4";
    rtmptest::run({"cp", files[0], copy});
    const Recording r = probeRecording(copy, work());
    ASSERT_EQ(r.count("video"), 1);
    ASSERT_EQ(r.count("audio"), 1);
    EXPECT_TRUE(r.decodes) << r.decodeErrors;
    const double kept = r.span(r.video);
    EXPECT_GT(kept, 1.0) << "what fitted is kept";
    EXPECT_LT(kept, e.onAirSeconds - 1.0) << "the disk filled during the show";
    // The file fills the disk but for the room of its index and the last buffers, and the page
    // of the lock file that held its name while it was written (gone now: the file is alone).
    EXPECT_GT(std::filesystem::file_size(copy), (128u * 1024 - 4096) * 6 / 10);
}

TEST_F(FirstBroadcast, MuxerLibraryRecorderLeavesAnMp4OfTheShow)
{
    GlobalCommander* root = studio.open(true);
    studio.pick(nginx.url("live"), "muxed", 1, true);
    const std::string folder = work() + "/videos";
    QDir().mkpath(QString::fromStdString(folder));
    studio.global().setSavetofile(true);
    studio.global().setUseVsoftMp4(1);
    studio.global().setVideoSaveFolder(folder);
    Expected e = levelOf(*root, 1);
    e.onAirSeconds = broadcast(8);
    studio.timesOfTheLastShow(e);
    expectQuietRun();
    studio.close();
    nginx.stopServer();
    const auto files = recordingsIn(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("/Strevix-"), std::string::npos) << files[0];
    const Recording r = probeRecording(files[0], work());
    ASSERT_EQ(r.count("video"), 1);
    ASSERT_EQ(r.count("audio"), 1);
    EXPECT_EQ(r.stream("video")->width, e.width);
    EXPECT_EQ(r.stream("video")->height, e.height);
    expectSpanOfTheShow(r.span(r.video), e);
    EXPECT_TRUE(r.decodes) << r.decodeErrors;
}

} // namespace
