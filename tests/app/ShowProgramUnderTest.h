#pragma once
// The real program set up for a show: besides what RealProgram gives, a private sound server
// whose speakers play a tone (the show's sound, unless the test brings its own) and an nginx
// ingest of the test's own, with the global settings pointing the program at both.
#include "tests/app/ProgramUnderTest.h"
#include "tests/broadcast/SpeakersTone.h"
#include "tools/rtmp/NginxPeer.h"

#include "audio/SavedAudioDevices.h"
#include "core/text/Base64Xml.h"
#include "core/text/CredentialScrambler.h"

#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace programtest {

// GO LIVE on the main panel; the control bar along the screen's bottom edge and its STOP.
constexpr int kGoLiveX = 196, kGoLiveY = 240;
constexpr int kBarHeight = 96;
constexpr int kStopX = 267, kStopY = 40;
// The save-recording window, its name field and SAVE RECORDING.
constexpr int kSaveWidth = 420, kSaveHeight = 200;
constexpr int kNameX = 200, kNameY = 102;
constexpr int kSaveX = 299, kSaveY = 161;

// The speakers' loopback of the sound server, as the audio mixer saves the choice of it.
inline QString speakersLoopbackChoice()
{
    SavedAudioDevice speakers;
    speakers.id = "103";
    return QString::fromStdString(scrambleCredential(SavedAudioDevices::encode({speakers})));
}

// The length ffprobe gives the whole file (an FLV names no stream durations); -1 when it has none.
inline double fileSeconds(const QString& file, const QString& work)
{
    const std::string out = (work + "/probe.txt").toStdString();
    rtmptest::run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file.toStdString()},
                  out, out);
    bool ok = false;
    const double seconds = QString::fromStdString(rtmptest::readFile(out)).trimmed().toDouble(&ok);
    return ok ? seconds : -1.0;
}

class ShowProgram : public RealProgram {
protected:
    // Where the show's sound comes from: the private sound server's speakers chosen in the mixer,
    // the same tone with the sound settings a new user has (no device chosen, the automatic mix
    // on), or a source the test gives the program itself (no sound server is started then, nor a
    // device chosen).
    enum class Sound { SpeakersTone, FreshUsersDevices, OfTheTest };

    explicit ShowProgram(const char* name, Sound from = Sound::SpeakersTone) : RealProgram(name), soundFrom(from) {}

    void SetUp() override
    {
        RealProgram::SetUp();
        if (HasFatalFailure())
            return;
        if (soundFrom != Sound::OfTheTest) {
            // After the keyring, which moves HOME: the sound server keeps its own.
            sound = std::make_unique<broadcasttest::SpeakersTone>();
            ASSERT_TRUE(sound->ready) << "the sound server or its tone did not start";
        }
        ASSERT_TRUE(nginx.ready()) << nginx.errorLog();
        setGlobal({
            // The ingest of the test's own in place of the service's: no window sets the
            // publishing address (it is the service's, fixed for every user).
            {"output_render_use", "true"},
            {"lan_publish_server", QString::fromStdString(nginx.url("live"))},
            // A fresh panel shows "No Camera" (the panel's video-source choice, which the tests
            // of the cameras drive themselves).
            {"capture_device", "none"},
        });
        if (soundFrom != Sound::FreshUsersDevices) {
            // The tone plays on the speakers; in camera mode the automatic mix would mute them
            // (the audio mixer window's automatic-mix box, unticked).
            setGlobal({{"AudioAutoMix", "false"}});
        }
        // The speakers' loopback, as the audio mixer window stores the user's choice of it.
        if (soundFrom == Sound::SpeakersTone)
            setGlobal({{"audio_devices", speakersLoopbackChoice()}});
    }
    void TearDown() override
    {
        RealProgram::TearDown();
        sound.reset();
    }

    // The show is recorded to a file of the person's own in <folder>/videos (`videos`), and on
    // the service, whose recording gets its name after the show: the preferences' DESKTOP tab
    // (save to file, the recording folder) and ZELMORA tab (the channel page's recording).
    void recordToVideosFolder()
    {
        videos = folder + "/videos";
        ASSERT_TRUE(QDir().mkpath(videos));
        setGlobal({
            {"savetofile", "true"},
            {"video_save_folder", QString::fromStdString(encodeBase64Xml(videos.toStdString()))},
            {"autorecord", "true"},
        });
    }

    // The show's one recording in `videos` (recordToVideosFolder), empty unless there is exactly one.
    std::string theRecording() const
    {
        const QStringList files = QDir(videos).entryList({"*.mp4"}, QDir::Files);
        return files.size() == 1 ? (videos + "/" + files[0]).toStdString() : std::string();
    }
    // A folder for the files ffprobe and ffmpeg write.
    std::string probeFolder() const
    {
        QDir().mkpath(folder + "/probe");
        return (folder + "/probe").toStdString();
    }
    // How much of the show the ingest has written.
    qint64 ingestSize() const { return QFileInfo(QString::fromStdString(nginx.recording("demo"))).size(); }

    // Starts the program, logs in and presses GO LIVE with the panel's shipped choices (the
    // desktop); the panel is kept in `panel`.
    void goLive()
    {
        showPanel();
        if (HasFatalFailure())
            return;
        pressGoLive();
    }
    // Starts the program and logs in: the panel, kept in `panel`, with its channels.
    void showPanel()
    {
        startProgram();
        logInToThePanel();
    }
    // Logs in through the login window of the program started: the panel, kept in `panel`, with
    // its channels.
    void logInToThePanel()
    {
        WindowBox login;
        ASSERT_TRUE(waitForWindow(kLoginWidth, kLoginHeight, login, 60000)) << log().toStdString();
        QThread::msleep(500);
        logInAsDemo(login);
        ASSERT_TRUE(waitForWindow(kPanelWidth, kPanelHeight, panel, 60000)) << log().toStdString();
        ASSERT_TRUE(waitFor([&] { return log().contains("Channels received number: 3"); }, 30000));
    }
    void pressGoLive()
    {
        QThread::msleep(1500);
        click(panel, kGoLiveX, kGoLiveY);
        ASSERT_TRUE(waitFor([&] { return wholeLog().contains("MainDialogCommander::onStartBroadcastCmd"); }, 10000))
            << log().toStdString();
    }
    bool onAir() const { return wholeLog().contains("Send ResetReconnectCmd command"); }
    // Whether the log holds, from `from` on, the health monitor's word that the show is well:
    // every fact holds, or the only fault is the machine's own load (a loaded test machine is
    // truly over 80%, which the bar must say).
    bool healthyOrLoadedSince(qsizetype from) const
    {
        const QString text = log().mid(from);
        return text.contains("MeasureCommander: the status is 0: every fact holds") ||
               text.contains("MeasureCommander: the status is 2: the processor is loaded over 80%");
    }
    // The health monitor's word that a picture source stands still.
    static inline const QString kPictureFrozen =
        "MeasureCommander: the status is 2: a picture source gives no new pictures";
    // Waits (up to 30 s) until `holds` after a change the test just made, and expects it within
    // the bar's 5 s, printing how long it took; false when it never held.
    bool heldWithinFiveSeconds(const char* what, const std::function<bool()>& holds)
    {
        QElapsedTimer clock;
        clock.start();
        if (!waitFor(holds, 30000))
            return false;
        const qint64 ms = clock.elapsed();
        std::printf("%s after %lld ms\n", what, static_cast<long long>(ms));
        EXPECT_LE(ms, 5000) << what;
        return true;
    }
    // GO LIVE, then waits until the show is on air with a live picture at the test's ingest.
    void goLiveWithLivePicture()
    {
        goLive();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
        ASSERT_TRUE(waitFor([&] { return pullsLiveVideo(nginx.port(), "live", "demo"); }, 60000))
            << "no live picture at the ingest\n" << log().toStdString();
    }

    // A game started through the game launcher (the agent preloaded) on the program's X server,
    // with its arguments; what it prints goes to <folder>/game.out.
    void startThroughLauncher(QProcess& game, const QStringList& arguments)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", QString::fromStdString(xvfb.name()));
        env.insert("STREVIX_AGENT", QStringLiteral(STREVIX_BINARY_DIR "/bin/libludocap.so"));
        const QString renderer = QString::fromLatin1(kGameRendererThreads);
        env.insert(renderer.section('=', 0, 0), renderer.section('=', 1));
        game.setProcessEnvironment(env);
        game.setProcessChannelMode(QProcess::MergedChannels);
        game.setStandardOutputFile(folder + "/game.out");
        testpeer::startAsPeer(game);
        game.start(QStringLiteral(STREVIX_SOURCE_DIR "/tools/game/strevix-game"), arguments);
        ASSERT_TRUE(game.waitForStarted(10000));
    }

    // Whether a viewer of the ingest gets live pictures of the stream now: ffmpeg plays it for a
    // few seconds and decodes some.
    bool pullsLiveVideo(int port, const char* app, const char* stream)
    {
        const std::string url = "rtmp://127.0.0.1:" + std::to_string(port) + "/" + app + "/" + stream;
        const std::string out = folder.toStdString() + "/pulled.framemd5";
        std::remove(out.c_str());
        const int status = rtmptest::run({"ffmpeg", "-v", "error", "-nostdin", "-rw_timeout", "15000000", "-i", url,
                                          "-t", "3", "-map", "0:v:0", "-f", "framemd5", "-y", out});
        int frames = 0;
        std::istringstream lines(rtmptest::readFile(out));
        for (std::string line; std::getline(lines, line);)
            frames += !line.empty() && line[0] != '#';
        return status == 0 && frames >= 10;
    }

    // One picture of what a viewer of the ingest's stream gets, `after` seconds into the viewing,
    // as RGB24 rows of w x h (also written to `out`); empty when none of that size decodes.
    std::string pulledPicture(const char* stream, double after, const std::string& out, int w, int h)
    {
        const std::string url = nginx.url("live") + "/" + stream;
        std::remove(out.c_str());
        rtmptest::run({"ffmpeg", "-v", "error", "-nostdin", "-rw_timeout", "15000000", "-i", url, "-ss",
                       std::to_string(after), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-y", out});
        std::string bytes = rtmptest::readFile(out);
        if (bytes.size() != std::size_t(w) * h * 3)
            return {};
        return bytes;
    }

    const Sound soundFrom;
    std::unique_ptr<broadcasttest::SpeakersTone> sound;
    WindowBox panel;
    QString videos;
    rtmptest::NginxPeer nginx{STREVIX_SOURCE_DIR};
};

} // namespace programtest
