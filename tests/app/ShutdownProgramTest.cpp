// The end of a desktop session reaches the real program during a show: SIGTERM while the show
// starts, while it is on air, while the ingest is gone and the show reconnects, and just after
// STOP; and the person quits with the panel's exit button while on air. Each time the program
// must stop the show in order, complete the recording and end with status 0 (no abort from a
// stage delivering into a stage already taken down). A stage that hangs on air does not hold the
// end: the program ends within 5 s, the recording completed from what it holds.
#include "tests/app/ShowProgramUnderTest.h"
#include "tests/broadcast/RecordingProbe.h"
#include "tools/rtmp/FlvFile.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <ostream>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace programtest;

namespace {

enum class Moment { Starting, OnAir, Reconnecting, Stopping };

struct Case {
    const char* name;
    Moment moment;
};
// Its name, in the test lists.
inline void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

// The panel's exit button (its close glyph, top right).
constexpr int kExitX = 351, kExitY = 46;

class EndOfShowProgram : public ShowProgram {
protected:
    EndOfShowProgram() : ShowProgram("shutdown-program") {}

    void SetUp() override
    {
        ShowProgram::SetUp();
        if (HasFatalFailure())
            return;
        recordToVideosFolder();
    }

    // GO LIVE with no naming window after the show; on air for a while, the control bar in bar.
    void goOnAirUnnamed(WindowBox& bar)
    {
        // The preferences' ZELMORA tab's channel-page recording box unticked.
        setGlobal({{"autorecord", "false"}});
        goLive();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
        ASSERT_TRUE(waitForWindow(1280, kBarHeight, bar, 20000)) << "no control bar\n" << log().toStdString();
        QThread::msleep(4000);
    }

    // SIGTERM; the program must be gone within the bound with status 0 and its log's end line.
    void terminateAndExpectCleanExit()
    {
        ASSERT_GT(program.processId(), 0);
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(60000)) << "still running a minute after SIGTERM";
        expectCleanEnd();
    }
    // The program, ended, ended with status 0 and its log's end line.
    void expectCleanEnd()
    {
        const QString out = readAll(folder + "/program.out");
        expectNormalExit(out);
        EXPECT_FALSE(out.contains("pure virtual method called")) << out.right(4000).toStdString();
        EXPECT_TRUE(log().contains("------- PROGRAM END -------")) << log().right(4000).toStdString();
    }

    // The recording folder's MP4 files: each must be one that a player reads and decodes
    // cleanly, with pictures; with minSeconds > 0 there is exactly one, with pictures and sound
    // at least that long.
    void expectPlayableRecordings(double minSeconds)
    {
        const QStringList files = QDir(videos).entryList({"*.mp4"}, QDir::Files);
        if (minSeconds > 0.0) {
            ASSERT_EQ(files.size(), 1) << files.join(", ").toStdString();
        }
        for (const QString& name : files) {
            const std::string path = (videos + "/" + name).toStdString();
            SCOPED_TRACE(path);
            const broadcasttest::Recording r = broadcasttest::probeRecording(path, folder.toStdString());
            EXPECT_EQ(r.count("video"), 1);
            EXPECT_TRUE(r.decodes) << r.decodeErrors;
            if (minSeconds > 0.0) {
                EXPECT_EQ(r.count("audio"), 1);
                EXPECT_GE(r.span(r.video), minSeconds);
                EXPECT_GE(r.span(r.audio), minSeconds);
            }
        }
    }
};

class ShutdownProgram : public EndOfShowProgram, public testing::WithParamInterface<Case> {};

TEST_P(ShutdownProgram, SigtermDuringAShowEndsItInOrderWithACompleteRecording)
{
    goLive();
    if (HasFatalFailure())
        return;
    // Starting: the recording may not have begun, or hold a few pictures only.
    double minSeconds = 0.0;
    switch (GetParam().moment) {
    case Moment::Starting:
        break;
    case Moment::OnAir: {
        ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
        QThread::msleep(10000);
        minSeconds = 6.0;
        break;
    }
    case Moment::Reconnecting: {
        ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
        QThread::msleep(4000);
        nginx.stopServer();
        // The writer tries the ingest again, and fails.
        ASSERT_TRUE(waitFor([&] { return wholeLog().contains("RTMPWriterCommander: RTMP Connect Fail"); }, 90000))
            << "no reconnection\n" << log().toStdString();
        minSeconds = 2.0;
        break;
    }
    case Moment::Stopping: {
        ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
        WindowBox bar;
        ASSERT_TRUE(waitForWindow(1280, kBarHeight, bar, 20000)) << "no control bar\n" << log().toStdString();
        QThread::msleep(4000);
        click(bar, kStopX, kStopY);
        minSeconds = 2.0;
        break;
    }
    }
    terminateAndExpectCleanExit();
    expectPlayableRecordings(minSeconds);
}

INSTANTIATE_TEST_SUITE_P(Moments, ShutdownProgram,
                         testing::Values(Case{"Starting", Moment::Starting}, Case{"OnAir", Moment::OnAir},
                                         Case{"Reconnecting", Moment::Reconnecting},
                                         Case{"Stopping", Moment::Stopping}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Seconds of pictures an FLV file holds so far (the ingest's recording, read while it grows).
double flvSeconds(const std::string& path)
{
    double last = 0.0;
    for (const rtmptest::FlvTag& tag : rtmptest::readFlv(path))
        if (tag.isVideoFrame())
            last = tag.time / 1000.0;
    return last;
}

// The display ends under a show (a logout, a display server that crashed), on its own or just
// after SIGTERM, while the program is ending: the program stops the show in order, completes the
// recording with all the show the ingest had by then and ends with status 0, as SIGTERM ends it,
// without taking down windows of a connection that is gone.
struct DisplayCase {
    const char* name;
    bool sigtermFirst;
};
inline void PrintTo(const DisplayCase& c, std::ostream* out)
{
    *out << c.name;
}

class LostDisplayProgram : public EndOfShowProgram, public testing::WithParamInterface<DisplayCase> {};

TEST_P(LostDisplayProgram, ALostDisplayEndsTheShowAsSigtermDoes)
{
    goLive();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
    const std::string ingest = nginx.recording("demo");
    ASSERT_TRUE(waitFor([&] { return flvSeconds(ingest) >= 8.0; }, 60000))
        << "the ingest got " << flvSeconds(ingest) << " s\n" << log().right(4000).toStdString();
    const double onAirSeconds = flvSeconds(ingest);
    if (GetParam().sigtermFirst)
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    xvfb.kill();
    ASSERT_TRUE(program.waitForFinished(60000)) << "still running a minute after the display ended";
    expectCleanEnd();
    if (!GetParam().sigtermFirst) {
        EXPECT_TRUE(log().contains("The display is gone")) << log().right(4000).toStdString();
    }
    expectPlayableRecordings(onAirSeconds - 0.5);
}

INSTANTIATE_TEST_SUITE_P(Moments, LostDisplayProgram,
                         testing::Values(DisplayCase{"OnAir", false}, DisplayCase{"JustAfterSigterm", true}),
                         [](const testing::TestParamInfo<DisplayCase>& info) { return std::string(info.param.name); });

// A logout on air: the desktop session ends, and its programs (the studio, and in game mode the
// game), its X server, its sound server and its session bus get SIGTERM at the same moment. The
// program ends as SIGTERM alone ends it: status 0, the recording finished and playable, no box
// for the losses that the end itself brings (the sound server's, the display's), no crash.
class SessionEndProgram : public EndOfShowProgram, public testing::WithParamInterface<bool> {
protected:
    // The panel's game button, and where glxgears plays.
    static constexpr int kGameButtonX = 234, kSourceButtonsY = 410;
    void TearDown() override
    {
        if (game.state() != QProcess::NotRunning) {
            game.kill();
            game.waitForFinished(5000);
        }
        EndOfShowProgram::TearDown();
    }
    // Game mode on, and glxgears started through the game launcher and hooked.
    void startHookedGame()
    {
        click(panel, kGameButtonX, kSourceButtonsY);
        ASSERT_TRUE(waitFor([&] { return log().contains("GameCaptureCommander::EnableGameModeCmd"); }, 10000))
            << log().toStdString();
        ASSERT_NO_FATAL_FAILURE(startThroughLauncher(game, {"glxgears", "-geometry", "400x300+600+100"}));
        ASSERT_TRUE(waitFor([&] { return wholeLog().contains("execCommand(GameHookedProcessInfoCmd)"); }, 30000))
            << readAll(folder + "/game.out").toStdString() << log().toStdString();
    }
    QProcess game;
};

TEST_P(SessionEndProgram, ALogoutOnAirFinishesTheRecording)
{
    const bool gameMode = GetParam();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer build makes no agent of its own: one built with the sanitizer, preloaded into
    // a game built without it, would bring its runtime in too late. The main build runs the game.
    if (gameMode)
        GTEST_SKIP() << "the game-mode logout runs in the main build";
#endif
    // The preferences' ZELMORA tab's channel-page recording box unticked.
    setGlobal({{"autorecord", "false"}});
    showPanel();
    if (HasFatalFailure())
        return;
    if (gameMode) {
        QThread::msleep(1500);
        ASSERT_NO_FATAL_FAILURE(startHookedGame());
    }
    pressGoLive();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitFor([&] { return onAir(); }, 60000)) << "not on air\n" << log().toStdString();
    const std::string ingest = nginx.recording("demo");
    ASSERT_TRUE(waitFor([&] { return flvSeconds(ingest) >= 6.0; }, 60000))
        << "the ingest got " << flvSeconds(ingest) << " s\n" << log().right(4000).toStdString();
    std::vector<pid_t> session{static_cast<pid_t>(program.processId()), xvfb.pid(), sound->pulse.pid(), keyring.busPid()};
    if (gameMode)
        session.push_back(static_cast<pid_t>(game.processId()));
    for (pid_t member : session)
        ASSERT_GT(member, 0);
    for (pid_t member : session)
        ::kill(member, SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000)) << "still running a minute after the session ended";
    expectCleanEnd();
    // Nothing is shown once the end began: the losses it brings are logged only.
    const QString text = log();
    const QString ending = text.mid(text.indexOf("Termination signal"));
    EXPECT_FALSE(ending.isEmpty() || ending.contains("is shown the")) << text.right(4000).toStdString();
    EXPECT_FALSE(ending.contains("SaveRecordingWindowCmd\" enter")) << text.right(4000).toStdString();
    EXPECT_TRUE(QDir(videos).entryList({"*.mp4.*", "*.tmp*"}, QDir::Files).isEmpty())
        << QDir(videos).entryList(QDir::Files).join(", ").toStdString();
    expectPlayableRecordings(4.0);
}

INSTANTIATE_TEST_SUITE_P(Modes, SessionEndProgram, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Game" : "Desktop"; });

// A window that came up over the panel since `before`, as large as a question box is: at least
// the panel's width, lower than it. Empty when none.
QString newQuestionBox(const std::vector<WindowBox>& before, const std::vector<WindowBox>& now)
{
    for (const WindowBox& w : now)
        if (w.width >= kPanelWidth && w.height < kPanelHeight &&
            std::none_of(before.begin(), before.end(), [&](const WindowBox& old) { return old.id == w.id; }))
            return w.id;
    return {};
}

// Stops the threads of process pid named name (as a debugger stops a thread: the others run on)
// until they end; stopped() once all are. A tracer thread of its own attaches, and reaps each
// thread when the process ends, so that the process's end is not held up by its tracer.
class StoppedThreads {
public:
    StoppedThreads(qint64 pid, const std::string& name)
    {
        m_tracer = std::thread([this, pid, name] { trace(pid, name); });
    }
    ~StoppedThreads() { m_tracer.join(); }
    bool waitStopped()
    {
        for (int i = 0; i < 1000 && m_state.load() == 0; ++i)
            QThread::msleep(10);
        return m_state.load() > 0;
    }
    int count() const { return m_count; }

private:
    void trace(qint64 pid, const std::string& name)
    {
        std::vector<pid_t> threads;
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
        if (DIR* dir = ::opendir(tasks.c_str())) {
            while (const dirent* e = ::readdir(dir)) {
                if (e->d_name[0] == '.')
                    continue;
                if (readAll(QString::fromStdString(tasks + e->d_name + "/comm")).trimmed().toStdString() == name)
                    threads.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
            }
            ::closedir(dir);
        }
        std::vector<pid_t> held;
        for (pid_t tid : threads) {
            int status = 0;
            if (::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) == 0 && ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0 &&
                ::waitpid(tid, &status, __WALL) == tid)
                held.push_back(tid);
        }
        m_count = static_cast<int>(held.size());
        m_state = held.empty() ? -1 : 1;
        // Stopped until the process ends: every stop is answered by staying stopped; a signal
        // (a stop of the group, the end) is only reaped.
        for (pid_t tid : held) {
            for (;;) {
                int status = 0;
                if (::waitpid(tid, &status, __WALL) != tid || WIFEXITED(status) || WIFSIGNALED(status))
                    break;
                // A signal for this thread is given back to it; the interrupt stop stays.
                const int sig = WIFSTOPPED(status) && (status >> 16) == 0 ? WSTOPSIG(status) : 0;
                if (sig != 0 && sig != SIGTRAP) {
                    ::ptrace(PTRACE_CONT, tid, nullptr, reinterpret_cast<void*>(static_cast<long>(sig)));
                    ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr);
                }
            }
        }
    }
    std::thread m_tracer;
    std::atomic<int> m_state {0};
    int m_count = 0;
};

// A stage that hangs on air (its thread stopped as a debugger stops it) never holds the end of
// the program: SIGTERM ends it within 5 s with status 0, and the recording has its index.
TEST_F(EndOfShowProgram, SigtermWhileAStageHangsEndsWithinFiveSecondsWithACompleteRecording)
{
    WindowBox bar;
    goOnAirUnnamed(bar);
    if (HasFatalFailure())
        return;
    ASSERT_GT(program.processId(), 0);
    QElapsedTimer ending;
    {
        StoppedThreads hung(program.processId(), "FrameGrabberCom");
        ASSERT_TRUE(hung.waitStopped()) << "no frame grabber thread to stop";
        QThread::msleep(2000); // the show starved behind the hung stage
        ending.start();
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(60000)) << "still running a minute after SIGTERM";
    }
    std::printf("the program ended %lld ms after SIGTERM\n", static_cast<long long>(ending.elapsed()));
    EXPECT_LT(ending.elapsed(), 5000) << log().right(4000).toStdString();
    expectCleanEnd();
    EXPECT_TRUE(log().contains("the recording is completed from what it has")) << log().right(4000).toStdString();
    expectPlayableRecordings(2.0);
}

// The panel's exit button during a show and after it. On air the panel's close button is
// disabled with the other account controls: a click there asks nothing, ends nothing, and the
// show goes on to the ingest. Once STOP has ended the show, the same button ends the program
// with status 0 and the recording complete.
TEST_F(EndOfShowProgram, TheExitButtonNeverCutsAShowShort)
{
    WindowBox bar;
    goOnAirUnnamed(bar);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(isVisible(panel.id)) << "the panel is hidden on air";

    // Exit on air.
    const std::vector<WindowBox> before = visibleWindows();
    const QString ingest = QString::fromStdString(nginx.recording("demo"));
    const qint64 ingested = QFileInfo(ingest).size();
    click(panel, kExitX, kExitY);
    QString asked;
    const bool showWentOn = waitFor([&] {
        if (asked.isEmpty())
            asked = newQuestionBox(before, visibleWindows());
        return program.state() != QProcess::Running || QFileInfo(ingest).size() > ingested + 50000;
    }, 60000);
    if (!asked.isEmpty())
        keepScreenshot("exit_on_air_question");
    ASSERT_EQ(program.state(), QProcess::Running) << "the exit button ended the show\n"
                                                  << log().right(4000).toStdString();
    ASSERT_TRUE(showWentOn) << "the show stalled after the exit click\n" << log().right(4000).toStdString();
    EXPECT_TRUE(asked.isEmpty()) << "the disabled exit button asked";
    EXPECT_FALSE(log().contains("Button exit pressed"));
    EXPECT_EQ(xdo({"getwindowname", panel.id}), "Strevix Main Panel") << "no longer on air";
    EXPECT_TRUE(isVisible(panel.id));

    // STOP, the panel back idle, then exit.
    click(bar, kStopX, kStopY);
    ASSERT_TRUE(waitFor([&] { return isVisible(panel.id) && xdo({"getwindowname", panel.id}) == "Zelmora Strevix"; },
                        60000))
        << "the panel is not back idle\n" << log().right(4000).toStdString();
    QThread::msleep(1000);
    click(panel, kExitX, kExitY);
    ASSERT_TRUE(program.waitForFinished(60000)) << "the exit button did not end the program\n"
                                                << log().right(4000).toStdString();
    expectCleanEnd();
    EXPECT_TRUE(log().contains("Button exit pressed")) << log().right(4000).toStdString();
    expectPlayableRecordings(2.0);
}

// Under a window manager (openbox) its own close (Alt+F4 on the panel) during a show: the
// broadcaster is asked first; No keeps the show on air with the panel shown, Yes ends the show in
// order, with status 0 and the recording complete.
TEST_F(EndOfShowProgram, TheWindowManagersCloseOnAirAsksFirst)
{
    ASSERT_TRUE(startWindowManager());
    WindowBox bar;
    goOnAirUnnamed(bar);
    if (HasFatalFailure())
        return;
    const auto closeThePanel = [&] {
        const std::vector<WindowBox> before = visibleWindows();
        xdo({"windowactivate", "--sync", panel.id});
        xdo({"key", "alt+F4"});
        QString box;
        waitFor([&] {
            box = newQuestionBox(before, visibleWindows());
            return !box.isEmpty() || program.state() != QProcess::Running;
        }, 20000);
        return box;
    };
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        const QString box = closeThePanel();
        keepScreenshot(yes ? "wm_close_on_air_asked_again" : "wm_close_on_air_asked");
        ASSERT_EQ(program.state(), QProcess::Running) << "closed on air without asking\n"
                                                      << log().right(4000).toStdString();
        ASSERT_FALSE(box.isEmpty()) << "nothing asked\n" << log().right(4000).toStdString();
        WindowBox question;
        for (const WindowBox& w : visibleWindows())
            if (w.id == box)
                question = w;
        clickAnswer(question, yes ? 0 : 1);
        if (!yes) {
            const QString ingest = QString::fromStdString(nginx.recording("demo"));
            const qint64 ingested = QFileInfo(ingest).size();
            EXPECT_TRUE(waitFor([&] { return QFileInfo(ingest).size() > ingested + 50000; }, 60000))
                << "the show stalled after No";
            EXPECT_TRUE(waitFor([&] { return isVisible(panel.id); }, 10000)) << "No left the panel closed";
            EXPECT_EQ(program.state(), QProcess::Running);
        }
    }
    ASSERT_TRUE(program.waitForFinished(60000)) << "Yes did not end the program\n" << log().right(4000).toStdString();
    expectCleanEnd();
    expectPlayableRecordings(2.0);
}

} // namespace
