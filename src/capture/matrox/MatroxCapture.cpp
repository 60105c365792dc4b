#include "capture/matrox/MatroxCapture.h"

#include <cstring>
#include <stdexcept>

namespace matrox {

namespace {
std::uint32_t scanKind(std::uint32_t scanMode) { return (scanMode == 1 || scanMode == 2 || scanMode == 5) ? 3 : 4; }
std::uint32_t roundUp16(std::uint32_t n) { return (n + 15u) & ~15u; }
} // namespace

void audioCadence(std::uint32_t rateCode, std::uint32_t& samples, std::uint32_t& length)
{
    length = 1;
    switch (rateCode) {
    case 1: samples = 2000; break;
    case 2: samples = 2002; break;
    case 4: samples = 1600; break;
    case 5: samples = 8008; length = 5; break;
    case 6: samples = 960; break;
    case 7: samples = 800; break;
    case 8: samples = 4004; length = 5; break;
    default: samples = 1920; break;
    }
}

// ---- the shared machine ----

CCapturePipeline::CCapturePipeline(IMvFlexEngine* engine) : m_engine(Ref<IMvFlexEngine>::share(engine))
{
    m_boardFreed = std::make_unique<CEventGuard>(engine, true);
    m_hostFreed = std::make_unique<CEventGuard>(engine, true);
    m_work = std::make_unique<win32::CWorkTaskPool>();
}

CCapturePipeline::~CCapturePipeline() = default;

std::uint8_t* CCapturePipeline::allocateHost(std::uint32_t slice, std::uint32_t& rounded)
{
    rounded = roundUp16(slice);
    m_block.reset(new std::uint8_t[std::size_t(kHostBuffers) * rounded + 15]);
    auto address = reinterpret_cast<std::uintptr_t>(m_block.get());
    m_aligned = reinterpret_cast<std::uint8_t*>((address + 15) & ~std::uintptr_t(15));
    return m_aligned;
}

void CCapturePipeline::startWithAllBuffersFree()
{
    for (auto& b : m_boardBuffers)
        m_a.push(b.get());
    for (auto& h : m_hostBuffers)
        m_b.push(h.get());
    start();
}

void CCapturePipeline::abandon()
{
    m_events.reset();
    releaseControl();
    m_work.reset();
}

void CCapturePipeline::start()
{
    m_events->Schedule(m_boardFreed->handle(), &onBoardBuffersFreed, this);
}

bool CCapturePipeline::takeStoppedLocked()
{
    if (m_stoppedSent)
        return false;
    m_stoppedSent = true;
    return true;
}

void CCapturePipeline::stop()
{
    bool sendStopped = false;
    {
        std::lock_guard<std::mutex> l(m_lock);
        m_stopping = true;
        if (m_f.empty())
            sendStopped = takeStoppedLocked();
    }
    if (sendStopped)
        notifyStopped();
    m_events.reset();
    releaseControl();
    m_work.reset();
    {
        std::lock_guard<std::mutex> l(m_lock);
        sendStopped = takeStoppedLocked();
    }
    if (sendStopped)
        notifyStopped();
    m_hostBuffers.clear();
    m_boardBuffers.clear();
    m_hostFreed.reset();
    m_boardFreed.reset();
    m_block.reset();
}

bool CCapturePipeline::failedForTests()
{
    std::lock_guard<std::mutex> l(m_lock);
    return m_failed;
}

void CCapturePipeline::failureLocked()
{
    if (m_stopping || m_recovering || m_failed)
        return;
    m_recovering = true;
    try {
        m_work->post(&recoverJob, this);
    } catch (...) { // catch-all: refused-post
        m_recovering = false;
    }
}

void CCapturePipeline::onBoardBuffersFreed(void* self)
{
    auto* p = static_cast<CCapturePipeline*>(self);
    std::lock_guard<std::mutex> l(p->m_lock);
    p->boardBuffersFreedLocked();
}

void CCapturePipeline::boardBuffersFreedLocked()
{
    if (m_stopping || m_recovering || m_failed)
        return;
    try {
        MvEventHandle noted = 0;
        if (m_c.empty() && !m_a.empty())
            noted = GetWriteCompletionEvent(m_a.front());
        while (!m_a.empty()) {
            submit(m_a.front());
            m_c.push(m_a.pop());
        }
        if (noted)
            m_events->Schedule(noted, &onCaptureComplete, this);
        m_boardFreed->Reset();
        m_events->Schedule(m_boardFreed->handle(), &onBoardBuffersFreed, this);
    } catch (...) { // catch-all: handler
        failureLocked();
    }
}

void CCapturePipeline::onCaptureComplete(void* self) { static_cast<CCapturePipeline*>(self)->captureComplete(); }

void CCapturePipeline::captureComplete()
{
    std::lock_guard<std::mutex> l(m_lock);
    if (m_stopping || m_recovering || m_failed || m_c.empty())
        return;
    try {
        if (m_b.empty()) {
            m_hostFreed->Reset();
            m_events->Schedule(m_hostFreed->handle(), &onCaptureComplete, this);
            return;
        }
        MvEventHandle noted = m_e.empty() ? GetWriteCompletionEvent(m_b.front()) : 0;
        bool copied = true;
        try {
            copy(m_b.front(), m_c.front());
            SetTimestamp(m_b.front(), GetTimestamp(m_c.front()));
        } catch (...) { // catch-all: handler
            copied = false;
        }
        if (copied) {
            m_copyFailures = 0;
            m_d.push(m_c.pop());
            m_e.push(m_b.pop());
        } else {
            // The host buffer holds no fresh copy: it stays free and is not delivered; the board
            // buffer is captured into again.
            noted = 0;
            m_a.push(m_c.pop());
            m_boardFreed->Set();
            if (++m_copyFailures >= kMaxCopyFailures) {
                m_copyFailures = 0;
                failureLocked();
                return;
            }
        }
        if (!m_c.empty())
            m_events->Schedule(GetWriteCompletionEvent(m_c.front()), &onCaptureComplete, this);
        if (noted)
            m_events->Schedule(noted, &onCopyComplete, this);
    } catch (...) { // catch-all: handler
        failureLocked();
    }
}

void CCapturePipeline::onCopyComplete(void* self) { static_cast<CCapturePipeline*>(self)->copyComplete(); }

void CCapturePipeline::copyComplete()
{
    std::lock_guard<std::mutex> l(m_lock);
    if (m_stopping || m_recovering || m_failed || m_d.empty() || m_e.empty())
        return;
    try {
        m_a.push(m_d.pop());
        m_f.push(m_e.pop());
        if (m_f.size() == 1)
            m_work->post(&deliverJob, this);
        if (!m_e.empty())
            m_events->Schedule(GetWriteCompletionEvent(m_e.front()), &onCopyComplete, this);
        m_boardFreed->Set();
    } catch (...) { // catch-all: handler
        failureLocked();
    }
}

void CCapturePipeline::deliverJob(void* self) { static_cast<CCapturePipeline*>(self)->runDeliver(); }

void CCapturePipeline::runDeliver()
{
    IMvAVContent* host = nullptr;
    bool stoppedEarly = false;
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_stopping)
            stoppedEarly = takeStoppedLocked();
        else if (!m_f.empty())
            host = m_f.front();
    }
    if (stoppedEarly)
        notifyStopped();
    if (!host)
        return;
    bool delivered = true;
    try {
        deliver(host);
    } catch (...) { // catch-all: handler
        delivered = false;
    }
    bool sendStopped = false;
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_stopping) {
            sendStopped = takeStoppedLocked();
        } else {
            m_b.push(m_f.pop());
            if (delivered)
                m_recoveries = 0;
            if (!m_f.empty()) {
                try {
                    m_work->post(&deliverJob, this);
                } catch (...) { // catch-all: refused-post
                }
            }
            m_hostFreed->Set();
        }
    }
    if (sendStopped)
        notifyStopped();
}

void CCapturePipeline::recoverJob(void* self) { static_cast<CCapturePipeline*>(self)->recover(); }

void CCapturePipeline::recover()
{
    // Drop the handlers still scheduled for the buffers in flight; none runs after this.
    try {
        m_events->CancelAll();
    } catch (...) { // catch-all: teardown
    }
    bool failedNow = false;
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_stopping) {
            m_recovering = false;
            return;
        }
        auto flushInto = [](BufferRing& from, BufferRing& to) {
            while (!from.empty()) {
                try {
                    FlushContent(from.front());
                } catch (...) { // catch-all: teardown
                }
                to.push(from.pop());
            }
        };
        flushInto(m_c, m_a);
        flushInto(m_d, m_a);
        flushInto(m_e, m_b);
        m_recovering = false;
        if (++m_recoveries > kMaxRecoveries) {
            m_failed = true;
            failedNow = true;
        } else {
            try {
                if (!m_a.empty())
                    FlushContent(m_a.front());
            } catch (...) { // catch-all: teardown
            }
            boardBuffersFreedLocked();
        }
    }
    if (failedNow)
        notifyFailed();
}

// ---- video ----

CVideoCapture::CVideoCapture(IMvFlexEngine* engine, IObserver* observer, IMvInputOutputIndependent* io,
                             std::uint32_t channel, const SMvResolutionInfo& resolution, std::uint32_t surfaceValue,
                             std::uint32_t definitionClass)
    : CCapturePipeline(engine), m_observer(observer)
{
    try {
        SetVideoCaptureResolution(io, channel, resolution);
        m_control = AcquireVideoCapture(io, channel);
        m_events = std::make_unique<CEventTaskPool>(engine);
        const std::uint32_t kind = scanKind(resolution.scanMode);

        SMvCreateSurfaceDescription create{};
        create.words[0] = sizeof create;
        create.words[1] = resolution.width;
        create.words[2] = resolution.height;
        create.words[3] = 1;
        create.words[4] = resolution.componentBitCount;
        create.words[5] = 1;
        create.words[6] = surfaceValue;
        create.words[7] = 1;
        create.words[8] = 5;
        create.words[9] = kind;
        create.words[10] = 1;
        create.words[11] = definitionClass;
        create.words[15] = 12;
        createBoardBuffers([&] { return Ref<IMvAVContent>(CreateSurface(engine, create, resolution.scanMode)); });
        SMvSurfaceDescription description;
        GetSurfaceDescription(static_cast<IMvSurface*>(m_boardBuffers.front().get()), description);
        std::uint32_t slice = 0;
        std::uint8_t* slices = allocateHost(description.words[9], slice);
        for (int i = 0; i < kHostBuffers; ++i) {
            Ref<IMvSurface> host = CreateSurfaceForUserBuffer(engine);
            SMvUserBufferSurfaceDescription record{};
            record.size = sizeof record;
            record.width = resolution.width;
            record.height = resolution.height;
            record.one3 = 1;
            record.rowPitch = description.words[5];
            record.componentBitCount = resolution.componentBitCount;
            record.bufferSize = description.words[9];
            record.buffer = slices + std::size_t(i) * slice;
            record.surfaceValue = surfaceValue;
            record.one10 = 1;
            record.scanKind = kind;
            record.one12 = 1;
            record.definitionClass = definitionClass;
            record.twelve17 = 12;
            AssignUserBuffer(host.get(), record);
            ChangeScanMode(host.get(), resolution.scanMode);
            m_hostBuffers.emplace_back(Ref<IMvAVContent>::share(host.get()));
        }
        startWithAllBuffersFree();
    } catch (...) { // catch-all: undo
        abandon();
        throw;
    }
}

CVideoCapture::~CVideoCapture() { stop(); }

void CVideoCapture::submit(IMvAVContent* board) { CaptureFrame(m_control.get(), static_cast<IMvSurface*>(board)); }

void CVideoCapture::copy(IMvAVContent* host, IMvAVContent* board)
{
    CopySurface(m_engine.get(), static_cast<IMvSurface*>(host), static_cast<IMvSurface*>(board));
}

void CVideoCapture::deliver(IMvAVContent* host)
{
    auto* surface = static_cast<IMvSurface*>(host);
    CLockSurface lock(surface);
    const std::int64_t time = GetTimestamp(surface);
    m_observer->OnFrame(time, lock.buffer(), std::int32_t(lock.pitch()));
    lock.unlock();
}

// ---- audio ----

CAudioCapture::CAudioCapture(IMvFlexEngine* engine, IObserver* observer, IMvInputOutputIndependent* io,
                             std::uint32_t channel, const SMvaWaveFormatInfo& wave,
                             const SMvResolutionInfo& resolution)
    : CCapturePipeline(engine), m_observer(observer)
{
    try {
        m_control = AcquireAudioCapture(io, channel);
        m_events = std::make_unique<CEventTaskPool>(engine);
        if (wave.samplesPerSec != 48000 || wave.bitsPerSample != 32)
            throw std::logic_error("invalid SMvaWaveFormatInfo for audio capture");
        m_bytesPerFrame = wave.channels * 4;
        std::uint32_t length = 1;
        audioCadence(resolution.frameRate, m_cadenceSamples, length);
        m_cadenceLength = length;
        m_cadenceModulus = m_cadenceSamples * m_cadenceLength;
        const std::uint32_t rounded = (m_cadenceSamples + m_cadenceLength - 1) / m_cadenceLength * m_cadenceLength;
        const std::uint32_t bufferBytes = rounded / m_cadenceLength * m_bytesPerFrame;
        const std::uint32_t kind = scanKind(resolution.scanMode);

        SMvCreateAudioSamplesDescription create{};
        create.size = sizeof create;
        create.bufferBytes = bufferBytes;
        create.scanKind = kind;
        create.five = 5;
        create.wave = wave;
        createBoardBuffers([&] { return Ref<IMvAVContent>(CreateAudioSamples(engine, create)); });
        std::uint32_t slice = 0;
        std::uint8_t* slices = allocateHost(bufferBytes, slice);
        for (int i = 0; i < kHostBuffers; ++i) {
            Ref<IMvAudioSamples> host = CreateAudioSamplesForUserBuffer(engine);
            SMvUserBufferAudioSamplesDescription record{};
            record.size = sizeof record;
            record.buffer = slices + std::size_t(i) * slice;
            record.bufferBytes = bufferBytes;
            record.bufferBytes2 = bufferBytes;
            record.scanKind = kind;
            record.wave = wave;
            AssignUserBuffer(host.get(), record);
            m_hostBuffers.emplace_back(Ref<IMvAVContent>::share(host.get()));
        }
        startWithAllBuffersFree();
    } catch (...) { // catch-all: undo
        abandon();
        throw;
    }
}

CAudioCapture::~CAudioCapture() { stop(); }

std::uint32_t CAudioCapture::nextCadenceSamples()
{
    const std::int64_t length = m_cadenceLength;
    const std::int64_t t = std::int64_t(m_cadenceSamples) + m_target;
    const std::int64_t n = (length - m_delivered + t - 1) / length;
    const std::int64_t r = t - (t % std::int64_t(m_cadenceModulus));
    m_delivered += length * n - r;
    m_target = t - r;
    return std::uint32_t(n);
}

void CAudioCapture::submit(IMvAVContent* board)
{
    const std::uint32_t n = nextCadenceSamples();
    CaptureAudioSamples(m_control.get(), static_cast<IMvAudioSamples*>(board), n * m_bytesPerFrame);
}

void CAudioCapture::copy(IMvAVContent* host, IMvAVContent* board)
{
    auto* source = static_cast<IMvAudioSamples*>(board);
    auto* destination = static_cast<IMvAudioSamples*>(host);
    const std::uint32_t count = GetSampleCount(source);
    SetAudioSamplesSize(source, count * m_bytesPerFrame);
    SetAudioSamplesSize(destination, count * m_bytesPerFrame);
    CopyAudioSamples(m_engine.get(), destination, source);
}

void CAudioCapture::deliver(IMvAVContent* host)
{
    auto* samples = static_cast<IMvAudioSamples*>(host);
    const auto buffer = GetAudioBuffer(samples);
    const std::uint32_t count = GetSampleCount(samples);
    const std::int64_t time = GetTimestamp(samples);
    m_observer->OnSamples(time, buffer.first, count);
}

} // namespace matrox
