#include "platform/h264pro/SimulatedBox.h"

#include "platform/dshow/FaultInjection.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>

namespace h264pro {

std::string fourccText(FourCC code)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[std::size_t(i)] = char((code >> (24 - 8 * i)) & 0xff);
    return s;
}

namespace {

struct ModeRow {
    FourCC code;
    std::uint32_t width, height;
    int ticksPerFrame, ticksPerSecond;
    bool interlaced;
};

// The input modes a box can detect.
const ModeRow kModes[] = {
    {fourcc("ntsc"), 720, 486, 1001, 30000, true},  {fourcc("nt23"), 720, 486, 1001, 24000, true},
    {fourcc("pal "), 720, 576, 1000, 25000, true},  {fourcc("ntsp"), 720, 486, 1001, 30000, false},
    {fourcc("palp"), 720, 576, 1000, 25000, false}, {fourcc("Hi50"), 1920, 1080, 1000, 25000, true},
    {fourcc("Hi59"), 1920, 1080, 1001, 30000, true}, {fourcc("Hi60"), 1920, 1080, 1000, 30000, true},
    {fourcc("23ps"), 1920, 1080, 1001, 24000, false}, {fourcc("24ps"), 1920, 1080, 1000, 24000, false},
    {fourcc("Hp25"), 1920, 1080, 1000, 25000, false}, {fourcc("Hp29"), 1920, 1080, 1001, 30000, false},
    {fourcc("Hp30"), 1920, 1080, 1000, 30000, false}, {fourcc("Hp50"), 1920, 1080, 1000, 50000, false},
    {fourcc("Hp59"), 1920, 1080, 1001, 60000, false}, {fourcc("Hp60"), 1920, 1080, 1000, 60000, false},
    {fourcc("hp50"), 1280, 720, 1000, 50000, false}, {fourcc("hp59"), 1280, 720, 1001, 60000, false},
    {fourcc("hp60"), 1280, 720, 1000, 60000, false}, {fourcc("2k23"), 2048, 1556, 1001, 24000, true},
    {fourcc("2k24"), 2048, 1556, 1000, 24000, true}, {fourcc("2k25"), 2048, 1556, 1000, 25000, true},
};

class EncodingMode : public IBMDStreamingMutableVideoEncodingMode {
public:
    EncodingMode(std::string name, std::uint32_t w, std::uint32_t h) : m_name(std::move(name)), m_w(w), m_h(h) {}
    HRESULT GetName(std::string* name) override
    {
        if (!name)
            return E_POINTER;
        *name = m_name;
        return S_OK;
    }
    std::uint32_t GetDestWidth() override { return m_w; }
    std::uint32_t GetDestHeight() override { return m_h; }
    HRESULT CreateMutableVideoEncodingMode(std::shared_ptr<IBMDStreamingMutableVideoEncodingMode>* out) override
    {
        if (!out)
            return E_POINTER;
        *out = std::make_shared<EncodingMode>(*this);
        return S_OK;
    }
    HRESULT SetFlag(FourCC item, std::int64_t value) override
    {
        m_flags[item] = value;
        return S_OK;
    }
    HRESULT SetInt(FourCC item, std::int64_t value) override
    {
        m_ints[item] = value;
        return S_OK;
    }
    HRESULT SetDestSize(std::uint32_t w, std::uint32_t h) override
    {
        if (w < 16 || h < 16 || (w & 1) || (h & 1))
            return E_INVALIDARG;
        m_w = w;
        m_h = h;
        return S_OK;
    }
    std::string m_name;
    std::uint32_t m_w, m_h;
    std::map<FourCC, std::int64_t> m_flags, m_ints;
};

class PresetIterator : public IBMDStreamingVideoEncodingModePresetIterator {
public:
    explicit PresetIterator(std::vector<std::shared_ptr<IBMDStreamingVideoEncodingMode>> presets)
        : m_presets(std::move(presets))
    {
    }
    HRESULT Next(std::shared_ptr<IBMDStreamingVideoEncodingMode>* out) override
    {
        if (!out)
            return E_POINTER;
        if (m_next >= m_presets.size())
            return S_FALSE;
        *out = m_presets[m_next++];
        return S_OK;
    }

private:
    std::vector<std::shared_ptr<IBMDStreamingVideoEncodingMode>> m_presets;
    std::size_t m_next = 0;
};

class Packet : public IBMDStreamingH264NALPacket, public IBMDStreamingAudioPacket {
public:
    Packet(const EncodedUnit& unit, std::uint64_t ticks, std::uint64_t scale) : m_unit(unit), m_ticks(ticks), m_scale(scale) {}
    std::int64_t GetPayloadSize() override { return std::int64_t(m_unit.bytes.size()); }
    HRESULT GetBytes(const void** buffer) override
    {
        if (!buffer)
            return E_POINTER;
        if (const HRESULT hr = dshow::injectedFault(step::kPacketBytes); FAILED(hr))
            return hr;
        *buffer = m_unit.bytes.data();
        return S_OK;
    }
    HRESULT GetDisplayTime(std::uint64_t timeScale, std::uint64_t* t) override { return time(timeScale, t); }
    HRESULT GetPlayTime(std::uint64_t timeScale, std::uint64_t* t) override { return time(timeScale, t); }

private:
    HRESULT time(std::uint64_t timeScale, std::uint64_t* t)
    {
        if (!t || timeScale == 0)
            return E_INVALIDARG;
        if (const HRESULT hr = dshow::injectedFault(step::kDisplayTime); FAILED(hr))
            return hr;
        *t = m_ticks * timeScale / m_scale;
        return S_OK;
    }
    const EncodedUnit& m_unit;
    std::uint64_t m_ticks, m_scale;
};

} // namespace

bool SimulatedBox::modeGeometry(FourCC mode, std::uint32_t& width, std::uint32_t& height, int& ticksPerFrame,
                                int& ticksPerSecond, bool& interlaced)
{
    for (const ModeRow& row : kModes)
        if (row.code == mode) {
            width = row.width;
            height = row.height;
            ticksPerFrame = row.ticksPerFrame;
            ticksPerSecond = row.ticksPerSecond;
            interlaced = row.interlaced;
            return true;
        }
    return false;
}

std::shared_ptr<SimulatedBox> SimulatedBox::create(BoxOptions options)
{
    return std::shared_ptr<SimulatedBox>(new SimulatedBox(std::move(options)));
}

SimulatedBox::SimulatedBox(BoxOptions options)
    : m_options(std::move(options)), m_inputMode(m_options.inputMode), m_connection(m_options.connection)
{
}

SimulatedBox::~SimulatedBox() { stopThread(); }

HRESULT SimulatedBox::GetModelName(std::string* name)
{
    if (!name)
        return E_POINTER;
    *name = m_options.modelName;
    return S_OK;
}

HRESULT SimulatedBox::QueryStreamingDeviceInput(std::shared_ptr<IBMDStreamingDeviceInput>* out)
{
    if (!out)
        return E_POINTER;
    if (!m_options.streamingInput) {
        out->reset();
        return E_NOINTERFACE;
    }
    *out = std::shared_ptr<IBMDStreamingDeviceInput>(shared_from_this(), static_cast<IBMDStreamingDeviceInput*>(this));
    return S_OK;
}

HRESULT SimulatedBox::QueryConfiguration(std::shared_ptr<IDeckLinkConfiguration>* out)
{
    if (!out)
        return E_POINTER;
    *out = std::shared_ptr<IDeckLinkConfiguration>(shared_from_this(), static_cast<IDeckLinkConfiguration*>(this));
    return S_OK;
}

HRESULT SimulatedBox::GetInt(FourCC item, std::int64_t* value)
{
    if (!value)
        return E_POINTER;
    if (const HRESULT hr = dshow::injectedFault(step::kGetConfigInt); FAILED(hr))
        return hr;
    if (item != kConfigVideoInputConnection)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    *value = m_connection;
    return S_OK;
}

HRESULT SimulatedBox::SetInt(FourCC item, std::int64_t value)
{
    if (item != kConfigVideoInputConnection)
        return E_INVALIDARG;
    setConnection(value);
    return S_OK;
}

HRESULT SimulatedBox::GetCurrentDetectedVideoInputMode(FourCC* mode)
{
    if (!mode)
        return E_POINTER;
    if (const HRESULT hr = dshow::injectedFault(step::kGetDetectedMode); FAILED(hr))
        return hr;
    if (!m_plugged)
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_lock);
    *mode = m_inputMode;
    return S_OK;
}

HRESULT SimulatedBox::GetVideoEncodingModePresetIterator(
    FourCC inputMode, std::shared_ptr<IBMDStreamingVideoEncodingModePresetIterator>* out)
{
    if (!out)
        return E_POINTER;
    if (const HRESULT hr = dshow::injectedFault(step::kGetPresetIterator); FAILED(hr))
        return hr;
    std::uint32_t w = 0, h = 0;
    int tpf = 0, tps = 0;
    bool interlaced = false;
    if (!modeGeometry(inputMode, w, h, tpf, tps, interlaced))
        return E_INVALIDARG;
    std::vector<std::shared_ptr<IBMDStreamingVideoEncodingMode>> presets;
    presets.push_back(std::make_shared<EncodingMode>("Native (Interlaced)", w, h));
    if (m_options.offerNativePreset)
        presets.push_back(std::make_shared<EncodingMode>("Native (Progressive)", w, h));
    presets.push_back(std::make_shared<EncodingMode>("Native (Progressive) 720p", 1280, 720));
    presets.push_back(std::make_shared<EncodingMode>("480p 30", 640, 480));
    *out = std::make_shared<PresetIterator>(std::move(presets));
    return S_OK;
}

HRESULT SimulatedBox::SetVideoEncodingMode(const std::shared_ptr<IBMDStreamingVideoEncodingMode>& mode)
{
    if (!mode)
        return E_POINTER;
    if (const HRESULT hr = dshow::injectedFault(step::kSetEncodingMode); FAILED(hr))
        return hr;
    auto* concrete = dynamic_cast<EncodingMode*>(mode.get());
    if (!concrete)
        return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_capturing)
        return E_UNEXPECTED;
    std::uint32_t w = 0, h = 0;
    int tpf = 0, tps = 0;
    bool interlaced = false;
    if (!modeGeometry(m_inputMode, w, h, tpf, tps, interlaced))
        return E_FAIL;
    m_applied = {concrete->m_name, concrete->m_w, concrete->m_h, concrete->m_flags, concrete->m_ints};
    EncodingSettings s;
    s.width = concrete->m_w;
    s.height = concrete->m_h;
    s.ticksPerFrame = tpf;
    s.ticksPerSecond = tps;
    s.interlacedInput = interlaced;
    const auto flag = [&](FourCC item, std::int64_t fallback) {
        auto it = concrete->m_flags.find(item);
        return it == concrete->m_flags.end() ? fallback : it->second;
    };
    const auto integer = [&](FourCC item, std::int64_t fallback) {
        auto it = concrete->m_ints.find(item);
        return it == concrete->m_ints.end() ? fallback : it->second;
    };
    const FourCC profile = FourCC(flag(kEncodingProfile, kProfileHigh));
    s.profile = profile == kProfileBaseline ? "baseline" : profile == kProfileMain ? "main" : "high";
    s.bFrames = flag(kEncodingBFrames, 1) != 0;
    s.audioChannels = int(integer(kEncodingAudioChannels, 2));
    s.audioSampleRate = int(integer(kEncodingAudioSampleRate, 48000));
    s.videoKbps = int(integer(kEncodingVideoBitrate, 8000));
    s.audioKbps = int(integer(kEncodingAudioBitrate, 192));
    if (s.audioChannels < 1 || s.audioChannels > 8 || s.audioSampleRate != 48000)
        return E_INVALIDARG;
    m_encoding = s;
    m_encodingSet = true;
    return S_OK;
}

HRESULT SimulatedBox::SetCallback(IBMDStreamingH264InputCallback* callback)
{
    if (const HRESULT hr = dshow::injectedFault(step::kSetCallback); FAILED(hr))
        return hr;
    std::lock_guard<std::mutex> lock(m_callbackLock);
    m_callback = callback;
    return S_OK;
}

HRESULT SimulatedBox::StartCapture()
{
    if (const HRESULT hr = dshow::injectedFault(step::kStartCapture); FAILED(hr))
        return hr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_plugged)
            return E_FAIL;
        if (!m_encodingSet || m_capturing)
            return E_UNEXPECTED;
        m_capturing = true;
    }
    stopThread();
    m_stopRequested = false;
    m_thread = std::thread([this] { captureLoop(); });
    BoxBus::instance().modeChanged(*this, kModeEncoding);
    return S_OK;
}

HRESULT SimulatedBox::StopCapture()
{
    if (const HRESULT hr = dshow::injectedFault(step::kStopCapture); FAILED(hr))
        return hr;
    const bool was = m_capturing.exchange(false);
    stopThread();
    if (!was)
        return S_FALSE;
    if (!m_hangOnStop) {
        BoxBus::instance().modeChanged(*this, kModeStopping);
        BoxBus::instance().modeChanged(*this, kModeIdle);
    }
    return S_OK;
}

void SimulatedBox::stopThread()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_stopRequested = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void SimulatedBox::pluggedChanged(bool plugged)
{
    m_plugged = plugged;
    if (!plugged) {
        m_capturing = false;
        stopThread();
    }
}

void SimulatedBox::setInputMode(FourCC mode)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_inputMode = mode;
    }
    std::lock_guard<std::mutex> lock(m_callbackLock);
    if (m_callback)
        m_callback->H264VideoInputModeChanged();
}

void SimulatedBox::setConnection(std::int64_t connection)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_connection = connection;
    }
    std::lock_guard<std::mutex> lock(m_callbackLock);
    if (m_callback)
        m_callback->H264VideoInputConnectorChanged();
}

AppliedEncoding SimulatedBox::appliedEncoding() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_applied;
}

void SimulatedBox::captureLoop()
{
    EncodingSettings settings;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        settings = m_encoding;
    }
    if (m_options.replayVideo)
        return replay(settings);
    BoxEncoder encoder;
    if (!encoder.open(settings)) {
        m_capturing = false;
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto frameTime = std::chrono::duration<double>(double(settings.ticksPerFrame) / settings.ticksPerSecond);
    std::vector<EncodedUnit> units;
    for (std::int64_t frame = 0;; ++frame) {
        if (m_options.realTime) {
            std::unique_lock<std::mutex> lock(m_wakeLock);
            const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(frameTime * double(frame));
            m_wake.wait_until(lock, due, [&] { return m_stopRequested.load(); });
        }
        if (m_stopRequested)
            return;
        units.clear();
        if (!encoder.encodeVideo(units))
            return;
        {
            std::lock_guard<std::mutex> lock(m_callbackLock);
            for (const EncodedUnit& unit : units) {
                Packet packet(unit, std::uint64_t(unit.time) * std::uint64_t(settings.ticksPerFrame),
                              std::uint64_t(settings.ticksPerSecond));
                if (m_callback)
                    m_callback->H264NALPacketArrived(&packet);
            }
        }
        ++m_framesSent;
        // Sound up to the end of this picture.
        const std::int64_t audioDue = (frame + 1) * settings.ticksPerFrame * std::int64_t(settings.audioSampleRate) /
                                      settings.ticksPerSecond;
        while (encoder.audioSamplesIn() < audioDue) {
            units.clear();
            if (!encoder.encodeAudio(units))
                return;
            std::lock_guard<std::mutex> lock(m_callbackLock);
            for (const EncodedUnit& unit : units) {
                Packet packet(unit, std::uint64_t(unit.time), std::uint64_t(settings.audioSampleRate));
                if (m_callback)
                    m_callback->H264AudioPacketArrived(&packet);
                ++m_audioSent;
            }
        }
    }
}

void SimulatedBox::replay(const EncodingSettings& settings)
{
    std::int64_t picture = -1;
    for (const EncodedUnit& unit : *m_options.replayVideo) {
        if (m_stopRequested)
            return;
        std::lock_guard<std::mutex> lock(m_callbackLock);
        Packet packet(unit, std::uint64_t(unit.time) * std::uint64_t(settings.ticksPerFrame),
                      std::uint64_t(settings.ticksPerSecond));
        if (m_callback)
            m_callback->H264NALPacketArrived(&packet);
        if (unit.time != picture) {
            picture = unit.time;
            ++m_framesSent;
        }
    }
}

// ---------------------------------------------------------------------------------------------

// One watcher per installed callback, with its own notification thread.
class StreamingDiscovery : public IBMDStreamingDiscovery {
public:
    ~StreamingDiscovery() override { UninstallDeviceNotifications(); }

    HRESULT InstallDeviceNotifications(IBMDStreamingDeviceNotificationCallback* callback) override
    {
        if (!callback)
            return E_POINTER;
        if (const HRESULT hr = dshow::injectedFault(step::kInstallNotifications); FAILED(hr))
            return hr;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_callback)
                return E_UNEXPECTED;
            m_callback = callback;
            m_stop = false;
        }
        BoxBus::instance().attach(this);
        m_thread = std::thread([this] { run(); });
        flush();
        return S_OK;
    }

    HRESULT UninstallDeviceNotifications() override
    {
        BoxBus::instance().detach(this);
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (!m_callback)
                return S_FALSE;
            m_stop = true;
        }
        m_cond.notify_all();
        if (m_thread.joinable()) {
            if (m_thread.get_id() == std::this_thread::get_id())
                m_thread.detach();
            else
                m_thread.join();
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_callback = nullptr;
        m_queue.clear();
        return S_OK;
    }

    void enqueue(std::function<void(IBMDStreamingDeviceNotificationCallback&)> call)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_queue.push_back(std::move(call));
        }
        m_cond.notify_all();
    }

    void flush()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_thread.get_id() == std::this_thread::get_id())
            return;
        m_cond.wait(lock, [&] { return (m_queue.empty() && !m_busy) || m_stop || !m_callback; });
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_cond.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_stop)
                break;
            auto call = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            IBMDStreamingDeviceNotificationCallback* callback = m_callback;
            lock.unlock();
            call(*callback);
            lock.lock();
            m_busy = false;
            m_cond.notify_all();
        }
        m_cond.notify_all();
    }

    std::mutex m_lock;
    std::condition_variable m_cond;
    std::deque<std::function<void(IBMDStreamingDeviceNotificationCallback&)>> m_queue;
    IBMDStreamingDeviceNotificationCallback* m_callback = nullptr;
    bool m_stop = false;
    bool m_busy = false;
    std::thread m_thread;
};

HRESULT createStreamingDiscovery(std::shared_ptr<IBMDStreamingDiscovery>* out)
{
    if (!out)
        return E_POINTER;
    if (const HRESULT hr = dshow::injectedFault(step::kCreateDiscovery); FAILED(hr))
        return hr;
    *out = std::make_shared<StreamingDiscovery>();
    return S_OK;
}

BoxBus& BoxBus::instance()
{
    static BoxBus* bus = new BoxBus; // outlives every watcher and box
    return *bus;
}

void BoxBus::plugIn(const std::shared_ptr<SimulatedBox>& box)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!box || std::find(m_boxes.begin(), m_boxes.end(), box) != m_boxes.end())
        return;
    m_boxes.push_back(box);
    box->pluggedChanged(true);
    std::shared_ptr<IDeckLink> device = box;
    for (StreamingDiscovery* w : m_watchers)
        w->enqueue([device](IBMDStreamingDeviceNotificationCallback& cb) { cb.StreamingDeviceArrived(device); });
}

void BoxBus::unplug(const std::shared_ptr<SimulatedBox>& box)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = std::find(m_boxes.begin(), m_boxes.end(), box);
        if (it == m_boxes.end())
            return;
        m_boxes.erase(it);
    }
    box->pluggedChanged(false);
    std::lock_guard<std::mutex> lock(m_lock);
    std::shared_ptr<IDeckLink> device = box;
    for (StreamingDiscovery* w : m_watchers)
        w->enqueue([device](IBMDStreamingDeviceNotificationCallback& cb) { cb.StreamingDeviceRemoved(device); });
}

void BoxBus::unplugAll()
{
    std::vector<std::shared_ptr<SimulatedBox>> boxes;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        boxes = m_boxes;
    }
    for (auto& box : boxes)
        unplug(box);
}

void BoxBus::flush()
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (StreamingDiscovery* w : m_watchers)
        w->flush();
}

std::size_t BoxBus::watcherCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_watchers.size();
}

void BoxBus::modeChanged(SimulatedBox& box, FourCC mode)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (const auto& b : m_boxes) {
        if (b.get() != &box)
            continue;
        std::shared_ptr<IDeckLink> device = b;
        for (StreamingDiscovery* w : m_watchers)
            w->enqueue([device, mode](IBMDStreamingDeviceNotificationCallback& cb) {
                cb.StreamingDeviceModeChanged(device, mode);
            });
    }
}

void BoxBus::attach(StreamingDiscovery* watcher)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_watchers.push_back(watcher);
    for (const auto& b : m_boxes) {
        std::shared_ptr<IDeckLink> device = b;
        watcher->enqueue([device](IBMDStreamingDeviceNotificationCallback& cb) { cb.StreamingDeviceArrived(device); });
    }
}

void BoxBus::detach(StreamingDiscovery* watcher)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_watchers.erase(std::remove(m_watchers.begin(), m_watchers.end(), watcher), m_watchers.end());
}

} // namespace h264pro
