#include "gamehost/GameFrameIntake.h"

#include "core/VideoFrame.h"
#include "ludocap/core/AgentHandles.h"
#include "ludocap/core/SharedSection.h"
#include "tests/core/support/LogCapture.h"
#include "tests/ludocap/core/HeldEvent.h"
#include "tests/ludocap/core/MemoryFiles.h"
#include "tests/ludocap/core/RuntimeFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {
using ludocap::NamedEvent;
using ludocap::SharedMapping;

// The agent's side of the handshake, on a thread: each pull names the geometry of the picture in
// the buffer it hands over (none while that buffer was never filled), flips the index, tells the
// studio, then writes delivery n (every byte n) into the buffer the new index names. Its frame
// files are the agent's sealed ones, or (unsealed) memory files a game could still cut short. A
// hostile write (`spoilNext`) lands in the block's size fields after the agent named them and
// before the studio reads them, as another process's would. `resizeNext` makes the next pull
// name new frame files of another size first, as a game's window that changed size does.
class FakeAgent {
public:
    FakeAgent(int width, int height, int bpp) : m_width(width), m_height(height), m_bpp(bpp) {}
    ~FakeAgent() { stop(); }

    void startRecording(std::size_t mappingBytes = 0, bool sealed = true)
    {
        const std::size_t bytes = mappingBytes ? mappingBytes : static_cast<std::size_t>(m_width) * m_height * m_bpp / 8;
        if (sealed) {
            ASSERT_TRUE(m_a.createSealed(kNameA, bytes));
            ASSERT_TRUE(m_b.createSealed(kNameB, bytes));
            m_viewA = static_cast<uint8_t*>(m_a.data());
            m_viewB = static_cast<uint8_t*>(m_b.data());
        } else {
            m_unsealedA = std::make_unique<MemoryFile>(kNameA, bytes, MFD_ALLOW_SEALING, 0);
            m_unsealedB = std::make_unique<MemoryFile>(kNameB, bytes, MFD_ALLOW_SEALING, 0);
            m_viewA = m_unsealedA->data;
            m_viewB = m_unsealedB->data;
        }
        m_bytes = bytes;
        m_filled[0] = m_filled[1] = false;
        std::strcpy(sg_SharedFrame->m_nameA, kNameA);
        std::strcpy(sg_SharedFrame->m_nameB, kNameB);
        sg_SharedFrame->m_dwProcessId = static_cast<uint32_t>(::getpid());
        sg_SharedFrame->m_width = m_width;
        sg_SharedFrame->m_height = m_height;
        sg_SharedFrame->m_bufferIndex = 0;
        sg_Dll->SetBPP(m_bpp);
        ASSERT_TRUE(m_sendReady.open(ludocap::kSendReadyEvent));
        ASSERT_TRUE(m_gameReady.open(ludocap::kGameReadyEvent));
        m_thread = std::thread([this] { run(); });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    struct Fields {
        int width, height, bpp;
    };
    void spoilNext(Fields fields)
    {
        std::lock_guard lock(m_hostileLock);
        m_hostile = fields;
        m_spoil = true;
    }
    void resizeNext(int width, int height)
    {
        std::lock_guard lock(m_hostileLock);
        m_resizeTo = {width, height, m_bpp};
        m_resize = true;
    }
    std::atomic<bool> silent {false};
    static constexpr const char* kNameA = "Frame_game-test-1";
    static constexpr const char* kNameB = "Frame_send-test-1";

private:
    void run()
    {
        int delivery = 0;
        while (!m_stop) {
            if (!m_sendReady.wait(20) || silent)
                continue;
            std::lock_guard lock(m_hostileLock);
            if (m_resize)
                makeResizedFiles();
            std::atomic_ref<uint8_t> bufferIndex(sg_SharedFrame->m_bufferIndex);
            const uint8_t index = bufferIndex.load() ? 0 : 1;
            const int handed = index == 1 ? 1 : 0, filling = 1 - handed; // 0 is A, 1 is B
            publish(m_filled[handed] ? Fields {m_width, m_height, m_bpp} : Fields {0, 0, 0});
            if (m_spoil)
                publish(m_hostile);
            m_spoil = false;
            bufferIndex.store(index);
            ++delivery;
            m_gameReady.set();
            std::memset(filling == 0 ? m_viewA : m_viewB, delivery, m_bytes);
            m_filled[filling] = true;
        }
    }
    void makeResizedFiles()
    {
        m_resize = false;
        m_width = m_resizeTo.width;
        m_height = m_resizeTo.height;
        m_bytes = static_cast<std::size_t>(m_width) * m_height * m_bpp / 8;
        ++m_generation;
        const std::string a = std::string(kNameA) + "-" + std::to_string(m_generation);
        const std::string b = std::string(kNameB) + "-" + std::to_string(m_generation);
        m_a.close();
        m_b.close();
        if (!m_a.createSealed(a.c_str(), m_bytes) || !m_b.createSealed(b.c_str(), m_bytes))
            return;
        m_viewA = static_cast<uint8_t*>(m_a.data());
        m_viewB = static_cast<uint8_t*>(m_b.data());
        m_filled[0] = m_filled[1] = false;
        std::strcpy(sg_SharedFrame->m_nameA, a.c_str());
        std::strcpy(sg_SharedFrame->m_nameB, b.c_str());
        std::atomic_ref<uint8_t>(sg_SharedFrame->m_bNamesChanged).store(1, std::memory_order_release);
    }
    static void publish(Fields f)
    {
        std::atomic_ref<int32_t>(sg_SharedFrame->m_width).store(f.width);
        std::atomic_ref<int32_t>(sg_SharedFrame->m_height).store(f.height);
        std::atomic_ref<int32_t>(sg_SharedFrame->m_bpp).store(f.bpp);
    }
    int m_width, m_height, m_bpp;
    std::mutex m_hostileLock;
    Fields m_hostile {};
    bool m_spoil = false;
    Fields m_resizeTo {};
    bool m_resize = false;
    int m_generation = 0;
    bool m_filled[2] = {false, false};
    SharedMapping m_a, m_b;
    std::unique_ptr<MemoryFile> m_unsealedA, m_unsealedB;
    uint8_t* m_viewA = nullptr;
    uint8_t* m_viewB = nullptr;
    std::size_t m_bytes = 0;
    NamedEvent m_sendReady, m_gameReady;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
};

// The captured log lines that hold part.
std::ptrdiff_t linesWith(const LogCapture& captured, const std::string& part)
{
    const std::vector<std::string> lines = captured.infoTexts();
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

class GameFrameIntakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&m_section, 0, sizeof m_section);
        useSharedSection(&m_section);
    }
    void TearDown() override { useSharedSection(nullptr); }

    RuntimeFolder m_folder;
    SharedSection m_section;
    double m_now = 1000.0;
    int m_toldUnreadable = 0;
    std::vector<bool> m_stalls;
    GameFrameIntake m_intake {GameFrameIntake::Setup {nullptr, [this] { return m_now; }, [this] { ++m_toldUnreadable; },
                                                      [this](bool stalled) { m_stalls.push_back(stalled); }}};
};

TEST_F(GameFrameIntakeTest, PicturesLeaveOneTickLateByteExactAsSource31)
{
    FakeAgent agent(64, 48, 24);
    m_intake.start(true, false);
    EXPECT_TRUE(sg_Dll->get_RecordStart());
    EXPECT_TRUE(sg_Dll->GetHUDVisible());
    agent.startRecording();
    // Tick 1: the agent hands over a buffer it named but has not filled yet, which is no
    // picture (black), not the zeros of its file. Tick 2 holds the first delivery's picture.
    std::unique_ptr<VideoFrame> black(m_intake.tick());
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->length, 307200);
    EXPECT_EQ(m_intake.tick(), nullptr);
    int previousByte = 0;
    for (int tick = 3; tick <= 7; ++tick) {
        std::unique_ptr<VideoFrame> out(m_intake.tick());
        ASSERT_NE(out, nullptr) << "tick " << tick;
        EXPECT_EQ(out->length, 64 * 48 * 3);
        EXPECT_EQ(out->sourceId, 31);
        EXPECT_EQ(out->sourceKind, VideoFrame::SourceGame);
        EXPECT_EQ(out->pixelFormat, PixelRGB24);
        EXPECT_EQ(out->stride, 192);
        EXPECT_EQ(out->bottomUp, 1);
        const uint8_t byte = out->data[0];
        for (int i = 0; i < out->length; ++i) {
            ASSERT_EQ(out->data[i], byte) << "tick " << tick << " byte " << i << ": one delivery, whole";
        }
        EXPECT_EQ(byte, previousByte + 1) << "tick " << tick << ": each tick one delivery further, from the first";
        previousByte = byte;
    }
    std::unique_ptr<VideoFrame> held(m_intake.stop());
    ASSERT_NE(held, nullptr) << "the held picture goes out at the stop";
    EXPECT_EQ(held->data[0], previousByte + 1);
    EXPECT_TRUE(sg_Dll->get_RecordStop());
}

TEST_F(GameFrameIntakeTest, WithoutAGameTheTickSendsABlackPictureWithAValidHeader)
{
    m_intake.start(false, false);
    std::unique_ptr<VideoFrame> black(m_intake.tick());
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->length, 307200);
    EXPECT_EQ(black->pixelFormat, PixelRGB32) << "a header the stages after the source can take";
    EXPECT_EQ(black->width, 320);
    EXPECT_EQ(black->height, 240);
    EXPECT_EQ(black->stride, 1280);
    EXPECT_EQ(black->sourceId, 31);
    EXPECT_EQ(black->data[0] | black->data[307199], 0);
    EXPECT_EQ(m_intake.emptyCount(), 1);
    delete m_intake.stop();
}

TEST_F(GameFrameIntakeTest, ASilentGameRepeatsTheHeldPictureWithoutReadingTheMapping)
{
    FakeAgent agent(64, 48, 32);
    m_intake.start(false, false);
    agent.startRecording();
    delete m_intake.tick();
    delete m_intake.tick();
    std::unique_ptr<VideoFrame> held(m_intake.tick());
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->length, 64 * 48 * 4);
    const int empty = m_intake.emptyCount();
    agent.silent = true;
    m_now = 2000.0;
    std::unique_ptr<VideoFrame> repeat(m_intake.tick()); // waits out the agent's silence
    ASSERT_NE(repeat, nullptr);
    EXPECT_EQ(repeat->timeStamp, 2000.0);
    EXPECT_EQ(repeat->length, held->length);
    EXPECT_EQ(m_intake.emptyCount(), empty + 1);
    delete m_intake.stop();
}

// The game's new pictures are what keeps it fresh for the health monitor: the black picture
// before the first and the repeats of a silent game are none.
TEST_F(GameFrameIntakeTest, OnlyTheGamesNewPicturesKeepItFresh)
{
    FakeAgent agent(64, 48, 32);
    m_intake.start(false, false);
    delete m_intake.tick(); // black: no game yet
    m_now = 1500.0;
    EXPECT_EQ(m_intake.pictureWatch().staleMs(m_now), 500.0) << "the black picture";
    // Ticks 30 ms apart until a new picture comes (the agent answers within a few; one that
    // lost the request is asked anew a while later).
    auto tickUntilFresh = [&] {
        for (int i = 0; i < 400 && m_intake.pictureWatch().staleMs(m_now) > 0.0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            m_now += 30.0;
            delete m_intake.tick();
        }
    };
    agent.startRecording();
    tickUntilFresh();
    EXPECT_EQ(m_intake.pictureWatch().staleMs(m_now), 0.0) << "delivering";
    agent.silent = true;
    const double lastPicture = m_now;
    for (int i = 0; i < 30; ++i) {
        m_now += 100.0;
        std::unique_ptr<VideoFrame> repeat(m_intake.tick());
        ASSERT_NE(repeat, nullptr);
    }
    EXPECT_EQ(m_intake.pictureWatch().staleMs(m_now), m_now - lastPicture) << "repeats";
    agent.silent = false;
    tickUntilFresh();
    EXPECT_EQ(m_intake.pictureWatch().staleMs(m_now), 0.0) << "back";
    delete m_intake.stop();
    EXPECT_EQ(m_intake.pictureWatch().staleMs(m_now + 60000.0), 0.0) << "stopped";
}

// The agent makes each frame file exactly one picture: a file of another size than the picture
// the block describes (a game's file cut to 100 bytes, or one far larger than its picture) is
// never copied from; the log says so once, the user is told once.
TEST_F(GameFrameIntakeTest, AFrameFileNotThePicturesSizeIsRefused)
{
    constexpr std::size_t kPicture = 64 * 48 * 3;
    for (const std::size_t fileBytes : {std::size_t(100), kPicture - 1, kPicture + 1, 64 * kPicture}) {
        SCOPED_TRACE(fileBytes);
        LogCapture captured;
        m_toldUnreadable = 0;
        FakeAgent agent(64, 48, 24);
        m_intake.start(false, false);
        agent.startRecording(fileBytes);
        for (int tick = 0; tick < 4; ++tick) {
            std::unique_ptr<VideoFrame> out(m_intake.tick());
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->length, 307200) << "only black pictures: nothing is read from the file";
        }
        EXPECT_EQ(m_intake.lastRefused().why, GameFrameIntake::Refusal::FileSize);
        EXPECT_EQ(linesWith(captured, "the game's picture is refused: not the size of its frame file (64 x 48, 24 bits"), 1)
            << "said once";
        EXPECT_EQ(m_toldUnreadable, 1);
        delete m_intake.stop();
        agent.stop();
    }
}

// Fields another process writes into the block cost the picture they spoil and no more: the
// next pull airs the game's picture, each spoiled picture is one log line, and the user is told
// once for the capture.
TEST_F(GameFrameIntakeTest, HostileSizeFieldsCostOnePictureEach)
{
    LogCapture captured;
    FakeAgent agent(640, 360, 32);
    m_intake.start(false, false);
    agent.startRecording();
    delete m_intake.tick();
    const struct {
        FakeAgent::Fields fields;
        GameFrameIntake::Refusal why;
    } hostile[] = {
        {{16384, 16384, 32}, GameFrameIntake::Refusal::FileSize},
        {{333, 360, 24}, GameFrameIntake::Refusal::FileSize},
        // As many bytes as the file, in another shape: nothing tells it from the game's own, it
        // airs, and the next picture is the game's again.
        {{640, 480, 24}, GameFrameIntake::Refusal::None},
        {{640, 359, 32}, GameFrameIntake::Refusal::FileSize},
        {{16385, 360, 32}, GameFrameIntake::Refusal::Geometry},
        {{640, 360, 16}, GameFrameIntake::Refusal::Geometry},
        {{0, 0, 32}, GameFrameIntake::Refusal::Geometry},
        {{-640, -360, 32}, GameFrameIntake::Refusal::Geometry},
    };
    for (const auto& h : hostile) {
        SCOPED_TRACE(std::to_string(h.fields.width) + "x" + std::to_string(h.fields.height) + "x" +
                     std::to_string(h.fields.bpp));
        agent.spoilNext(h.fields);
        std::unique_ptr<VideoFrame> spoiled(m_intake.getFrame());
        EXPECT_EQ(spoiled == nullptr, h.why != GameFrameIntake::Refusal::None) << "the spoiled picture is refused";
        EXPECT_EQ(m_intake.lastRefused().why, h.why);
        std::unique_ptr<VideoFrame> next(m_intake.getFrame());
        ASSERT_NE(next, nullptr) << "the next picture airs";
        EXPECT_EQ(next->width, 640);
        EXPECT_EQ(next->height, 360);
        EXPECT_EQ(next->stride, 2560);
        EXPECT_EQ(next->pixelFormat, PixelRGB32);
        EXPECT_EQ(next->data[next->length - 1], next->data[0]) << "one delivery, whole";
        EXPECT_EQ(m_intake.lastRefused().why, GameFrameIntake::Refusal::None);
    }
    EXPECT_EQ(linesWith(captured, "the game's picture is refused"), std::ssize(hostile) - 1)
        << "a line for each refused picture";
    EXPECT_EQ(m_toldUnreadable, 1) << "the user is told once";
    delete m_intake.stop();
}

// A writer that keeps writing the same fields is said once, whether the game's pictures air
// between its writes or not; other fields are a new line.
TEST_F(GameFrameIntakeTest, TheSameRefusalIsSaidOnce)
{
    LogCapture captured;
    FakeAgent agent(64, 48, 24);
    m_intake.start(false, false);
    agent.startRecording();
    for (int write = 0; write < 5; ++write) {
        agent.spoilNext({16384, 16384, 32});
        EXPECT_EQ(m_intake.getFrame(), nullptr);
        agent.spoilNext({16384, 16384, 32});
        EXPECT_EQ(m_intake.getFrame(), nullptr);
        std::unique_ptr<VideoFrame> good(m_intake.getFrame());
        EXPECT_NE(good, nullptr);
    }
    agent.spoilNext({333, 48, 24});
    EXPECT_EQ(m_intake.getFrame(), nullptr);
    EXPECT_EQ(linesWith(captured, "the game's picture is refused"), 2);
    EXPECT_EQ(m_toldUnreadable, 1);
    delete m_intake.stop();
}

// A game whose window changes size names new frame files with the answer that hands over the
// first of them (not filled yet): that is no picture, neither the old files read with the new
// size nor a refusal; the pictures of the new size follow, and nobody is told of anything.
TEST_F(GameFrameIntakeTest, AResizedGamesNewFramesAreNotRefused)
{
    LogCapture captured;
    FakeAgent agent(64, 48, 24);
    m_intake.start(false, false);
    agent.startRecording();
    for (int pull = 0; pull < 3; ++pull)
        delete m_intake.getFrame(); // both old files are mapped
    for (const auto& [width, height] : {std::pair {128, 72}, std::pair {32, 24}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        agent.resizeNext(width, height);
        EXPECT_EQ(m_intake.getFrame(), nullptr) << "the answer that names the new files hands over none";
        std::unique_ptr<VideoFrame> next;
        for (int pull = 0; pull < 4 && !next; ++pull)
            next.reset(m_intake.getFrame());
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->width, width);
        EXPECT_EQ(next->height, height);
        EXPECT_EQ(next->length, width * height * 3);
        EXPECT_EQ(next->data[next->length - 1], next->data[0]) << "one delivery, whole";
        EXPECT_NE(next->data[0], 0) << "a delivery, not an unfilled file";
        EXPECT_EQ(m_intake.lastRefused().why, GameFrameIntake::Refusal::None);
    }
    EXPECT_EQ(linesWith(captured, "refused"), 0);
    EXPECT_EQ(m_toldUnreadable, 0);
    delete m_intake.stop();
}

TEST_F(GameFrameIntakeTest, NewNamesDropTheViewsForOneTick)
{
    FakeAgent agent(64, 48, 24);
    m_intake.start(false, false);
    agent.startRecording();
    delete m_intake.tick();
    sg_SharedFrame->m_bNamesChanged = 1;
    EXPECT_EQ(m_intake.getFrame(), nullptr);
    EXPECT_EQ(sg_SharedFrame->m_bNamesChanged, 0) << "the studio clears the flag";
    std::unique_ptr<VideoFrame> next(m_intake.getFrame());
    EXPECT_NE(next, nullptr) << "the next pull opens the mappings by name again";
    delete m_intake.stop();
}

// A game's frame file that could be cut short under the studio's view (a read past its end
// would kill the studio with SIGBUS) is never mapped; a sealed one cannot be cut short.
TEST_F(GameFrameIntakeTest, AFrameFileThatCouldBeCutShortIsRefused)
{
    LogCapture captured;
    FakeAgent agent(64, 48, 24);
    m_intake.start(false, false);
    agent.startRecording(0, false);
    for (int tick = 0; tick < 4; ++tick) {
        std::unique_ptr<VideoFrame> out(m_intake.tick());
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->length, 307200) << "only black pictures";
    }
    const std::vector<std::string> lines = captured.infoTexts();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                                return l.starts_with("GameCaptureCommander::get_frame the game's frame file Frame_") &&
                                       l.ends_with("-test-1 is not sealed against shortening: refused");
                            }),
              1)
        << "said once";
    delete m_intake.stop();
}

TEST_F(GameFrameIntakeTest, ASealedFrameFileCannotBeCutShortUnderTheView)
{
    FakeAgent agent(64, 48, 24);
    m_intake.start(false, false);
    agent.startRecording();
    for (int tick = 0; tick < 4; ++tick)
        delete m_intake.tick(); // both files are mapped now, a picture is held
    for (const char* name : {FakeAgent::kNameA, FakeAgent::kNameB}) {
        const std::string descriptor = descriptorPathOf(name);
        ASSERT_FALSE(descriptor.empty()) << name;
        EXPECT_NE(::truncate(descriptor.c_str(), 100), 0) << name;
    }
    for (int pull = 0; pull < 4; ++pull) {
        std::unique_ptr<VideoFrame> out(m_intake.getFrame());
        ASSERT_NE(out, nullptr) << "pull " << pull;
        EXPECT_EQ(out->length, 64 * 48 * 3);
        EXPECT_EQ(out->data[out->length - 1], out->data[0]) << "the whole picture is read";
    }
    delete m_intake.stop();
}

// A pull the game did not answer in time withdraws its request, and a late answer to it does
// not stand for the answer to the next: that pull would read a buffer the game writes then.
// A game that stops answering keeps its one request: no later tick asks again or waits, its
// answer (whenever it comes) is taken, and a stall of kStallNoticeMs is told once, its end once.
TEST_F(GameFrameIntakeTest, AGameThatStopsAnsweringIsAskedOnceAndNoTickWaitsOnIt)
{
    FakeAgent agent(64, 48, 24);
    m_intake.start(false, false);
    agent.startRecording();
    delete m_intake.tick();
    delete m_intake.tick(); // a picture is held
    std::unique_ptr<VideoFrame> first(m_intake.getFrame());
    ASSERT_NE(first, nullptr);
    agent.stop(); // the game stops answering
    NamedEvent sendReady, gameReady;
    ASSERT_TRUE(sendReady.open(ludocap::kSendReadyEvent));
    ASSERT_TRUE(gameReady.open(ludocap::kGameReadyEvent));
    EXPECT_EQ(m_intake.getFrame(), nullptr) << "no answer in time";
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_intake.getFrame(), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5 * GameFrameIntake::kGameReadyWaitMs / 2))
        << "the pulls after the time-out only look";
    EXPECT_TRUE(sendReady.wait(0)) << "the request is still there for the game";
    EXPECT_FALSE(sendReady.wait(0)) << "asked once";
    EXPECT_TRUE(m_stalls.empty()) << "a short silence is not told";
    std::unique_ptr<VideoFrame> repeat(m_intake.tick());
    ASSERT_NE(repeat, nullptr);
    EXPECT_EQ(repeat->placeholder, 0) << "the last picture stays on air through a short silence";
    EXPECT_EQ(repeat->length, 64 * 48 * 3);
    m_now += GameFrameIntake::kStallNoticeMs / 2;
    EXPECT_EQ(m_intake.getFrame(), nullptr);
    EXPECT_TRUE(sendReady.wait(0)) << "asked anew after a while, without a wait";
    m_now += GameFrameIntake::kStallNoticeMs;
    EXPECT_EQ(m_intake.getFrame(), nullptr);
    EXPECT_EQ(m_intake.getFrame(), nullptr);
    EXPECT_EQ(m_stalls, std::vector<bool>({true})) << "told once";
    for (int tick = 0; tick < 2; ++tick) {
        std::unique_ptr<VideoFrame> lost(m_intake.tick());
        ASSERT_NE(lost, nullptr) << "a stalled game airs the lost-source picture";
        EXPECT_EQ(lost->placeholder, 1);
        EXPECT_EQ(lost->sourceId, 31);
        EXPECT_EQ(lost->pixelFormat, PixelRGB24);
        ASSERT_EQ(lost->length, lost->stride * lost->height);
        EXPECT_EQ(lost->width * 3, lost->stride);
        EXPECT_NE(std::count(lost->data, lost->data + lost->length, 0xff), 0) << "the white text";
    }
    EXPECT_EQ(m_stalls, std::vector<bool>({true})) << "still told once";
    gameReady.set(); // the game answers
    std::unique_ptr<VideoFrame> late(m_intake.getFrame());
    EXPECT_NE(late, nullptr) << "the answer to the one request is taken";
    EXPECT_EQ(m_stalls, std::vector<bool>({true, false}));
    delete m_intake.stop();
}

// A game that holds an event's mutex lets no request be made: the pulls fail at once, the
// stall is told, and the game is asked again once it lets go.
TEST_F(GameFrameIntakeTest, AGameHoldingAnEventIsAStalledGameThatCostsNoWait)
{
    FakeAgent agent(64, 48, 32);
    m_intake.start(false, false);
    agent.startRecording();
    delete m_intake.tick();
    delete m_intake.tick();
    HeldEvent held(ludocap::kGameReadyEvent);
    ASSERT_TRUE(ludocap::lockSharedMutex(held.mutex(), 1000));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
        std::unique_ptr<VideoFrame> frame(m_intake.tick());
        ASSERT_NE(frame, nullptr) << "the held picture";
        m_now += GameFrameIntake::kStallNoticeMs / 4;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5))
        << "ten ticks cost at most a lock's patience now and then";
    EXPECT_EQ(m_stalls, std::vector<bool>({true}));
    ::pthread_mutex_unlock(held.mutex());
    std::unique_ptr<VideoFrame> fresh;
    while (!fresh) {
        fresh.reset(m_intake.getFrame());
        if (!fresh)
            ::usleep(20000);
    }
    EXPECT_EQ(m_stalls, std::vector<bool>({true, false}));
    delete m_intake.stop();
}

TEST_F(GameFrameIntakeTest, TheAgentsDisconnectIsSeenOncePerSignal)
{
    m_intake.start(false, false);
    NamedEvent agentSide;
    ASSERT_TRUE(agentSide.open(ludocap::kDisconnectEvent));
    EXPECT_FALSE(m_intake.gameClosed());
    agentSide.set();
    EXPECT_TRUE(m_intake.gameClosed());
    EXPECT_FALSE(m_intake.gameClosed());
    delete m_intake.stop();
    EXPECT_FALSE(m_intake.gameClosed()) << "no events outside a capture";
}
} // namespace
