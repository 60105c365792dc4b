#pragma once
// Continuous capture of one video or audio channel of a Matrox board. A ring of 1 to 8 board
// buffers is captured into; each captured buffer is copied on the board into one of 24 host
// buffers, which go to the observer in capture order. Engine events drive it all through an
// event task pool; deliveries run on the work pool.
//
// Only buffers whose capture and copy both succeeded are delivered. A failure while
// submitting, scheduling or reading an event makes the pipeline recover (in-flight buffers are
// flushed and submission starts again); when recovery keeps failing without a delivery in
// between, the observer is told the capture failed and nothing more comes.
#include "capture/matrox/EventTaskPool.h"
#include "capture/matrox/MatroxEngine.h"
#include "os/TaskPool.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace matrox {

// A fixed-capacity queue of buffers (no allocation while capturing).
class BufferRing {
public:
    static constexpr std::size_t kCapacity = 32;
    bool empty() const { return m_size == 0; }
    std::size_t size() const { return m_size; }
    IMvAVContent* front() const { return m_items[m_head]; }
    void push(IMvAVContent* item)
    {
        m_items[(m_head + m_size) % kCapacity] = item;
        ++m_size;
    }
    IMvAVContent* pop()
    {
        IMvAVContent* item = m_items[m_head];
        m_head = (m_head + 1) % kCapacity;
        --m_size;
        return item;
    }

private:
    std::array<IMvAVContent*, kCapacity> m_items{};
    std::size_t m_head = 0, m_size = 0;
};

// The machine shared by the video and the audio pipeline.
class CCapturePipeline {
public:
    static constexpr int kHostBuffers = 24;
    static constexpr int kMaxBoardBuffers = 8;
    // Recoveries in a row without a delivery before the capture is reported failed.
    static constexpr int kMaxRecoveries = 3;
    // Copies in a row that fail before the pipeline recovers.
    static constexpr int kMaxCopyFailures = 8;

    virtual ~CCapturePipeline();
    CCapturePipeline(const CCapturePipeline&) = delete;
    CCapturePipeline& operator=(const CCapturePipeline&) = delete;

    bool failedForTests();

protected:
    explicit CCapturePipeline(IMvFlexEngine* engine);
    // Schedules the first submission (the board-buffer-freed event is signalled).
    void start();
    // The stopping steps; the derived destructor calls it first.
    void stop();

    virtual void submit(IMvAVContent* board) = 0;
    virtual void copy(IMvAVContent* host, IMvAVContent* board) = 0;
    virtual void deliver(IMvAVContent* host) = 0;
    virtual void notifyStopped() = 0;
    virtual void notifyFailed() = 0;
    virtual void releaseControl() = 0;

    Ref<IMvFlexEngine> m_engine;
    std::vector<Ref<IMvAVContent>> m_boardBuffers; // owning; the rings hold raw pointers
    std::vector<Ref<IMvAVContent>> m_hostBuffers;
    std::unique_ptr<std::uint8_t[]> m_block;
    std::uint8_t* m_aligned = nullptr;
    BufferRing m_a, m_b; // free board buffers, free host buffers
    std::unique_ptr<win32::CWorkTaskPool> m_work;
    std::unique_ptr<CEventTaskPool> m_events;
    // Allocates the host block: count slices of `slice` bytes (rounded up to 16), 16-aligned.
    std::uint8_t* allocateHost(std::uint32_t slice, std::uint32_t& rounded);
    // Board buffers from create(): the first must come, then as many as the board gives, up to 8.
    template <class Create>
    void createBoardBuffers(Create create)
    {
        m_boardBuffers.push_back(create());
        while (m_boardBuffers.size() < std::size_t(kMaxBoardBuffers)) {
            try {
                m_boardBuffers.push_back(create());
            } catch (const std::exception&) {
                break;
            }
        }
    }
    // Every buffer free, then the first submission scheduled.
    void startWithAllBuffersFree();
    // Undoes a construction that failed part way (the derived class drops its control).
    void abandon();

private:
    static void onBoardBuffersFreed(void* self);
    static void onCaptureComplete(void* self);
    static void onCopyComplete(void* self);
    static void deliverJob(void* self);
    static void recoverJob(void* self);
    void boardBuffersFreedLocked();
    void captureComplete();
    void copyComplete();
    void runDeliver();
    void recover();
    void failureLocked();
    bool takeStoppedLocked();

    std::mutex m_lock;
    bool m_stopping = false;
    bool m_stoppedSent = false;
    std::unique_ptr<CEventGuard> m_boardFreed;
    std::unique_ptr<CEventGuard> m_hostFreed;
    BufferRing m_c, m_d, m_e, m_f; // submitted, copying, receiving, ready
    bool m_recovering = false;
    bool m_failed = false;
    int m_recoveries = 0;
    int m_copyFailures = 0;
};

class CVideoCapture : public CCapturePipeline {
public:
    class IObserver {
    public:
        virtual ~IObserver() = default;
        virtual void OnFrame(std::int64_t time, const void* buffer, std::int32_t pitch) = 0;
        virtual void OnStopped() = 0;
        // The capture stopped for good after failures it could not recover from.
        virtual void OnFailed() = 0;
    };
    CVideoCapture(IMvFlexEngine* engine, IObserver* observer, IMvInputOutputIndependent* io, std::uint32_t channel,
                  const SMvResolutionInfo& resolution, std::uint32_t surfaceValue, std::uint32_t definitionClass);
    ~CVideoCapture() override;

private:
    void submit(IMvAVContent* board) override;
    void copy(IMvAVContent* host, IMvAVContent* board) override;
    void deliver(IMvAVContent* host) override;
    void notifyStopped() override { m_observer->OnStopped(); }
    void notifyFailed() override { m_observer->OnFailed(); }
    void releaseControl() override { m_control.reset(); }

    IObserver* m_observer;
    Ref<IMvVideoCaptureControl> m_control;
};

class CAudioCapture : public CCapturePipeline {
public:
    class IObserver {
    public:
        virtual ~IObserver() = default;
        virtual void OnSamples(std::int64_t time, const void* buffer, std::uint32_t count) = 0;
        virtual void OnStopped() = 0;
        virtual void OnFailed() = 0;
    };
    CAudioCapture(IMvFlexEngine* engine, IObserver* observer, IMvInputOutputIndependent* io, std::uint32_t channel,
                  const SMvaWaveFormatInfo& wave, const SMvResolutionInfo& resolution);
    ~CAudioCapture() override;

    // Samples of the next buffer of the cadence (advances it).
    std::uint32_t nextCadenceSamples();

private:
    void submit(IMvAVContent* board) override;
    void copy(IMvAVContent* host, IMvAVContent* board) override;
    void deliver(IMvAVContent* host) override;
    void notifyStopped() override { m_observer->OnStopped(); }
    void notifyFailed() override { m_observer->OnFailed(); }
    void releaseControl() override { m_control.reset(); }

    IObserver* m_observer;
    Ref<IMvAudioCaptureControl> m_control;
    std::uint32_t m_bytesPerFrame = 0;
    std::uint32_t m_cadenceLength = 1;
    std::uint32_t m_cadenceSamples = 0;
    std::uint32_t m_cadenceModulus = 0;
    std::int64_t m_delivered = 0;
    std::int64_t m_target = 0;
};

// Samples per video frame and cadence length of a frame-rate code: (2000, 1) at 24, (8008, 5)
// at 29.97, (1920, 1) at 25 ...
void audioCadence(std::uint32_t rateCode, std::uint32_t& samples, std::uint32_t& length);

} // namespace matrox
