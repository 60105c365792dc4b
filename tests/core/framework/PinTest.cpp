#include "TestCommanders.h"
#include "tests/core/support/CountingAllocator.h"

#include "core/Assert.h"
#include "core/PacketQueue.h"
#include "os/Semaphore.h"

#include <QString>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

namespace {

Packet* media(CountingAllocator& allocator, int type = Packet::Video, double stamp = 0.0)
{
    auto* packet = new Packet(64, 0, "Media", type, &allocator);
    packet->timeStamp = stamp;
    return packet;
}

// A threaded sink whose worker is never started, so its queues can be inspected.
class QueuedSink : public RecordingCommander {
public:
    explicit QueuedSink(const std::string& name) : RecordingCommander(nullptr, name, true) {}
    std::vector<int> enqueuedPins;
    bool takeOver = false;
    bool beforeEnqueue(Packet* packet, int inPin) override
    {
        enqueuedPins.push_back(inPin);
        if (takeOver) {
            delete packet;
            return false;
        }
        return true;
    }
};

TEST(Pins, UnconnectedPinDeletesThePacket)
{
    CountingAllocator allocator;
    RecordingCommander sender(nullptr, "Sender");
    RecordingCommander sink(nullptr, "Sink");
    sender.connect(&sink, 2, 0); // slots 0 and 1 exist but are empty
    sender.sendPacket(media(allocator), 0);
    sender.sendPacket(media(allocator), 1);
    sender.sendPacket(nullptr, 1);
    EXPECT_EQ(allocator.live.load(), 0);
    EXPECT_EQ(allocator.frees.load(), 2);
    EXPECT_EQ(sink.receivedCount(), 0u);
}

TEST(Pins, PinOutsideTheTableDoesNotLeak)
{
    CountingAllocator allocator;
    RecordingCommander sender(nullptr, "Sender");
    sender.sendPacket(media(allocator), 3);
    sender.sendPacket(media(allocator), -1);
    EXPECT_EQ(allocator.live.load(), 0);
}

TEST(Pins, UnthreadedSinkReceivesOnTheSendersThread)
{
    CountingAllocator allocator;
    RecordingCommander sender(nullptr, "Sender");
    RecordingCommander sink(nullptr, "Sink");
    sender.connect(&sink, 0, 5);
    EXPECT_EQ(sink.getInputQueue(5), nullptr);
    Packet* packet = media(allocator);
    sender.sendPacket(packet, 0);
    ASSERT_EQ(sink.receivedCount(), 1u);
    EXPECT_EQ(sink.received[0].first, packet);
    EXPECT_EQ(sink.received[0].second, 5);
    sender.disconnect(0);
    EXPECT_TRUE(sink.releaseInputQueue(5));
    sender.sendPacket(media(allocator), 0);
    EXPECT_EQ(sink.receivedCount(), 1u);
    EXPECT_EQ(allocator.live.load(), 1); // only the one the sink keeps
}

TEST(Pins, ThreadedSinkQueuesPerInputPin)
{
    CountingAllocator allocator;
    RecordingCommander sender(nullptr, "Sender");
    QueuedSink sink("Sink");
    sender.connect(&sink, 0, 0);
    sender.connect(&sink, 1, 1);
    sender.sendPacket(media(allocator), 0);
    sender.sendPacket(media(allocator), 1);
    sender.sendPacket(media(allocator), 1);
    EXPECT_EQ(sink.inputQueueCount(), 2);
    EXPECT_EQ(sink.inputQueueOf(0)->size(), 1);
    EXPECT_EQ(sink.inputQueueOf(1)->size(), 2);
    EXPECT_EQ(sink.enqueuedPins, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(sink.receivedCount(), 0u);
}

TEST(Pins, BeforeEnqueueMayTakeThePacketOver)
{
    CountingAllocator allocator;
    RecordingCommander sender(nullptr, "Sender");
    QueuedSink sink("Sink");
    sink.takeOver = true;
    sender.connect(&sink, 0, 0);
    sender.sendPacket(media(allocator), 0);
    EXPECT_EQ(sink.inputQueueOf(0)->size(), 0);
    EXPECT_EQ(allocator.live.load(), 0);
}

// Two senders (or two pins of one sender) feeding one input pin share one queue.
struct SharedQueueCase {
    const char* label;
    bool sameSender;
};

class SharedQueue : public ::testing::TestWithParam<SharedQueueCase> {};

TEST_P(SharedQueue, SurvivesOneDisconnectAndGoesWithTheLast)
{
    CountingAllocator allocator;
    RecordingCommander first(nullptr, "First");
    RecordingCommander second(nullptr, "Second");
    QueuedSink sink("Sink");
    RecordingCommander& other = GetParam().sameSender ? first : second;
    const int otherPin = GetParam().sameSender ? 1 : 0;

    first.connect(&sink, 0, 0);
    other.connect(&sink, otherPin, 0);
    ASSERT_EQ(sink.inputQueueCount(), 1);
    PacketQueue* queue = sink.inputQueueOf(0);

    first.sendPacket(media(allocator), 0);
    other.sendPacket(media(allocator), otherPin);
    first.disconnect(0);
    ASSERT_EQ(sink.inputQueueOf(0), queue);
    EXPECT_EQ(queue->size(), 2);
    EXPECT_EQ(allocator.live.load(), 2);

    other.sendPacket(media(allocator), otherPin); // the survivor still delivers
    EXPECT_EQ(queue->size(), 3);

    other.disconnect(otherPin);
    EXPECT_EQ(sink.inputQueueCount(), 0);
    EXPECT_EQ(allocator.live.load(), 0);
    EXPECT_FALSE(sink.releaseInputQueue(0));
}

INSTANTIATE_TEST_SUITE_P(Senders, SharedQueue,
                         ::testing::Values(SharedQueueCase{"TwoSenders", false},
                                           SharedQueueCase{"TwoPinsOfOneSender", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Pins, ReconnectingATakenPinReplacesAndReleasesTheOldConnection)
{
    CountingAllocator allocator;
    RecordingCommander sender(nullptr, "Sender");
    QueuedSink oldSink("Old");
    QueuedSink newSink("New");
    sender.connect(&oldSink, 0, 0);
    sender.connect(&newSink, 0, 0);
    EXPECT_EQ(oldSink.inputQueueCount(), 0);
    sender.sendPacket(media(allocator), 0);
    EXPECT_EQ(newSink.inputQueueOf(0)->size(), 1);
}

// A refused connection asks the assertion question at the place of the check that refused it.
TEST(Pins, ARefusedConnectionIsReportedAtItsOwnCheck)
{
    struct Recorder : AssertAnswerer {
        Answer ask(const QString& text, const QString&) override
        {
            asked.push_back(text.toStdString());
            return Answer::Ignore;
        }
        std::vector<std::string> asked;
    } recorder;
    AssertAnswerer* previous = setAssertAnswerer(&recorder);
    RecordingCommander sender(nullptr, "Sender");
    QueuedSink sink("Sink");
    sender.connect(nullptr, 0, 0);
    sender.connect(&sink, 0, 0);
    sender.connect(&sink, 0, 1);
    setAssertAnswerer(previous);

    ASSERT_EQ(recorder.asked.size(), 2u);
    for (const auto& text : recorder.asked)
        EXPECT_THAT(text, testing::StartsWith("Assertion failed at core/CommandTarget.cpp ")) << text;
    EXPECT_NE(recorder.asked[0], recorder.asked[1]);
}

TEST(Pins, CapturedPacketHandedToABaseCommanderIsFreed)
{
    CountingAllocator allocator;
    RecordingCommander commander(nullptr, "Plain");
    commander.AddPacket(media(allocator));
    EXPECT_EQ(allocator.live.load(), 0);
}

// ---- Start/Stop counting ------------------------------------------------------------------

// Forwards markers on the pin they came in on into a recording sink.
struct MarkerChain {
    RecordingCommander source{nullptr, "Source"};
    RecordingCommander stage{nullptr, "Stage"};
    RecordingCommander tail{nullptr, "Tail"};
    MarkerChain()
    {
        source.connect(&stage, 0, 0);
        source.connect(&stage, 1, 1);
        stage.connect(&tail, 0, 0);
        stage.connect(&tail, 1, 1);
    }
};

TEST(StartStop, CountedOverSeveralPins)
{
    MarkerChain chain;
    chain.source.sendPacket(makeMarker(CommandPacket::Start), 0);
    chain.source.sendPacket(makeMarker(CommandPacket::Start), 1);
    EXPECT_EQ(chain.stage.starts, 1);
    EXPECT_EQ(chain.stage.startCount(), 2);
    EXPECT_TRUE(chain.stage.isStarted());

    chain.source.sendPacket(makeMarker(CommandPacket::Stop), 0);
    EXPECT_EQ(chain.stage.stops, 0);
    EXPECT_TRUE(chain.stage.isStarted());
    chain.source.sendPacket(makeMarker(CommandPacket::Stop), 1);
    EXPECT_EQ(chain.stage.stops, 1);
    EXPECT_FALSE(chain.stage.isStarted());

    // Every marker is passed on, on the pin it came in on; the tail keeps them.
    ASSERT_EQ(chain.tail.receivedCount(), 0u); // markers reach the tail's marker handling
    EXPECT_EQ(chain.tail.starts, 1);
    EXPECT_EQ(chain.tail.stops, 1);
    EXPECT_EQ(chain.tail.startCount(), 0);
}

TEST(StartStop, TicksAndOtherMarkersPassWithoutCounting)
{
    MarkerChain chain;
    chain.source.sendPacket(makeMarker(CommandPacket::Tick), 0);
    chain.source.sendPacket(makeMarker(CommandPacket::AudioLast), 1);
    EXPECT_EQ(chain.stage.startCount(), 0);
    EXPECT_EQ(chain.stage.starts + chain.stage.stops, 0);
}

// Counts the markers alive, to show who frees them.
struct CountedMarker : CommandPacket {
    explicit CountedMarker(int k) { kind = k; ++live; }
    ~CountedMarker() override { --live; }
    static inline int live = 0;
};

// A marker reaching a stage without the matching output pin is freed there, whether the pin
// lies inside the output table (empty slot) or beyond it.
TEST(StartStop, MarkersAtTheEndOfAChainAreFreed)
{
    RecordingCommander source(nullptr, "Source");
    RecordingCommander inside(nullptr, "Inside");
    RecordingCommander beyond(nullptr, "Beyond");
    RecordingCommander unused(nullptr, "Unused");
    inside.connect(&unused, 1, 0); // slot 0 exists and is empty
    source.connect(&inside, 0, 0);
    source.connect(&beyond, 1, 0);
    source.sendPacket(new CountedMarker(CommandPacket::Start), 0);
    source.sendPacket(new CountedMarker(CommandPacket::Start), 1);
    EXPECT_EQ(inside.starts, 1);
    EXPECT_EQ(beyond.starts, 1);
    EXPECT_EQ(CountedMarker::live, 0);
}

// ---- the base worker loop -----------------------------------------------------------------

class LoopSink : public RecordingCommander {
public:
    explicit LoopSink(const std::string& name) : RecordingCommander(nullptr, name, true) {}
    ~LoopSink() override { stopThreads(false); }
};

TEST(WorkerLoop, TakesOnePacketPerQueuePerPassInPinOrder)
{
    CountingAllocator allocator;
    RecordingCommander sender(nullptr, "Sender");
    LoopSink sink("Sink");
    sender.connect(&sink, 0, 0);
    sender.connect(&sink, 1, 1);
    // Queue up before the worker runs: pin 0 gets three, pin 1 one.
    for (int i = 0; i < 3; ++i)
        sender.sendPacket(media(allocator, Packet::Video, i), 0);
    sender.sendPacket(media(allocator, Packet::Audio, 10), 1);
    sink.initialize();
    for (int spin = 0; spin < 2000 && sink.receivedCount() < 4; ++spin)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sink.stopThreads(false);
    ASSERT_EQ(sink.received.size(), 4u);
    std::vector<int> pins;
    for (auto& item : sink.received)
        pins.push_back(item.second);
    EXPECT_EQ(pins, (std::vector<int>{0, 1, 0, 0}));
}

TEST(WorkerLoop, StopEndsTheThreadAndQueuedPacketsAreFreed)
{
    CountingAllocator allocator;
    {
        RecordingCommander sender(nullptr, "Sender");
        LoopSink sink("Sink");
        sink.initialize();
        sink.stopThreads(false);
        sender.connect(&sink, 0, 0);
        sender.sendPacket(media(allocator), 0);
        EXPECT_EQ(sink.inputQueueOf(0)->size(), 1);
    }
    EXPECT_EQ(allocator.live.load(), 0);
}

// ---- PacketQueue --------------------------------------------------------------------------

class Queue : public ::testing::Test {
protected:
    std::shared_ptr<Semaphore> semaphore = std::make_shared<Semaphore>(0);
    PacketQueue queue{semaphore};
    CountingAllocator allocator;
};

TEST_F(Queue, PushReleasesTheSemaphoreAndPopIsFifo)
{
    Packet* a = media(allocator);
    Packet* b = media(allocator);
    queue.push(a);
    queue.push(b);
    queue.push(nullptr);
    EXPECT_EQ(semaphore->count(), 2);
    EXPECT_EQ(queue.peek(), a);
    EXPECT_EQ(queue.pop(), a);
    EXPECT_EQ(queue.pop(), b);
    EXPECT_EQ(queue.pop(), nullptr);
    EXPECT_TRUE(queue.isEmpty());
    delete a;
    delete b;
}

TEST_F(Queue, GrowsPastItsFirstCapacityKeepingOrder)
{
    std::vector<Packet*> pushed;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 40; ++i) {
            pushed.push_back(media(allocator));
            queue.push(pushed.back());
        }
        for (int i = 0; i < 25; ++i) {
            Packet* p = queue.pop();
            EXPECT_EQ(p, pushed.front());
            pushed.erase(pushed.begin());
            delete p;
        }
    }
    EXPECT_EQ(queue.size(), static_cast<int>(pushed.size()));
    queue.clear();
    EXPECT_EQ(allocator.live.load(), 0);
}

struct DropCase {
    const char* label;
    int media;
    int markers;
    int n;
};

class QueueDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(QueueDrop, NeverDeletesMarkersNorMoreThanAsked)
{
    const DropCase& c = GetParam();
    auto semaphore = std::make_shared<Semaphore>(0);
    CountingAllocator allocator;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        PacketQueue queue(semaphore);
        queue.seedRandom(seed);
        std::vector<bool> isMarker(static_cast<std::size_t>(c.media + c.markers), false);
        std::fill_n(isMarker.begin(), c.markers, true);
        std::shuffle(isMarker.begin(), isMarker.end(), std::minstd_rand(seed));
        for (bool marker : isMarker)
            queue.push(marker ? static_cast<Packet*>(makeMarker(CommandPacket::Start)) : media(allocator));
        const int dropped = queue.dropRandom(c.n);
        EXPECT_LE(dropped, c.n);
        EXPECT_LE(dropped, c.media);
        EXPECT_EQ(queue.size(), c.media + c.markers - dropped);
        EXPECT_EQ(allocator.live.load(), c.media - dropped);
        int markers = 0;
        queue.lock();
        for (std::size_t i = 0; i < queue.packets().size(); ++i)
            markers += queue.packets()[i]->type == Packet::Command ? 1 : 0;
        queue.unlock();
        EXPECT_EQ(markers, c.markers);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, QueueDrop,
                         ::testing::Values(DropCase{"OnlyMarkers", 0, 3, 5},
                                           DropCase{"Mixed", 10, 4, 6},
                                           DropCase{"AskMoreThanThere", 3, 0, 10},
                                           DropCase{"Empty", 0, 0, 4},
                                           DropCase{"Zero", 5, 1, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Queue, DropOneRandomKeepsTheOrderOfTheOthers)
{
    std::vector<Packet*> pushed;
    for (int i = 0; i < 6; ++i) {
        pushed.push_back(media(allocator, Packet::Video, i));
        queue.push(pushed.back());
    }
    EXPECT_EQ(queue.dropOneRandom(), 1);
    std::vector<double> stamps;
    while (Packet* p = queue.pop()) {
        stamps.push_back(p->timeStamp);
        delete p;
    }
    ASSERT_EQ(stamps.size(), 5u);
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
    EXPECT_EQ(queue.dropOneRandom(), 0);
    EXPECT_EQ(allocator.live.load(), 0);
}

} // namespace
