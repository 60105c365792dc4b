#include "ManualWrapperTime.h"
#include "TestCommanders.h"
#include "tests/core/support/CountingAllocator.h"
#include "tests/core/support/LogCapture.h"

#include "core/Commands.h"
#include "core/PacketQueue.h"
#include "core/ThreadWrapperCommander.h"
#include "core/VideoFrame.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "os/Keyring.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Collects what the wrappers post to the GUI thread.
class PostedCommands {
public:
    PostedCommands()
    {
        CommandTarget::setPoster([this](Command* command) {
            std::lock_guard lock(m_mutex);
            m_commands.emplace_back(command);
        });
    }
    ~PostedCommands() { CommandTarget::setPoster(nullptr); }

    std::vector<BroadcastError> errorCodes()
    {
        std::lock_guard lock(m_mutex);
        std::vector<BroadcastError> codes;
        for (auto& command : m_commands)
            if (command->id() == BroadcastErrorNotifyCmd::kId)
                codes.push_back(static_cast<BroadcastErrorNotifyCmd*>(command.get())->code);
        return codes;
    }
    std::vector<NotifyMuxerInternetDropCmd> drops()
    {
        std::lock_guard lock(m_mutex);
        std::vector<NotifyMuxerInternetDropCmd> out;
        for (auto& command : m_commands)
            if (command->id() == NotifyMuxerInternetDropCmd::kId)
                out.push_back(*static_cast<NotifyMuxerInternetDropCmd*>(command.get()));
        return out;
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Command>> m_commands;
};

// Downstream stage that can hold the wrapper's worker inside its packet handling.
class GateCommander : public RecordingCommander {
public:
    explicit GateCommander(const std::string& name) : RecordingCommander(nullptr, name) {}

    void ReceivePacket(Packet* packet, int inPin) override
    {
        hold();
        RecordingCommander::ReceivePacket(packet, inPin);
    }
    void ReceiveCommandPacket(CommandPacket* packet, int) override
    {
        if (packet->kind == CommandPacket::Start)
            hold();
        {
            std::lock_guard lock(m_mutex);
            markers.push_back(packet->kind);
        }
        delete packet;
    }

    void close()
    {
        std::lock_guard lock(m_gateMutex);
        m_closed = true;
    }
    void open()
    {
        {
            std::lock_guard lock(m_gateMutex);
            m_closed = false;
        }
        m_gateCv.notify_all();
    }
    // Waits (real time, bounded) until the worker is held at the gate.
    bool awaitHeld()
    {
        std::unique_lock lock(m_gateMutex);
        return m_gateCv.wait_for(lock, std::chrono::seconds(10), [this] { return m_held > 0; });
    }
    std::vector<int> markerKinds()
    {
        std::lock_guard lock(m_mutex);
        return markers;
    }

    std::vector<int> markers;

private:
    void hold()
    {
        std::unique_lock lock(m_gateMutex);
        if (!m_closed)
            return;
        ++m_held;
        m_gateCv.notify_all();
        m_gateCv.wait(lock, [this] { return !m_closed; });
        --m_held;
    }

    std::mutex m_gateMutex;
    std::condition_variable m_gateCv;
    bool m_closed = false;
    int m_held = 0;
};

ThreadWrapperConfig testConfig()
{
    ThreadWrapperConfig config;
    config.startStopTimeOutMs = 1000;
    return config;
}

// root <- wrapper -> gate on pins 0 and 1; the sender feeds the wrapper's pins 0 and 1.
class WrapperFixture : public ::testing::Test {
protected:
    void build(CommanderKind kind, bool startWorker, ThreadWrapperConfig config = testConfig())
    {
        wrapper = std::make_unique<ThreadWrapperCommander>(&root, "Wrapper", true);
        wrapper->setKind(kind);
        wrapper->setTime(&time);
        wrapper->setConfigSource([config] { return config; });
        sender.connect(wrapper.get(), 0, 0);
        sender.connect(wrapper.get(), 1, 1);
        wrapper->connect(&gate, 0, 0);
        wrapper->connect(&gate, 1, 1);
        if (startWorker)
            wrapper->initialize();
    }
    void TearDown() override
    {
        gate.open();
        if (wrapper)
            wrapper->stopThreads(false);
    }

    Packet* video(double stamp = 0.0)
    {
        auto* frame = new VideoFrame(16, 0, &allocator);
        frame->timeStamp = stamp;
        return frame;
    }
    Packet* audio(double stamp = 0.0)
    {
        auto* frame = new Packet(16, 0, "AudioFrame", Packet::Audio, &allocator);
        frame->timeStamp = stamp;
        return frame;
    }
    int rootSaw(int id)
    {
        std::lock_guard lock(root.m_mutex);
        return static_cast<int>(std::count(root.seen.begin(), root.seen.end(), "Root:" + std::to_string(id)));
    }
    PacketQueue& queue(int pin) { return *wrapper->inputQueueOf(pin); }
    // Waits (real time, bounded) until the root has seen n stuck resets.
    bool awaitResets(int n)
    {
        for (int i = 0; i < 20000; ++i) {
            if (rootSaw(ForceResetCommanderOnStuckCmd::kId) == n)
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return false;
    }

    PostedCommands posted;
    CountingAllocator allocator;
    ManualWrapperTime time;
    RecordingCommander root{nullptr, "Root"};
    RecordingCommander sender{nullptr, "Sender"};
    GateCommander gate{"Gate"};
    std::unique_ptr<ThreadWrapperCommander> wrapper;
};

// ---- marker hand-shake --------------------------------------------------------------------

TEST_F(WrapperFixture, StartReturnsOnlyAfterTheWorkerPassedItOn)
{
    build(CommanderKind::WrapperProcessor, true);
    gate.close();
    std::atomic<bool> returned{false};
    std::thread senderThread([&] {
        sender.sendPacket(makeMarker(CommandPacket::Start), 0);
        returned = true;
    });
    ASSERT_TRUE(gate.awaitHeld()); // the worker is forwarding the marker right now
    EXPECT_FALSE(returned.load());
    gate.open();
    senderThread.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(gate.markerKinds(), std::vector<int>{CommandPacket::Start});
    EXPECT_EQ(rootSaw(ForceResetCommanderOnStuckCmd::kId), 0);
    EXPECT_EQ(wrapper->pendingHandoffs(), 0);
}

struct StuckMarkerCase {
    const char* label;
    CommanderKind kind;
    BroadcastError code;
};

class MarkerTimeOut : public WrapperFixture, public ::testing::WithParamInterface<StuckMarkerCase> {};

// A worker that never passes the marker: after the marker wait the sender resets the stuck
// stages, after a second wait it reports the stage stuck and goes on.
TEST_P(MarkerTimeOut, ResetsThenReportsAndReleasesTheSender)
{
    LogCapture logs;
    build(GetParam().kind, true);
    gate.close();
    std::atomic<bool> returned{false};
    std::thread senderThread([&] {
        sender.sendPacket(makeMarker(CommandPacket::Start), 0);
        returned = true;
    });
    ASSERT_TRUE(gate.awaitHeld());
    ASSERT_TRUE(time.awaitWaiters(1));

    time.advance(999);
    EXPECT_EQ(rootSaw(ForceResetCommanderOnStuckCmd::kId), 0);
    time.advance(1);
    ASSERT_TRUE(awaitResets(1));
    ASSERT_TRUE(time.awaitWaiters(1)); // the second, bounded wait
    EXPECT_FALSE(returned.load());
    EXPECT_TRUE(posted.errorCodes().empty());

    time.advance(1000);
    senderThread.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(posted.errorCodes(), std::vector<BroadcastError>{GetParam().code});
    const auto lines = logs.infoTexts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("*******Waiting thread time out (1000ms). Force Reset Call") != std::string::npos;
    }));

    gate.open(); // the late marker still travels on, and completes nothing
    wrapper->stopThreads(false);
    EXPECT_EQ(gate.markerKinds(), std::vector<int>{CommandPacket::Start});
    EXPECT_EQ(wrapper->pendingHandoffs(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MarkerTimeOut,
                         ::testing::Values(StuckMarkerCase{"Processor", CommanderKind::WrapperProcessor, BroadcastError::StuckWorker},
                                           StuckMarkerCase{"MainVideo", CommanderKind::WrapperMainVideo, BroadcastError::StuckMainVideoEncoder},
                                           StuckMarkerCase{"Audio", CommanderKind::WrapperAudio, BroadcastError::StuckAudioEncoder},
                                           StuckMarkerCase{"Muxer", CommanderKind::WrapperMuxer, BroadcastError::StuckWorker}),
                         [](const auto& info) { return std::string(info.param.label); });

// Two sender threads hand markers to one wrapper at the same time, over and over; each waits
// for its own marker, and none waits into the time-out.
TEST_F(WrapperFixture, ConcurrentMarkerSendersNeverHang)
{
    build(CommanderKind::WrapperMuxer, true);
    RecordingCommander audioSender(nullptr, "AudioSender");
    sender.disconnect(1);
    audioSender.connect(wrapper.get(), 1, 1);

    constexpr int rounds = 200;
    auto run = [&](RecordingCommander& from, int pin) {
        for (int i = 0; i < rounds; ++i) {
            from.sendPacket(makeMarker(CommandPacket::Start), pin);
            from.sendPacket(pin == 0 ? video(i) : audio(i), pin);
            from.sendPacket(makeMarker(CommandPacket::Stop), pin);
        }
    };
    std::thread a([&] { run(sender, 1 - 1); });
    std::thread b([&] { run(audioSender, 1); });
    a.join();
    b.join();
    EXPECT_EQ(rootSaw(ForceResetCommanderOnStuckCmd::kId), 0);
    EXPECT_EQ(wrapper->pendingHandoffs(), 0);
    const auto kinds = gate.markerKinds();
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), CommandPacket::Start), 2 * rounds);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), CommandPacket::Stop), 2 * rounds);
    EXPECT_EQ(wrapper->startCount(), 0);
}

TEST_F(WrapperFixture, StopHandlingRunsOnceAfterTheLastStop)
{
    LogCapture logs;
    build(CommanderKind::WrapperProcessor, true);
    sender.sendPacket(makeMarker(CommandPacket::Start), 0);
    sender.sendPacket(makeMarker(CommandPacket::Start), 1);
    sender.sendPacket(makeMarker(CommandPacket::Stop), 0);
    const auto count = [&logs] {
        const auto lines = logs.infoTexts();
        return std::count(lines.begin(), lines.end(), "ThreadWrapperCommander::StopBroadcast");
    };
    EXPECT_EQ(count(), 0);
    sender.sendPacket(makeMarker(CommandPacket::Stop), 1);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(gate.markerKinds().size(), 4u);
}

// The last Stop deletes the media still waiting, but a marker waiting behind it has a sender
// that waits for it (here a second Stop from another pin, whose Start never came): it stays
// and is passed on instead of leaving its sender to the time-out.
TEST_F(WrapperFixture, StopDrainKeepsAMarkerThatASenderWaitsFor)
{
    build(CommanderKind::WrapperProcessor, true);
    sender.sendPacket(makeMarker(CommandPacket::Start), 0);
    gate.close();
    sender.sendPacket(video(1), 0);
    ASSERT_TRUE(gate.awaitHeld());

    std::atomic<bool> firstReturned{false};
    std::atomic<bool> secondReturned{false};
    std::thread first([&] {
        sender.sendPacket(makeMarker(CommandPacket::Stop), 0);
        firstReturned = true;
    });
    ASSERT_TRUE(time.awaitWaiters(1));
    queue(0).push(video(2)); // media of the ending broadcast, queued behind the Stop
    queue(0).push(video(3));
    std::thread second([&] {
        sender.sendPacket(makeMarker(CommandPacket::Stop), 1);
        secondReturned = true;
    });
    for (int i = 0; i < 20000 && !(wrapper->pendingHandoffs() == 2 && queue(1).size() == 1); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    ASSERT_EQ(wrapper->pendingHandoffs(), 2);

    gate.open();
    first.join();
    for (int i = 0; i < 20000 && !secondReturned; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    const bool secondPassed = secondReturned.load();
    if (!secondPassed) { // release the sender before failing
        time.advance(2000);
        time.advance(2000);
    }
    second.join();
    EXPECT_TRUE(secondPassed);
    EXPECT_TRUE(firstReturned.load());
    EXPECT_EQ(gate.markerKinds(), (std::vector<int>{CommandPacket::Start, CommandPacket::Stop, CommandPacket::Stop}));
    EXPECT_EQ(gate.receivedCount(), 1u);
    EXPECT_EQ(allocator.live.load(), 1); // only the frame the gate keeps
    EXPECT_EQ(rootSaw(ForceResetCommanderOnStuckCmd::kId), 0);
}

// ---- teardown -----------------------------------------------------------------------------

// A wrapper whose stop request the test can see.
class ObservedWrapper : public ThreadWrapperCommander {
public:
    using ThreadWrapperCommander::ThreadWrapperCommander;
    bool stopAsked() const { return !m_running.load(); }
};

// A slow encoder: it keeps the first picture until the teardown of its wrapper has begun.
class SlowStage : public RecordingCommander {
public:
    SlowStage() : RecordingCommander(nullptr, "Slow") {}
    void ReceivePacket(Packet* packet, int inPin) override
    {
        if (!held.exchange(true)) {
            ObservedWrapper* own = wrapper.load();
            for (int i = 0; i < 300000 && !(own && own->stopAsked()); ++i)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        RecordingCommander::ReceivePacket(packet, inPin);
    }
    void ReceiveCommandPacket(CommandPacket* packet, int) override { delete packet; }

    std::atomic<bool> held{false};
    std::atomic<ObservedWrapper*> wrapper{nullptr};
};

bool eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 100000; ++i) { // 10 s
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return condition();
}

// sender -> front wrapper -> back wrapper -> slow stage, as the processor's wrapper feeds the
// encoder's. The show's Stop waits in the back queue behind pictures while the front worker
// waits for it to pass; the tree is then taken down, back stage first, as the root does.
// Both workers end and nothing is freed while either still runs.
TEST(WrapperTeardown, AStopWaitingBehindASlowStageNeverOutlivesTheTree)
{
    LogCapture logs;
    PostedCommands posted;
    CountingAllocator allocator;
    ManualWrapperTime time; // a hand-off wait never ends on its own
    RecordingCommander root{nullptr, "Root"};
    RecordingCommander sender{nullptr, "Sender"};
    SlowStage slow;
    auto front = std::make_unique<ObservedWrapper>(&root, "Front", true);
    auto back = std::make_unique<ObservedWrapper>(&root, "Back", true);
    front->setKind(CommanderKind::WrapperProcessor);
    back->setKind(CommanderKind::WrapperMainVideo);
    for (ObservedWrapper* wrapper : {front.get(), back.get()}) {
        wrapper->setTime(&time);
        wrapper->setConfigSource([] { return ThreadWrapperConfig{}; });
    }
    slow.wrapper = back.get();
    sender.connect(front.get(), VideoPin, VideoPin);
    front->connect(back.get(), VideoPin, VideoPin);
    back->connect(&slow, VideoPin, VideoPin);
    front->initialize();
    back->initialize();

    std::atomic<bool> stopReturned{false};
    std::thread show([&] {
        for (int i = 0; i < 5; ++i) {
            auto* frame = new VideoFrame(16, 0, &allocator);
            frame->timeStamp = i;
            sender.sendPacket(frame, VideoPin);
        }
        sender.sendPacket(makeMarker(CommandPacket::Stop), VideoPin);
        stopReturned = true;
    });
    const bool waiting = eventually([&] {
        return slow.held && front->pendingHandoffs() == 1 && back->pendingHandoffs() == 1
               && back->inputQueueOf(VideoPin)->size() == 5; // four pictures, then the Stop
    });
    EXPECT_TRUE(waiting);

    const bool backStopped = back->stopThreads(false);
    const bool frontStopped = front->stopThreads(false);
    EXPECT_TRUE(backStopped);
    EXPECT_TRUE(frontStopped);
    EXPECT_TRUE(eventually([&] { return stopReturned.load(); }));
    if (!frontStopped || !stopReturned) {
        // Keep what the workers use alive rather than free it under them.
        show.detach();
        (void)front.release();
        (void)back.release();
        FAIL() << "a worker still runs";
    }
    show.join();
    front.reset(); // the front stage goes first, as in the tree
    back.reset();

    EXPECT_EQ(slow.receivedCount(), 1u);
    EXPECT_EQ(allocator.live.load(), 1); // the picture the slow stage keeps; the rest are freed
    for (const std::string& line : logs.lines())
        EXPECT_EQ(line.find("did not stop"), std::string::npos) << line;
}

// ---- selection ----------------------------------------------------------------------------

struct SelectionCase {
    double stamp0;
    double stamp1;
    int firstPin;
};

class Selection : public WrapperFixture, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(Selection, OldestFrontFirstTieToPinZero)
{
    build(CommanderKind::WrapperPlainVideo, false);
    sender.sendPacket(video(GetParam().stamp0), 0);
    sender.sendPacket(audio(GetParam().stamp1), 1);
    wrapper->initialize();
    for (int i = 0; i < 10000 && gate.receivedCount() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    wrapper->stopThreads(false);
    ASSERT_EQ(gate.received.size(), 2u);
    EXPECT_EQ(gate.received[0].second, GetParam().firstPin);
    EXPECT_EQ(gate.received[0].first->wrapperId, -1);
}

INSTANTIATE_TEST_SUITE_P(Stamps, Selection,
                         ::testing::Values(SelectionCase{100.0, 100.0, 0}, SelectionCase{100.0, 50.0, 1},
                                           SelectionCase{50.0, 100.0, 0}));

// ---- memory-alert drop --------------------------------------------------------------------

struct MemoryDropCase {
    const char* label;
    CommanderKind kind;
    MemoryShortage level;
    int frames;
    int markers;
    int expectedLeft; // media left after the arriving frame was queued (at least, with markers)
};

constexpr auto kCritical = MemoryShortage::Critical;
// A level past the family's (no sender has it): ten tenths, every waiting picture.
constexpr auto kPastCritical = static_cast<MemoryShortage>(10);

class MemoryDrop : public WrapperFixture, public ::testing::WithParamInterface<MemoryDropCase> {};

TEST_P(MemoryDrop, DropsByKindAndSparesMarkers)
{
    const MemoryDropCase& c = GetParam();
    build(c.kind, false);
    for (int i = 0; i < c.frames; ++i)
        sender.sendPacket(video(i), 0);
    for (int i = 0; i < c.markers; ++i)
        queue(0).push(makeMarker(CommandPacket::Stop)); // waiting markers, no sender behind them
    MemoryShortageAlertCmd alert(c.level);
    wrapper->execCommand(&alert);
    EXPECT_EQ(wrapper->dropLevel(), c.level);

    sender.sendPacket(video(1000), 0);
    EXPECT_EQ(wrapper->dropLevel(), MemoryShortage::None);
    // Markers are never dropped; with markers among them the random picks that land on a
    // marker count as attempts, so fewer frames go.
    EXPECT_EQ(queue(0).size() - allocator.live.load(), c.markers);
    if (c.markers == 0)
        EXPECT_EQ(allocator.live.load(), c.expectedLeft);
    else
        EXPECT_GE(allocator.live.load(), c.expectedLeft);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MemoryDrop,
    ::testing::Values(MemoryDropCase{"ProcessorLevel3", CommanderKind::WrapperProcessor, kCritical, 20, 0, 15},
                      MemoryDropCase{"MainVideoLevel3", CommanderKind::WrapperMainVideo, kCritical, 20, 0, 15},
                      MemoryDropCase{"MuxerDropsNothing", CommanderKind::WrapperMuxer, kCritical, 20, 0, 21},
                      MemoryDropCase{"AudioDropsNothing", CommanderKind::WrapperAudio, kCritical, 20, 0, 21},
                      MemoryDropCase{"PlainDropsNothing", CommanderKind::WrapperPlainVideo, kCritical, 20, 0, 21},
                      MemoryDropCase{"ProcessorLevel10SparesMarkers", CommanderKind::WrapperProcessor, kPastCritical, 10, 10, 1}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- stuck worker -------------------------------------------------------------------------

struct StuckCase {
    const char* label;
    CommanderKind kind;
    std::vector<BroadcastError> codes; // posted per report
};

class StuckReport : public WrapperFixture, public ::testing::WithParamInterface<StuckCase> {};

TEST_P(StuckReport, OnceAfterTheLimitThenOnlyAfterAnotherLimit)
{
    build(GetParam().kind, true, ThreadWrapperConfig{}); // tcp_time_out 20000: limit 25000
    sender.sendPacket(makeMarker(CommandPacket::Start), 0);
    EXPECT_EQ(wrapper->stuckLimit(), 25000.0);
    gate.close();
    sender.sendPacket(video(1), 0);
    ASSERT_TRUE(gate.awaitHeld()); // the worker hangs inside the first frame
    sender.sendPacket(video(2), 0); // the queue moved since the last push: progress
    sender.sendPacket(video(3), 0);

    time.advance(25000);
    sender.sendPacket(video(4), 0); // exactly at the limit: not yet
    EXPECT_EQ(rootSaw(ForceResetCommanderOnStuckCmd::kId), 0);
    time.advance(1);
    sender.sendPacket(video(5), 0);
    EXPECT_EQ(rootSaw(ForceResetCommanderOnStuckCmd::kId), 1);
    EXPECT_EQ(posted.errorCodes(), GetParam().codes);

    time.advance(24000);
    sender.sendPacket(video(6), 0);
    EXPECT_EQ(rootSaw(ForceResetCommanderOnStuckCmd::kId), 1);
    time.advance(1001);
    sender.sendPacket(video(7), 0);
    EXPECT_EQ(rootSaw(ForceResetCommanderOnStuckCmd::kId), 2);
    EXPECT_EQ(posted.errorCodes().size(), 2 * GetParam().codes.size());
}

INSTANTIATE_TEST_SUITE_P(Kinds, StuckReport,
                         ::testing::Values(StuckCase{"Processor", CommanderKind::WrapperProcessor, {BroadcastError::StuckWorker}}, StuckCase{"MainVideo", CommanderKind::WrapperMainVideo, {BroadcastError::StuckMainVideoEncoder}},
                                           StuckCase{"Audio", CommanderKind::WrapperAudio, {BroadcastError::StuckAudioEncoder}}, StuckCase{"Plain", CommanderKind::WrapperPlainVideo, {BroadcastError::StuckWorker}},
                                           StuckCase{"MuxerResetsWithoutError", CommanderKind::WrapperMuxer, {}}),
                         [](const auto& info) { return std::string(info.param.label); });

// A start that the stages behind take longer than the limit to pass (a writer waiting out its
// pause before it connects again) is no stall: the first media after it goes through, and a
// worker that stops taking media later is still noticed one limit on.
TEST_F(WrapperFixture, ASlowStartIsNoStallAndAStallAfterItIsStillNoticed)
{
    build(CommanderKind::WrapperMuxer, true, ThreadWrapperConfig{}); // limit 25000
    gate.close();
    std::thread senderThread([&] { sender.sendPacket(makeMarker(CommandPacket::Start), 0); });
    ASSERT_TRUE(gate.awaitHeld()); // the stage behind is still starting
    time.advance(30000);
    gate.open();
    senderThread.join();

    sender.sendPacket(audio(1), 1);
    sender.sendPacket(video(1), 0);
    EXPECT_EQ(rootSaw(ForceResetCommanderOnStuckCmd::kId), 0);

    gate.close();
    sender.sendPacket(video(2), 0);
    ASSERT_TRUE(gate.awaitHeld());
    sender.sendPacket(video(3), 0);
    time.advance(25001);
    sender.sendPacket(video(4), 0);
    EXPECT_EQ(rootSaw(ForceResetCommanderOnStuckCmd::kId), 1);
}

// ---- queue-size notifications -------------------------------------------------------------

struct NotifyCase {
    CommanderKind kind;
    int commandId; // 0: none
};

class QueueSizeNotification : public WrapperFixture, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(QueueSizeNotification, EveryFifthAnnouncement)
{
    build(GetParam().kind, false);
    for (int i = 0; i < 11; ++i)
        sender.sendPacket(video(i), 0);
    for (int id : {103, 105, 106, 107}) {
        // announcements 0, 5 and 10
        EXPECT_EQ(rootSaw(id), id == GetParam().commandId ? 3 : 0) << id;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, QueueSizeNotification,
                         ::testing::Values(NotifyCase{CommanderKind::WrapperMuxer, 103}, NotifyCase{CommanderKind::WrapperMainVideo, 105}, NotifyCase{CommanderKind::WrapperAudio, 106},
                                           NotifyCase{CommanderKind::WrapperProcessor, 107}, NotifyCase{CommanderKind::WrapperPlainVideo, 0}));

// ---- muxer key-frame drop -----------------------------------------------------------------

struct KeyDropCase {
    const char* label;
    int marked;                     // frames already marked at the front of the video queue
    std::vector<int> keyPositions;  // counted from the frame after the first unmarked one
    int dropCount;
    int expectedVideo;              // newly marked video frames
};

class KeyFrameDrop : public WrapperFixture, public ::testing::WithParamInterface<KeyDropCase> {};

TEST_P(KeyFrameDrop, MarksUpToTheKeyFrame)
{
    const KeyDropCase& c = GetParam();
    ThreadWrapperConfig config = testConfig();
    config.muxerQueueSizeMax = 5;
    config.muxerQueueSizeDrop = c.dropCount;
    // A broadcast is on (its Start has passed); then the worker ends so the queues hold
    // what the test puts there.
    build(CommanderKind::WrapperMuxer, true, config);
    sender.sendPacket(makeMarker(CommandPacket::Start), 1);
    wrapper->stopThreads(false);

    const int firstUnmarked = c.marked;
    const int total = firstUnmarked + 1 + 90;
    std::vector<VideoFrame*> frames;
    for (int i = 0; i < total; ++i) {
        auto* frame = static_cast<VideoFrame*>(video(10.0 * i));
        frame->pixelFormat = PixelH264IPP;
        const int position = i - firstUnmarked;
        const bool key = std::find(c.keyPositions.begin(), c.keyPositions.end(), position) != c.keyPositions.end();
        frame->ippCodedFrameType = key ? 1 : 0;
        frame->dropMark = i < c.marked ? 1 : 0;
        if (i == firstUnmarked + 3)
            queue(0).push(makeMarker(CommandPacket::AudioLast)); // a marker among the frames
        queue(0).push(frame);
        frames.push_back(frame);
    }
    for (int i = 0; i < 200; ++i)
        queue(1).push(audio(5.0 * i));

    sender.sendPacket(audio(5000.0), 1); // the announcement that finds both queues over the limit

    int video = 0;
    for (VideoFrame* frame : frames)
        video += frame->dropMark ? 1 : 0;
    EXPECT_EQ(video - c.marked, c.expectedVideo);
    if (c.expectedVideo > 0) {
        EXPECT_EQ(frames[firstUnmarked]->dropMark, 1);
        EXPECT_EQ(frames[firstUnmarked + c.expectedVideo]->dropMark, 0); // the key frame stays
        const double first = frames[firstUnmarked]->timeStamp;
        const double last = frames[firstUnmarked + c.expectedVideo - 1]->timeStamp;
        int audioMarked = 0;
        PacketQueue& audioQueue = queue(1); // the pin mutex comes before a queue mutex
        audioQueue.lock();
        for (std::size_t i = 0; i < audioQueue.packets().size(); ++i) {
            Packet* p = audioQueue.packets()[i];
            const bool inside = p->timeStamp >= first && p->timeStamp <= last;
            EXPECT_EQ(p->dropMark != 0, inside) << p->timeStamp;
            audioMarked += p->dropMark ? 1 : 0;
        }
        audioQueue.unlock();
        const auto drops = posted.drops();
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0].videoDropped, c.expectedVideo);
        EXPECT_EQ(drops[0].audioDropped, audioMarked);
        EXPECT_DOUBLE_EQ(drops[0].droppedTimeMs, last - first);
    } else {
        EXPECT_TRUE(posted.drops().empty());
    }
    PacketQueue& videoQueue = queue(0);
    videoQueue.lock();
    for (std::size_t i = 0; i < videoQueue.packets().size(); ++i) {
        if (videoQueue.packets()[i]->type == Packet::Command) {
            EXPECT_EQ(videoQueue.packets()[i]->dropMark, 0);
        }
    }
    videoQueue.unlock();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFrameDrop,
    ::testing::Values(KeyDropCase{"SecondKeyFramePastTheDropCount", 0, {10, 70}, 60, 70},
                      KeyDropCase{"OnlyKeyFrameBeforeTheDropCount", 0, {10}, 60, 10},
                      KeyDropCase{"NoKeyFrameMarksNothing", 0, {}, 60, 0},
                      KeyDropCase{"StartsAfterMarkedFrames", 4, {20, 65}, 60, 65}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- debug display ------------------------------------------------------------------------

struct DebugCase {
    const char* label;
    CommanderKind kind;
    int packetType; // of the packets that pass
    int expectedLines;
};

class DebugDisplay : public WrapperFixture, public ::testing::WithParamInterface<DebugCase> {};

// Each passing packet finds a different number waiting only while the queue fills; with
// the queues empty every time the shown number stays 0, so one line is drawn.
TEST_P(DebugDisplay, DrawsALineWhenTheWaitingCountChanges)
{
    ThreadWrapperConfig config = testConfig();
    config.displayDebugInfo = true;
    build(GetParam().kind, true, config);
    sender.sendPacket(makeMarker(CommandPacket::Start), 0);
    ASSERT_TRUE(wrapper->debugDisplay());
    for (int i = 0; i < 12; ++i) {
        sender.sendPacket(new Packet(0, 0, "Sync Packet", GetParam().packetType), 0);
        for (int k = 0; k < 20000 && gate.receivedCount() < static_cast<std::size_t>(i + 1); ++k)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    EXPECT_EQ(rootSaw(DisplayTextCmd::kId), GetParam().expectedLines);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DebugDisplay,
                         ::testing::Values(DebugCase{"ProcessorOnSync", CommanderKind::WrapperProcessor, Packet::Sync, 1},
                                           DebugCase{"ProcessorIgnoresVideo", CommanderKind::WrapperProcessor, Packet::Video, 0},
                                           DebugCase{"MainVideoOnSync", CommanderKind::WrapperMainVideo, Packet::Sync, 1},
                                           DebugCase{"MuxerEveryFifth", CommanderKind::WrapperMuxer, Packet::Video, 1},
                                           DebugCase{"PlainNever", CommanderKind::WrapperPlainVideo, Packet::Sync, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- settings ---------------------------------------------------------------------------

// Without a source of its own, a wrapper reads the installed global settings at each Start.
TEST_F(WrapperFixture, StartReadsTheInstalledGlobalSettings)
{
    QTemporaryDir dir;
    settings::QuorvanSettings root(dir.path().toStdString() + "/", std::make_shared<os::MemoryKeyring>());
    root.loadAll();
    auto global = root.getGlobalSettings();
    global->setTcpTimeOut(7000);
    global->setStartStopTimeOut(4000);
    global->setDisplayDebugInfo(true);

    build(CommanderKind::WrapperProcessor, true);
    wrapper->setConfigSource(nullptr);
    ThreadWrapperCommander::setGlobalSettings(global.get());
    sender.sendPacket(makeMarker(CommandPacket::Start), 0);
    ThreadWrapperCommander::setGlobalSettings(nullptr);
    EXPECT_EQ(wrapper->stuckLimit(), 12000.0);
    EXPECT_EQ(wrapper->markerWait(), 4000);
    EXPECT_TRUE(wrapper->debugDisplay());

    const ThreadWrapperConfig defaults = ThreadWrapperConfig::fromSettings(*root.getGlobalSettings());
    EXPECT_EQ(defaults.muxerQueueSizeMax, 300);
    EXPECT_EQ(defaults.muxerQueueSizeDrop, 60);
    EXPECT_TRUE(defaults.antilagUse);
}

// ---- commands -----------------------------------------------------------------------------

TEST_F(WrapperFixture, IsALeafAndKeepsTheDebugFlag)
{
    build(CommanderKind::WrapperProcessor, false);
    RecordingCommander child(wrapper.get(), "Child");
    DisplayDebugInfoCmd show(true);
    wrapper->execCommand(&show);
    EXPECT_TRUE(wrapper->debugDisplay());
    ProbeCmd probe;
    wrapper->execCommand(&probe);
    EXPECT_TRUE(child.seen.empty());
}

} // namespace
