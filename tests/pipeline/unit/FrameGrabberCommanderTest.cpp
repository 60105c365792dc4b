#include "pipeline/FrameGrabberCommander.h"

#include "os/Semaphore.h"
#include "os/Thread.h"
#include "tests/pipeline/unit/LoggedLines.h"
#include "tests/pipeline/PipelineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The grabber's loop run on the test thread with a hand-driven clock: each timer wait moves
// the clock by the armed time plus the lateness the test asks for.
class HandClockGrabber : public FrameGrabberCommander {
public:
    HandClockGrabber() : FrameGrabberCommander(nullptr) { m_initializedEvent.set(); }
    void endLoop()
    {
        m_running = false;
        m_semaphore->release(1);
    }
    std::vector<double> armed;
    std::vector<double> extraLate; // added to the clock at successive waits
    double clock = 1000.0;
    // The loop runs on the test thread: the priority request goes to this stand-in.
    int priorityRequests = 0;
    std::function<int(int)> setNice = [](int) { return 0; };
    std::atomic<bool> refusalLogged{false};

protected:
    void raisePriority() override
    {
        ++priorityRequests;
        requestHighPriority(refusalLogged, setNice);
    }
    double nowMs() override { return clock; }
    void armTimer(double ms) override
    {
        armed.push_back(ms);
        m_armed = ms;
    }
    void waitTimer() override
    {
        clock += m_armed;
        if (m_waits < extraLate.size())
            clock += extraLate[m_waits];
        ++m_waits;
    }
    bool waitStartFinished(unsigned) override { return true; }

private:
    double m_armed = 0.0;
    std::size_t m_waits = 0;
};

struct GrabberRun {
    explicit GrabberRun(FrameGrabberConfig config, int ticksBeforeStop)
    {
        grabber.setConfigSource([config] { return config; });
        root.connect(&grabber, 0, 0);
        grabber.connect(&sink, 0, 9);
        sink.onArrival = [this, ticksBeforeStop](const Arrival& a) {
            if (a.type == Packet::Command && a.kind == CommandPacket::Tick && ++ticks == ticksBeforeStop)
                root.sendPacket(marker(CommandPacket::Stop), 0);
            if (a.type == Packet::Command && a.kind == CommandPacket::Stop)
                grabber.endLoop();
        };
        sink.onMarker = [this](const CommandPacket& p, int) {
            if (p.kind == CommandPacket::Tick) {
                dropFactors.push_back(p.dropFactor);
                frameFlags.push_back(p.frameFlag);
            }
        };
    }
    void run(const std::function<void()>& beforeStart = {})
    {
        if (beforeStart)
            beforeStart();
        root.sendPacket(marker(CommandPacket::Start), 0);
        grabber.threadLoop();
    }
    PostedCommands posted;
    CommandRootFake root{"Root"};
    HandClockGrabber grabber;
    RecordingSink sink;
    int ticks = 0;
    std::vector<double> dropFactors;
    std::vector<int> frameFlags;
};

FrameGrabberConfig rate(double pacing, double device = 30.0, int frameLimit = 0)
{
    FrameGrabberConfig c;
    c.pacingRate = pacing;
    c.deviceRate = device;
    c.frameLimit = frameLimit;
    return c;
}

struct WaitCase {
    double period;
    double late;
    double wait;
};
class PacingWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(PacingWait, LatenessShortensTheWaitByHalfAPeriodAtMost)
{
    EXPECT_DOUBLE_EQ(FrameGrabberCommander::pacingWait(GetParam().period, GetParam().late), GetParam().wait);
}

INSTANTIATE_TEST_SUITE_P(Cases, PacingWait,
                         ::testing::Values(WaitCase{40, 0, 40}, WaitCase{40, 10, 30}, WaitCase{40, 30, 20},
                                           WaitCase{40, -5, 45}, WaitCase{40, -100, 60}));

TEST(FrameGrabberCommander, LateWaitsAreMadeUpWithinHalfAPeriod)
{
    GrabberRun run(rate(25.0), 3);
    run.grabber.extraLate = {10.0, 30.0};
    run.run();
    ASSERT_GE(run.grabber.armed.size(), 3u);
    EXPECT_DOUBLE_EQ(run.grabber.armed[0], 40.0);
    EXPECT_DOUBLE_EQ(run.grabber.armed[1], 30.0);
    EXPECT_DOUBLE_EQ(run.grabber.armed[2], 20.0);
}

TEST(FrameGrabberCommander, StartAndStopMarkersPassOnceAndTheEndIsReported)
{
    GrabberRun run(rate(30.0), 5);
    run.run();
    EXPECT_EQ(run.sink.markers(CommandPacket::Start).size(), 1u);
    EXPECT_EQ(run.sink.markers(CommandPacket::Stop).size(), 1u);
    EXPECT_EQ(run.sink.markers(CommandPacket::Tick).size(), 5u);
    EXPECT_EQ(run.sink.of(Packet::Sync).size(), 5u);
    const auto all = run.sink.all();
    EXPECT_EQ(all.front().kind, CommandPacket::Start);
    EXPECT_EQ(all.back().kind, CommandPacket::Stop);
    EXPECT_EQ(run.posted.of<StartBroadcastFinishedCmd>().size(), 1u);
    EXPECT_EQ(run.posted.of<StopBroadcastFinishedCmd>().size(), 1u);
    EXPECT_FALSE(run.grabber.broadcasting());
}

TEST(FrameGrabberCommander, FasterCameraGetsASmoothedDropFactor)
{
    GrabberRun run(rate(15.0, 30.0), 3);
    run.run([&] {
        StartSourceCmd camera(VideoSource::Camera);
        run.grabber.execCommand(&camera);
    });
    ASSERT_EQ(run.dropFactors.size(), 3u);
    EXPECT_NEAR(run.dropFactors[0], 0.1, 1e-9);
    EXPECT_NEAR(run.dropFactors[1], 0.18, 1e-9);
    EXPECT_NEAR(run.dropFactors[2], 0.244, 1e-9);
    EXPECT_EQ(run.frameFlags, (std::vector<int>{0, 0, 0}));
}

TEST(FrameGrabberCommander, SlowerCameraPacesTheTicks)
{
    GrabberRun run(rate(30.0, 15.0), 3);
    run.run([&] {
        StartSourceCmd camera(VideoSource::Camera);
        run.grabber.execCommand(&camera);
    });
    EXPECT_EQ(run.frameFlags, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(run.dropFactors, (std::vector<double>{0, 0, 0}));
    EXPECT_DOUBLE_EQ(run.grabber.dropFactor(), 0.0);
}

TEST(FrameGrabberCommander, CameraAndDesktopNeverCarryTheFrameFlag)
{
    GrabberRun run(rate(30.0, 15.0), 3);
    run.run([&] {
        StartSourceCmd both(VideoSource::Camera | VideoSource::Desktop);
        run.grabber.execCommand(&both);
    });
    EXPECT_EQ(run.frameFlags, (std::vector<int>{0, 0, 0}));
}

TEST(FrameGrabberCommander, RateBelowOneIsRaisedToOne)
{
    GrabberRun run(rate(30.0), 2);
    run.run([&] {});
    ChangeSourceFpsCmd slow(30.0, 0.5);
    run.grabber.execCommand(&slow);
    EXPECT_DOUBLE_EQ(run.grabber.pacingRate(), 0.5);
    // A second broadcast keeps the start rate; the change applies during a running one.
    GrabberRun second(rate(0.5), 2);
    second.run();
    EXPECT_DOUBLE_EQ(second.grabber.armed.front(), 1000.0);
}

TEST(FrameGrabberCommander, FrameLimitEndsTheTicksAndReportsOnce)
{
    GrabberRun run(rate(30.0, 30.0, 100), -1);
    // The error stops the broadcast: the test's poster sends the Stop after the report.
    run.posted.handler = [&](Command& c) {
        if (c.id() == BroadcastErrorNotifyCmd::kId)
            run.root.sendPacket(marker(CommandPacket::Stop), 0);
    };
    run.run();
    EXPECT_EQ(run.sink.markers(CommandPacket::Tick).size(), 100u);
    const auto errors = run.posted.of<BroadcastErrorNotifyCmd>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code, BroadcastError::FrameCountLimit);
    EXPECT_NE(std::find(run.grabber.armed.begin(), run.grabber.armed.end(), 300.0), run.grabber.armed.end());
    EXPECT_EQ(run.sink.markers(CommandPacket::Stop).size(), 1u);
}

TEST(FrameGrabberCommander, TimeLimitReportsCode19)
{
    FrameGrabberConfig c = rate(25.0);
    c.timeLimitMs = 200.0;
    GrabberRun run(c, -1);
    run.posted.handler = [&](Command& cmd) {
        if (cmd.id() == BroadcastErrorNotifyCmd::kId)
            run.root.sendPacket(marker(CommandPacket::Stop), 0);
    };
    run.run();
    const auto errors = run.posted.of<BroadcastErrorNotifyCmd>();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->code, BroadcastError::PreviewTimeLimit);
    // 0, 40, ..., 200 ms: six ticks within the limit.
    EXPECT_EQ(run.sink.markers(CommandPacket::Tick).size(), 6u);
}

struct PriorityCase {
    int answer; // what the system says to the request
    bool granted;
};
void PrintTo(const PriorityCase& c, std::ostream* out) { *out << "answer " << c.answer; }
class HighPriority : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(HighPriority, IsAskedAboveNormalAndARefusalIsLoggedOnce)
{
    LogCapture capture;
    std::atomic<bool> refusalLogged{false};
    std::vector<int> asked;
    auto setNice = [&](int nice) {
        asked.push_back(nice);
        return GetParam().answer;
    };
    EXPECT_EQ(FrameGrabberCommander::requestHighPriority(refusalLogged, setNice), GetParam().granted);
    EXPECT_EQ(FrameGrabberCommander::requestHighPriority(refusalLogged, setNice), GetParam().granted);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_LT(asked[0], 0);
    EXPECT_EQ(linesContaining(capture, "high thread priority refused"), GetParam().granted ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, HighPriority,
                         ::testing::Values(PriorityCase{0, true}, PriorityCase{EPERM, false},
                                           PriorityCase{EACCES, false}));

TEST(FrameGrabberCommander, ALoopRefusedHighPriorityTicksAtNormalPriority)
{
    LogCapture capture;
    GrabberRun run(rate(30.0), 4);
    run.grabber.setNice = [](int) { return EPERM; };
    run.run();
    EXPECT_EQ(run.grabber.priorityRequests, 1);
    EXPECT_EQ(linesContaining(capture, "high thread priority refused"), 1);
    EXPECT_EQ(run.sink.markers(CommandPacket::Tick).size(), 4u);
    EXPECT_EQ(run.sink.markers(CommandPacket::Stop).size(), 1u);
}

// Notes on which thread the request was made and the nice value that thread has after it.
class PriorityNotingGrabber : public FrameGrabberCommander {
public:
    PriorityNotingGrabber() : FrameGrabberCommander(nullptr) {}
    std::atomic<int> thread{0};
    std::atomic<int> niceAfter{1000};
    std::atomic<bool> granted{false};
    Semaphore asked{0};

protected:
    void raisePriority() override
    {
        std::atomic<bool> refusalLogged{false};
        granted = requestHighPriority(refusalLogged);
        errno = 0;
        niceAfter = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
        thread = Thread::currentId();
        asked.release();
    }
};

TEST(FrameGrabberCommander, TheGrabberThreadAsksForHighPriorityForItselfAlone)
{
    errno = 0;
    const int testThreadNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
    {
        PriorityNotingGrabber grabber;
        grabber.initialize();
        ASSERT_TRUE(grabber.asked.waitFor(5000));
        EXPECT_NE(grabber.thread.load(), Thread::currentId());
        // Granted, the grabber's thread runs at the asked value; refused (no right here), it
        // keeps the priority it started with.
        EXPECT_EQ(grabber.niceAfter.load(),
                  grabber.granted ? FrameGrabberCommander::kHighPriorityNice : testThreadNice);
        grabber.stopThreads(false);
    }
    EXPECT_EQ(::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())), testThreadNice);
}

TEST(FrameGrabberCommander, RealThreadTicksUntilStop)
{
    PostedCommands posted;
    CommandRootFake root{"Root"};
    FrameGrabberCommander grabber(nullptr);
    grabber.setConfigSource([] { return rate(200.0); });
    RecordingSink sink;
    root.connect(&grabber, 0, 0);
    grabber.connect(&sink, 0, 9);
    Semaphore ticked(0);
    sink.onArrival = [&](const Arrival& a) {
        if (a.kind == CommandPacket::Tick)
            ticked.release();
    };
    posted.handler = [&](Command& c) {
        if (c.id() == StartBroadcastFinishedCmd::kId)
            grabber.execCommand(&c);
    };
    grabber.initialize();
    root.sendPacket(marker(CommandPacket::Start), 0);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ticked.waitFor(5000));
    root.sendPacket(marker(CommandPacket::Stop), 0);
    for (int i = 0; i < 500 && posted.of<StopBroadcastFinishedCmd>().empty(); ++i)
        ticked.waitFor(10);
    grabber.stopThreads(false);
    EXPECT_EQ(posted.of<StopBroadcastFinishedCmd>().size(), 1u);
    EXPECT_EQ(sink.markers(CommandPacket::Start).size(), 1u);
    EXPECT_EQ(sink.markers(CommandPacket::Stop).size(), 1u);
    EXPECT_EQ(grabber.startCount(), 0);
}

} // namespace
