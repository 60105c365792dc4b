// The simulated Flex engine: boards of a process-wide machine, engine objects over them,
// eventfd events, and a capture clock that fills queued surfaces with a moving test picture and
// queued audio buffers with a tone.
#include "platform/matrox/MvSimulation.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

bool operator==(const MvGuid& a, const MvGuid& b)
{
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

void mvFrameRate(std::uint32_t rateCode, std::uint32_t& scale, std::uint32_t& duration)
{
    switch (rateCode) {
    case 1: scale = 24000; duration = 1000; break;
    case 2: scale = 24000; duration = 1001; break;
    case 4: scale = 30000; duration = 1000; break;
    case 5: scale = 30000; duration = 1001; break;
    case 6: scale = 50000; duration = 1000; break;
    case 7: scale = 60000; duration = 1000; break;
    case 8: scale = 60000; duration = 1001; break;
    default: scale = 25000; duration = 1000; break;
    }
}

namespace mvsim {
namespace {

thread_local std::uint32_t t_lastError = 0;

// ---- failures on demand and call counts ----
struct Faults {
    std::mutex lock;
    std::map<std::string, std::pair<HRESULT, int>> failures;
    std::map<std::string, int> calls;
};
// The machine's tables live as long as the process: detached waiter threads may still use
// them while static objects are destroyed at exit.
Faults& faults()
{
    static Faults* f = new Faults();
    return *f;
}
// 0, or the failure asked for this call of `method`.
HRESULT fault(const char* method)
{
    Faults& f = faults();
    std::lock_guard<std::mutex> l(f.lock);
    ++f.calls[method];
    auto it = f.failures.find(method);
    if (it == f.failures.end())
        return 0;
    HRESULT r = it->second.first;
    if (it->second.second > 0 && --it->second.second == 0)
        f.failures.erase(it);
    return r;
}

// ---- events ----
struct SimEvent {
    int fd = -1;
    SimEvent() : fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~SimEvent()
    {
        if (fd >= 0)
            ::close(fd);
    }
    void set()
    {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
    }
    void reset()
    {
        std::uint64_t value;
        [[maybe_unused]] ssize_t n = ::read(fd, &value, sizeof value);
    }
};
struct EventTable {
    std::mutex lock;
    std::map<MvEventHandle, std::shared_ptr<SimEvent>> events;
    MvEventHandle next = 1;
};
EventTable& eventTable()
{
    static EventTable* t = new EventTable();
    return *t;
}
MvEventHandle newEvent(bool initial)
{
    auto event = std::make_shared<SimEvent>();
    if (event->fd < 0)
        return 0;
    if (initial)
        event->set();
    EventTable& t = eventTable();
    std::lock_guard<std::mutex> l(t.lock);
    MvEventHandle h = t.next++;
    t.events[h] = std::move(event);
    return h;
}
std::shared_ptr<SimEvent> findEvent(MvEventHandle h)
{
    EventTable& t = eventTable();
    std::lock_guard<std::mutex> l(t.lock);
    auto it = t.events.find(h);
    return it == t.events.end() ? nullptr : it->second;
}
bool closeEvent(MvEventHandle h)
{
    EventTable& t = eventTable();
    std::lock_guard<std::mutex> l(t.lock);
    return t.events.erase(h) != 0;
}
std::uint32_t waitEvents(std::uint32_t count, const MvEventHandle* handles, std::uint32_t timeoutMs)
{
    std::vector<std::shared_ptr<SimEvent>> held;
    std::vector<pollfd> fds;
    held.reserve(count);
    fds.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto e = findEvent(handles[i]);
        if (!e) {
            t_lastError = 6; // invalid handle
            return kMvWaitFailed;
        }
        fds.push_back({e->fd, POLLIN, 0});
        held.push_back(std::move(e));
    }
    int timeout = timeoutMs == kMvInfinite ? -1 : int(timeoutMs);
    for (;;) {
        int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            t_lastError = std::uint32_t(errno);
            return kMvWaitFailed;
        }
        if (n == 0)
            return kMvWaitTimeout;
        for (std::uint32_t i = 0; i < count; ++i)
            if (fds[i].revents & POLLIN)
                return kMvWaitObject0 + i;
        t_lastError = 6;
        return kMvWaitFailed;
    }
}

template <class I>
class Counted : public I {
public:
    unsigned long AddRef() override { return ++m_refs; }
    unsigned long Release() override
    {
        unsigned long left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<unsigned long> m_refs{1};
};

struct Board;
class SimSurface;
class SimAudioSamples;

// ---- the machine ----
struct Machine {
    std::mutex lock;
    std::map<int, std::shared_ptr<Board>> boards;
    int nextId = 1;
    bool installed = true;
    bool manual = false;
};
Machine& machine()
{
    static Machine* m = new Machine();
    return *m;
}



struct Board {
    int id = 0;
    BoardSpec plan;
    std::mutex lock; // guards everything below
    BoardState state;
    int boardSurfaces = 0;
    int boardAudio = 0;
    int captureControls = 0;
    std::deque<SimSurface*> videoQueue;     // referenced
    std::deque<SimAudioSamples*> audioQueue; // referenced
    std::uint64_t frame = 0;
    std::uint64_t audioPosition = 0;
    bool resolutionSet = false;
    // real-time clock
    std::thread clock;
    bool clockStop = false;
    std::condition_variable clockWake;
    std::uint64_t clockGeneration = 0;

    bool present()
    {
        std::lock_guard<std::mutex> l(lock);
        return state.present;
    }
    void tickOnce();
    void startClockLocked(std::unique_lock<std::mutex>& l);
    void stopClock();
    // A capture control ended; the last one stops the clock and gives back the queued buffers.
    void controlGone();
};

std::shared_ptr<Board> makeBoard(const BoardSpec& plan, int id)
{
    auto b = std::make_shared<Board>();
    b->plan = plan;
    b->state.present = true;
    b->id = id;
    return b;
}

// STREVIX_MATROX_BOARDS=n plugs n boards in at start (for runs of the whole program).
struct StartupBoards {
    StartupBoards()
    {
        const char* text = std::getenv("STREVIX_MATROX_BOARDS");
        const int n = text ? std::atoi(text) : 0;
        for (int i = 0; i < n && i < 8; ++i) {
            BoardSpec plan;
            plan.profileValue = std::uint32_t(i + 1);
            plan.hardwareInfo = "SN-000" + std::to_string(i + 1);
            Machine& m = machine();
            m.boards[m.nextId] = makeBoard(plan, m.nextId);
            ++m.nextId;
        }
    }
};
const StartupBoards g_startupBoards;

// ---- contents ----
template <class I>
class ContentImpl : public Counted<I> {
public:
    explicit ContentImpl(std::shared_ptr<Board> board) : m_board(std::move(board)), m_event(newEvent(true)) {}
    ~ContentImpl() override { closeEvent(m_event); }

    HRESULT IncrementWriteCount() override
    {
        if (HRESULT r = fault("IMvAVContent::IncrementWriteCount"))
            return r;
        std::lock_guard<std::mutex> l(m_lock);
        if (m_writes++ == 0)
            if (auto e = findEvent(m_event))
                e->reset();
        return 0;
    }
    HRESULT SignalWriteCompletion() override
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_writes > 0 && --m_writes == 0)
            if (auto e = findEvent(m_event))
                e->set();
        return 0;
    }
    HRESULT IncrementReadCount() override
    {
        if (HRESULT r = fault("IMvAVContent::IncrementReadCount"))
            return r;
        std::lock_guard<std::mutex> l(m_lock);
        ++m_reads;
        return 0;
    }
    HRESULT SignalReadCompletion() override
    {
        std::lock_guard<std::mutex> l(m_lock);
        if (m_reads > 0)
            --m_reads;
        return 0;
    }
    HRESULT ResetSynchronization() override
    {
        if (HRESULT r = fault("IMvAVContent::ResetSynchronization"))
            return r;
        std::lock_guard<std::mutex> l(m_lock);
        m_writes = m_reads = 0;
        if (auto e = findEvent(m_event))
            e->set();
        return 0;
    }
    HRESULT Flush() override
    {
        if (HRESULT r = fault("IMvAVContent::Flush"))
            return r;
        unqueue();
        std::lock_guard<std::mutex> l(m_lock);
        m_writes = 0;
        if (auto e = findEvent(m_event))
            e->set();
        return 0;
    }
    HRESULT SetTimeStampInfo(std::int64_t time) override
    {
        if (HRESULT r = fault("IMvAVContent::SetTimeStampInfo"))
            return r;
        m_time = time;
        return 0;
    }
    HRESULT GetTimeStampInfo(std::int64_t* time) override
    {
        if (HRESULT r = fault("IMvAVContent::GetTimeStampInfo"))
            return r;
        *time = m_time;
        return 0;
    }
    HRESULT GetWriteCompletionEvent(MvEventHandle* event) override
    {
        if (HRESULT r = fault("IMvAVContent::GetWriteCompletionEvent"))
            return r;
        *event = m_event;
        return 0;
    }

    // The board's own time stamp of a finished capture.
    void stamp(std::int64_t time) { m_time = time; }

protected:
    virtual void unqueue() = 0;
    std::shared_ptr<Board> m_board;
    std::mutex m_lock;
    int m_writes = 0;
    int m_reads = 0;
    std::atomic<std::int64_t> m_time{0};
    MvEventHandle m_event;
};

class SimSurface : public ContentImpl<IMvSurface> {
public:
    SimSurface(std::shared_ptr<Board> board, bool onBoard, std::uint32_t width, std::uint32_t height)
        : ContentImpl(std::move(board)), m_onBoard(onBoard)
    {
        if (onBoard) {
            m_width = width;
            m_height = height;
            m_pitch = width * 2;
            m_storage.assign(std::size_t(m_pitch) * height, 0);
            m_data = m_storage.data();
            m_size = std::uint32_t(m_storage.size());
        }
    }
    ~SimSurface() override
    {
        if (m_onBoard) {
            std::lock_guard<std::mutex> l(m_board->lock);
            --m_board->boardSurfaces;
        }
    }
    HRESULT Lock(std::uint32_t, std::uint32_t, SMvLockSurfaceDescription* record) override
    {
        if (HRESULT r = fault("IMvSurface::Lock"))
            return r;
        if (!m_data)
            return mv_result::InvalidArgument;
        record->rowPitch = m_pitch;
        record->buffer = m_data;
        return 0;
    }
    HRESULT Unlock(std::uint32_t, std::uint32_t) override { return fault("IMvSurface::Unlock"); }
    HRESULT AssignUserBufferReference(const SMvUserBufferSurfaceDescription* record) override
    {
        if (HRESULT r = fault("IMvSurface::AssignUserBufferReference"))
            return r;
        if (m_onBoard || !record->buffer)
            return mv_result::InvalidArgument;
        m_width = record->width;
        m_height = record->height;
        m_pitch = record->rowPitch;
        m_size = record->bufferSize;
        m_data = static_cast<std::uint8_t*>(record->buffer);
        return 0;
    }
    HRESULT ChangeScanMode(std::uint32_t scan) override
    {
        if (HRESULT r = fault("IMvSurface::ChangeScanMode"))
            return r;
        m_scan = scan;
        return 0;
    }
    HRESULT GetSurfaceDescription(SMvSurfaceDescription* record) override
    {
        if (HRESULT r = fault("IMvSurface::GetSurfaceDescription"))
            return r;
        std::memset(record->words + 1, 0, sizeof record->words - 4);
        record->words[1] = m_width;
        record->words[2] = m_height;
        record->words[5] = m_pitch;
        record->words[9] = m_size;
        return 0;
    }
    std::uint8_t* data() { return m_data; }
    std::uint32_t size() const { return m_size; }
    std::uint32_t width() const { return m_width; }
    std::uint32_t height() const { return m_height; }
    std::uint32_t pitch() const { return m_pitch; }

protected:
    void unqueue() override;

private:
    bool m_onBoard;
    std::vector<std::uint8_t> m_storage;
    std::uint8_t* m_data = nullptr;
    std::uint32_t m_width = 0, m_height = 0, m_pitch = 0, m_size = 0, m_scan = 0;
};

class SimAudioSamples : public ContentImpl<IMvAudioSamples> {
public:
    SimAudioSamples(std::shared_ptr<Board> board, const SMvCreateAudioSamplesDescription* record)
        : ContentImpl(std::move(board)), m_onBoard(record != nullptr)
    {
        if (record) {
            m_storage.assign(record->bufferBytes, 0);
            m_data = m_storage.data();
            m_capacity = record->bufferBytes;
            m_wave = record->wave;
        }
    }
    ~SimAudioSamples() override
    {
        if (m_onBoard) {
            std::lock_guard<std::mutex> l(m_board->lock);
            --m_board->boardAudio;
        }
    }
    HRESULT AssignUserBufferReference(const SMvUserBufferAudioSamplesDescription* record) override
    {
        if (HRESULT r = fault("IMvAudioSamples::AssignUserBufferReference"))
            return r;
        if (m_onBoard || !record->buffer)
            return mv_result::InvalidArgument;
        m_data = static_cast<std::uint8_t*>(record->buffer);
        m_capacity = record->bufferBytes;
        m_wave = record->wave;
        return 0;
    }
    HRESULT SetLength(std::uint32_t bytes) override
    {
        if (HRESULT r = fault("IMvAudioSamples::SetLength"))
            return r;
        if (bytes > m_capacity)
            return mv_result::InvalidArgument;
        m_length = bytes;
        return 0;
    }
    HRESULT GetBufferAndLength(void** buffer, std::uint32_t* bytes) override
    {
        if (HRESULT r = fault("IMvAudioSamples::GetBufferAndLength"))
            return r;
        *buffer = m_data;
        *bytes = m_length;
        return 0;
    }
    HRESULT GetValidBufferLengthInSamples(std::uint32_t* samples) override
    {
        if (HRESULT r = fault("IMvAudioSamples::GetValidBufferLengthInSamples"))
            return r;
        std::uint32_t frame = std::max<std::uint32_t>(1, m_wave.channels) * 4;
        *samples = m_length / frame;
        return 0;
    }
    std::uint8_t* data() { return m_data; }
    std::uint32_t length() const { return m_length; }
    std::uint32_t channels() const { return m_wave.channels; }

protected:
    void unqueue() override;

private:
    bool m_onBoard;
    std::vector<std::uint8_t> m_storage;
    std::uint8_t* m_data = nullptr;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_length = 0;
    SMvaWaveFormatInfo m_wave{};
};

void SimSurface::unqueue()
{
    std::lock_guard<std::mutex> l(m_board->lock);
    auto& q = m_board->videoQueue;
    auto it = std::find(q.begin(), q.end(), this);
    if (it != q.end()) {
        q.erase(it);
        Release(); // the queue's reference; the caller still holds one
    }
}
void SimAudioSamples::unqueue()
{
    std::lock_guard<std::mutex> l(m_board->lock);
    auto& q = m_board->audioQueue;
    auto it = std::find(q.begin(), q.end(), this);
    if (it != q.end()) {
        q.erase(it);
        Release();
    }
}

// ---- the capture clock ----
void fillPicture(SimSurface* s, std::uint64_t frame)
{
    std::uint8_t* data = s->data();
    if (!data || s->size() < 8)
        return;
    const std::uint32_t w = s->width(), h = s->height(), pitch = s->pitch();
    const std::uint32_t bar = w ? std::uint32_t((frame * 8) % w) : 0;
    for (std::uint32_t y = 0; y < h && std::size_t(y + 1) * pitch <= s->size(); ++y) {
        std::uint8_t* row = data + std::size_t(y) * pitch;
        for (std::uint32_t x = 0; x + 1 < w; x += 2) {
            bool lit = x >= bar && x < bar + 32;
            std::uint8_t luma = lit ? 235 : std::uint8_t(16 + (x * 200) / (w ? w : 1));
            row[x * 2 + 0] = luma; // 8-bit 4:2:2 in Y0 U Y1 V order
            row[x * 2 + 1] = 128;
            row[x * 2 + 2] = luma;
            row[x * 2 + 3] = std::uint8_t(128 + (y & 63));
        }
    }
    std::memcpy(data, &frame, sizeof frame);
}

void fillTone(SimAudioSamples* a, std::uint64_t position)
{
    const std::uint32_t channels = std::max<std::uint32_t>(1, a->channels());
    const std::uint32_t samples = a->length() / (channels * 4);
    auto* out = reinterpret_cast<std::int32_t*>(a->data());
    if (!out)
        return;
    for (std::uint32_t i = 0; i < samples; ++i) {
        double v = std::sin(2.0 * M_PI * 1000.0 * double(position + i) / 48000.0) * 0.25;
        std::int32_t s = std::int32_t(v * 8388607.0) * 256; // 24 valid bits, left-justified
        for (std::uint32_t c = 0; c < channels; ++c)
            out[std::size_t(i) * channels + c] = s;
    }
}

void Board::tickOnce()
{
    // The whole frame is done under the board lock, so that a flush or a new submission of a
    // buffer never races with the capture that fills it.
    SimSurface* surface = nullptr;
    SimAudioSamples* samples = nullptr;
    {
        std::lock_guard<std::mutex> l(lock);
        if (!state.present || !resolutionSet)
            return;
        const std::uint64_t frame = this->frame++;
        std::uint32_t scale, duration;
        mvFrameRate(state.captureResolution.frameRate, scale, duration);
        if (!videoQueue.empty()) {
            surface = videoQueue.front();
            videoQueue.pop_front();
            ++state.framesCaptured;
        } else {
            ++state.framesDropped;
        }
        if (!audioQueue.empty()) {
            samples = audioQueue.front();
            audioQueue.pop_front();
        }
        if (surface) {
            fillPicture(surface, frame);
            surface->stamp(std::int64_t(frame * 10000000ull * duration / scale));
            surface->SignalWriteCompletion();
        }
        if (samples) {
            const std::uint64_t position = audioPosition;
            const std::uint32_t channels = std::max<std::uint32_t>(1, samples->channels());
            audioPosition += samples->length() / (channels * 4);
            fillTone(samples, position);
            samples->stamp(std::int64_t(position * 10000000ull / 48000));
            samples->SignalWriteCompletion();
        }
    }
    // The queue's references, given back outside the lock (a last release takes it).
    if (surface)
        surface->Release();
    if (samples)
        samples->Release();
}

void Board::startClockLocked(std::unique_lock<std::mutex>& l)
{
    if (clock.joinable() || machine().manual)
        return;
    clockStop = false;
    clock = std::thread([this] {
        using namespace std::chrono;
        auto start = steady_clock::now();
        std::uint64_t n = 0;
        std::unique_lock<std::mutex> l(lock);
        while (!clockStop) {
            std::uint32_t scale, duration;
            mvFrameRate(state.captureResolution.frameRate, scale, duration);
            ++n;
            auto due = start + nanoseconds(std::int64_t(n * 1000000000ull * duration / scale));
            if (clockWake.wait_until(l, due, [this] { return clockStop; }))
                break;
            l.unlock();
            tickOnce();
            l.lock();
        }
    });
    (void)l;
}

void Board::stopClock()
{
    std::thread t;
    {
        std::lock_guard<std::mutex> l(lock);
        clockStop = true;
        clockWake.notify_all();
        t = std::move(clock);
    }
    if (t.joinable() && t.get_id() != std::this_thread::get_id())
        t.join();
    else if (t.joinable())
        t.detach();
}

void Board::controlGone()
{
    std::deque<SimSurface*> video;
    std::deque<SimAudioSamples*> audio;
    {
        std::lock_guard<std::mutex> l(lock);
        if (--captureControls > 0)
            return;
        video.swap(videoQueue);
        audio.swap(audioQueue);
    }
    stopClock();
    for (auto* s : video)
        s->Release();
    for (auto* a : audio)
        a->Release();
}

std::shared_ptr<Board> findBoard(std::uint32_t kind, std::uint32_t value)
{
    Machine& m = machine();
    std::lock_guard<std::mutex> l(m.lock);
    for (auto& [id, b] : m.boards)
        if (b->plan.profileKind == kind && b->plan.profileValue == value && b->present())
            return b;
    return nullptr;
}

// ---- capture controls and IO ----
// A capture control of the board: queues buffers for the clock; the clock runs while a
// control lives.
template <class Control, class Content, class Sim, std::deque<Sim*> Board::*Queue>
class SimCapture : public Counted<Control> {
public:
    SimCapture(std::shared_ptr<Board> b, const char* method) : m_board(std::move(b)), m_method(method)
    {
        std::unique_lock<std::mutex> l(m_board->lock);
        ++m_board->captureControls;
        if (m_board->resolutionSet)
            m_board->startClockLocked(l);
    }
    ~SimCapture() override { m_board->controlGone(); }
    HRESULT CaptureBuffer(Content* content) override
    {
        if (HRESULT r = fault(m_method))
            return r;
        std::lock_guard<std::mutex> l(m_board->lock);
        if (!m_board->state.present)
            return mv_result::Unplugged;
        content->AddRef();
        ((*m_board).*Queue).push_back(static_cast<Sim*>(content));
        return 0;
    }

private:
    std::shared_ptr<Board> m_board;
    const char* m_method;
};
using SimVideoCapture = SimCapture<IMvVideoCaptureControl, IMvSurface, SimSurface, &Board::videoQueue>;
using SimAudioCapture = SimCapture<IMvAudioCaptureControl, IMvAudioSamples, SimAudioSamples, &Board::audioQueue>;

class SimDeviceControl : public Counted<IMvIODeviceControl> {
public:
    explicit SimDeviceControl(std::shared_ptr<Board> b) : m_board(std::move(b)) {}
    HRESULT GetIOInfo(std::uint32_t kind, void* record, std::uint32_t size, std::uint32_t channel) override
    {
        if (HRESULT r = fault("IMvIODeviceControl::GetIOInfo"))
            return r;
        if (!m_board->present())
            return mv_result::Unplugged;
        const BoardSpec& s = m_board->plan;
        if (kind == keIOInfoMisc && size == sizeof(SMvIOInfoMisc)) {
            auto* info = static_cast<SMvIOInfoMisc*>(record);
            info->words[18] = s.videoChannels;
            info->words[20] = s.audioChannels;
            info->words[22] = s.sdiAudioMask;
            info->words[24] = s.analogAudioMask;
            info->words[26] = s.aesAudioMask;
            info->words[28] = s.hdmiAudioMask;
            return 0;
        }
        if (kind == keIOInfoVideo && size == sizeof(SMvIOInfoVideo)) {
            auto it = s.videoKinds.find(channel);
            static_cast<SMvIOInfoVideo*>(record)->supportedInputs = it == s.videoKinds.end() ? 0 : it->second;
            return 0;
        }
        if (kind == keIOInfoAudioCapture && size == sizeof(SMvIOInfoAudioCapture)) {
            auto it = s.audioSources.find(channel);
            static_cast<SMvIOInfoAudioCapture*>(record)->supportedSources =
                it == s.audioSources.end() ? 0 : it->second;
            return 0;
        }
        return mv_result::InvalidArgument;
    }
    HRESULT ControlVideoSource(std::uint32_t, std::uint32_t* mask, std::uint32_t, std::uint32_t channel) override
    {
        if (HRESULT r = fault("IMvIODeviceControl::ControlVideoSource"))
            return r;
        std::lock_guard<std::mutex> l(m_board->lock);
        m_board->state.videoSource[channel] = *mask;
        return 0;
    }
    HRESULT ControlCaptureAudioSource(std::uint32_t, std::uint32_t* mask, std::uint32_t channel) override
    {
        if (HRESULT r = fault("IMvIODeviceControl::ControlCaptureAudioSource"))
            return r;
        std::lock_guard<std::mutex> l(m_board->lock);
        m_board->state.audioSource[channel] = *mask;
        return 0;
    }

private:
    std::shared_ptr<Board> m_board;
};

class SimIo : public Counted<IMvInputOutputIndependent> {
public:
    explicit SimIo(std::shared_ptr<Board> b) : m_board(std::move(b)) {}
    HRESULT GetIODeviceControl(std::uint32_t, IMvIODeviceControl** out) override
    {
        if (HRESULT r = fault("IMvInputOutputIndependent::GetIODeviceControl"))
            return r;
        *out = new SimDeviceControl(m_board);
        return 0;
    }
    HRESULT GetVideoCaptureControl(std::uint32_t, IMvVideoCaptureControl** out) override
    {
        if (HRESULT r = fault("IMvInputOutputIndependent::GetVideoCaptureControl"))
            return r;
        *out = new SimVideoCapture(m_board, "IMvVideoCaptureControl::CaptureBuffer");
        return 0;
    }
    HRESULT GetAudioCaptureControl(std::uint32_t, IMvAudioCaptureControl** out) override
    {
        if (HRESULT r = fault("IMvInputOutputIndependent::GetAudioCaptureControl"))
            return r;
        *out = new SimAudioCapture(m_board, "IMvAudioCaptureControl::CaptureBuffer");
        return 0;
    }
    HRESULT ControlGenlockResolution(std::uint32_t, const SMvResolutionInfo* res) override
    {
        if (HRESULT r = fault("IMvInputOutputIndependent::ControlGenlockResolution"))
            return r;
        for (auto [width, rate] : m_board->plan.refusedResolutions)
            if (res->width == width && res->frameRate == rate)
                return mv_result::NotSupported;
        return 0;
    }
    HRESULT ControlVideoCaptureResolution(std::uint32_t, const SMvResolutionInfo* res, std::uint32_t) override
    {
        if (HRESULT r = fault("IMvInputOutputIndependent::ControlVideoCaptureResolution"))
            return r;
        std::unique_lock<std::mutex> l(m_board->lock);
        m_board->state.captureResolution = *res;
        m_board->resolutionSet = true;
        m_board->frame = 0;
        m_board->audioPosition = 0;
        if (m_board->captureControls > 0)
            m_board->startClockLocked(l);
        return 0;
    }

private:
    std::shared_ptr<Board> m_board;
};

class SimHardwareInformation : public Counted<IMvHardwareInformation> {
public:
    explicit SimHardwareInformation(std::shared_ptr<Board> b) : m_board(std::move(b)) {}
    HRESULT GetInformation(std::uint32_t, std::uint32_t item, void* record, std::uint32_t size) override
    {
        if (HRESULT r = fault("IMvHardwareInformation::GetInformation"))
            return r;
        if (item != 2 || size != sizeof(SMvHardwareInformationText))
            return mv_result::InvalidArgument;
        auto* text = static_cast<SMvHardwareInformationText*>(record);
        std::memcpy(text->text, m_board->plan.hardwareInfo.data(),
                    std::min(m_board->plan.hardwareInfo.size(), sizeof text->text));
        return 0;
    }

private:
    std::shared_ptr<Board> m_board;
};

class SimEngine : public Counted<IMvFlexEngine> {
public:
    explicit SimEngine(std::shared_ptr<Board> b) : m_board(std::move(b))
    {
        std::lock_guard<std::mutex> l(m_board->lock);
        ++m_board->state.liveEngines;
    }
    ~SimEngine() override
    {
        std::lock_guard<std::mutex> l(m_board->lock);
        --m_board->state.liveEngines;
    }
    HRESULT GetHardwareInformation(IMvHardwareInformation** out) override
    {
        if (HRESULT r = fault("IMvFlexEngine::GetHardwareInformation"))
            return r;
        *out = new SimHardwareInformation(m_board);
        return 0;
    }
    HRESULT GetInputOutputIndependent(IMvInputOutputIndependent** out) override
    {
        if (HRESULT r = fault("IMvFlexEngine::GetInputOutputIndependent"))
            return r;
        *out = new SimIo(m_board);
        return 0;
    }
    MvEventHandle CreateEvent(const void*, bool, bool initialState, const char*) override
    {
        if (HRESULT r = fault("IMvFlexEngine::CreateEvent")) {
            t_lastError = std::uint32_t(r);
            return 0;
        }
        return newEvent(initialState);
    }
    bool SetEvent(MvEventHandle h) override
    {
        auto e = findEvent(h);
        if (e)
            e->set();
        return e != nullptr;
    }
    bool ResetEvent(MvEventHandle h) override
    {
        auto e = findEvent(h);
        if (e)
            e->reset();
        return e != nullptr;
    }
    bool CloseHandle(MvEventHandle h) override { return closeEvent(h); }
    std::uint32_t WaitForSingleObject(MvEventHandle h, std::uint32_t timeoutMs) override
    {
        if (HRESULT r = fault("IMvFlexEngine::WaitForSingleObject"))
            return std::uint32_t(r);
        return waitEvents(1, &h, timeoutMs);
    }
    std::uint32_t WaitForMultipleObjects(std::uint32_t count, const MvEventHandle* handles, bool,
                                         std::uint32_t timeoutMs) override
    {
        if (count == 0 || count > kMvMaximumWaitObjects)
            return kMvWaitFailed;
        return waitEvents(count, handles, timeoutMs);
    }
    std::uint32_t GetLastError() override { return t_lastError; }

    HRESULT CreateSurfaceEx(const SMvCreateSurfaceDescription* record, std::uint32_t, IMvSurface** out) override
    {
        if (HRESULT r = reserveBoardBuffer("IMvFlexEngine::CreateSurfaceEx", &Board::boardSurfaces))
            return r;
        *out = new SimSurface(m_board, true, record->words[1], record->words[2]);
        return 0;
    }
    HRESULT CreateSurfaceForUserBuffer(IMvSurface** out) override
    {
        if (HRESULT r = fault("IMvFlexEngine::CreateSurfaceForUserBuffer"))
            return r;
        *out = new SimSurface(m_board, false, 0, 0);
        return 0;
    }
    HRESULT CreateAudioSamples(const SMvCreateAudioSamplesDescription* record, IMvAudioSamples** out) override
    {
        if (HRESULT r = reserveBoardBuffer("IMvFlexEngine::CreateAudioSamples", &Board::boardAudio))
            return r;
        *out = new SimAudioSamples(m_board, record);
        return 0;
    }
    HRESULT CreateAudioSamplesForUserBuffer(IMvAudioSamples** out) override
    {
        if (HRESULT r = fault("IMvFlexEngine::CreateAudioSamplesForUserBuffer"))
            return r;
        *out = new SimAudioSamples(m_board, nullptr);
        return 0;
    }
    HRESULT CopySurface(IMvSurface* source, std::uint32_t, IMvSurface* destination, std::uint32_t, std::uint32_t,
                        std::uint32_t) override
    {
        if (HRESULT r = fault("IMvFlexEngine::CopySurface"))
            return r;
        if (!m_board->present())
            return mv_result::Unplugged;
        auto* s = static_cast<SimSurface*>(source);
        auto* d = static_cast<SimSurface*>(destination);
        if (s->data() && d->data())
            std::memcpy(d->data(), s->data(), std::min(s->size(), d->size()));
        d->SignalWriteCompletion();
        s->SignalReadCompletion();
        return 0;
    }
    HRESULT CopyAudioSamples(IMvAudioSamples* source, IMvAudioSamples* destination, std::uint32_t) override
    {
        if (HRESULT r = fault("IMvFlexEngine::CopyAudioSamples"))
            return r;
        if (!m_board->present())
            return mv_result::Unplugged;
        auto* s = static_cast<SimAudioSamples*>(source);
        auto* d = static_cast<SimAudioSamples*>(destination);
        if (s->data() && d->data())
            std::memcpy(d->data(), s->data(), std::min(s->length(), d->length()));
        d->SignalWriteCompletion();
        s->SignalReadCompletion();
        return 0;
    }

private:
    // Board memory for one more buffer of a kind: as many as the board gives.
    HRESULT reserveBoardBuffer(const char* method, int Board::*count)
    {
        if (HRESULT r = fault(method))
            return r;
        std::lock_guard<std::mutex> l(m_board->lock);
        if (!m_board->state.present)
            return mv_result::Unplugged;
        if ((*m_board).*count >= m_board->plan.boardBuffers)
            return mv_result::OutOfBoardMemory;
        ++((*m_board).*count);
        return 0;
    }
    std::shared_ptr<Board> m_board;
};

class SimProfileEnumerator : public Counted<IMvHardwareProfileEnumerator> {
public:
    SimProfileEnumerator()
    {
        Machine& m = machine();
        std::lock_guard<std::mutex> l(m.lock);
        for (auto& [id, b] : m.boards) {
            if (!b->present())
                continue;
            SMvHardwareProfileInfo p{};
            std::memcpy(p.bytes + 8, &b->plan.profileKind, 4);
            std::memcpy(p.bytes + 12, &b->plan.profileValue, 4);
            for (std::size_t i = 0; i < b->plan.profileName.size() && i < 255; ++i) {
                std::uint16_t unit = static_cast<unsigned char>(b->plan.profileName[i]);
                std::memcpy(p.bytes + 16 + i * 2, &unit, 2);
            }
            std::memcpy(p.bytes + 540, &b->plan.boardCode, 4);
            m_profiles.push_back(p);
        }
    }
    HRESULT Next(std::uint32_t count, SMvHardwareProfileInfo* records, std::uint32_t* fetched) override
    {
        if (HRESULT r = fault("IMvHardwareProfileEnumerator::Next"))
            return r;
        std::uint32_t n = 0;
        while (n < count && m_next < m_profiles.size())
            records[n++] = m_profiles[m_next++];
        *fetched = n;
        return n == 0 ? mv_result::EndOfList : 0;
    }

private:
    std::vector<SMvHardwareProfileInfo> m_profiles;
    std::size_t m_next = 0;
};

class SimCreator : public Counted<IMvFlexEngineCreator> {
public:
    HRESULT QueryInterface(const MvGuid& iid, void** out) override
    {
        if (HRESULT r = fault("IMvFlexEngineCreator::QueryInterface"))
            return r;
        if (!(iid == IID_IMvHardwareProfileEnumerator))
            return mv_result::NoInterface;
        *out = static_cast<IMvHardwareProfileEnumerator*>(new SimProfileEnumerator());
        return 0;
    }
    HRESULT CreateFlexEngine(std::uint32_t kind, std::uint32_t value, const SMvResolutionInfo&, std::uint32_t,
                             IMvFlexEngine** out) override
    {
        if (HRESULT r = fault("IMvFlexEngineCreator::CreateFlexEngine"))
            return r;
        auto board = findBoard(kind, value);
        if (!board)
            return mv_result::Unplugged;
        *out = new SimEngine(board);
        return 0;
    }
};

} // namespace

int addBoard(const BoardSpec& plan)
{
    Machine& m = machine();
    std::lock_guard<std::mutex> l(m.lock);
    const int id = m.nextId++;
    m.boards[id] = makeBoard(plan, id);
    return id;
}

void removeBoard(int id)
{
    std::shared_ptr<Board> b;
    {
        Machine& m = machine();
        std::lock_guard<std::mutex> l(m.lock);
        auto it = m.boards.find(id);
        if (it == m.boards.end())
            return;
        b = it->second;
    }
    std::lock_guard<std::mutex> l(b->lock);
    b->state.present = false;
}

void reset()
{
    std::map<int, std::shared_ptr<Board>> boards;
    {
        Machine& m = machine();
        std::lock_guard<std::mutex> l(m.lock);
        boards.swap(m.boards);
        m.installed = true;
        m.manual = false;
    }
    for (auto& [id, b] : boards) {
        {
            std::lock_guard<std::mutex> l(b->lock);
            b->state.present = false;
        }
        b->stopClock();
    }
    clearFailures();
    std::lock_guard<std::mutex> l(faults().lock);
    faults().calls.clear();
}

BoardState boardState(int id)
{
    std::shared_ptr<Board> b;
    {
        Machine& m = machine();
        std::lock_guard<std::mutex> l(m.lock);
        auto it = m.boards.find(id);
        if (it == m.boards.end())
            return {};
        b = it->second;
    }
    std::lock_guard<std::mutex> l(b->lock);
    BoardState state = b->state;
    state.queuedSurfaces = b->videoQueue.size();
    state.queuedAudio = b->audioQueue.size();
    return state;
}

void setInstalled(bool installed)
{
    std::lock_guard<std::mutex> l(machine().lock);
    machine().installed = installed;
}

void failOn(const std::string& method, HRESULT result, int count)
{
    std::lock_guard<std::mutex> l(faults().lock);
    faults().failures[method] = {result, count};
}

void clearFailures()
{
    std::lock_guard<std::mutex> l(faults().lock);
    faults().failures.clear();
}

int callCount(const std::string& method)
{
    std::lock_guard<std::mutex> l(faults().lock);
    auto it = faults().calls.find(method);
    return it == faults().calls.end() ? 0 : it->second;
}

void setManualClock(bool manual)
{
    std::vector<std::shared_ptr<Board>> boards;
    {
        std::lock_guard<std::mutex> l(machine().lock);
        machine().manual = manual;
        for (auto& [id, b] : machine().boards)
            boards.push_back(b);
    }
    if (manual)
        for (auto& b : boards)
            b->stopClock();
}

void tick(int frames)
{
    std::vector<std::shared_ptr<Board>> boards;
    {
        std::lock_guard<std::mutex> l(machine().lock);
        for (auto& [id, b] : machine().boards)
            boards.push_back(b);
    }
    for (int i = 0; i < frames; ++i)
        for (auto& b : boards) {
            bool running;
            {
                std::lock_guard<std::mutex> l(b->lock);
                running = b->captureControls > 0;
            }
            if (running)
                b->tickOnce();
        }
}

std::uint64_t frameNumberOf(const void* picture)
{
    std::uint64_t n;
    std::memcpy(&n, picture, sizeof n);
    return n;
}

} // namespace mvsim

HRESULT MvCoCreateInstance(const MvGuid& clsid, const MvGuid& iid, void** out)
{
    *out = nullptr;
    if (HRESULT r = mvsim::fault("CoCreateInstance"))
        return r;
    {
        std::lock_guard<std::mutex> l(mvsim::machine().lock);
        if (!mvsim::machine().installed)
            return mv_result::ClassNotRegistered;
    }
    if (!(clsid == CLSID_IMvFlexEngineCreator))
        return mv_result::ClassNotRegistered;
    if (!(iid == IID_IMvFlexEngineCreator))
        return mv_result::NoInterface;
    *out = static_cast<IMvFlexEngineCreator*>(new mvsim::SimCreator());
    return 0;
}
