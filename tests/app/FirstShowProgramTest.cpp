// A person's first show in the real program, with nothing done inside it: log in through the login
// window, pick a quality and the test camera on the main panel, GO LIVE with the mouse, watch the
// panel and the control bar on air, STOP on the bar, name the recording in the save-recording
// window. The ingest (nginx) must have received the show, the recording folder must hold it under
// the new name, and the program must end cleanly with no password in its log or settings.
#include "tests/app/ShowProgramUnderTest.h"
#include "tests/broadcast/LiveStreamCheck.h"

#include "core/settings/QuorvanSettings.h"
#include "core/text/Base64Xml.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace programtest;

namespace {

// The main panel and its controls, in window coordinates.
constexpr int kQualityX = 100, kQualityY = 410;      // the quality combo's face
constexpr int kVideoSourceX = 160, kVideoSourceY = 13; // the video-source combo's face (its own window)
constexpr int kRowHeight = 14; // the rows of an open combo's list
constexpr int kGoLiveX = 196, kGoLiveY = 240;
// The control bar along the screen's bottom edge and its STOP button.
constexpr int kBarHeight = 96;
constexpr int kStopX = 267, kStopY = 40;
constexpr int kReadOutsWidth = 225; // the preview and the read-outs, left of STOP
// The save-recording window, its name field and SAVE RECORDING.
constexpr int kSaveWidth = 420, kSaveHeight = 200;
constexpr int kNameX = 200, kNameY = 102;
constexpr int kSaveX = 299, kSaveY = 161;

QStringList mp4FilesIn(const QString& folder)
{
    return QDir(folder).entryList({"*.mp4"}, QDir::Files, QDir::Name);
}

class FirstShowProgram : public ShowProgram {
protected:
    FirstShowProgram() : ShowProgram("first-show-program") {}

    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        videos = folder + "/videos";
        ASSERT_TRUE(QDir().mkpath(videos));
        setGlobal({
            // Recording to a file of the person's own, and on the service, whose recording gets
            // its name after the show.
            {"savetofile", "true"},
            {"video_save_folder", QString::fromStdString(encodeBase64Xml(videos.toStdString()))},
            {"autorecord", "true"},
            // The camera is picked on the panel.
            {"effect_mode", "2"},
        });
    }

    // Opens a combo with a click on its face at (x, y) and clicks the row of its list: a Qt combo's
    // list is a new window with its rows from its top; the skin's own combo grows its window
    // downward, its rows starting under the face. Rows are kRowHeight high.
    bool pickFromList(const WindowBox& combo, int x, int y, int row, const std::string& shot)
    {
        const std::vector<WindowBox> before = visibleWindows();
        click(combo, x, y);
        WindowBox list;
        int rowsFrom = 0;
        const bool opened = waitFor([&] {
            for (const WindowBox& box : visibleWindows()) {
                const auto known = std::find_if(before.begin(), before.end(),
                                                [&](const WindowBox& old) { return old.id == box.id; });
                if (known == before.end()) {
                    list = box;
                    rowsFrom = 0;
                    return true;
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

    QString videos;
};

TEST_F(FirstShowProgram, LogInGoLiveStopAndNameTheRecording)
{
    startProgram();
    WindowBox login;
    ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << log().toStdString();
    QThread::msleep(500);
    logInAsDemo(login);
    ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 30000)) << log().toStdString();

    // The main panel with the account's first channel, "No Camera" and the shipped quality.
    WindowBox panel;
    ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 30000)) << log().toStdString();
    QThread::msleep(1500);
    keepScreenshot("first_show_panel_first_look");

    // The quality: "Mobile Quality", the list's first row.
    ASSERT_TRUE(pickFromList(panel, kQualityX, kQualityY, 0, "first_show_quality_list"));
    ASSERT_TRUE(waitFor([&] { return log().contains("Combo quality selected"); }, 5000));

    // The video source: the test pattern, the first row of the list under the face.
    WindowBox face{};
    for (const WindowBox& box : visibleWindows())
        if (box.x == panel.x + 34 && box.y == panel.y + 362)
            face = box;
    ASSERT_FALSE(face.id.isEmpty()) << "no video-source combo beside the panel";
    ASSERT_TRUE(pickFromList(face, kVideoSourceX, kVideoSourceY, 0, "first_show_source_list"));
    ASSERT_TRUE(waitFor([&] { return log().contains("Combo video source selected"); }, 5000));
    QThread::msleep(1000);
    expectScreenLikeReference("first_show_panel_ready");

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
    const QString text = wholeLog();
    // The whole run's log, its start included, holds no password.
    EXPECT_TRUE(text.contains("------- PROGRAM START -------"));
    EXPECT_FALSE(text.contains(LocalService::kDemoPassword));
    EXPECT_FALSE(settingsText.contains(LocalService::kDemoPassword));
    EXPECT_FALSE(readAll(data + "strevix_global.xml").contains(LocalService::kDemoPassword));

    // What the ingest and the file hold: the level's pictures with the speakers' tone, for the
    // time the show was on air.
    settings::QuorvanSettings levels(data.toStdString());
    levels.loadAll();
    EXPECT_EQ(levels.getGlobalSettings()->getSettingsLevel(), 0) << "the quality picked on the panel";
    broadcasttest::Expected e = broadcasttest::expectedOfLevel(levels, 0);
    e.onAirSeconds = onAirSeconds;
    nginx.stopServer();
    EXPECT_EQ(QDir(QString::fromStdString(nginx.dir() + "/rec")).entryList(QDir::Files), QStringList{"demo.flv"});
    const std::string mp4 = (videos + "/" + renamed.front()).toStdString();
    broadcasttest::expectLiveStream(nginx.recording("demo"), folder.toStdString(), e);
    broadcasttest::expectLiveStream(mp4, folder.toStdString(), e);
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

} // namespace
