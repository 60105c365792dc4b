#include "platform/decklink/DeckLinkSimulator.h"

#include "platform/dshow/TestPattern.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

const GUID IID_IDeckLinkUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const GUID IID_IDeckLink = {0x7D1A4F30, 0x51C2, 0x4A3B, {0x9E, 0x21, 0x01, 0x5C, 0x7A, 0x10, 0xD1, 0x01}};
const GUID IID_IDeckLinkIterator = {0x7D1A4F30, 0x51C2, 0x4A3B, {0x9E, 0x21, 0x01, 0x5C, 0x7A, 0x10, 0xD1, 0x02}};
const GUID IID_IDeckLinkAPIInformation = {0x7D1A4F30, 0x51C2, 0x4A3B, {0x9E, 0x21, 0x01, 0x5C, 0x7A, 0x10, 0xD1, 0x03}};
const GUID IID_IDeckLinkAttributes = {0x7D1A4F30, 0x51C2, 0x4A3B, {0x9E, 0x21, 0x01, 0x5C, 0x7A, 0x10, 0xD1, 0x04}};
const GUID IID_IDeckLinkConfiguration = {0x7D1A4F30, 0x51C2, 0x4A3B, {0x9E, 0x21, 0x01, 0x5C, 0x7A, 0x10, 0xD1, 0x05}};
const GUID IID_IDeckLinkInput = {0x7D1A4F30, 0x51C2, 0x4A3B, {0x9E, 0x21, 0x01, 0x5C, 0x7A, 0x10, 0xD1, 0x06}};
const GUID IID_IDeckLinkVideoInputFrame = {0x7D1A4F30, 0x51C2, 0x4A3B, {0x9E, 0x21, 0x01, 0x5C, 0x7A, 0x10, 0xD1, 0x07}};
const GUID IID_IDeckLinkVideoFrame3DExtensions = {
    0x7D1A4F30, 0x51C2, 0x4A3B, {0x9E, 0x21, 0x01, 0x5C, 0x7A, 0x10, 0xD1, 0x08}};
const GUID IID_IDeckLinkAudioInputPacket = {0x7D1A4F30, 0x51C2, 0x4A3B, {0x9E, 0x21, 0x01, 0x5C, 0x7A, 0x10, 0xD1, 0x09}};
const GUID IID_IDeckLinkInputCallback = {0x7D1A4F30, 0x51C2, 0x4A3B, {0x9E, 0x21, 0x01, 0x5C, 0x7A, 0x10, 0xD1, 0x0A}};
const GUID IID_IDeckLinkDiscovery = {0x7D1A4F30, 0x51C2, 0x4A3B, {0x9E, 0x21, 0x01, 0x5C, 0x7A, 0x10, 0xD1, 0x0B}};
const GUID IID_IDeckLinkDeviceNotificationCallback = {
    0x7D1A4F30, 0x51C2, 0x4A3B, {0x9E, 0x21, 0x01, 0x5C, 0x7A, 0x10, 0xD1, 0x0C}};

void freeDeckLinkString(const wchar_t* text) { delete[] text; }

namespace decklink_sim {

namespace {

struct ModeRow {
    BMDDisplayMode mode;
    int width, height, ticksPerFrame, ticksPerSecond;
};
constexpr ModeRow kModes[] = {
    {bmdModeNTSC, 720, 486, 1001, 30000},         {bmdModeNTSC2398, 720, 486, 1001, 24000},
    {bmdModePAL, 720, 576, 1000, 25000},          {bmdModeNTSCp, 720, 486, 1001, 30000},
    {bmdModePALp, 720, 576, 1000, 25000},         {bmdModeHD1080i50, 1920, 1080, 1000, 25000},
    {bmdModeHD1080i5994, 1920, 1080, 1001, 30000}, {bmdModeHD1080i6000, 1920, 1080, 1000, 30000},
    {bmdModeHD1080p2398, 1920, 1080, 1001, 24000}, {bmdModeHD1080p24, 1920, 1080, 1000, 24000},
    {bmdModeHD1080p25, 1920, 1080, 1000, 25000},  {bmdModeHD1080p2997, 1920, 1080, 1001, 30000},
    {bmdModeHD1080p30, 1920, 1080, 1000, 30000},  {bmdModeHD1080p50, 1920, 1080, 1000, 50000},
    {bmdModeHD1080p5994, 1920, 1080, 1001, 60000}, {bmdModeHD1080p6000, 1920, 1080, 1000, 60000},
    {bmdModeHD720p50, 1280, 720, 1000, 50000},    {bmdModeHD720p5994, 1280, 720, 1001, 60000},
    {bmdModeHD720p60, 1280, 720, 1000, 60000},    {bmdMode2k2398, 2048, 1556, 1001, 24000},
    {bmdMode2k24, 2048, 1556, 1000, 24000},       {bmdMode2k25, 2048, 1556, 1000, 25000},
};

const ModeRow* findMode(BMDDisplayMode mode)
{
    for (const ModeRow& row : kModes)
        if (row.mode == mode)
            return &row;
    return nullptr;
}

template <class T>
bool contains(const std::vector<T>& v, T x)
{
    return std::find(v.begin(), v.end(), x) != v.end();
}

std::uint8_t clamp8(int v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// BT.601 studio range to full-range RGB.
void yuvToRgb(int y, int u, int v, int& r, int& g, int& b)
{
    const int c = 298 * (y - 16), d = u - 128, e = v - 128;
    r = clamp8((c + 409 * e + 128) >> 8);
    g = clamp8((c - 100 * d - 208 * e + 128) >> 8);
    b = clamp8((c + 516 * d + 128) >> 8);
}

// The I420 picture of `pattern` in `format`, rows of `rowBytes`.
void convertPicture(const TestPattern& p, BMDPixelFormat format, long rowBytes, std::uint8_t* out)
{
    const int w = p.width(), h = p.height();
    for (int row = 0; row < h; ++row) {
        const std::uint8_t* y = p.y() + std::size_t(row) * std::size_t(w);
        const std::uint8_t* u = p.u() + std::size_t(row / 2) * std::size_t(w / 2);
        const std::uint8_t* v = p.v() + std::size_t(row / 2) * std::size_t(w / 2);
        std::uint8_t* d = out + std::size_t(row) * std::size_t(rowBytes);
        std::memset(d, 0, std::size_t(rowBytes));
        if (format == bmdFormat8BitYUV) {
            for (int x = 0; x + 1 < w; x += 2) {
                d[x * 2] = u[x / 2];
                d[x * 2 + 1] = y[x];
                d[x * 2 + 2] = v[x / 2];
                d[x * 2 + 3] = y[x + 1];
            }
        } else if (format == bmdFormat10BitYUV) {
            // Groups of six pixels in four little-endian words of three 10-bit values.
            auto* words = reinterpret_cast<std::uint32_t*>(d);
            auto Y = [&](int x) { return std::uint32_t(x < w ? y[x] : 16) << 2; };
            auto U = [&](int x) { return std::uint32_t(x < w ? u[x / 2] : 128) << 2; };
            auto V = [&](int x) { return std::uint32_t(x < w ? v[x / 2] : 128) << 2; };
            for (int x = 0, k = 0; x < w; x += 6, k += 4) {
                words[k] = U(x) | Y(x) << 10 | V(x) << 20;
                words[k + 1] = Y(x + 1) | U(x + 2) << 10 | Y(x + 2) << 20;
                words[k + 2] = V(x + 2) | Y(x + 3) << 10 | U(x + 4) << 20;
                words[k + 3] = Y(x + 4) | V(x + 4) << 10 | Y(x + 5) << 20;
            }
        } else {
            for (int x = 0; x < w; ++x) {
                int r, g, b;
                yuvToRgb(y[x], u[x / 2], v[x / 2], r, g, b);
                std::uint8_t* px = d + x * 4;
                if (format == bmdFormat8BitBGRA) {
                    px[0] = std::uint8_t(b), px[1] = std::uint8_t(g), px[2] = std::uint8_t(r), px[3] = 255;
                } else if (format == bmdFormat8BitARGB) {
                    px[0] = 255, px[1] = std::uint8_t(r), px[2] = std::uint8_t(g), px[3] = std::uint8_t(b);
                } else { // 10-bit RGB, big-endian words
                    const std::uint32_t word = std::uint32_t(r) << 22 | std::uint32_t(g) << 12 | std::uint32_t(b) << 2;
                    px[0] = std::uint8_t(word >> 24), px[1] = std::uint8_t(word >> 16);
                    px[2] = std::uint8_t(word >> 8), px[3] = std::uint8_t(word);
                }
            }
        }
    }
}

struct FaultSlot {
    HRESULT result = S_OK;
    int count = 0;
};

struct Driver {
    std::mutex mutex;
    std::vector<SimBoard*> present; // each with a reference
    bool installed = true;
    std::int64_t version = 0x0A000000;
    bool manual = false;
    std::map<std::string, FaultSlot> faults;
    std::vector<IDeckLinkDeviceNotificationCallback*> callbacks; // each with a reference

    HRESULT fault(const std::string& step)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = faults.find(step);
        if (it == faults.end() || it->second.count <= 0)
            return S_OK;
        if (--it->second.count == 0) {
            const HRESULT r = it->second.result;
            faults.erase(it);
            return r;
        }
        return it->second.result;
    }
};

Driver& driver()
{
    static Driver d;
    return d;
}

// Reference counting of the driver's objects: created with one reference, deleted with the last.
template <class... Interfaces>
class SimObject : public Interfaces... {
public:
    std::uint32_t AddRef() override { return ++m_refs; }
    std::uint32_t Release() override
    {
        const std::uint32_t left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    std::atomic<std::uint32_t> m_refs{1};

protected:
    ~SimObject() override = default;
};

} // namespace

class SimVideoFrame;
class SimAudioPacket;

class SimBoard final : public SimObject<IDeckLink, IDeckLinkConfiguration, IDeckLinkInput> {
public:
    explicit SimBoard(const BoardSpec& plan) : m_plan(plan)
    {
        for (std::int64_t bit = 1; bit <= 32; bit <<= 1)
            if (plan.videoConnections & bit) {
                m_vicn = bit;
                break;
            }
        m_aicn = digital() && contains(plan.audioConnections, bmdAudioConnectionEmbedded) ? bmdAudioConnectionEmbedded
                 : plan.audioConnections.empty()                                         ? 0
                                                                                         : plan.audioConnections[0];
    }

    HRESULT QueryInterface(const GUID& iid, void** out) override;

    // ---- IDeckLink ----
    HRESULT GetModelName(const wchar_t** name) override
    {
        if (!name)
            return E_POINTER;
        if (HRESULT hr = check("GetModelName"); hr != S_OK)
            return hr;
        auto* text = new wchar_t[m_plan.modelName.size() + 1];
        for (std::size_t i = 0; i < m_plan.modelName.size(); ++i)
            text[i] = wchar_t(static_cast<unsigned char>(m_plan.modelName[i]));
        text[m_plan.modelName.size()] = 0;
        *name = text;
        return S_OK;
    }

    // ---- IDeckLinkAttributes / IDeckLinkConfiguration ----
    HRESULT GetInt(std::uint32_t id, std::int64_t* value) override
    {
        if (!value)
            return E_POINTER;
        if (HRESULT hr = check("Configuration.GetInt"); hr != S_OK)
            return hr;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (id == BMDDeckLinkVideoInputConnections) {
            *value = m_vicn;
        } else if (id == BMDDeckLinkAudioInputConnection) {
            *value = m_aicn;
        } else {
            return E_INVALIDARG;
        }
        return S_OK;
    }
    HRESULT SetInt(std::uint32_t id, std::int64_t value) override
    {
        if (HRESULT hr = check("Configuration.SetInt"); hr != S_OK)
            return hr;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (id == BMDDeckLinkVideoInputConnections) {
            if (value <= 0 || (value & (value - 1)) != 0 || (value & m_plan.videoConnections) == 0)
                return E_INVALIDARG;
            m_vicn = value;
            return S_OK;
        }
        if (id == BMDDeckLinkAudioInputConnection) {
            const auto c = BMDAudioConnection(value);
            if (!contains(m_plan.audioConnections, c) || (c == bmdAudioConnectionEmbedded && !digital()))
                return E_INVALIDARG;
            m_aicn = value;
            return S_OK;
        }
        return E_INVALIDARG;
    }

    // ---- IDeckLinkInput ----
    HRESULT DoesSupportVideoMode(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags,
                                 BMDDisplayModeSupport* support, void** resultMode) override
    {
        if (!support)
            return E_POINTER;
        if (resultMode)
            *resultMode = nullptr;
        if (HRESULT hr = check("DoesSupportVideoMode"); hr != S_OK)
            return hr;
        *support = supports(mode, format, flags) ? bmdDisplayModeSupported : bmdDisplayModeNotSupported;
        return S_OK;
    }
    HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags) override
    {
        if (HRESULT hr = check("EnableVideoInput"); hr != S_OK)
            return hr;
        if (!supports(mode, format, flags))
            return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_streaming)
            return E_UNEXPECTED;
        m_videoEnabled = true;
        m_mode = mode, m_format = format, m_flags = flags;
        return S_OK;
    }
    HRESULT DisableVideoInput() override
    {
        if (HRESULT hr = check("DisableVideoInput"); hr != S_OK)
            return hr;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_streaming)
            return E_UNEXPECTED;
        m_videoEnabled = false;
        return S_OK;
    }
    HRESULT EnableAudioInput(std::uint32_t sampleRate, std::uint32_t sampleType, std::uint32_t channels) override
    {
        if (HRESULT hr = check("EnableAudioInput"); hr != S_OK)
            return hr;
        if (sampleRate != bmdAudioSampleRate48kHz ||
            (sampleType != bmdAudioSampleType16bitInteger && sampleType != bmdAudioSampleType32bitInteger) ||
            (channels != 2 && channels != 8 && channels != 16) || int(channels) > m_plan.maxAudioChannels)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_streaming)
            return E_UNEXPECTED;
        m_audioEnabled = true;
        m_channels = int(channels);
        m_sampleBits = int(sampleType);
        return S_OK;
    }
    HRESULT DisableAudioInput() override
    {
        if (HRESULT hr = check("DisableAudioInput"); hr != S_OK)
            return hr;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_streaming)
            return E_UNEXPECTED;
        m_audioEnabled = false;
        m_channels = 0;
        return S_OK;
    }
    HRESULT GetAvailableVideoFrameCount(std::uint32_t* count) override
    {
        if (!count)
            return E_POINTER;
        if (HRESULT hr = check("GetAvailableVideoFrameCount"); hr != S_OK)
            return hr;
        *count = m_queued.load();
        return S_OK;
    }
    HRESULT SetCallback(IDeckLinkInputCallback* callback) override
    {
        // Letting go of a callback always works, on a broken or removed board too.
        if (HRESULT hr = check("SetCallback"); hr != S_OK && callback)
            return hr;
        if (callback)
            callback->AddRef();
        IDeckLinkInputCallback* old = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            old = m_callback;
            m_callback = callback;
        }
        if (old)
            old->Release();
        return S_OK;
    }
    HRESULT StartStreams() override
    {
        if (HRESULT hr = check("StartStreams"); hr != S_OK)
            return hr;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_streaming)
            return E_UNEXPECTED;
        if (!m_videoEnabled && !m_audioEnabled)
            return E_UNEXPECTED;
        m_streaming = true;
        m_frameIndex = 0;
        m_stopClock = false;
        if (!driver().manual)
            m_clock = std::thread([this] { runClock(); });
        return S_OK;
    }
    HRESULT StopStreams() override
    {
        if (HRESULT hr = check("StopStreams"); hr != S_OK)
            return hr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_streaming)
                return E_UNEXPECTED;
        }
        stopStreaming();
        return S_OK;
    }

    // ---- the test's side ----
    HRESULT check(const std::string& step)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!contains(m_seen, step))
            m_seen.push_back(step);
        if (m_removed || m_broken)
            return E_FAIL;
        auto it = m_faults.find(step);
        if (it == m_faults.end())
            return S_OK;
        const HRESULT r = it->second.result;
        if (--it->second.count <= 0)
            m_faults.erase(it);
        return r;
    }

    void stopStreaming()
    {
        std::thread clock;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_streaming = false;
            m_stopClock = true;
            if (m_clock.joinable() && m_clock.get_id() != std::this_thread::get_id())
                clock = std::move(m_clock);
            else if (m_clock.joinable())
                m_clock.detach();
        }
        m_clockCond.notify_all();
        if (clock.joinable())
            clock.join();
    }

    void setRemoved(bool removed)
    {
        if (removed)
            stopStreaming();
        IDeckLinkInputCallback* old = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_removed = removed;
            if (removed) {
                old = m_callback;
                m_callback = nullptr;
                m_videoEnabled = m_audioEnabled = false;
                m_channels = 0;
            }
        }
        if (old)
            old->Release();
    }

    bool deliver(bool video, bool audio);
    bool formatChange(BMDDisplayMode mode)
    {
        IDeckLinkInputCallback* cb = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_streaming || m_broken || m_removed || !m_callback)
                return false;
            cb = m_callback;
            cb->AddRef();
        }
        cb->VideoInputFormatChanged(bmdVideoInputDisplayModeChanged, mode, 0);
        cb->Release();
        return true;
    }

    bool digital() const
    {
        return (m_plan.videoConnections &
                (bmdVideoConnectionSDI | bmdVideoConnectionHDMI | bmdVideoConnectionOpticalSDI)) != 0;
    }
    bool supports(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags) const
    {
        if (!findMode(mode) || !contains(m_plan.pixelFormats, format))
            return false;
        if (!m_plan.modes.empty() && !contains(m_plan.modes, mode))
            return false;
        if ((flags & bmdVideoInputDualStream3D) && !contains(m_plan.modes3D, mode))
            return false;
        return (flags & ~bmdVideoInputDualStream3D) == 0;
    }

    void runClock()
    {
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            std::chrono::nanoseconds period;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                const ModeRow* row = findMode(m_mode);
                period = std::chrono::nanoseconds(
                    row ? std::int64_t(row->ticksPerFrame) * 1000000000 / row->ticksPerSecond : 33333333);
                next += period;
                if (m_clockCond.wait_until(lock, next, [this] { return m_stopClock; }))
                    return;
            }
            deliver(true, true);
        }
    }

    ~SimBoard() override;

    BoardSpec m_plan;
    mutable std::mutex m_mutex;
    std::condition_variable m_clockCond;
    std::thread m_clock;
    bool m_stopClock = false;
    bool m_removed = false, m_broken = false;
    std::map<std::string, FaultSlot> m_faults;
    std::vector<std::string> m_seen;
    std::int64_t m_vicn = 0, m_aicn = 0;
    bool m_videoEnabled = false, m_audioEnabled = false, m_streaming = false;
    BMDDisplayMode m_mode = bmdModeNTSC;
    BMDPixelFormat m_format = bmdFormat8BitYUV;
    BMDVideoInputFlags m_flags = 0;
    int m_channels = 0, m_sampleBits = 16;
    IDeckLinkInputCallback* m_callback = nullptr;
    std::int64_t m_frameIndex = 0;
    std::atomic<std::int64_t> m_delivered{0};
    std::atomic<std::uint32_t> m_queued{0};
    bool m_moving = true;
    TestPattern m_pattern;
    std::int64_t m_renderedFrame = -1;
    SimVideoFrame* m_video = nullptr;
    SimVideoFrame* m_rightEye = nullptr;
    SimAudioPacket* m_audio = nullptr;
};

// The attributes answer the supported connections where the configuration answers the
// current one, so they are an object of their own beside the board.
class SimAttributes final : public SimObject<IDeckLinkAttributes> {
public:
    explicit SimAttributes(SimBoard* board) : m_board(board) { m_board->AddRef(); }
    HRESULT QueryInterface(const GUID& iid, void** out) override { return m_board->QueryInterface(iid, out); }
    HRESULT GetInt(std::uint32_t id, std::int64_t* value) override
    {
        if (!value)
            return E_POINTER;
        if (HRESULT hr = m_board->check("Attributes.GetInt"); hr != S_OK)
            return hr;
        if (id != BMDDeckLinkVideoInputConnections)
            return E_INVALIDARG;
        *value = m_board->m_plan.videoConnections;
        return S_OK;
    }

private:
    ~SimAttributes() override { m_board->Release(); }
    SimBoard* m_board;
};

class SimVideoFrame final : public SimObject<IDeckLinkVideoInputFrame, IDeckLinkVideoFrame3DExtensions> {
public:
    explicit SimVideoFrame(SimBoard* board) : m_board(board) {}
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IDeckLinkUnknown || iid == IID_IDeckLinkVideoInputFrame) {
            *out = static_cast<IDeckLinkVideoInputFrame*>(this);
        } else if (iid == IID_IDeckLinkVideoFrame3DExtensions) {
            if (HRESULT hr = m_board->check("QueryInterface:IDeckLinkVideoFrame3DExtensions"); hr != S_OK)
                return hr;
            if (!m_rightEye)
                return E_NOINTERFACE;
            *out = static_cast<IDeckLinkVideoFrame3DExtensions*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    long GetWidth() override { return m_width; }
    long GetHeight() override { return m_height; }
    long GetRowBytes() override { return m_rowBytes; }
    BMDPixelFormat GetPixelFormat() override { return m_format; }
    HRESULT GetBytes(void** buffer) override
    {
        if (!buffer)
            return E_POINTER;
        *buffer = nullptr;
        if (HRESULT hr = m_board->check("Frame.GetBytes"); hr != S_OK)
            return hr;
        *buffer = m_bytes.data();
        return S_OK;
    }
    HRESULT GetStreamTime(BMDTimeValue* time, BMDTimeValue* duration, BMDTimeScale scale) override
    {
        if (!time || !duration || scale <= 0)
            return E_INVALIDARG;
        if (HRESULT hr = m_board->check("Frame.GetStreamTime"); hr != S_OK)
            return hr;
        *time = m_index * m_ticksPerFrame * scale / m_ticksPerSecond;
        *duration = m_ticksPerFrame * scale / m_ticksPerSecond;
        return S_OK;
    }
    HRESULT GetFrameForRightEye(IDeckLinkVideoInputFrame** frame) override
    {
        if (!frame)
            return E_POINTER;
        *frame = nullptr;
        if (HRESULT hr = m_board->check("GetFrameForRightEye"); hr != S_OK)
            return hr;
        if (!m_rightEye)
            return E_FAIL;
        m_rightEye->AddRef();
        *frame = m_rightEye;
        return S_OK;
    }

    SimBoard* m_board;
    std::vector<std::uint8_t> m_bytes;
    long m_width = 0, m_height = 0, m_rowBytes = 0;
    BMDPixelFormat m_format = 0;
    std::int64_t m_index = 0, m_ticksPerFrame = 1, m_ticksPerSecond = 1;
    SimVideoFrame* m_rightEye = nullptr; // owned by the board

private:
    ~SimVideoFrame() override = default;
};

class SimAudioPacket final : public SimObject<IDeckLinkAudioInputPacket> {
public:
    explicit SimAudioPacket(SimBoard* board) : m_board(board) {}
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        return queryOneInterface<IDeckLinkAudioInputPacket>(this, IID_IDeckLinkAudioInputPacket, iid, out);
    }
    long GetSampleFrameCount() override { return m_frames; }
    HRESULT GetBytes(void** buffer) override
    {
        if (!buffer)
            return E_POINTER;
        *buffer = nullptr;
        if (HRESULT hr = m_board->check("Audio.GetBytes"); hr != S_OK)
            return hr;
        *buffer = m_bytes.data();
        return S_OK;
    }
    HRESULT GetPacketTime(BMDTimeValue* time, BMDTimeScale scale) override
    {
        if (!time || scale <= 0)
            return E_INVALIDARG;
        if (HRESULT hr = m_board->check("Audio.GetPacketTime"); hr != S_OK)
            return hr;
        *time = m_firstSample * scale / 48000;
        return S_OK;
    }

    SimBoard* m_board;
    std::vector<std::uint8_t> m_bytes;
    long m_frames = 0;
    std::int64_t m_firstSample = 0;

private:
    ~SimAudioPacket() override = default;
};

HRESULT SimBoard::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid == IID_IDeckLinkUnknown || iid == IID_IDeckLink) {
        *out = static_cast<IDeckLink*>(this);
    } else if (iid == IID_IDeckLinkAttributes) {
        if (HRESULT hr = check("QueryInterface:IDeckLinkAttributes"); hr != S_OK || !m_plan.hasAttributes)
            return hr != S_OK ? hr : E_NOINTERFACE;
        *out = static_cast<IDeckLinkAttributes*>(new SimAttributes(this));
        return S_OK;
    } else if (iid == IID_IDeckLinkConfiguration) {
        if (HRESULT hr = check("QueryInterface:IDeckLinkConfiguration"); hr != S_OK || !m_plan.hasConfiguration)
            return hr != S_OK ? hr : E_NOINTERFACE;
        *out = static_cast<IDeckLinkConfiguration*>(this);
    } else if (iid == IID_IDeckLinkInput) {
        if (HRESULT hr = check("QueryInterface:IDeckLinkInput"); hr != S_OK || !m_plan.hasInput)
            return hr != S_OK ? hr : E_NOINTERFACE;
        *out = static_cast<IDeckLinkInput*>(this);
    } else {
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

namespace {

// A fresh object when the consumer still holds the last one.
template <class T>
T* reusable(T*& slot, SimBoard* board)
{
    if (slot && slot->m_refs.load() != 1) {
        slot->Release();
        slot = nullptr;
    }
    if (!slot)
        slot = new T(board);
    return slot;
}

} // namespace

SimBoard::~SimBoard()
{
    stopStreaming();
    if (m_callback)
        m_callback->Release();
    if (m_video)
        m_video->Release();
    if (m_rightEye)
        m_rightEye->Release();
    if (m_audio)
        m_audio->Release();
}

bool SimBoard::deliver(bool video, bool audio)
{
    IDeckLinkInputCallback* cb = nullptr;
    SimVideoFrame* frame = nullptr;
    SimAudioPacket* packet = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_streaming || m_broken || m_removed)
            return false;
        const ModeRow* row = findMode(m_mode);
        const std::int64_t index = m_plan.firstFrame + m_frameIndex;
        if (video && m_videoEnabled && row) {
            frame = reusable(m_video, this);
            const long rowBytes = rowBytesOf(m_format, row->width);
            frame->m_width = row->width, frame->m_height = row->height, frame->m_rowBytes = rowBytes;
            frame->m_format = m_format;
            frame->m_index = index;
            frame->m_ticksPerFrame = row->ticksPerFrame, frame->m_ticksPerSecond = row->ticksPerSecond;
            const std::size_t size = std::size_t(rowBytes) * std::size_t(row->height);
            const bool render = m_moving || m_renderedFrame < 0 || frame->m_bytes.size() != size;
            frame->m_bytes.resize(size);
            if (render) {
                m_pattern.render(std::uint32_t(index), row->width, row->height);
                convertPicture(m_pattern, m_format, rowBytes, frame->m_bytes.data());
            }
            frame->m_rightEye = nullptr;
            if (m_flags & bmdVideoInputDualStream3D) {
                SimVideoFrame* right = reusable(m_rightEye, this);
                right->m_width = frame->m_width, right->m_height = frame->m_height, right->m_rowBytes = rowBytes;
                right->m_format = m_format;
                right->m_index = index;
                right->m_ticksPerFrame = frame->m_ticksPerFrame, right->m_ticksPerSecond = frame->m_ticksPerSecond;
                right->m_bytes.resize(size);
                if (render) {
                    // The right eye carries the frame number plus one million.
                    m_pattern.render(std::uint32_t(index + 1000000), row->width, row->height);
                    convertPicture(m_pattern, m_format, rowBytes, right->m_bytes.data());
                }
                frame->m_rightEye = right;
            }
            m_renderedFrame = index;
            frame->AddRef();
        }
        if (audio && m_audioEnabled && m_channels > 0) {
            const int tpf = row ? row->ticksPerFrame : 1001, tps = row ? row->ticksPerSecond : 30000;
            const std::int64_t first = index * 48000 * tpf / tps, end = (index + 1) * 48000 * tpf / tps;
            packet = reusable(m_audio, this);
            packet->m_frames = long(end - first);
            packet->m_firstSample = first;
            const int bytesPerSample = m_sampleBits / 8;
            packet->m_bytes.assign(std::size_t(packet->m_frames) * std::size_t(m_channels * bytesPerSample), 0);
            std::uint8_t* out = packet->m_bytes.data();
            for (std::int64_t s = first; s < end; ++s) {
                const double phase = std::sin(2.0 * M_PI * 1000.0 * double(s) / 48000.0);
                for (int c = 0; c < m_channels; ++c) {
                    const auto value = std::int32_t(std::lround(1000.0 * (c + 1) * phase));
                    if (bytesPerSample == 2) {
                        const auto v16 = std::int16_t(value);
                        std::memcpy(out, &v16, 2);
                    } else {
                        const std::int32_t v32 = value << 16;
                        std::memcpy(out, &v32, 4);
                    }
                    out += bytesPerSample;
                }
            }
            packet->AddRef();
        }
        ++m_frameIndex;
        cb = m_callback;
        if (cb)
            cb->AddRef();
    }
    if (cb) {
        cb->VideoInputFrameArrived(frame, packet);
        cb->Release();
    }
    if (frame)
        frame->Release();
    if (packet)
        packet->Release();
    ++m_delivered;
    return true;
}

namespace {

class SimIterator final : public SimObject<IDeckLinkIterator, IDeckLinkAPIInformation> {
public:
    SimIterator()
    {
        std::lock_guard<std::mutex> lock(driver().mutex);
        for (SimBoard* b : driver().present) {
            b->AddRef();
            m_boards.push_back(b);
        }
    }
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (iid == IID_IDeckLinkUnknown || iid == IID_IDeckLinkIterator) {
            *out = static_cast<IDeckLinkIterator*>(this);
        } else if (iid == IID_IDeckLinkAPIInformation) {
            std::lock_guard<std::mutex> lock(driver().mutex);
            if (driver().version == 0)
                return E_NOINTERFACE;
            *out = static_cast<IDeckLinkAPIInformation*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    HRESULT Next(IDeckLink** board) override
    {
        if (!board)
            return E_POINTER;
        *board = nullptr;
        if (HRESULT hr = driver().fault("Next"); hr != S_OK)
            return hr;
        if (m_next >= m_boards.size())
            return S_FALSE;
        SimBoard* b = m_boards[m_next++];
        b->AddRef();
        *board = b;
        return S_OK;
    }
    HRESULT GetInt(std::uint32_t id, std::int64_t* value) override
    {
        if (!value)
            return E_POINTER;
        if (id != BMDDeckLinkAPIVersion)
            return E_INVALIDARG;
        std::lock_guard<std::mutex> lock(driver().mutex);
        *value = driver().version;
        return S_OK;
    }

private:
    ~SimIterator() override
    {
        for (SimBoard* b : m_boards)
            b->Release();
    }
    std::vector<SimBoard*> m_boards;
    std::size_t m_next = 0;
};

class SimDiscovery final : public SimObject<IDeckLinkDiscovery> {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        return queryOneInterface<IDeckLinkDiscovery>(this, IID_IDeckLinkDiscovery, iid, out);
    }
    HRESULT InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback* callback) override
    {
        if (!callback)
            return E_POINTER;
        if (HRESULT hr = driver().fault("InstallDeviceNotifications"); hr != S_OK)
            return hr;
        std::vector<SimBoard*> present;
        {
            std::lock_guard<std::mutex> lock(driver().mutex);
            if (m_callback)
                return E_UNEXPECTED;
            callback->AddRef();
            m_callback = callback;
            callback->AddRef();
            driver().callbacks.push_back(callback);
            for (SimBoard* b : driver().present) {
                b->AddRef();
                present.push_back(b);
            }
        }
        for (SimBoard* b : present) {
            callback->DeckLinkDeviceArrived(b);
            b->Release();
        }
        return S_OK;
    }
    HRESULT UninstallDeviceNotifications() override
    {
        IDeckLinkDeviceNotificationCallback* cb = nullptr;
        {
            std::lock_guard<std::mutex> lock(driver().mutex);
            cb = m_callback;
            m_callback = nullptr;
            if (!cb)
                return E_UNEXPECTED;
            auto& list = driver().callbacks;
            auto it = std::find(list.begin(), list.end(), cb);
            if (it != list.end()) {
                list.erase(it);
                cb->Release();
            }
        }
        cb->Release();
        return S_OK;
    }

private:
    ~SimDiscovery() override
    {
        if (m_callback)
            UninstallDeviceNotifications();
    }
    IDeckLinkDeviceNotificationCallback* m_callback = nullptr;
};

enum class Notice { Arrived, Removed };

void notify(SimBoard* board, Notice notice)
{
    std::vector<IDeckLinkDeviceNotificationCallback*> callbacks;
    {
        std::lock_guard<std::mutex> lock(driver().mutex);
        for (auto* cb : driver().callbacks) {
            cb->AddRef();
            callbacks.push_back(cb);
        }
    }
    for (auto* cb : callbacks) {
        if (notice == Notice::Arrived)
            cb->DeckLinkDeviceArrived(board);
        else
            cb->DeckLinkDeviceRemoved(board);
        cb->Release();
    }
}

} // namespace

// ---- Board ----

Board::Board(SimBoard* board) : m_board(board) {}
Board::~Board() { m_board->Release(); }
IDeckLink* Board::deckLink() const { return m_board; }
void Board::setBroken(bool broken)
{
    // A board that breaks stops streaming; its callback stays until the studio lets go.
    if (broken)
        m_board->stopStreaming();
    std::lock_guard<std::mutex> lock(m_board->m_mutex);
    m_board->m_broken = broken;
}
void Board::injectFault(const std::string& step, HRESULT result, int count)
{
    std::lock_guard<std::mutex> lock(m_board->m_mutex);
    m_board->m_faults[step] = FaultSlot{result, count};
}
void Board::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_board->m_mutex);
    m_board->m_faults.clear();
    m_board->m_seen.clear();
}
std::vector<std::string> Board::stepsSeen() const
{
    std::lock_guard<std::mutex> lock(m_board->m_mutex);
    return m_board->m_seen;
}
bool Board::deliver(int frames)
{
    for (int i = 0; i < frames; ++i)
        if (!m_board->deliver(true, true))
            return false;
    return true;
}
bool Board::deliverAudioOnly() { return m_board->deliver(false, true); }
bool Board::deliverVideoOnly() { return m_board->deliver(true, false); }
bool Board::signalFormatChange(BMDDisplayMode mode) { return m_board->formatChange(mode); }
void Board::setQueuedFrames(std::uint32_t count) { m_board->m_queued = count; }
void Board::setMovingPicture(bool moving)
{
    std::lock_guard<std::mutex> lock(m_board->m_mutex);
    m_board->m_moving = moving;
}

#define BOARD_GETTER(type, name, expr)                                                                                 \
    type Board::name() const                                                                                           \
    {                                                                                                                  \
        std::lock_guard<std::mutex> lock(m_board->m_mutex);                                                            \
        return m_board->expr;                                                                                          \
    }
BOARD_GETTER(bool, streaming, m_streaming)
BOARD_GETTER(bool, videoEnabled, m_videoEnabled)
BOARD_GETTER(bool, audioEnabled, m_audioEnabled)
BOARD_GETTER(BMDDisplayMode, enabledMode, m_mode)
BOARD_GETTER(BMDPixelFormat, enabledPixelFormat, m_format)
BOARD_GETTER(BMDVideoInputFlags, enabledFlags, m_flags)
BOARD_GETTER(int, enabledChannels, m_channels)
BOARD_GETTER(std::int64_t, currentVideoConnection, m_vicn)
BOARD_GETTER(std::int64_t, currentAudioConnection, m_aicn)
BOARD_GETTER(bool, hasCallback, m_callback != nullptr)
#undef BOARD_GETTER
std::int64_t Board::framesDelivered() const { return m_board->m_delivered.load(); }

// ---- the driver ----

bool modeGeometry(BMDDisplayMode mode, int& width, int& height, int& ticksPerFrame, int& ticksPerSecond)
{
    const ModeRow* row = findMode(mode);
    if (!row)
        return false;
    width = row->width, height = row->height, ticksPerFrame = row->ticksPerFrame, ticksPerSecond = row->ticksPerSecond;
    return true;
}

long rowBytesOf(BMDPixelFormat format, int width)
{
    switch (format) {
    case bmdFormat8BitYUV: return long(width) * 2;
    case bmdFormat10BitYUV: return long((width + 47) / 48) * 128;
    case bmdFormat8BitARGB: case bmdFormat8BitBGRA: case bmdFormat10BitRGB: return long(width) * 4;
    default: return 0;
    }
}

std::shared_ptr<Board> plugBoard(const BoardSpec& plan)
{
    auto* board = new SimBoard(plan);
    auto handle = std::make_shared<Board>(board);
    replug(handle);
    return handle;
}

void replug(const std::shared_ptr<Board>& handle)
{
    auto* board = static_cast<SimBoard*>(handle->deckLink());
    {
        std::lock_guard<std::mutex> lock(driver().mutex);
        if (contains(driver().present, board))
            return;
        board->AddRef();
        driver().present.push_back(board);
    }
    board->setRemoved(false);
    notify(board, Notice::Arrived);
}

void unplug(const std::shared_ptr<Board>& handle)
{
    auto* board = static_cast<SimBoard*>(handle->deckLink());
    {
        std::lock_guard<std::mutex> lock(driver().mutex);
        auto& list = driver().present;
        auto it = std::find(list.begin(), list.end(), board);
        if (it == list.end())
            return;
        list.erase(it);
    }
    board->setRemoved(true);
    notify(board, Notice::Removed);
    board->Release();
}

void unplugAll()
{
    std::vector<SimBoard*> boards;
    {
        std::lock_guard<std::mutex> lock(driver().mutex);
        boards.swap(driver().present);
    }
    for (SimBoard* b : boards) {
        b->setRemoved(true);
        notify(b, Notice::Removed);
        b->Release();
    }
}

void setDriverInstalled(bool installed)
{
    std::lock_guard<std::mutex> lock(driver().mutex);
    driver().installed = installed;
}

void setApiVersion(std::int64_t version)
{
    std::lock_guard<std::mutex> lock(driver().mutex);
    driver().version = version;
}

void setManualClock(bool manual)
{
    std::lock_guard<std::mutex> lock(driver().mutex);
    driver().manual = manual;
}

void injectDriverFault(const std::string& step, HRESULT result, int count)
{
    std::lock_guard<std::mutex> lock(driver().mutex);
    driver().faults[step] = FaultSlot{result, count};
}

void reset()
{
    unplugAll();
    std::lock_guard<std::mutex> lock(driver().mutex);
    driver().installed = true;
    driver().version = 0x0A000000;
    driver().manual = false;
    driver().faults.clear();
}

} // namespace decklink_sim

using decklink_sim::driver;

HRESULT CreateDeckLinkIteratorInstance(IDeckLinkIterator** iterator)
{
    if (!iterator)
        return E_POINTER;
    *iterator = nullptr;
    if (HRESULT hr = driver().fault("CreateIterator"); hr != S_OK)
        return hr;
    {
        std::lock_guard<std::mutex> lock(driver().mutex);
        if (!driver().installed)
            return static_cast<HRESULT>(0x80040154u); // class not registered
    }
    *iterator = new decklink_sim::SimIterator();
    return S_OK;
}

HRESULT CreateDeckLinkDiscoveryInstance(IDeckLinkDiscovery** discovery)
{
    if (!discovery)
        return E_POINTER;
    *discovery = nullptr;
    if (HRESULT hr = driver().fault("CreateDiscovery"); hr != S_OK)
        return hr;
    {
        std::lock_guard<std::mutex> lock(driver().mutex);
        if (!driver().installed)
            return static_cast<HRESULT>(0x80040154u);
    }
    *discovery = new decklink_sim::SimDiscovery();
    return S_OK;
}
