// The real program stopped on air (SIGSTOP, as a laptop's lid or a stalled machine stops it) and
// let go on (SIGCONT): the show comes back by itself, and the recording and the ingest keep the
// sound with the pictures: the time the program stood still is filled with silence as the
// pictures fill it with repeated ones, so both streams last as long, within 0.1 s.
//
// The stop lasts 20 s here; others by hand, e.g. STREVIX_SUSPEND_SECONDS=90 (a stop that outlasts
// the ingest's patience, so the show reconnects after it).
#include "tests/app/ShowProgramUnderTest.h"
#include "tests/broadcast/RecordingProbe.h"

#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace programtest;

namespace {

class SuspendProgram : public ShowProgram {
protected:
    SuspendProgram() : ShowProgram("suspend-program") {}

    static int suspendSeconds()
    {
        const char* given = std::getenv("STREVIX_SUSPEND_SECONDS");
        const int seconds = given ? std::atoi(given) : 0;
        return seconds > 0 ? seconds : 20;
    }
    static void expectSoundWithThePictures(const std::string& file, const std::string& work, const char* what)
    {
        const broadcasttest::Recording r = broadcasttest::probeRecording(file, work);
        ASSERT_EQ(r.count("audio"), 1) << what << ": no sound stream";
        ASSERT_EQ(r.count("video"), 1) << what << ": no picture stream";
        ASSERT_FALSE(r.audio.empty());
        ASSERT_FALSE(r.video.empty());
        const double video = r.span(r.video), audio = r.span(r.audio);
        std::printf("%s: video %.2f s from %.2f s, audio %.2f s from %.2f s\n", what, video, r.video.front().time, audio,
                    r.audio.front().time);
        EXPECT_NEAR(audio, video, 0.1) << what << ": the sound and the pictures do not last as long";
        EXPECT_NEAR(r.audio.front().time, r.video.front().time, 0.1) << what << ": the streams do not start together";
    }
};

TEST_F(SuspendProgram, AfterTheProgramStoodStillTheSoundLastsAsLongAsThePictures)
{
    recordToVideosFolder();
    goLive();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
    ASSERT_TRUE(waitFor([&] { return ingestSize() > 200000; }, 60000)) << "the show does not reach the ingest";

    const pid_t pid = static_cast<pid_t>(program.processId());
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    // The stop itself is the fault made here: the program stands still for that long.
    QThread::msleep(static_cast<unsigned long>(suspendSeconds()) * 1000);
    ASSERT_EQ(::kill(pid, SIGCONT), 0);

    // Back on air by itself: the ingest receives more of the show (after a reconnect when the
    // stop was long).
    const qint64 resumedAt = ingestSize();
    ASSERT_TRUE(waitFor([&] { return ingestSize() > resumedAt + 300000 || ingestSize() < resumedAt; }, 120000))
        << "the show does not go on\n" << log().toStdString();
    const qint64 from = ingestSize();
    ASSERT_TRUE(waitFor([&] { return ingestSize() > from + 300000; }, 120000)) << "the show does not go on";
    EXPECT_EQ(log().count("AudioRecorderWAS: no sound came for"), 1) << "the gap is not filled once\n"
                                                                    << log().toStdString();
    expectCleanExitOnTerm();

    const std::string recording = theRecording(), work = probeFolder();
    ASSERT_FALSE(recording.empty()) << "no recording";
    expectSoundWithThePictures(recording, work, "the recording");
    expectSoundWithThePictures(nginx.recording("demo"), work, "the ingest");
    if (HasFailure()) {
        // What the sound capture said of the stop, for the reader of a failed run.
        for (const QString& line : log().split('\n'))
            if (line.contains("AudioRecorderWAS: no sound came") || line.contains("came after its time") ||
                line.contains("Mixer commander overflow") || line.contains("Send rest Mixer audio"))
                std::printf("%s\n", qPrintable(line));
    }
}

} // namespace
