// The capture pipelines on the simulated board with a stepped clock: frames in capture order at
// the standard's rate, the audio cadence, board-side failures recovered or reported, never a
// stale frame.
#include "capture/matrox/MatroxCapture.h"
#include "tests/capture/matrox/MatroxTestSupport.h"

#include <memory>
#include <thread>
#include <vector>

using namespace matrox;

namespace {

struct Frame {
    std::int64_t time;
    std::uint64_t number; // written into the picture by the board
};

class VideoRecorder : public CVideoCapture::IObserver {
public:
    void OnFrame(std::int64_t time, const void* buffer, std::int32_t) override
    {
        std::lock_guard<std::mutex> l(m);
        frames.push_back({time, mvsim::frameNumberOf(buffer)});
        cv.notify_all();
    }
    void OnStopped() override
    {
        std::lock_guard<std::mutex> l(m);
        ++stopped;
        cv.notify_all();
    }
    void OnFailed() override
    {
        std::lock_guard<std::mutex> l(m);
        ++failed;
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    std::vector<Frame> frames;
    int stopped = 0, failed = 0;
};

class AudioRecorder : public CAudioCapture::IObserver {
public:
    void OnSamples(std::int64_t time, const void*, std::uint32_t count) override
    {
        std::lock_guard<std::mutex> l(m);
        buffers.emplace_back(time, count);
        cv.notify_all();
    }
    void OnStopped() override
    {
        std::lock_guard<std::mutex> l(m);
        ++stopped;
    }
    void OnFailed() override {}
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<std::int64_t, std::uint32_t>> buffers;
    int stopped = 0;
};

SMvResolutionInfo mode(std::uint32_t rate) { return {28, 720, 486, 8, 1, rate, 3}; }

class CaptureTest : public MatroxSimTest {
protected:
    void SetUp() override
    {
        MatroxSimTest::SetUp();
        mvsim::setManualClock(true);
    }
    void TearDown() override
    {
        io.reset();
        engine.reset();
        MatroxSimTest::TearDown();
    }
    void open(const mvsim::BoardSpec& plan = {})
    {
        board = mvsim::addBoard(plan);
        engine = engineFor(plan);
        io = AcquireIo(engine.get());
    }
    // Waits until the pipeline has handed `n` buffers to the board.
    bool queued(std::size_t n, bool audio = false)
    {
        for (int i = 0; i < 10000; ++i) {
            auto s = mvsim::boardState(board);
            if ((audio ? s.queuedAudio : s.queuedSurfaces) >= n)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Steps the clock until `frames` more frames were delivered: one frame at a time, each once
    // a buffer waits for it. A frame lost to a failure is followed by another tick.
    void stepFrames(VideoRecorder& r, int frames)
    {
        std::size_t target;
        {
            std::lock_guard<std::mutex> l(r.m);
            target = r.frames.size() + std::size_t(frames);
        }
        for (int ticks = 0; ticks < frames * 20; ++ticks) {
            ASSERT_TRUE(queued(1));
            std::size_t before;
            {
                std::lock_guard<std::mutex> l(r.m);
                if (r.frames.size() >= target)
                    return;
                before = r.frames.size();
            }
            mvsim::tick();
            std::unique_lock<std::mutex> l(r.m);
            r.cv.wait_for(l, std::chrono::milliseconds(500), [&] { return r.frames.size() > before; });
        }
        std::lock_guard<std::mutex> l(r.m);
        ASSERT_GE(r.frames.size(), target);
    }
    int board = 0;
    Ref<IMvFlexEngine> engine;
    Ref<IMvInputOutputIndependent> io;
};

// Stamps follow the frame numbers at the standard's rate, in order, each frame once.
void expectFresh(const std::vector<Frame>& frames, std::uint32_t rateCode)
{
    std::uint32_t scale, duration;
    mvFrameRate(rateCode, scale, duration);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].time, std::int64_t(frames[i].number * 10000000ull * duration / scale));
        if (i > 0) {
            EXPECT_GT(frames[i].number, frames[i - 1].number);
        }
    }
}

} // namespace

TEST_F(CaptureTest, FramesComeInCaptureOrderAtTheStandardsRate)
{
    open();
    VideoRecorder r;
    {
        CVideoCapture capture(engine.get(), &r, io.get(), 1, mode(5), 5, 1);
        stepFrames(r, 30);
    }
    EXPECT_EQ(r.stopped, 1);
    ASSERT_EQ(r.frames.size(), 30u);
    for (std::size_t i = 0; i < r.frames.size(); ++i)
        EXPECT_EQ(r.frames[i].number, i);
    expectFresh(r.frames, 5);
    EXPECT_EQ(r.frames[1].time, 333666); // 1001/30000 s in 100-ns ticks, truncated
}

TEST_F(CaptureTest, ABoardWithOneBufferStillCaptures)
{
    mvsim::BoardSpec plan;
    plan.boardBuffers = 1;
    open(plan);
    VideoRecorder r;
    {
        CVideoCapture capture(engine.get(), &r, io.get(), 1, mode(3), 5, 1);
        stepFrames(r, 5);
    }
    ASSERT_EQ(r.frames.size(), 5u);
    expectFresh(r.frames, 3);
}

TEST_F(CaptureTest, AFailedCopyIsNeverDeliveredStale)
{
    open();
    VideoRecorder r;
    {
        CVideoCapture capture(engine.get(), &r, io.get(), 1, mode(3), 5, 1);
        stepFrames(r, 3);
        mvsim::failOn("IMvFlexEngine::CopySurface", static_cast<HRESULT>(0xE313F001u), 1);
        ASSERT_TRUE(queued(1));
        mvsim::tick(); // this frame's copy fails: it is dropped, not delivered with old content
        stepFrames(r, 3);
    }
    ASSERT_EQ(r.frames.size(), 6u);
    expectFresh(r.frames, 3);
    EXPECT_EQ(r.frames[3].number, 4u);
    EXPECT_EQ(r.failed, 0);
}

TEST_F(CaptureTest, ASubmissionFailureMidStreamIsRecovered)
{
    open();
    VideoRecorder r;
    {
        CVideoCapture capture(engine.get(), &r, io.get(), 1, mode(3), 5, 1);
        stepFrames(r, 3);
        mvsim::failOn("IMvVideoCaptureControl::CaptureBuffer", static_cast<HRESULT>(0x89998002u), 1);
        stepFrames(r, 5);
        EXPECT_FALSE(capture.failedForTests());
    }
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.frames.size(), 8u);
    expectFresh(r.frames, 3);
}

TEST_F(CaptureTest, AnEventFailureMidStreamIsRecoveredInsteadOfStalling)
{
    open();
    VideoRecorder r;
    {
        CVideoCapture capture(engine.get(), &r, io.get(), 1, mode(3), 5, 1);
        stepFrames(r, 2);
        mvsim::failOn("IMvAVContent::GetWriteCompletionEvent", static_cast<HRESULT>(0x89998002u), 1);
        stepFrames(r, 4);
    }
    EXPECT_EQ(r.failed, 0);
    EXPECT_EQ(r.frames.size(), 6u);
    expectFresh(r.frames, 3);
}

TEST_F(CaptureTest, ABoardThatKeepsFailingIsReportedFailed)
{
    open();
    VideoRecorder r;
    {
        CVideoCapture capture(engine.get(), &r, io.get(), 1, mode(3), 5, 1);
        stepFrames(r, 2);
        mvsim::failOn("IMvVideoCaptureControl::CaptureBuffer", static_cast<HRESULT>(0xE3370005u), -1);
        for (int i = 0; i < 8; ++i)
            mvsim::tick();
        ASSERT_TRUE(eventually(r.m, r.cv, [&] { return r.failed > 0; }));
        EXPECT_TRUE(capture.failedForTests());
    }
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.stopped, 1);
    expectFresh(r.frames, 3);
}

TEST_F(CaptureTest, AudioBuffersFollowTheCadence)
{
    struct Case {
        std::uint32_t rate;
        std::vector<std::uint32_t> counts;
    } cases[] = {
        {3, {1920, 1920, 1920, 1920, 1920, 1920}},
        {5, {1602, 1602, 1601, 1602, 1601, 1602, 1602, 1601, 1602, 1601}},
        {8, {801, 801, 801, 801, 800}},
        {1, {2000, 2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        mvsim::reset();
        mvsim::setManualClock(true);
        open();
        AudioRecorder r;
        {
            const SMvaWaveFormatInfo wave{24, 2, 1, 48000, 32, 24};
            SetVideoCaptureResolution(io.get(), 1, mode(c.rate)); // the board's clock runs at the video rate
            CAudioCapture capture(engine.get(), &r, io.get(), 1, wave, mode(c.rate));
            for (std::size_t i = 0; i < c.counts.size(); ++i) {
                ASSERT_TRUE(queued(1, true));
                mvsim::tick();
                ASSERT_TRUE(eventually(r.m, r.cv, [&] { return r.buffers.size() > i; }));
            }
        }
        ASSERT_EQ(r.buffers.size(), c.counts.size());
        std::int64_t position = 0;
        for (std::size_t i = 0; i < c.counts.size(); ++i) {
            EXPECT_EQ(r.buffers[i].second, c.counts[i]) << i;
            EXPECT_EQ(r.buffers[i].first, position * 10000000 / 48000) << i;
            position += r.buffers[i].second;
        }
        EXPECT_EQ(r.stopped, 1);
        io.reset();
        engine.reset();
    }
}

TEST_F(CaptureTest, AnAudioSourceOfAnotherRateOrDepthIsRefused)
{
    open();
    AudioRecorder r;
    const SMvaWaveFormatInfo waves[] = {{24, 2, 1, 44100, 32, 24}, {24, 2, 1, 48000, 16, 16}};
    for (const auto& wave : waves) {
        try {
            CAudioCapture capture(engine.get(), &r, io.get(), 1, wave, mode(3));
            ADD_FAILURE() << "accepted";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "invalid SMvaWaveFormatInfo for audio capture");
        }
    }
    EXPECT_EQ(mvsim::boardState(board).queuedAudio, 0u);
}

TEST_F(CaptureTest, AConstructionFailureLeavesNothingRunning)
{
    open();
    VideoRecorder r;
    mvsim::failOn("IMvFlexEngine::CreateSurfaceForUserBuffer", static_cast<HRESULT>(0x89998002u), 1);
    EXPECT_THROW(CVideoCapture(engine.get(), &r, io.get(), 1, mode(3), 5, 1), CHresultException);
    EXPECT_EQ(mvsim::boardState(board).queuedSurfaces, 0u);
    EXPECT_EQ(r.frames.size(), 0u);
}

TEST_F(CaptureTest, StoppingWhileAFrameIsBeingDeliveredWaitsForIt)
{
    open();
    struct Slow : VideoRecorder {
        void OnFrame(std::int64_t time, const void* buffer, std::int32_t pitch) override
        {
            std::unique_lock<std::mutex> l(gate);
            inside = true;
            gateCv.notify_all();
            gateCv.wait(l, [&] { return open; });
            l.unlock();
            VideoRecorder::OnFrame(time, buffer, pitch);
        }
        std::mutex gate;
        std::condition_variable gateCv;
        bool inside = false, open = false;
    } r;
    auto capture = std::make_unique<CVideoCapture>(engine.get(), &r, io.get(), 1, mode(3), 5, 1);
    ASSERT_TRUE(queued(1));
    mvsim::tick();
    ASSERT_TRUE(eventually(r.gate, r.gateCv, [&] { return r.inside; }));
    std::thread stopper([&] { capture.reset(); });
    {
        std::lock_guard<std::mutex> l(r.gate);
        r.open = true;
        r.gateCv.notify_all();
    }
    stopper.join();
    EXPECT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.stopped, 1);
}
