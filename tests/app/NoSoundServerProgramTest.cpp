// A show of the real program on a machine where no sound server answers: the program's own empty
// runtime folder and a server address where nobody listens. Its sound comes from ALSA, from a
// device of the test's own that needs no kernel module: a private ALSA configuration whose
// default capture device reads a tone from a pipe that the test fills at the tone's rate. The
// ingest must receive the show with a sound stream at the tone's level, and the log must say
// that ALSA was chosen.
//
// The null device under the file plugin keeps no time: it answers every read at once, and the
// plugin fills what the pipe has not delivered yet with silence. The pipe is the clock: it is
// written one capture buffer of the program's (1/25 s) at a time, in one write that a reader
// sees whole, so each read finds a buffer of tone and the device runs at the tone's pace. Written
// in smaller pieces, each read would come back padded with silence and the device would run
// several times too fast: its buffers, stamped as they arrive, would overlap in the mix.
#include "tests/app/ShowProgramUnderTest.h"
#include "tests/broadcast/RecordingProbe.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace programtest;

namespace {

// The device as the program opens it (its log says so) and the tone: one cycle every kPeriod
// frames, 441 Hz at the device's rate.
constexpr int kRate = 44100;
constexpr int kPeriod = 100;
constexpr double kToneHz = double(kRate) / kPeriod;
constexpr double kAmplitude = 12000.0;

// The program's choice of ALSA's default input device, as the audio mixer saves it.
QString alsaDefaultInputChoice()
{
    SavedAudioDevice input;
    input.id = "-1";
    return QString::fromStdString(scrambleCredential(SavedAudioDevices::encode({input})));
}

// Writes the stereo tone into a named pipe at kRate frames a second, 40 ms at a time, to every
// reader that opens it in turn (the program opens the device to probe it, then to record), so
// that the show's sound is the tone however long the show runs.
class TonePipe {
public:
    explicit TonePipe(std::string path) : m_path(std::move(path))
    {
        ::signal(SIGPIPE, SIG_IGN);
        ok = ::mkfifo(m_path.c_str(), 0600) == 0;
        if (ok)
            m_thread = std::thread([this] { run(); });
    }
    ~TonePipe()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool ok = false;

private:
    void run()
    {
        constexpr int kChunk = kRate / 25; // the program's capture buffer
        std::vector<int16_t> chunk(kChunk * 2);
        long frame = 0;
        while (!m_stop) {
            const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) { // no reader yet
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            auto due = std::chrono::steady_clock::now();
            bool open = true;
            while (open && !m_stop) {
                for (int i = 0; i < kChunk; ++i, ++frame)
                    chunk[2 * i] = chunk[2 * i + 1] =
                        static_cast<int16_t>(kAmplitude * std::sin(2.0 * M_PI * double(frame % kPeriod) / kPeriod));
                const auto* bytes = reinterpret_cast<const char*>(chunk.data());
                size_t left = chunk.size() * sizeof(int16_t);
                while (left > 0 && open && !m_stop) {
                    const ssize_t n = ::write(fd, bytes, left);
                    if (n > 0) {
                        bytes += n;
                        left -= size_t(n);
                    } else if (n < 0 && errno == EAGAIN) {
                        pollfd p {fd, POLLOUT, 0};
                        ::poll(&p, 1, 50);
                    } else {
                        open = false; // the reader closed the device
                    }
                }
                due += std::chrono::milliseconds(1000 * kChunk / kRate);
                // A reader that paused (the pipe was full) gets no burst afterwards.
                if (std::chrono::steady_clock::now() > due + std::chrono::milliseconds(100))
                    due = std::chrono::steady_clock::now();
                std::this_thread::sleep_until(due);
            }
            ::close(fd);
        }
    }

    std::string m_path;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// The program's environment without a sound server: its own empty runtime folder, a server
// address where nobody listens, and a private ALSA configuration of the test's.
class WithoutSoundServer : public ShowProgram {
protected:
    WithoutSoundServer(const char* name) : ShowProgram(name, Sound::OfTheTest) {}

    QString alsaFolder() const { return folder + "/alsa"; }
    void useAlsaConfiguration(const QByteArray& pcms)
    {
        const QString alsa = alsaFolder();
        const QString runtime = folder + "/runtime-without-sound";
        ASSERT_TRUE(QDir().mkpath(alsa));
        ASSERT_TRUE(QDir().mkpath(runtime));
        ::chmod(QFile::encodeName(runtime).constData(), 0700);
        QFile config(alsa + "/asound.conf");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(pcms);
        config.close();
        // No client configuration of the user's may start a server for the program.
        QFile client(alsa + "/client.conf");
        ASSERT_TRUE(client.open(QIODevice::WriteOnly));
        client.write("autospawn = no\n");
        client.close();
        programEnvironment = {
            {"XDG_RUNTIME_DIR", runtime},
            {"PULSE_SERVER", "unix:" + runtime + "/no-sound-server"},
            {"PULSE_CLIENTCONFIG", alsa + "/client.conf"},
            {"ALSA_CONFIG_PATH", alsa + "/asound.conf"},
        };
    }
};

class NoSoundServerProgram : public WithoutSoundServer {
protected:
    NoSoundServerProgram() : WithoutSoundServer("no-sound-server-program") {}

    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(QDir().mkpath(alsaFolder()));
        pipe = std::make_unique<TonePipe>((alsaFolder() + "/tone.pipe").toStdString());
        ASSERT_TRUE(pipe->ok);
        const QString tone = "{ type file slave.pcm { type null } file \"/dev/null\" infile \"" + alsaFolder() +
                             "/tone.pipe\" format \"raw\" hint { show on description \"Test tone\" } }\n";
        useAlsaConfiguration(("pcm.!default " + tone + "pcm.tone " + tone).toUtf8());
        if (HasFatalFailure())
            return;
        // The input the user picked in the audio mixer window.
        setGlobal({{"audio_devices", alsaDefaultInputChoice()}});
    }
    void TearDown() override
    {
        ShowProgram::TearDown();
        pipe.reset();
    }

    std::unique_ptr<TonePipe> pipe;
};

TEST_F(NoSoundServerProgram, TheShowGoesOutWithTheSoundOfAnAlsaDevice)
{
    goLive();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 30000)) << "not on air\n" << log().toStdString();
    const QString text = log();
    EXPECT_TRUE(text.contains("no sound server answers")) << text.toStdString();
    EXPECT_TRUE(text.contains("the ALSA devices are used"));
    EXPECT_FALSE(text.contains("the sound server answers"));
    ASSERT_TRUE(text.contains("Format supported (" + QString::number(kRate) + ", 2, 16bit Le)"))
        << "the device is opened at another rate than the tone is written at\n" << text.toStdString();
    // Some seconds of the show at the ingest, then the session ends (the show is stopped first).
    const QString ingest = QString::fromStdString(nginx.recording("demo"));
    ASSERT_TRUE(waitFor([&] { return QFileInfo(ingest).size() > 150000; }, 60000))
        << "the show did not reach the ingest\n" << log().toStdString();
    expectCleanExitOnTerm();

    const std::string work = (folder + "/probe").toStdString();
    QDir().mkpath(QString::fromStdString(work));
    const broadcasttest::Recording r = broadcasttest::probeRecording(ingest.toStdString(), work);
    ASSERT_EQ(r.count("audio"), 1) << "no sound stream at the ingest";
    EXPECT_EQ(r.count("video"), 1);
    EXPECT_EQ(r.stream("audio")->codec, "aac");
    ASSERT_GT(r.audio.size(), 10u);
    const std::vector<int16_t> sound = broadcasttest::decodeSound(ingest.toStdString(), work, kRate);
    const broadcasttest::Pitch pitch = broadcasttest::measurePitch(sound, kRate);
    std::printf("the ingest's sound: %.1f Hz, rms %.0f, from %.2f s of %.2f s\n", pitch.frequency, pitch.rms,
                pitch.soundFrom, double(sound.size()) / kRate);
    EXPECT_NEAR(pitch.frequency, kToneHz, 0.15 * kToneHz) << "not the device's tone, or not at its pace";
    EXPECT_NEAR(pitch.rms, kAmplitude / std::sqrt(2.0), 0.25 * kAmplitude / std::sqrt(2.0))
        << "the sound is not at the level of the device's tone";
}

// No sound server and no sound device that opens, on a desktop show: the user is told once that
// no sound device could be opened and what to check, and is never told that they deselected
// their sound. With no device at all that is asked before the start (the show may go without
// sound; the user declines here); with a device that is listed but does not open, it is the
// reason the show ends. Without a window manager and under openbox.
struct NoDeviceCase {
    const char* name;
    const char* pcms;    // the ALSA configuration
    bool question;       // told before the start, as a question
    bool windowManager;  // openbox manages the screen
};

void PrintTo(const NoDeviceCase& c, std::ostream* out)
{
    *out << c.name;
}

class NoSoundDeviceProgram : public WithoutSoundServer, public testing::WithParamInterface<NoDeviceCase> {
protected:
    NoSoundDeviceProgram() : WithoutSoundServer("no-sound-device-program") {}
    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        useAlsaConfiguration(GetParam().pcms);
    }
};

TEST_P(NoSoundDeviceProgram, OneBoxSaysNoSoundDeviceCouldBeOpened)
{
    const NoDeviceCase& c = GetParam();
    if (c.windowManager) {
        ASSERT_TRUE(startWindowManager());
    }
    showPanel();
    if (HasFatalFailure())
        return;
    // GO LIVE; the start may end at the question, before the panel starts its show.
    QThread::msleep(1500);
    click(panel, kGoLiveX, kGoLiveY);
    const QString told = "No sound device could be opened. Check that the sound server is running and that a sound "
                         "capture device is connected.";
    const auto shown = [&] { return wholeLog().count("MessageBoxCommander: the user is shown"); };
    ASSERT_TRUE(waitFor([&] { return shown() > 0; }, 60000)) << "no box\n" << log().toStdString();
    WindowBox box;
    ASSERT_TRUE(waitFor([&] {
        for (const WindowBox& w : visibleWindows())
            if (w.id != panel.id && w.width >= 300 && w.height >= 200) {
                box = w;
                return true;
            }
        return false;
    }, 20000)) << "the box is not on the screen";
    QThread::msleep(500);
    keepScreenshot(std::string("no-sound-device-") + (c.question ? "question" : "after-the-show") +
                   (c.windowManager ? "-openbox" : ""));
    const QString text = wholeLog();
    EXPECT_TRUE(text.contains("the user is shown the box \"" + QString(c.question ? "" : "Zelmora Strevix") + "\": \"" +
                              told + (c.question ? " Go live without sound?" : "") + "\""))
        << text.toStdString();
    EXPECT_FALSE(text.contains("no audio channels selected"));
    EXPECT_FALSE(text.contains("audio source selected"));
    EXPECT_EQ(text.contains("Send StartBroadcastCmd command"), !c.question);
    if (c.question)
        clickAnswer(box, 1); // No: no show
    else
        click(box, box.width / 2, box.height - 44); // OK
    ASSERT_TRUE(waitFor([&] { return !isVisible(box.id); }, 20000)) << "the box was not answered";
    EXPECT_EQ(shown(), 1) << "more than one box\n" << wholeLog().toStdString();
    expectCleanExitOnTerm();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoSoundDeviceProgram,
    testing::Values(NoDeviceCase{"NoDeviceAtAll", "", true, false},
                    NoDeviceCase{"NoDeviceAtAllUnderOpenbox", "", true, true},
                    NoDeviceCase{"ADeviceThatDoesNotOpen",
                                 "pcm.!default { type hw card 7 }\n"
                                 "pcm.gone { type hw card 7 hint { show on description \"Gone card\" } }\n",
                                 false, false}),
    [](const testing::TestParamInfo<NoDeviceCase>& info) { return std::string(info.param.name); });

} // namespace
