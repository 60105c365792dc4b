// A person's first show in the real program, with nothing done inside it: log in through the login
// window, pick a quality and the test camera on the main panel, GO LIVE with the mouse, watch the
// panel and the control bar on air, STOP on the bar, name the recording in the save-recording
// window. The ingest (nginx) must have received the show, the recording folder must hold it under
// the new name, and the program must end cleanly with no password in its log or settings. The
// same show killed with SIGKILL while it records must have its recording completed at the next
// start.
#include "tests/app/ShowProgramUnderTest.h"
#include "tests/broadcast/LiveStreamCheck.h"
#include "tests/broadcast/TestCameraSteps.h"
#include "tests/publish/recording/ChunkPlayback.h"
#include "tests/publish/recording/OutsideReaders.h"
#include "tools/upload/HttpFolderPeer.h"
#include "tools/rtmp/FlvFile.h"
#include "tools/upload/UploadService.h"

#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <ostream>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace programtest;

namespace {

// The main panel and its controls, in window coordinates.
constexpr int kQualityX = 100, kQualityY = 410;      // the quality combo's face
constexpr int kVideoSourceX = 160, kVideoSourceY = 13; // the video-source combo's face (its own window)
constexpr int kRowHeight = 14; // the rows of an open combo's list
constexpr int kReadOutsWidth = 225; // the preview and the read-outs, left of STOP

QStringList mp4FilesIn(const QString& folder)
{
    return QDir(folder).entryList({"*.mp4"}, QDir::Files, QDir::Name);
}

// The test camera's colour bars fill a decoded picture: at 64 columns across it, a column keeps
// one bar colour from a quarter of the height down to three quarters (no mark, label or window
// lies over the bars) and seven of the eight bars show. A desktop, dark or painted, shows one or
// two colours.
testing::AssertionResult showsTheCameraBars(const std::string& rgb, int w, int h)
{
    // 100% bars: white, yellow, cyan, green, magenta, red, blue, black.
    static constexpr int kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                        {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    if (rgb.size() != std::size_t(w) * h * 3)
        return testing::AssertionFailure() << "no picture";
    auto barAt = [&](int x, int y) {
        const std::size_t i = (std::size_t(y) * w + x) * 3;
        int best = -1, nearest = 150;
        for (int b = 0; b < 8; ++b) {
            int distance = 0;
            for (int c = 0; c < 3; ++c)
                distance += std::abs(int(std::uint8_t(rgb[i + c])) - kBars[b][c]);
            if (distance < nearest) {
                best = b;
                nearest = distance;
            }
        }
        return best;
    };
    constexpr int kColumns = 64;
    int uniform = 0;
    bool seen[8] = {};
    for (int column = 0; column < kColumns; ++column) {
        const int x = (2 * column + 1) * w / (2 * kColumns);
        const int bar = barAt(x, h / 2);
        bool same = bar >= 0;
        for (double fy : {0.25, 0.35, 0.45, 0.55, 0.65, 0.75})
            same = same && barAt(x, int(fy * h)) == bar;
        if (same) {
            ++uniform;
            seen[bar] = true;
        }
    }
    const int bars = int(std::count(std::begin(seen), std::end(seen), true));
    // A column on the edge of two bars may blend them.
    if (uniform >= kColumns * 3 / 4 && bars >= 7)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << uniform << " of " << kColumns << " columns of one bar colour, " << bars
                                       << " bars seen";
}

// The camera's "Lost Signal" placeholder, which goes on air in its place while its pictures come
// more than half a second late: black but for one line of light text across the middle.
bool showsTheLostSignal(const std::string& rgb, int w, int h)
{
    if (rgb.size() != std::size_t(w) * h * 3)
        return false;
    long dark = 0, light = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (std::size_t(y) * w + x) * 3;
            const int least = std::min({int(std::uint8_t(rgb[i])), int(std::uint8_t(rgb[i + 1])),
                                        int(std::uint8_t(rgb[i + 2]))});
            const int most = std::max({int(std::uint8_t(rgb[i])), int(std::uint8_t(rgb[i + 1])),
                                       int(std::uint8_t(rgb[i + 2]))});
            if (most < 40)
                ++dark;
            else if (least > 100 && std::abs(y - h / 2) < h / 8)
                ++light;
        }
    return dark >= long(w) * h * 9 / 10 && light > 0;
}

// The camera picked is what went on air at the given times of a recording: each picture shows
// its bars, and at least one does. Where the program logged the camera as lost (a loaded machine
// ran its pictures late), its placeholder may stand in for the bars; any other picture fails.
// With keepAs, the pictures are kept as keepAs + "0.png", "1.png"...
void expectTheCameraOnAir(const std::string& recording, const std::vector<double>& times, const std::string& raw,
                          int w, int h, bool cameraLost, const std::string& keepAs = {})
{
    int bars = 0, n = 0;
    for (const double at : times) {
        SCOPED_TRACE("at " + std::to_string(at) + " s");
        const std::string rgb = broadcasttest::pictureAt(recording, at, raw, w, h);
        if (!keepAs.empty())
            broadcasttest::keepPictureAsPng(raw, w, h, keepAs + std::to_string(n++) + ".png");
        const testing::AssertionResult camera = showsTheCameraBars(rgb, w, h);
        if (camera)
            ++bars;
        else if (!(cameraLost && showsTheLostSignal(rgb, w, h)))
            ADD_FAILURE() << "not the camera's picture: " << camera.message();
    }
    EXPECT_GE(bars, 1) << "the camera's bars in none of the pictures";
}

// The pixels of a rectangle of one picture that differ from the same-sized rectangle of another
// by more than a small fuzz; -1 when either picture is missing or too small.
long differingPixels(const QString& shot, const QRect& inShot, const QString& reference, const QPoint& inReference)
{
    const QImage a(shot), b(reference);
    const QRect inB(inReference, inShot.size());
    if (a.isNull() || b.isNull() || !a.rect().contains(inShot) || !b.rect().contains(inB))
        return -1;
    long differing = 0;
    for (int y = 0; y < inShot.height(); ++y)
        for (int x = 0; x < inShot.width(); ++x) {
            const QRgb p = a.pixel(inShot.x() + x, inShot.y() + y), q = b.pixel(inB.x() + x, inB.y() + y);
            if (std::abs(qRed(p) - qRed(q)) > 24 || std::abs(qGreen(p) - qGreen(q)) > 24 ||
                std::abs(qBlue(p) - qBlue(q)) > 24)
                ++differing;
        }
    return differing;
}

// The control bar's four source-mode buttons (CAMERA, SCREEN, 2D MIX, 3D MIX), in bar coordinates.
const QRect kModeButtons(776, 6, 270, 84);

class FirstShowProgram : public ShowProgram {
protected:
    explicit FirstShowProgram(Sound from = Sound::SpeakersTone) : ShowProgram("first-show-program", from) {}

    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        recordToVideosFolder();
    }

    // Opens a combo with a click on its face at (x, y) and clicks the row of its list: a Qt combo's
    // list is a new window under the face, its rows from its top; the skin's own combo grows its
    // window downward, its rows starting under the face. Rows are kRowHeight high. Another window
    // that comes up meanwhile (a tooltip, a page's window) is told on the error stream and never
    // taken for the list.
    bool pickFromList(const WindowBox& combo, int x, int y, int row, const std::string& shot)
    {
        const std::vector<WindowBox> before = visibleWindows();
        click(combo, x, y);
        const int faceX = combo.x + x, faceY = combo.y + y;
        WindowBox list;
        int rowsFrom = 0;
        std::vector<QString> toldOf;
        const bool opened = waitFor([&] {
            for (const WindowBox& box : visibleWindows()) {
                const auto known = std::find_if(before.begin(), before.end(),
                                                [&](const WindowBox& old) { return old.id == box.id; });
                if (known == before.end()) {
                    const bool underTheFace = box.x <= faceX && faceX < box.x + box.width && box.y > faceY &&
                                              box.y < faceY + kRowHeight * 3;
                    if (underTheFace) {
                        list = box;
                        rowsFrom = 0;
                        return true;
                    }
                    if (std::find(toldOf.begin(), toldOf.end(), box.id) == toldOf.end()) {
                        toldOf.push_back(box.id);
                        std::cerr << shot << ": a window came up beside the list: " << box.id.toStdString() << " at "
                                  << box.x << "," << box.y << " " << box.width << "x" << box.height << "\n";
                    }
                    continue;
                }
                if (box.id == combo.id && box.height > combo.height) {
                    list = box;
                    rowsFrom = combo.height;
                    return true;
                }
            }
            return false;
        }, 5000);
        QThread::msleep(300);
        keepScreenshot(shot);
        if (!opened)
            return false;
        click(list, std::min(list.width / 2, 100), rowsFrom + row * kRowHeight + kRowHeight / 2);
        return waitFor([&] {
            for (const WindowBox& box : visibleWindows())
                if (box.id == list.id)
                    return box.height == combo.height && box.width == combo.width;
            return list.id != combo.id;
        }, 5000);
    }

    // GO LIVE on the panel; once on air, the ingest's recording of the show (its path).
    QString goLiveOn(const WindowBox& panel)
    {
        click(panel, kGoLiveX, kGoLiveY);
        EXPECT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
        return QString::fromStdString(nginx.recording("demo"));
    }
    // After the program ended: the ingest's and the recording's sound, each measured, printed and
    // handed to check.
    void checkTheShowsSound(const QString& ingest,
                            const std::function<void(const broadcasttest::Loudness&, const broadcasttest::Pitch&)>& check)
    {
        nginx.stopServer();
        std::vector<QString> files = {ingest};
        const QStringList recorded = mp4FilesIn(videos);
        ASSERT_EQ(recorded.size(), 1) << "no recording of the show";
        files.push_back(videos + "/" + recorded.front());
        for (const QString& file : files) {
            SCOPED_TRACE(file.toStdString());
            const broadcasttest::Loudness l = broadcasttest::loudnessOf(file.toStdString(), folder.toStdString());
            const broadcasttest::Pitch pitch = broadcasttest::measurePitch(
                broadcasttest::decodeSound(file.toStdString(), folder.toStdString(), 48000), 48000);
            std::printf("%s: mean %.1f dB, max %.1f dB, %.1f Hz\n", file.toStdString().c_str(), l.mean, l.max,
                        pitch.frequency);
            check(l, pitch);
        }
    }

    // Starts the program and logs in through the login window; the main panel is kept in panel,
    // its screenshots under shots + "_...".
    void logIn(WindowBox& panel, const std::string& shots)
    {
        startProgram();
        WindowBox login;
        ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << log().toStdString();
        QThread::msleep(500);
        keepScreenshot(shots + "_login");
        logInAsDemo(login);
        ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 30000))
            << log().toStdString();
        ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 30000)) << log().toStdString();
        QThread::msleep(1500);
        keepScreenshot(shots + "_panel_first_look");
    }

    // Starts the program, logs in and picks on the main panel the quality ("Mobile Quality") and
    // the video source (the test pattern); the panel's screenshots are kept under shots + "_...".
    void prepareShow(WindowBox& panel, const std::string& shots)
    {
        // The main panel with the account's first channel, "No Camera" and the shipped quality.
        logIn(panel, shots);
        if (HasFatalFailure())
            return;

        // The quality: "Mobile Quality", the list's first row.
        ASSERT_TRUE(pickFromList(panel, kQualityX, kQualityY, 0, shots + "_quality_list"));
        ASSERT_TRUE(waitFor([&] { return log().contains("Combo quality selected"); }, 5000));
        pickTestCamera(panel, shots);
    }

    // GO LIVE on the panel; returns once the show is on air (once more than before), its control
    // bar up (kept in bar) and the ingest's recording begun.
    void goOnAir(const WindowBox& panel, WindowBox& bar)
    {
        const auto shows = [&] { return wholeLog().count("Send ResetReconnectCmd command"); };
        const qsizetype before = shows();
        click(panel, kGoLiveX, kGoLiveY);
        ASSERT_TRUE(waitFor([&] { return shows() > before; }, 60000)) << "not on air\n" << log().toStdString();
        ASSERT_TRUE(waitForWindow(1280, kBarHeight, bar, 10000)) << "no control bar\n" << log().toStdString();
        ASSERT_TRUE(waitFor([&] { return QFileInfo(QString::fromStdString(nginx.recording("demo"))).size() > 0; }, 10000))
            << "nothing reached the ingest";
    }

    // The show is recorded in chunks, converted to transport streams with their playlists,
    // manifests and pages, and uploaded to the service (none of it is in Preferences).
    void exportChunksTo(const uploadtest::UploadService& uploads)
    {
        setGlobal({
            {"enableMP4chunks", "true"},
            {"enableMp4Convert", "true"},
            {"PostChunkToHttp", "true"},
            {"HttpServerChunkPost", QString::fromStdString(uploads.server())},
            {"HttpUrlChunkPost", "load_ts_video.php"},
        });
    }

    // What airs once GO LIVE on the panel has the show on air: a picture pulled from the ingest
    // (its raw file, at the current level's size).
    struct Aired {
        broadcasttest::Expected level;
        std::string raw, picture;
    };
    void goOnAirAndPull(const WindowBox& panel, WindowBox& bar, Aired& aired)
    {
        goOnAir(panel, bar);
        if (HasFatalFailure())
            return;
        settings::QuorvanSettings levels(data.toStdString());
        levels.reloadAll();
        aired.level = broadcasttest::expectedOfLevel(levels, levels.getGlobalSettings()->getSettingsLevel());
        aired.raw = (folder + "/pulled.rgb").toStdString();
        const broadcasttest::Expected& e = aired.level;
        ASSERT_TRUE(waitFor([&] { return !(aired.picture = pulledPicture("demo", 2.0, aired.raw, e.width, e.height)).empty(); },
                            30000))
            << "nothing to pull from the ingest";
    }

    // The video source: the test pattern, the first row of the list under the face.
    void pickTestCamera(const WindowBox& panel, const std::string& shots)
    {
        WindowBox face{};
        for (const WindowBox& box : visibleWindows())
            if (box.x == panel.x + 34 && box.y == panel.y + 362)
                face = box;
        ASSERT_FALSE(face.id.isEmpty()) << "no video-source combo beside the panel";
        ASSERT_TRUE(pickFromList(face, kVideoSourceX, kVideoSourceY, 0, shots + "_source_list"));
        ASSERT_TRUE(waitFor([&] { return log().contains("Combo video source selected"); }, 5000));
        QThread::msleep(1000);
    }
};

TEST_F(FirstShowProgram, LogInGoLiveStopAndNameTheRecording)
{
    WindowBox panel;
    prepareShow(panel, "first_show");
    if (HasFatalFailure())
        return;
    // Without a window manager the input focus follows the last click, into the source list's
    // window; it is given to the panel, as a user's click on it would. The pointer rests just
    // above the quality combo, where the source list's row was: the combo is drawn without its
    // hover frame.
    xdo({"windowfocus", "--sync", panel.id});
    expectScreenLikeReference("first_show_panel_ready");
    // The test's display offers no direct rendering: the web engine, started for the panel's
    // pages, draws them in software, and no software OpenGL rasterizer (nor its code generator)
    // came into the program with it.
    EXPECT_TRUE(log().contains("WebView: the display has no direct rendering; pages are drawn in software, without OpenGL"));
    const auto expectNoGl = [&](const char* when) {
        const QString maps = readAll(QString("/proc/%1/maps").arg(program.processId()));
        for (const char* library : {"libLLVM", "swrast_dri", "libgallium", "libGLX_mesa", "libEGL_mesa"})
            EXPECT_FALSE(maps.contains(library)) << library << " is loaded " << when;
    };
    expectNoGl("before the show");

    // GO LIVE with the mouse; the show is on air once the ingest takes the stream.
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("MainDialogCommander::onStartBroadcastCmd"); }, 10000))
        << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("Send ResetReconnectCmd command"); }, 30000))
        << "not on air\n" << log().toStdString();
    QElapsedTimer onAir;
    onAir.start();
    WindowBox bar;
    ASSERT_TRUE(waitForWindow(1280, kBarHeight, bar, 10000)) << "no control bar\n" << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return QFileInfo(QString::fromStdString(nginx.recording("demo"))).size() > 0; }, 10000))
        << "nothing reached the ingest";
    EXPECT_EQ(xdo({"getwindowname", panel.id}), "Strevix Main Panel");
    QThread::msleep(3000);
    // The bar's preview, clock, counters and streaming state (left of STOP) move; the rest of the
    // screen must be as kept.
    expectScreenLikeReference("first_show_on_air", {{bar.x, bar.y, kReadOutsWidth, kBarHeight}});
    QThread::msleep(3000);
    // The camera alone passes through the effects stage: on air it made no renderer (the stored
    // render method is OpenGL), and no OpenGL came into the program.
    EXPECT_FALSE(wholeLog().contains("EffectsCommander: Initialize")) << log().toStdString();
    expectNoGl("on air with the camera alone");

    // STOP on the bar ends the show; the save-recording window asks for the name.
    click(bar, kStopX, kStopY);
    const double onAirSeconds = onAir.elapsed() / 1000.0;
    WindowBox save;
    ASSERT_TRUE(waitForWindow(kSaveWidth, kSaveHeight, save, 30000)) << "no save-recording window\n"
                                                                      << log().toStdString();
    QThread::msleep(500);
    const QStringList recorded = mp4FilesIn(videos);
    ASSERT_EQ(recorded.size(), 1) << recorded.join(", ").toStdString();
    click(save, kNameX, kNameY);
    type("My first show");
    QThread::msleep(300);
    expectScreenLikeReference("first_show_save_recording");
    click(save, kSaveX, kSaveY);
    ASSERT_TRUE(waitFor([&] { return !isVisible(save.id); }, 10000)) << "the save-recording window stayed";
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("Recording notice"); }, 10000)) << log().toStdString();
    // The panel is back, idle, ready for the next show.
    EXPECT_TRUE(waitFor([&] { return isVisible(panel.id); }, 10000)) << "the panel stayed hidden";
    EXPECT_EQ(xdo({"getwindowname", panel.id}), "Zelmora Strevix");

    // The local file has the new name, and the old one is gone.
    const QStringList renamed = mp4FilesIn(videos);
    ASSERT_EQ(renamed.size(), 1) << renamed.join(", ").toStdString();
    EXPECT_TRUE(renamed.front().startsWith("My first show-")) << renamed.front().toStdString();
    EXPECT_FALSE(QFile::exists(videos + "/" + recorded.front()));

    // The service was told to keep the recording under that name.
    std::vector<QUrl> notices;
    ASSERT_TRUE(waitFor([&] {
        notices.clear();
        for (const servicetest::ServiceRequest& request : service.requests())
            if (request.target.find("/recordingService") != std::string::npos) {
                notices.push_back(QUrl(QString::fromStdString(request.target)));
                EXPECT_EQ(request.raw.find(LocalService::kDemoPassword), std::string::npos) << "a password in clear";
            }
        return !notices.empty();
    }, 10000)) << "no recording notice reached the service";
    ASSERT_EQ(notices.size(), 1u);
    const QUrlQuery notice(notices.front());
    EXPECT_EQ(notices.front().host(), "xdemox.localhost");
    EXPECT_EQ(notice.queryItemValue("channel"), "demo");
    EXPECT_EQ(notice.queryItemValue("action"), "add");
    EXPECT_EQ(notice.queryItemValue("title", QUrl::FullyDecoded), "My first show");

    const QString settingsText = readAll(data + "strevix_global.xml");
    expectCleanExitOnTerm();
    // A healthy start, show, stop and end say nothing on the terminal.
    expectQuietTerminal();
    const QString text = wholeLog();
    // The whole run's log, its start included, holds no password.
    EXPECT_TRUE(text.contains("------- PROGRAM START -------"));
    EXPECT_FALSE(text.contains(LocalService::kDemoPassword));
    EXPECT_FALSE(settingsText.contains(LocalService::kDemoPassword));
    EXPECT_FALSE(readAll(data + "strevix_global.xml").contains(LocalService::kDemoPassword));

    // What the ingest and the file hold: the level's pictures with the speakers' tone, for the
    // time the show was on air.
    // Read afresh: this process keeps the document it first read of a path, and an earlier test
    // of the process (its folder has the same name) read one of its own there.
    settings::QuorvanSettings levels(data.toStdString());
    levels.reloadAll();
    EXPECT_EQ(levels.getGlobalSettings()->getSettingsLevel(), 0) << "the quality picked on the panel";
    broadcasttest::Expected e = broadcasttest::expectedOfLevel(levels, 0);
    e.onAirSeconds = onAirSeconds;
    nginx.stopServer();
    EXPECT_EQ(QDir(QString::fromStdString(nginx.dir() + "/rec")).entryList(QDir::Files), QStringList{"demo.flv"});
    const std::string mp4 = (videos + "/" + renamed.front()).toStdString();
    broadcasttest::expectLiveStream(nginx.recording("demo"), folder.toStdString(), e);
    broadcasttest::expectLiveStream(mp4, folder.toStdString(), e);
    // The camera picked on the panel is what went on air.
    const std::string raw = (folder + "/picture.rgb").toStdString();
    expectTheCameraOnAir(nginx.recording("demo"), {onAirSeconds / 4, onAirSeconds / 2, onAirSeconds * 3 / 4}, raw,
                         e.width, e.height, text.contains("DEVICE[0] LOST"));
    // The speakers are in the show once, with no input plugged in beside them: the tone keeps the
    // level it plays at. Recorded twice, its two copies a few samples apart would add up or
    // cancel each other out, depending on the moment each recorder started.
    const double toneRms = broadcasttest::SpeakersTone::kAmplitude / std::sqrt(2.0);
    for (const std::string& file : {nginx.recording("demo"), mp4}) {
        const broadcasttest::Pitch pitch =
            broadcasttest::measurePitch(broadcasttest::decodeSound(file, folder.toStdString(), 48000), 48000);
        EXPECT_NEAR(pitch.rms, toneRms, 0.2 * toneRms) << file;
    }
}

// What ffprobe makes of a file: per stream "codec_type,duration".
QStringList probedStreams(const QString& file, const QString& work)
{
    const std::string out = (work + "/probe.txt").toStdString();
    rtmptest::run({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,duration", "-of", "csv=p=0",
                   file.toStdString()},
                  out, out);
    return QString::fromStdString(rtmptest::readFile(out)).split('\n', Qt::SkipEmptyParts);
}

double streamSeconds(const QStringList& streams, const QString& type)
{
    for (const QString& line : streams)
        if (line.startsWith(type + ","))
            return line.section(',', 1, 1).toDouble();
    return -1.0;
}

// A new user's road under a window manager (openbox): the shipped settings, with no camera and
// no source mode of an earlier show stored (or SCREEN stored by one), the test camera picked on
// the panel, GO LIVE, STOP, the recording named. The ingest gets the camera's colour bars in
// every picture, the bar shows CAMERA pressed as the show goes on air, and a screenshot of each
// step is kept in the build folder.
struct RoadCase {
    const char* name;
    const char* storedMode; // effect_mode as an earlier show left it; none for a new user
};
void PrintTo(const RoadCase& c, std::ostream* out)
{
    *out << c.name;
}

class NewUserRoad : public FirstShowProgram, public testing::WithParamInterface<RoadCase> {};

TEST_P(NewUserRoad, UnderOpenboxThePickedCameraGoesOnAir)
{
    const RoadCase& c = GetParam();
    const std::string shots = std::string("road_") + c.name;
    // The panel shows the first camera, as for a person who never chose one.
    setGlobal({{"capture_device", ""}});
    // The source mode the panel's source buttons stored at the user's last run.
    if (c.storedMode)
        setGlobal({{"effect_mode", c.storedMode}});
    ASSERT_TRUE(startWindowManager());
    WindowBox panel;
    logIn(panel, shots);
    if (HasFatalFailure())
        return;
    pickTestCamera(panel, shots);
    if (HasFatalFailure())
        return;
    keepScreenshot(shots + "_camera_picked");

    WindowBox bar;
    goOnAir(panel, bar);
    if (HasFatalFailure())
        return;
    QThread::msleep(3000);
    keepScreenshot(shots + "_on_air");
    // CAMERA pressed, the other three released, as the show without a window manager has them.
    const QString screenshots = QStringLiteral(STREVIX_BINARY_DIR) + "/screenshots/";
    EXPECT_LE(differingPixels(screenshots + QString::fromStdString(shots) + "_on_air.png",
                              kModeButtons.translated(bar.x, bar.y),
                              QStringLiteral(STREVIX_SOURCE_DIR) + "/tests/app/reference/first_show_on_air.png",
                              kModeButtons.topLeft() + QPoint(0, 1024 - kBarHeight)),
              kModeButtons.width() * kModeButtons.height() / 500)
        << "the bar's source buttons differ from CAMERA pressed";
    QThread::msleep(3000);

    click(bar, kStopX, kStopY);
    WindowBox save;
    ASSERT_TRUE(waitForWindow(kSaveWidth, kSaveHeight, save, 30000)) << "no save-recording window\n"
                                                                      << log().toStdString();
    QThread::msleep(500);
    keepScreenshot(shots + "_stopped");
    click(save, kNameX, kNameY);
    type("The road");
    QThread::msleep(300);
    keepScreenshot(shots + "_save_recording");
    click(save, kSaveX, kSaveY);
    ASSERT_TRUE(waitFor([&] { return !isVisible(save.id); }, 10000)) << "the save-recording window stayed";
    EXPECT_TRUE(waitFor([&] { return isVisible(panel.id); }, 10000)) << "the panel stayed hidden";
    QThread::msleep(1000);
    keepScreenshot(shots + "_saved");
    expectCleanExitOnTerm();

    // What the ingest got: the camera at the level's size, from the first second to the last.
    settings::QuorvanSettings levels(data.toStdString());
    levels.reloadAll();
    const broadcasttest::Expected e =
        broadcasttest::expectedOfLevel(levels, levels.getGlobalSettings()->getSettingsLevel());
    nginx.stopServer();
    const std::string ingest = nginx.recording("demo");
    const double seconds = fileSeconds(QString::fromStdString(ingest), folder);
    ASSERT_GT(seconds, 4.0) << "the ingest got too little";
    expectTheCameraOnAir(ingest, {0.5, seconds / 2, seconds - 1.0}, (folder + "/picture.rgb").toStdString(), e.width,
                         e.height, wholeLog().contains("DEVICE[0] LOST"), screenshots.toStdString() + shots + "_ingest_");
    // The camera runs at the level's rate (in the level's shape): from one picture on air to the
    // next, its frame number moves on by one, with no picture shown twice.
    broadcasttest::expectCameraSteps(broadcasttest::cameraCounters(ingest, folder.toStdString(), 0, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(Settings, NewUserRoad,
                         testing::Values(RoadCase{"new_user", nullptr}, RoadCase{"screen_stored", "1"}),
                         [](const testing::TestParamInfo<RoadCase>& info) { return std::string(info.param.name); });

// The panel's source controls (the video source's face, the camera button beside it, the
// quality, the screen and game buttons), in panel coordinates.
const QRect kPanelSources(34, 360, 216, 64);

// A decoded picture against a screenshot of the whole screen, fitted into the picture as the
// desktop airs (its aspect kept, bars beside it): of the screen's lit pixels (the windows on it),
// the share that the picture shows within a fuzz (the desktop as it aired, less what moved
// between the two: the bar's clock and read-outs). A black or other picture shares few.
double shareLikeTheScreen(const std::string& rgb, int w, int h, const QString& screenshot)
{
    const QImage screen = QImage(screenshot).convertToFormat(QImage::Format_RGB888);
    if (screen.isNull() || rgb.size() != std::size_t(w) * h * 3)
        return 0.0;
    const QImage fitted = screen.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const int left = (w - fitted.width()) / 2, top = (h - fitted.height()) / 2;
    long lit = 0, alike = 0;
    for (int y = 0; y < fitted.height(); ++y)
        for (int x = 0; x < fitted.width(); ++x) {
            const QRgb p = fitted.pixel(x, y);
            if (qGray(p) < 40)
                continue;
            ++lit;
            const std::size_t i = (std::size_t(y + top) * w + x + left) * 3;
            alike += std::abs(int(std::uint8_t(rgb[i])) - qRed(p)) <= 40 &&
                     std::abs(int(std::uint8_t(rgb[i + 1])) - qGreen(p)) <= 40 &&
                     std::abs(int(std::uint8_t(rgb[i + 2])) - qBlue(p)) <= 40;
        }
    return lit < long(w) * h / 50 ? 0.0 : double(alike) / double(lit);
}

// A show on the test camera, SCREEN pressed on the control bar during it, STOP, and GO LIVE
// again from the panel with nothing touched: the second show airs what the panel shows after the
// first. The panel's look is told from its source controls against two looks of its own taken
// before the first show, the desktop (No Camera, as the panel opens) and the test camera picked;
// what airs is pulled back from the ingest with ffmpeg: the camera's bars, or the desktop as a
// screenshot shows it. Under openbox and without a window manager.
struct SourceModeCase {
    const char* name;
    bool windowManager;
};
void PrintTo(const SourceModeCase& c, std::ostream* out)
{
    *out << c.name;
}

class SourceModeRoad : public FirstShowProgram, public testing::WithParamInterface<SourceModeCase> {
protected:
    QString shot(const std::string& name) const
    {
        return QStringLiteral(STREVIX_BINARY_DIR) + "/screenshots/" + QString::fromStdString(shots + "_" + name) + ".png";
    }
    // Looks at the panel with the pointer resting in the screen's top-right corner, on no window
    // of the program's (no control drawn hovered), and keeps the screen as shots + "_" + name
    // once the panel's source controls are drawn: two looks in a row show them alike.
    void lookAtThePanel(const std::string& name, const WindowBox& panel)
    {
        xdo({"mousemove", "1279", "0"});
        const QString previous = folder + "/previous_look.png";
        const QRect sources = kPanelSources.translated(panel.x, panel.y);
        keepScreenshot(shots + "_" + name);
        EXPECT_TRUE(waitFor([&] {
            QFile::remove(previous);
            QFile::copy(shot(name), previous);
            keepScreenshot(shots + "_" + name);
            return differingPixels(shot(name), sources, previous, sources.topLeft()) == 0;
        }, 10000)) << "the panel's source controls keep changing";
    }
    std::string shots;
};

TEST_P(SourceModeRoad, AfterScreenOnTheBarTheNextShowAirsWhatThePanelShows)
{
    const SourceModeCase& c = GetParam();
    shots = std::string("source_mode_") + c.name;
    if (c.windowManager) {
        ASSERT_TRUE(startWindowManager());
    }
    WindowBox panel;
    logIn(panel, shots);
    if (HasFatalFailure())
        return;
    lookAtThePanel("desktop_look", panel);
    const WindowBox desktopPanel = panel;
    pickTestCamera(panel, shots);
    if (HasFatalFailure())
        return;
    xdo({"windowfocus", "--sync", panel.id});
    lookAtThePanel("camera_look", panel);
    const long looksApart = differingPixels(shot("camera_look"), kPanelSources.translated(panel.x, panel.y),
                                            shot("desktop_look"), kPanelSources.topLeft() + QPoint(desktopPanel.x, desktopPanel.y));
    ASSERT_GT(looksApart, 200) << "picking the camera did not change the panel's look";

    // The first show, on the camera; SCREEN on the bar during it.
    WindowBox bar;
    goOnAir(panel, bar);
    if (HasFatalFailure())
        return;
    QThread::msleep(1000);
    keepScreenshot(shots + "_camera_on_air");
    constexpr int kScreenX = 876, kScreenY = 48; // SCREEN, the second of the bar's source buttons
    click(bar, kScreenX, kScreenY);
    ASSERT_TRUE(waitFor([&] { return readAll(data + "strevix_global.xml").contains("<effect_mode>1</effect_mode>"); },
                        10000))
        << "SCREEN on the bar was not taken";
    QThread::msleep(2000);
    keepScreenshot(shots + "_screen_on_air");

    // STOP, the recording named, the panel back.
    click(bar, kStopX, kStopY);
    WindowBox save;
    ASSERT_TRUE(waitForWindow(kSaveWidth, kSaveHeight, save, 30000)) << "no save-recording window\n"
                                                                      << log().toStdString();
    QThread::msleep(500);
    click(save, kNameX, kNameY);
    type("Camera then screen");
    click(save, kSaveX, kSaveY);
    ASSERT_TRUE(waitFor([&] { return !isVisible(save.id); }, 10000)) << "the save-recording window stayed";
    ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 10000)) << "the panel stayed hidden";
    lookAtThePanel("after_the_show", panel);
    const QRect sources = kPanelSources.translated(panel.x, panel.y);
    const long fromDesktop = differingPixels(shot("after_the_show"), sources, shot("desktop_look"),
                                             kPanelSources.topLeft() + QPoint(desktopPanel.x, desktopPanel.y));
    const long fromCamera = differingPixels(shot("after_the_show"), sources, shot("camera_look"),
                                            kPanelSources.topLeft() + QPoint(panel.x, panel.y));
    const long alike = kPanelSources.width() * kPanelSources.height() / 100;
    const bool showsDesktop = fromDesktop >= 0 && fromDesktop <= alike;
    const bool showsCamera = fromCamera >= 0 && fromCamera <= alike;
    std::printf("the panel after the show differs from its desktop look in %ld pixels, from its camera look in %ld\n",
                fromDesktop, fromCamera);
    ASSERT_NE(showsDesktop, showsCamera) << "the panel shows neither source (or both): " << shot("after_the_show").toStdString();

    // GO LIVE again, nothing touched: what airs is what the panel shows.
    Aired aired;
    goOnAirAndPull(panel, bar, aired);
    if (HasFatalFailure())
        return;
    const broadcasttest::Expected& e = aired.level;
    const std::string& raw = aired.raw;
    const std::string& picture = aired.picture;
    keepScreenshot(shots + "_second_show");
    broadcasttest::keepPictureAsPng(raw, e.width, e.height, shot("second_show_pulled").toStdString());
    if (showsCamera) {
        EXPECT_TRUE(showsTheCameraBars(picture, e.width, e.height)) << "the panel shows the camera, the desktop airs";
    } else {
        EXPECT_FALSE(showsTheCameraBars(picture, e.width, e.height)) << "the panel shows the desktop, the camera airs";
        const double share = shareLikeTheScreen(picture, e.width, e.height, shot("second_show"));
        std::printf("the desktop's windows are on air in %.0f %% of their pixels\n", 100.0 * share);
        EXPECT_GE(share, 0.5) << "the picture on air is not the desktop: " << shot("second_show_pulled").toStdString();
    }
    expectCleanExitOnTerm();
}

INSTANTIATE_TEST_SUITE_P(Desktops, SourceModeRoad,
                         testing::Values(SourceModeCase{"no_window_manager", false}, SourceModeCase{"openbox", true}),
                         [](const testing::TestParamInfo<SourceModeCase>& info) { return std::string(info.param.name); });

// A new user's show with a tone playing on the sound server's speakers, the sound settings as
// shipped (no device chosen in the mixer, the automatic mix on): the ingest and the recording
// carry sound well above silence, the tone of the device that mode records. On the desktop
// that is the speakers; on the camera the panel offers first it is the default input, a
// microphone that hears a tone of its own (the automatic mix takes the speakers out of a camera
// show).
struct FreshSoundCase {
    const char* name;
    const char* camera; // capture_device: "" the first camera, as for a person who never chose one
    bool microphone;    // the sound server's default input: a source that plays kMicrophoneHz
    double toneHz;      // what the show carries
};
constexpr double kMicrophoneHz = 440.0;
void PrintTo(const FreshSoundCase& c, std::ostream* out)
{
    *out << c.name;
}

class FreshUserSound : public FirstShowProgram, public testing::WithParamInterface<FreshSoundCase> {
protected:
    FreshUserSound() : FirstShowProgram(Sound::FreshUsersDevices) {}
};

TEST_P(FreshUserSound, TheShowCarriesTheSoundOfTheDefaultDevices)
{
    const FreshSoundCase& c = GetParam();
    if (c.microphone) {
        ASSERT_GE(sound->pulse.loadModule("module-sine-source source_name=strevix_microphone rate=48000 frequency=" +
                                          std::to_string(int(kMicrophoneHz))),
                  0);
        ASSERT_EQ(sound->pulse.pactl("set-default-source strevix_microphone"), 0);
    }
    // The camera the user picked in the panel's video-source list.
    setGlobal({{"capture_device", c.camera}});
    WindowBox panel;
    logIn(panel, std::string("fresh_sound_") + c.name);
    if (HasFatalFailure())
        return;
    const QString ingest = goLiveOn(panel);
    if (HasFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return fileSeconds(ingest, folder) > 6.0; }, 60000))
        << "the show did not reach the ingest\n" << log().toStdString();
    keepScreenshot(std::string("fresh_sound_") + c.name + "_on_air");
    expectCleanExitOnTerm();
    checkTheShowsSound(ingest, [&](const broadcasttest::Loudness& l, const broadcasttest::Pitch& pitch) {
        // Silence decodes at about -91 dB; the speakers' tone plays at -15 dB (its mean).
        EXPECT_LT(l.mean, 0.5) << "no sound decodes";
        EXPECT_GT(l.mean, -30.0) << "the show is silent";
        EXPECT_NEAR(pitch.frequency, c.toneHz, 0.15 * c.toneHz) << "not the sound of the mode's device";
    });
}

INSTANTIATE_TEST_SUITE_P(Sources, FreshUserSound,
                         testing::Values(FreshSoundCase{"first_camera", "", true, kMicrophoneHz},
                                         FreshSoundCase{"desktop", "none", false, broadcasttest::SpeakersTone::kFrequency}),
                         [](const testing::TestParamInfo<FreshSoundCase>& info) { return std::string(info.param.name); });

// The test camera and the sound devices chosen, the game button, then the screen button (the way
// out of game mode): the desktop airs alone, yet the stored camera and sound devices are the
// user's own still, and picking the camera again airs it with them.
TEST_F(FirstShowProgram, GameModeThenTheScreenButtonKeepsTheChosenCameraAndSoundDevices)
{
    constexpr int kScreenButtonX = 209, kGameButtonX = 234, kSourceButtonsY = 410;
    const auto stored = [&](const char* key) {
        const QRegularExpression element(QStringLiteral("<%1>([^<]*)</%1>").arg(key));
        return element.match(readAll(data + "strevix_global.xml")).captured(1);
    };
    WindowBox panel;
    logIn(panel, "screen_keeps_devices");
    if (HasFatalFailure())
        return;
    pickTestCamera(panel, "screen_keeps_devices");
    if (HasFatalFailure())
        return;
    // Game mode stores every setting: the camera and the sound devices the mixer took for it.
    click(panel, kGameButtonX, kSourceButtonsY);
    ASSERT_TRUE(waitFor([&] { return stored("capture_game") == "true"; }, 10000)) << "game mode did not go on";
    const QString camera = stored("capture_device"), sound = stored("audio_devices");
    ASSERT_TRUE(!camera.isEmpty() && camera != "none") << "the picked camera was not stored";
    ASSERT_FALSE(sound.isEmpty());
    click(panel, kScreenButtonX, kSourceButtonsY);
    ASSERT_TRUE(waitFor([&] { return log().contains("GameCaptureCommander::DisableGameModeCmd"); }, 10000));
    ASSERT_TRUE(waitFor([&] { return stored("capture_game") == "false"; }, 5000));
    keepScreenshot("screen_keeps_devices_after_screen");
    EXPECT_EQ(stored("capture_device").toStdString(), camera.toStdString()) << "the screen button forgot the chosen camera";
    EXPECT_EQ(stored("audio_devices").toStdString(), sound.toStdString()) << "the screen button changed the stored sound devices\n" << log().toStdString();

    // The camera picked again airs, with the same devices.
    pickTestCamera(panel, "screen_keeps_devices_again");
    if (HasFatalFailure())
        return;
    WindowBox bar;
    Aired aired;
    goOnAirAndPull(panel, bar, aired);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(showsTheCameraBars(aired.picture, aired.level.width, aired.level.height))
        << "the camera picked again does not air";
    EXPECT_EQ(stored("capture_device").toStdString(), camera.toStdString());
    EXPECT_EQ(stored("audio_devices").toStdString(), sound.toStdString());
    expectCleanExitOnTerm();
}

// A machine with no microphone: the sound server's only source is its one sink's monitor (the
// default source), a tone file plays into the sink, and a new user goes live with the panel's
// first offer (the first camera: a camera show, whose automatic mix would take the speakers out
// for the microphone) or on the desktop. The default input fails to open; the speakers' row must
// still carry the sink's sound to the ingest and the recording at the level the sink's monitor
// plays it (within 3 dB).
struct NoMicrophoneCase {
    const char* name;
    const char* camera; // capture_device: "" the first camera, as for a person who never chose one
};
void PrintTo(const NoMicrophoneCase& c, std::ostream* out)
{
    *out << c.name;
}

class NoMicrophoneSound : public FirstShowProgram, public testing::WithParamInterface<NoMicrophoneCase> {
protected:
    NoMicrophoneSound() : FirstShowProgram(Sound::FreshUsersDevices) {}

    // The names of the server's sources, one a line of `pactl list short sources`.
    std::vector<std::string> sourceNames() const
    {
        const std::string out = folder.toStdString() + "/sources.txt";
        rtmptest::run({"pactl", "list", "short", "sources"}, out);
        std::vector<std::string> names;
        std::istringstream rows(rtmptest::readFile(out));
        for (std::string row; std::getline(rows, row);) {
            std::istringstream fields(row);
            std::string index, name;
            if (fields >> index >> name)
                names.push_back(name);
        }
        return names;
    }
    std::string pactlOutput(const std::vector<std::string>& args) const
    {
        const std::string out = folder.toStdString() + "/pactl.txt";
        std::vector<std::string> argv = {"pactl"};
        argv.insert(argv.end(), args.begin(), args.end());
        rtmptest::run(argv, out);
        return rtmptest::readFile(out);
    }
    // The level (dB of full scale, RMS) of two seconds of what the sink's monitor plays now.
    double monitorLevel()
    {
        const std::string raw = folder.toStdString() + "/monitor.raw";
        std::remove(raw.c_str());
        const pid_t rec = rtmptest::spawn({"parec", "-d", "strevix_sink.monitor", "--raw", "--format=s16le",
                                           "--rate=48000", "--channels=2", "--latency-msec=20"},
                                          raw);
        if (rec < 0)
            return 1.0;
        constexpr std::size_t kBytes = 48000 * 4 * 3; // the first second is left out: the stream's start
        waitFor([&] { return QFileInfo(QString::fromStdString(raw)).size() >= qint64(kBytes); }, 30000);
        rtmptest::stop(rec);
        const std::string bytes = rtmptest::readFile(raw);
        if (bytes.size() < kBytes)
            return 1.0;
        double sum = 0;
        std::size_t n = 0;
        for (std::size_t at = 48000 * 4; at + 1 < kBytes; at += 2, ++n) {
            int16_t v;
            std::memcpy(&v, bytes.data() + at, 2);
            sum += double(v) * v;
        }
        return 10.0 * std::log10(sum / n / (32768.0 * 32768.0));
    }
};

TEST_P(NoMicrophoneSound, TheSpeakersAirAtTheSinksLevelWhenTheDefaultInputFails)
{
    // The sink's monitor is the server's one source: no microphone.
    ASSERT_EQ(sourceNames(), std::vector<std::string>{"strevix_sink.monitor"});
    ASSERT_NE(pactlOutput({"info"}).find("Default Source: strevix_sink.monitor"), std::string::npos);
    // A tone file played into the sink, as a person's music player would (0.35 of full scale:
    // -12.1 dB RMS), in place of the fixture's own tone.
    sound->tone.stop();
    const std::string tone = folder.toStdString() + "/tone.wav";
    ASSERT_EQ(rtmptest::run({"ffmpeg", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                             "aevalsrc=0.35*sin(2*PI*1000*t)|0.35*sin(2*PI*1000*t):s=48000:d=120", "-y", tone}),
              0);
    const pid_t player = rtmptest::spawn({"paplay", tone});
    ASSERT_GT(player, 0);
    // The camera the user picked in the panel's video-source list.
    setGlobal({{"capture_device", GetParam().camera}});
    WindowBox panel;
    logIn(panel, std::string("no_microphone_") + GetParam().name);
    if (HasFatalFailure())
        return;
    const QString ingest = goLiveOn(panel);
    if (HasFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return fileSeconds(ingest, folder) > 3.0; }, 60000))
        << "the show did not reach the ingest\n" << log().toStdString();
    // The studio records the monitor, and what the monitor plays meanwhile is the sink's level.
    EXPECT_NE(pactlOutput({"list", "source-outputs"}).find("Strevix recorder"), std::string::npos);
    const double sinkLevel = monitorLevel();
    std::printf("the sink's monitor: %.1f dB\n", sinkLevel);
    EXPECT_NEAR(sinkLevel, -12.1, 1.0) << "the tone does not play into the sink";
    ASSERT_TRUE(waitFor([&] { return fileSeconds(ingest, folder) > 8.0; }, 60000)) << log().toStdString();
    EXPECT_TRUE(log().contains("GetDefaultAudioEndpoint for eCapture")) << "a default input opened: not the case here";
    expectCleanExitOnTerm();
    rtmptest::stop(player);
    checkTheShowsSound(ingest, [&](const broadcasttest::Loudness& l, const broadcasttest::Pitch& pitch) {
        EXPECT_NEAR(l.mean, sinkLevel, 3.0) << "the show does not carry the sink's sound at its level";
        EXPECT_NEAR(pitch.frequency, 1000.0, 150.0) << "not the sink's tone";
    });
}

INSTANTIATE_TEST_SUITE_P(PanelChoices, NoMicrophoneSound,
                         testing::Values(NoMicrophoneCase{"first_camera", ""}, NoMicrophoneCase{"desktop", "none"}),
                         [](const testing::TestParamInfo<NoMicrophoneCase>& info) { return std::string(info.param.name); });

// The control bar's frames-per-second read-out during a Medium + Mobile show of the desktop
// tells the rate of the level's own stream (Medium, 30 a second), as the log says it shows.
TEST_F(FirstShowProgram, TheFrameRateReadOutOfAMediumAndMobileShowIsAboutThirty)
{
    // The level a user picks in the main panel's quality list.
    setGlobal({{"settings_level", QString::number(settings::LevelMediumMobile)}});
    WindowBox panel;
    logIn(panel, "medium_mobile");
    if (HasFatalFailure())
        return;
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
    const QString line = "BroadcastDialogCommander: the frames-per-second read-out shows ";
    const auto lastShown = [&] {
        const QString text = wholeLog();
        const qsizetype at = text.lastIndexOf(line);
        return at < 0 ? QString() : text.mid(at + line.size()).section('\n', 0, 0).trimmed();
    };
    // The read-out settles within some seconds on air, and stays.
    const auto aboutThirty = [&] {
        bool number = false;
        const double shown = lastShown().toDouble(&number);
        return number && shown >= 27.0 && shown <= 31.0;
    };
    EXPECT_TRUE(waitFor(aboutThirty, 20000)) << "the read-out shows " << lastShown().toStdString();
    const QString medium = QString::fromStdString(nginx.recording("demo_med"));
    ASSERT_TRUE(waitFor([&] { return fileSeconds(medium, folder) > 10.0; }, 60000)) << "the show stalled";
    EXPECT_TRUE(aboutThirty()) << "ten seconds on air the read-out shows " << lastShown().toStdString();
    keepScreenshot("medium_mobile_on_air");

    // The quality adviser judges each stream against its own level's rate (Mobile airs 15 a
    // second by design): two checks of both streams, and no advice while each keeps its rate.
    static const QRegularExpression check(R"(Check Quality Suggestion m_required_fps\((\d+)\) - act_fps\((\d+)\))");
    const auto checks = [&] {
        std::vector<std::pair<int, int>> found; // required, actual
        for (const QRegularExpressionMatch& m : check.globalMatch(wholeLog()))
            found.emplace_back(m.captured(1).toInt(), m.captured(2).toInt());
        return found;
    };
    ASSERT_TRUE(waitFor([&] { return checks().size() >= 4; }, 40000)) << log().toStdString();
    bool mobileJudged = false, shortOfItsOwn = false;
    for (const auto& [required, actual] : checks()) {
        mobileJudged = mobileJudged || required == 15;
        shortOfItsOwn = shortOfItsOwn || (actual > 0 && actual < required);
        EXPECT_FALSE(required == 30 && actual <= 16) << "Mobile's 15 judged against Medium's 30";
    }
    EXPECT_TRUE(mobileJudged) << log().toStdString();
    if (!shortOfItsOwn) {
        EXPECT_FALSE(wholeLog().contains("the user is shown the suggestion")) << log().toStdString();
    }
    for (const char* stream : {"demo_med", "demo_mobile"})
        EXPECT_GT(QFileInfo(QString::fromStdString(nginx.recording(stream))).size(), 0) << stream << " did not air";
    expectCleanExitOnTerm();
}

// When the log line of `marker` was written (its time stamp), invalid when there is none.
QDateTime loggedAt(const QString& log, const QString& marker)
{
    const qsizetype at = log.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype lineStart = log.lastIndexOf('\n', at) + 1;
    // "INFO - MM.dd.yyyy HH:mm:ss.zzz  text"
    const QString stamp = log.mid(lineStart, at - lineStart).section(" - ", 1).trimmed();
    return QDateTime::fromString(stamp, "MM.dd.yyyy HH:mm:ss.zzz");
}

// The program killed with SIGKILL while it records, at the file's opening, early in the show
// and well into it: the next start completes the recording from what was on disk and tells the
// user, leaving a file that ffprobe, ffmpeg and GStreamer read and that misses at most the last
// second on air before the kill (the time on air as the log tells it); where nothing could be
// kept, it says so.
class KilledShowProgram : public FirstShowProgram, public ::testing::WithParamInterface<int> {};

TEST_P(KilledShowProgram, TheNextStartRecoversTheRecording)
{
    const int onAirBeforeKillMs = GetParam(); // 0: as soon as the file is opened
    WindowBox panel;
    prepareShow(panel, "killed_show");
    if (HasFatalFailure())
        return;
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return log().contains("RTMPFileWriterCommander: Open mp4 File"); }, 30000))
        << log().toStdString();
    const QString onAirLine = "Send ResetReconnectCmd command";
    double onAirSeconds = 0.0;
    if (onAirBeforeKillMs > 0) {
        ASSERT_TRUE(waitFor([&] { return log().contains(onAirLine); }, 30000)) << "not on air\n" << log().toStdString();
        const QDateTime onAir = loggedAt(log(), onAirLine);
        ASSERT_TRUE(onAir.isValid()) << log().toStdString();
        waitFor([&] { return onAir.msecsTo(QDateTime::currentDateTime()) >= onAirBeforeKillMs; }, 60000);
        onAirSeconds = onAir.msecsTo(QDateTime::currentDateTime()) / 1000.0;
    }
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(10000));
    const QStringList killed = mp4FilesIn(videos);
    // At the opening the kill may come after the description of the file's tables is written
    // and before the file itself is.
    const qsizetype fewest = onAirBeforeKillMs == 0 ? 0 : 1;
    ASSERT_TRUE(killed.size() >= fewest && killed.size() <= 1) << killed.join(", ").toStdString();
    if (!killed.isEmpty()) {
        EXPECT_LT(streamSeconds(probedStreams(videos + "/" + killed.front(), folder), "video"), 0.0)
            << "the killed file reads already";
    }
    nginx.stopServer();
    const double ingested = fileSeconds(QString::fromStdString(nginx.recording("demo")), folder);

    const qsizetype firstRun = log().size();
    startProgram();
    // A kill inside a camera's enumeration (the device monitor enumerates during the show too)
    // leaves that camera marked as one that crashed the program: the next start asks about it
    // first, in a box that holds the start-up until it is answered. The user answers Retry.
    const auto asked = [&] { return log().mid(firstRun).contains("execCommand(MessageBoxCmd)"); };
    const auto recovered = [&] { return log().mid(firstRun).contains("Mp4Recovery: "); };
    ASSERT_TRUE(waitFor([&] { return recovered() || asked(); }, 60000)) << log().toStdString();
    if (!recovered() && asked()) {
        // The start-up's wait box stays under the question.
        WindowBox question;
        ASSERT_TRUE(waitFor([&] {
            for (const WindowBox& w : visibleWindows())
                if (w.width != kWaitBoxWidth || w.height != kWaitBoxHeight)
                    question = w;
            return !question.id.isEmpty();
        }, 30000)) << "no question shown";
        keepScreenshot("killed_show_camera_question");
        clickAnswer(question, 0);
    }
    ASSERT_TRUE(waitFor(recovered, 60000)) << log().toStdString();
    const qsizetype recoveryAt = log().indexOf("Mp4Recovery: ", firstRun);
    const QStringList left = QDir(videos).entryList(QDir::Files);
    for (const QString& name : left)
        EXPECT_FALSE(name.endsWith(".hdr_tmp")) << "left behind: " << name.toStdString();
    // Recovered or lost, the user is told, in a box of its own.
    EXPECT_TRUE(waitFor([&] { return log().indexOf("MessageBoxCmd", recoveryAt) > 0; }, 30000))
        << log().toStdString();
    QThread::msleep(1000);
    if (onAirBeforeKillMs == 0 && left.isEmpty()) {
        // Killed before a sample was handed over: nothing to recover, and no empty file left.
        EXPECT_TRUE(log().contains(killed.isEmpty() ? "was never created" : "holds no sample")) << log().toStdString();
        keepScreenshot("killed_early_lost_box");
    } else {
        ASSERT_EQ(left, killed);
        EXPECT_TRUE(log().contains("Mp4Recovery: Recovered the interrupted recording")) << log().toStdString();
        keepScreenshot(onAirBeforeKillMs > 0 ? "killed_show_recovered_box" : "killed_early_recovered_box");
        const QString file = videos + "/" + left.front();
        const QStringList streams = probedStreams(file, folder);
        const double video = streamSeconds(streams, "video"), audio = streamSeconds(streams, "audio");
        std::printf("on air %.2f s before the kill; recovered video %.2f s, audio %.2f s; the ingest had %.2f s\n",
                    onAirSeconds, video, audio, ingested);
        EXPECT_GE(video, 0.0) << streams.join("; ").toStdString();
        if (onAirBeforeKillMs > 0) {
            // What the encoder still held at the kill never reached the recorder: on a machine
            // of many processors its frame threads hold most of a second at the shipped levels
            // (one picture each). Besides that the recorder loses at most the tables' last
            // quarter second of what it was given, so the recording holds what the ingest got.
            constexpr double kEncoderAndTables = 1.5;
            // On a loaded machine the whole show runs behind the clock, the ingest's as much as
            // the recorder's: what the ingest lacked beyond the encoder's second is not the
            // recorder's loss.
            const double behind = ingested > 0 ? std::max(0.0, onAirSeconds - ingested - 1.0) : 0.0;
            const double least = onAirSeconds - kEncoderAndTables - behind;
            EXPECT_GT(video, 0.0) << "what reached the recorder was lost";
            EXPECT_GE(video, least) << "on air " << onAirSeconds << ", the ingest " << ingested << "; "
                                    << streams.join("; ").toStdString();
            EXPECT_LE(video, onAirSeconds + 0.5) << streams.join("; ").toStdString();
            EXPECT_GE(audio, least) << "on air " << onAirSeconds << ", the ingest " << ingested << "; "
                                    << streams.join("; ").toStdString();
            if (ingested > 0) {
                EXPECT_GE(video, ingested - 0.3) << "the ingest had " << ingested;
            }
        }
        std::string errors;
        EXPECT_TRUE(rtmptest::decodesCleanly(file.toStdString(), (folder + "/decode.txt").toStdString(), errors))
            << errors;
        if (!QStandardPaths::findExecutable("gst-launch-1.0").isEmpty() && audio > 0) {
            EXPECT_TRUE(mp4test::gstreamerDecodes(file.toStdString(), folder.toStdString(), errors)) << errors;
        }
    }
    expectCleanExitOnTerm();
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledShowProgram, ::testing::Values(0, 1500, 15000),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 0      ? std::string("AtTheFileOpening")
                                    : info.param < 5000 ? std::string("EarlyInTheShow")
                                                         : std::string("WellIntoTheShow");
                         });

// The recording's MP4 files anywhere under the folder (a chunked show keeps its chunks in
// <stream>/mp4/), with their sizes.
std::map<QString, qint64> mp4FilesUnder(const QString& folder)
{
    std::map<QString, qint64> out;
    for (QDirIterator it(folder, {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        out[it.filePath()] = it.fileInfo().size();
    }
    return out;
}

// The program killed with SIGKILL the moment a chunked recording cuts its third chunk (the file
// of the fourth appears): the chunks closed before stay as they were, the chunk being opened is
// completed or, empty, removed at the next start, and together they hold the show up to the
// last second before the kill.
TEST_F(FirstShowProgram, AKillDuringAChunkCutLosesAtMostTheLastSecond)
{
    // Chunked recording is in no window (the service's configuration of a channel).
    setGlobal({
        {"enableMP4chunks", "true"},
        {"enableMp4Convert", "true"},
    });
    WindowBox panel;
    prepareShow(panel, "killed_chunk_cut");
    if (HasFatalFailure())
        return;
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return log().contains("RTMPFileWriterCommander: Open mp4 File"); }, 30000))
        << log().toStdString();
    QElapsedTimer recording;
    recording.start();
    ASSERT_TRUE(waitFor([&] { return log().contains("Send ResetReconnectCmd command"); }, 30000))
        << "not on air\n" << log().toStdString();
    // The cut is caught as its new file appears, often before its header is on disk: the folder
    // is looked at far more often than the log would show it.
    constexpr size_t kChunksAtTheKill = 4;
    QElapsedTimer waited;
    waited.start();
    while (mp4FilesUnder(videos).size() < kChunksAtTheKill && waited.elapsed() < 60000)
        QThread::msleep(5);
    ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
    const double recordedSeconds = recording.elapsed() / 1000.0;
    ASSERT_TRUE(program.waitForFinished(10000));
    const std::map<QString, qint64> atTheKill = mp4FilesUnder(videos);
    ASSERT_GE(atTheKill.size(), kChunksAtTheKill) << "no chunk cut within a minute\n" << log().toStdString();
    // The chunks the recorder had closed, as they were at the kill.
    std::map<QString, qint64> closed;
    for (const auto& [path, size] : atTheKill)
        if (log().contains("RTMPFileWriterCommander: Closed mp4 File " + path + "\n"))
            closed[path] = size;
    ASSERT_GE(closed.size(), kChunksAtTheKill - 1) << log().toStdString();
    nginx.stopServer();
    const double ingested = fileSeconds(QString::fromStdString(nginx.recording("demo")), folder);

    startProgram();
    ASSERT_TRUE(waitFor([&] { return log().contains("Mp4Recovery: "); }, 60000)) << log().toStdString();
    for (QDirIterator it(videos, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        EXPECT_FALSE(it.next().contains(".hdr_tmp")) << "left behind: " << it.filePath().toStdString();
    const std::map<QString, qint64> after = mp4FilesUnder(videos);
    for (const auto& [path, size] : closed) {
        ASSERT_EQ(after.count(path), 1u) << "a closed chunk is gone: " << path.toStdString();
        EXPECT_EQ(after.at(path), size) << "a closed chunk was touched: " << path.toStdString();
    }
    EXPECT_LE(after.size(), atTheKill.size());
    double video = 0.0, audio = 0.0;
    for (const auto& [path, size] : after) {
        SCOPED_TRACE(path.toStdString());
        const QStringList streams = probedStreams(path, folder);
        EXPECT_GT(streamSeconds(streams, "video"), 0.0) << streams.join("; ").toStdString();
        video += std::max(0.0, streamSeconds(streams, "video"));
        audio += std::max(0.0, streamSeconds(streams, "audio"));
        std::string errors;
        EXPECT_TRUE(rtmptest::decodesCleanly(path.toStdString(), (folder + "/decode.txt").toStdString(), errors))
            << errors;
    }
    ASSERT_GT(ingested, 1.0) << "the ingest got nothing";
    EXPECT_GE(video, ingested - 1.0) << "ingested " << ingested;
    EXPECT_LE(video, recordedSeconds + 1.0);
    EXPECT_GE(audio, ingested - 1.5) << "ingested " << ingested;
    expectCleanExitOnTerm();
}

// A show cut into converted chunks whose uploads go to a server that takes the first request
// and never answers: the show goes on to the ingest, and the program still ends within a few
// seconds of SIGTERM, telling which uploads it gave up.
TEST_F(FirstShowProgram, AStalledUploadServerNeitherStallsTheShowNorHoldsTheExit)
{
    uploadtest::UploadService uploads("silent");
    ASSERT_TRUE(uploads.ready());
    exportChunksTo(uploads);
    WindowBox panel;
    prepareShow(panel, "stalled_upload");
    if (HasFatalFailure())
        return;
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("Send ResetReconnectCmd command"); }, 30000))
        << "not on air\n" << wholeLog().right(20000).toStdString();
    ASSERT_TRUE(waitFor([&] { return uploads.posts() >= 1; }, 60000)) << "no chunk upload reached the server\n"
                                                                       << wholeLog().right(20000).toStdString();
    // The upload hangs; the show keeps reaching the ingest, chunk after chunk.
    const QString ingest = QString::fromStdString(nginx.recording("demo"));
    const qint64 before = QFileInfo(ingest).size();
    const int cutsBefore = int(wholeLog().count("RTMPFileWriterCommander: Open mp4 File"));
    EXPECT_TRUE(waitFor([&] {
        return QFileInfo(ingest).size() > before + 20000 &&
               int(wholeLog().count("RTMPFileWriterCommander: Open mp4 File")) > cutsBefore;
    }, 20000)) << "the show stalled behind the upload";
    ASSERT_EQ(uploads.posts(), 1) << "the first upload still hangs";

    // STOP on the bar ends the show (its last chunk joins the queue), then the session ends.
    WindowBox bar;
    ASSERT_TRUE(waitForWindow(1280, kBarHeight, bar, 10000)) << "no control bar\n" << wholeLog().right(20000).toStdString();
    click(bar, kStopX, kStopY);
    ASSERT_TRUE(waitFor([&] { return wholeLog().contains("RTMPFileWriterCommander::OnStopCommandPacket() leave"); }, 30000))
        << wholeLog().right(20000).toStdString();
    QElapsedTimer exit;
    exit.start();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    // Launched again while it ends (its uploads have seconds left), the program is refused: the
    // first one holds its instance lock until it has done everything but return.
    QProcess again;
    again.setProcessEnvironment(program.processEnvironment());
    again.setProcessChannelMode(QProcess::MergedChannels);
    testpeer::startAsPeer(again);
    again.start(STREVIX_PROGRAM, {});
    ASSERT_TRUE(again.waitForStarted(10000));
    const bool refused = again.waitForFinished(30000);
    const bool whileEnding = program.state() != QProcess::NotRunning;
    if (!refused) {
        again.kill();
        again.waitForFinished(5000);
    }
    const QString answer = QString::fromUtf8(again.readAll());
    EXPECT_TRUE(refused) << "a second program ran beside the ending one";
    if (whileEnding)
        EXPECT_TRUE(answer.contains("second application instance can not run")) << answer.toStdString();
    else
        std::printf("the relaunch ended after the first program: not a check of its lock\n");
    ASSERT_TRUE(program.waitForFinished(60000));
    // The uploads get five seconds; the rest of the end takes a few more on a loaded machine.
    EXPECT_LT(exit.elapsed(), 20000) << "the exit waited for the stalled server";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    const QString text = wholeLog();
    const int dropped = int(text.indexOf("uploads are dropped at the end"));
    EXPECT_GE(dropped, 0) << text.toStdString();
    EXPECT_LT(dropped, int(text.indexOf("------- PROGRAM END -------"))) << "the uploads end before the program";
}

// A show exported in converted chunks and uploaded, as the settings turn it on (enableMP4chunks,
// enableMp4Convert, PostChunkToHttp and its server, none of them in Preferences): after STOP,
// every level's live and archive playlist and, on a multi-stream level, the master playlists
// play to their end in ffprobe and ffmpeg, from the save folder and from the tree the upload
// service received, served over HTTP; that tree is the save folder's, less the MP4 chunks and
// the manifests, whose chunks are beside them on the disk.
namespace fs = std::filesystem;

struct ChunkShowCase {
    const char* name;
    int level;
    size_t levels;
};
class ChunkShowProgram : public FirstShowProgram, public ::testing::WithParamInterface<ChunkShowCase> {};

TEST_P(ChunkShowProgram, EveryPlaylistPlaysToTheEndFromTheDiskAndAsUploaded)
{
    const ChunkShowCase& c = GetParam();
    uploadtest::UploadService uploads("ok");
    ASSERT_TRUE(uploads.ready());
    // The level a user picks in the main panel's quality list.
    setGlobal({{"settings_level", QString::number(c.level)}});
    exportChunksTo(uploads);
    WindowBox panel;
    logIn(panel, std::string("chunk_show_") + c.name);
    if (HasFatalFailure())
        return;
    click(panel, kGoLiveX, kGoLiveY);
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
    const std::string save = videos.toStdString();
    // A level's folder holds its chunks in mp4/ and its transport streams in ts/.
    const auto levelFolders = [&] {
        std::vector<std::string> out;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(save, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_directory() && it->path().filename() == "ts")
                out.push_back(it->path().parent_path().string());
        return out;
    };
    const auto listedEverywhere = [&](size_t chunks) {
        const std::vector<std::string> folders = levelFolders();
        if (folders.size() != c.levels)
            return false;
        for (const std::string& f : folders)
            if (chunkplayback::listed(f + "/archive.m3u8").size() < chunks)
                return false;
        return true;
    };
    ASSERT_TRUE(waitFor([&] { return listedEverywhere(2); }, 90000))
        << "no two chunks listed in every level's playlist\n" << wholeLog().right(20000).toStdString();

    WindowBox bar;
    ASSERT_TRUE(waitForWindow(1280, kBarHeight, bar, 10000)) << "no control bar\n" << log().toStdString();
    click(bar, kStopX, kStopY);
    const auto ended = [&] {
        for (const std::string& f : levelFolders()) {
            const std::string text = rtmptest::readFile(f + "/archive.m3u8");
            if (text.size() < 14 || text.substr(text.size() - 14) != "#EXT-X-ENDLIST")
                return false;
        }
        return true;
    };
    ASSERT_TRUE(waitFor(ended, 60000)) << "the stop did not end every archive\n" << wholeLog().right(20000).toStdString();
    const std::string tree = folder.toStdString() + "/received";
    const auto received = [&] {
        fs::remove_all(tree);
        fs::create_directories(tree);
        chunkplayback::receivedTree(uploads, tree);
        return chunkplayback::filesUnder(tree);
    };
    EXPECT_TRUE(waitFor([&] { return chunkplayback::sameTree(received(), chunkplayback::filesUnder(save)); }, 60000));
    chunkplayback::expectSameTree(received(), chunkplayback::filesUnder(save));
    uploadtest::HttpFolderPeer web(tree);
    ASSERT_TRUE(web.ready()) << web.errorLog();

    // The levels in the order the master playlists give them.
    std::vector<std::string> levels = levelFolders();
    std::string top;
    if (c.levels > 1) {
        top = fs::path(levels.front()).parent_path().string();
        levels.clear();
        for (const std::string& address : chunkplayback::listed(top + "/archive.m3u8"))
            levels.push_back(top + "/" + fs::path(address).parent_path().string());
        ASSERT_EQ(levels.size(), c.levels) << rtmptest::readFile(top + "/archive.m3u8");
        EXPECT_EQ(chunkplayback::manifestChunks(top + "/live.f4m").size(), c.levels);
    }
    std::vector<std::string> manifests;
    for (const std::string& l : levels)
        manifests.push_back(l + "/live.f4m");
    if (!top.empty())
        manifests.push_back(top + "/live.f4m");
    for (const std::string& m : manifests)
        for (const std::string& chunk : chunkplayback::manifestChunks(m))
            EXPECT_TRUE(fs::is_regular_file(chunk)) << m << " names " << chunk;
    const std::string work = folder.toStdString() + "/playback";
    fs::create_directories(work);
    const std::vector<chunkplayback::Playback> playbacks = chunkplayback::showPlaylists(
        save, levels, top, [&web](const std::string& path) { return web.url(path); },
        [&work](const std::string& playlist) { return chunkplayback::listedPictures(playlist, work); });
    chunkplayback::allPlayToTheEnd(playbacks, work);

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
}

INSTANTIATE_TEST_SUITE_P(Levels, ChunkShowProgram,
                         ::testing::Values(ChunkShowCase{"SingleLevel", settings::LevelMobile, 1},
                                           ChunkShowCase{"MediumAndMobile", settings::LevelMediumMobile, 2}),
                         [](const testing::TestParamInfo<ChunkShowCase>& info) { return std::string(info.param.name); });

} // namespace
