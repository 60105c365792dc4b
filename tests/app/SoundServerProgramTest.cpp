// The sound server goes away under a show of the real program and comes back, and then the
// recorded device alone goes away (the server stays, the device is unloaded) and comes back. The
// show goes on: while the sound is gone it airs silence in step with the pictures, the device is
// reopened within seconds of its return, the user is told once when the sound is lost and once
// when it is back, and the log says each once. The recording and the ingest hold as much sound as
// pictures, with the tone after each return.
#include "tests/app/ShowProgramUnderTest.h"
#include "tests/broadcast/RecordingProbe.h"

#include <QElapsedTimer>
#include <QThread>

#include <cmath>
#include <set>
#include <cstdio>

using namespace programtest;

namespace {

const QString kLost = "AudioRecorderWAS: the sound of strevix_sink.monitor is lost";
const QString kBack = "AudioRecorderWAS: the sound of strevix_sink.monitor is back";
const QString kToldLost = "the user is shown the box \"Zelmora Strevix\": \"The sound of the show is lost";
const QString kToldBack = "the user is shown the box \"Zelmora Strevix\": \"The sound of the show is back";
// How long each outage lasts: the fault made here.
constexpr int kOutageMs = 10000;

class SoundServerProgram : public ShowProgram {
protected:
    SoundServerProgram() : ShowProgram("sound-server-program") {}

    // The program's windows now: a box is a window that is not among them.
    void noteTheWindows()
    {
        known.clear();
        for (const WindowBox& w : visibleWindows())
            known.insert(w.id);
    }
    bool boxUp(WindowBox& box) const
    {
        for (const WindowBox& w : visibleWindows())
            if (!known.count(w.id)) {
                box = w;
                return true;
            }
        return false;
    }
    // The box that came up: kept as a screenshot (when named) and closed with its OK, as the user
    // does.
    void closeTheBox(const std::string& screenshot)
    {
        WindowBox box;
        ASSERT_TRUE(waitFor([&] { return boxUp(box); }, 20000)) << "the box is not on the screen";
        // The box is laid out once shown: its size is read again after a moment.
        QThread::msleep(1000);
        for (const WindowBox& w : visibleWindows())
            if (w.id == box.id)
                box = w;
        if (!screenshot.empty())
            keepScreenshot(screenshot);
        click(box, box.width / 2, box.height - 44);
        ASSERT_TRUE(waitFor([&] { return !isVisible(box.id); }, 20000))
            << "the box was not closed: " << box.x << "," << box.y << " " << box.width << "x" << box.height;
    }
    // Waits until the ingest has received some more seconds of the show.
    void letTheShowRun(qint64 bytes)
    {
        const qint64 from = ingestSize();
        ASSERT_TRUE(waitFor([&] { return ingestSize() > from + bytes; }, 60000))
            << "the show does not reach the ingest\n" << log().toStdString();
    }
    // The loudness of the last seconds of a file's sound.
    static double toneLevelAtTheEnd(const std::string& file, const std::string& work, double seconds)
    {
        const std::vector<int16_t> sound = broadcasttest::decodeSound(file, work, 48000);
        const size_t n = std::min(sound.size(), size_t(seconds * 48000));
        double sum = 0.0;
        for (size_t i = sound.size() - n; i < sound.size(); ++i)
            sum += double(sound[i]) * sound[i];
        return n ? std::sqrt(sum / double(n)) : 0.0;
    }
    std::set<QString> known;

    static void expectSoundAsLongAsPictures(const std::string& file, const std::string& work, const char* what)
    {
        const broadcasttest::Recording r = broadcasttest::probeRecording(file, work);
        ASSERT_EQ(r.count("audio"), 1) << what << ": no sound stream";
        ASSERT_EQ(r.count("video"), 1) << what << ": no picture stream";
        const double video = r.span(r.video), audio = r.span(r.audio);
        std::printf("%s: video %.2f s, audio %.2f s\n", what, video, audio);
        EXPECT_NEAR(audio, video, 0.5) << what << ": the sound and the pictures do not last as long";
        // The tone is back at the end (the sound after the returns is the device's, not silence).
        const double rms = toneLevelAtTheEnd(file, work, 3.0);
        EXPECT_GT(rms, 0.5 * broadcasttest::SpeakersTone::kAmplitude / std::sqrt(2.0))
            << what << ": no tone at the end (rms " << rms << ")";
    }
};

TEST_F(SoundServerProgram, SoundLostWithTheServerAndWithItsDeviceComesBackAndTheUserIsToldOnceEach)
{
    recordToVideosFolder();
    goLive();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
    letTheShowRun(200000);

    // The server ends and starts again.
    noteTheWindows();
    sound->stopServer();
    ASSERT_TRUE(waitFor([&] { return log().count(kLost) == 1; }, 15000)) << "the loss is not noticed\n"
                                                                           << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return wholeLog().count(kToldLost) == 1; }, 15000)) << "the user is not told";
    closeTheBox("sound_lost_box");
    noteTheWindows();
    QThread::msleep(kOutageMs);
    ASSERT_TRUE(sound->pulse.startServer()) << "the sound server did not start again";
    QElapsedTimer back;
    back.start();
    ASSERT_TRUE(waitFor([&] { return log().count(kBack) == 1; }, 20000)) << "the device is not reopened\n"
                                                                           << log().toStdString();
    std::printf("the sound is back %lld ms after the server\n", static_cast<long long>(back.elapsed()));
    EXPECT_LE(back.elapsed(), 5000) << "the sound is back late";
    EXPECT_TRUE(waitFor([&] { return wholeLog().count(kToldBack) == 1; }, 15000)) << "the user is not told";
    ASSERT_TRUE(sound->playInStep()) << "the tone does not play again";
    WindowBox backBox;
    EXPECT_TRUE(waitFor([&] { return boxUp(backBox); }, 20000)) << "the box is not on the screen";
    QThread::msleep(1000);
    keepScreenshot("sound_back_box");
    EXPECT_TRUE(waitFor([&] { return !boxUp(backBox); }, 30000)) << "the box that says the sound is back stays";
    letTheShowRun(200000);

    // The device alone goes: the server answers, but the recorded source is not there. The show
    // airs silence, and the recorder looks for it again without a word in the log.
    noteTheWindows();
    ASSERT_EQ(sound->pulse.pactl("unload-module module-null-sink"), 0);
    ASSERT_TRUE(waitFor([&] { return log().count(kLost) == 2; }, 15000)) << "the loss is not noticed\n"
                                                                           << log().toStdString();
    EXPECT_TRUE(waitFor([&] { return wholeLog().count(kToldLost) == 2; }, 15000)) << "the user is not told";
    closeTheBox("");
    const qint64 logBefore = log().size();
    const qint64 ingestBefore = ingestSize();
    QThread::msleep(kOutageMs);
    EXPECT_GT(ingestSize(), ingestBefore + 50000) << "the show stopped airing while the device is gone";
    const QString during = log().mid(logBefore);
    EXPECT_LT(during.count('\n'), 40) << "the log is spammed while the device is gone\n" << during.toStdString();
    EXPECT_EQ(during.count("AudioRecorderWAS"), 0) << during.toStdString();
    ASSERT_GE(sound->pulse.loadModule("module-null-sink sink_name=strevix_sink rate=48000 channels=2"), 0);
    ASSERT_EQ(sound->pulse.pactl("set-default-sink strevix_sink"), 0);
    back.restart();
    ASSERT_TRUE(waitFor([&] { return log().count(kBack) == 2; }, 20000)) << "the device is not reopened\n"
                                                                           << log().toStdString();
    EXPECT_LE(back.elapsed(), 5000) << "the sound is back late";
    // The tone went with its sink: it plays again.
    sound->stopPlaying();
    ASSERT_TRUE(sound->playInStep());
    letTheShowRun(300000);

    const QString text = wholeLog();
    EXPECT_EQ(text.count(kLost), 2);
    EXPECT_EQ(text.count(kBack), 2);
    EXPECT_TRUE(waitFor([&] { return wholeLog().count(kToldLost) == 2 && wholeLog().count(kToldBack) == 2; }, 15000))
        << "the user is not told once a loss and once a return";
    EXPECT_FALSE(text.contains("Bad channel number")) << "the mixer was fed frames of a channel it does not have";
    EXPECT_FALSE(text.contains("Created null sample")) << "the show's sound was stood in for by fillers";
    EXPECT_FALSE(text.contains("Audio source have to be restarted"));
    keepScreenshot("sound_server_back");
    expectCleanExitOnTerm();

    const std::string recording = theRecording(), work = probeFolder();
    ASSERT_FALSE(recording.empty()) << "no recording";
    expectSoundAsLongAsPictures(recording, work, "the recording");
    expectSoundAsLongAsPictures(nginx.recording("demo"), work, "the ingest");
}

} // namespace
