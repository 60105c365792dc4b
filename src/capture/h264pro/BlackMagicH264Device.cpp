#include "capture/h264pro/BlackMagicH264Device.h"
#include "os/Thread.h"

#include "capture/CaptureEnvironment.h"
#include "capture/decklink/DeckLinkTables.h"
#include "core/Commands.h"

#include <chrono>
#include <cstring>

namespace {
constexpr const char* kConfigText = "BlackMagicStreaming";
constexpr const char* kNativePreset = "Native (Progressive)";

struct ConnectionName {
    std::int64_t value;
    const char* video;
    int videoKind;
    const char* audio;
    int audioKind;
};
const ConnectionName kConnections[] = {
    {1, "SDI", VideoSdi, "SDI", AudioSdi},
    {2, "HDMI", VideoHdmi, "HDMI", AudioHdmi},
    {4, "OpticalSDI", VideoOpticalSdi, "Optical SDI", AudioSdi},
    {8, "Component", VideoComponent, "Analog", AudioAnalog},
    {16, "Composite", VideoComposite, "Analog", AudioAnalog},
    {32, "SVideo", VideoSVideo, "Analog", AudioAnalog},
};
const ConnectionName kUnknownConnection = {0, "UNKNOWN", VideoOther, "UNKNOWN", AudioOther};

const ConnectionName& connectionName(std::int64_t value)
{
    for (const ConnectionName& c : kConnections)
        if (c.value == value)
            return c;
    return kUnknownConnection;
}
} // namespace

BlackMagicH264Device::BlackMagicH264Device(std::shared_ptr<h264pro::IDeckLink> box,
                                           std::shared_ptr<h264pro::IBMDStreamingDeviceInput> input,
                                           std::shared_ptr<h264pro::IDeckLinkConfiguration> config,
                                           std::string modelName, std::string deviceId, Seams seams)
    : m_seams(std::move(seams)),
      m_callback(*this),
      m_id(std::move(deviceId)),
      m_name(std::move(modelName)),
      m_box(std::move(box)),
      m_config(std::move(config)),
      m_input(std::move(input))
{
    if (!m_seams.post)
        m_seams.post = [](Command* c) { capture_env::post(c); };
    if (!m_seams.makeVideoDecoder)
        m_seams.makeVideoDecoder = [] { return std::make_unique<H264vSoftsDecoder>(); };
    if (!m_seams.makeAudioDecoder)
        m_seams.makeAudioDecoder = [] { return std::make_unique<AacVsoftDecoder>(); };
    captureLog("[DECKLINK_H264] BlackMagicH264Device::BlackMagicH264Device IBMDStreamingDeviceInput=0x%08lx\n",
               address());
    m_idle.set();
}

BlackMagicH264Device::~BlackMagicH264Device()
{
    Stop();
    stopSignalWatch();
    captureLog("[DECKLINK_H264] BlackMagicH264Device::~BlackMagicH264Device IBMDStreamingDeviceInput=0x%08lx\n",
               address());
}

void BlackMagicH264Device::sleepMs(int ms)
{
    if (m_seams.sleepMs)
        m_seams.sleepMs(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void BlackMagicH264Device::postState(DeviceState state) { m_seams.post(new DeviceStateEventCmd(m_id, state)); }

std::vector<CaptureInputInfo> BlackMagicH264Device::connectionInputs(bool video)
{
    std::vector<CaptureInputInfo> out;
    std::int64_t value = 0;
    if (m_config && SUCCEEDED(m_config->GetInt(h264pro::kConfigVideoInputConnection, &value))) {
        const ConnectionName& c = connectionName(value);
        out.emplace_back(0, video ? c.video : c.audio, video ? c.videoKind : c.audioKind);
    }
    return out;
}

void BlackMagicH264Device::GetVideoInputMediaTypes(std::int64_t, std::vector<MediaTypePtr>& out)
{
    out.clear();
    if (!configureEncoding())
        return;
    std::lock_guard<std::mutex> lock(m_typeLock);
    out.push_back(std::make_shared<BlackMagicH264MediaType>(m_type));
}

bool BlackMagicH264Device::SetMediaType(MediaTypePtr type)
{
    return dynamic_cast<BlackMagicH264MediaType*>(type.get()) != nullptr;
}

MediaTypePtr BlackMagicH264Device::GetCurrentMediaType()
{
    if (!configureEncoding())
        return nullptr;
    std::lock_guard<std::mutex> lock(m_typeLock);
    return std::make_shared<BlackMagicH264MediaType>(m_type);
}

bool BlackMagicH264Device::LoadConfig(const char* data, int length)
{
    const std::size_t n = std::strlen(kConfigText);
    return data && length >= 0 && std::size_t(length) == n && std::memcmp(data, kConfigText, n) == 0;
}

bool BlackMagicH264Device::configureEncoding()
{
    h264pro::FourCC mode = h264pro::kInputModeUnknown;
    if (FAILED(m_input->GetCurrentDetectedVideoInputMode(&mode))) {
        captureLog("BlackMagicH264Device: IBMDStreamingDeviceInput::GetCurrentDetectedVideoInputMode failed");
        std::lock_guard<std::mutex> lock(m_typeLock);
        m_type.setDisplayMode(h264pro::kInputModeUnknown);
        return false;
    }
    const DeckLinkDisplayModeRow& row = deckLinkDisplayMode(mode);
    {
        std::lock_guard<std::mutex> lock(m_typeLock);
        m_type.setDisplayMode(mode);
    }
    if (row.ticksPerSecond < 1) {
        // No signal yet: the watcher waits for one off the caller's thread.
        if (mode == h264pro::kInputModeUnknown)
            startSignalWatch();
        return false;
    }
    std::shared_ptr<h264pro::IBMDStreamingVideoEncodingModePresetIterator> presets;
    if (FAILED(m_input->GetVideoEncodingModePresetIterator(mode, &presets)) || !presets)
        return false;
    std::shared_ptr<h264pro::IBMDStreamingVideoEncodingMode> preset;
    for (std::shared_ptr<h264pro::IBMDStreamingVideoEncodingMode> p; presets->Next(&p) == S_OK && p;) {
        std::string name;
        if (SUCCEEDED(p->GetName(&name)) && name == kNativePreset) {
            preset = p;
            break;
        }
    }
    if (!preset)
        return false;
    std::shared_ptr<h264pro::IBMDStreamingMutableVideoEncodingMode> mutableMode;
    if (FAILED(preset->CreateMutableVideoEncodingMode(&mutableMode)) || !mutableMode)
        return false;
    CaptureSettings& settings = capture_env::settings();
    mutableMode->SetFlag(h264pro::kEncodingProfile, h264pro::kProfileBaseline);
    mutableMode->SetFlag(h264pro::kEncodingBFrames, 0);
    mutableMode->SetInt(h264pro::kEncodingAudioChannels, 2);
    mutableMode->SetInt(h264pro::kEncodingAudioSampleRate, 48000);
    if (const int kbps = settings.bmh264VideoBitrate(); kbps > 0)
        mutableMode->SetInt(h264pro::kEncodingVideoBitrate, kbps);
    if (const int kbps = settings.bmh264AudioBitrate(); kbps > 0)
        mutableMode->SetInt(h264pro::kEncodingAudioBitrate, kbps);
    const int width = settings.bmh264Width(), height = settings.bmh264Height();
    if (width >= 1 && height >= 1)
        mutableMode->SetDestSize(std::uint32_t(width), std::uint32_t(height));
    if (m_input->SetVideoEncodingMode(mutableMode) < 0) {
        captureLog("BlackMagicH264Device: IBMDStreamingDeviceInput::SetVideoEncodingMode failed");
        return false;
    }
    std::lock_guard<std::mutex> lock(m_typeLock);
    m_type.setDestSize(int(mutableMode->GetDestWidth()), int(mutableMode->GetDestHeight()));
    return true;
}

void BlackMagicH264Device::startSignalWatch()
{
    std::lock_guard<std::mutex> lock(m_watchLock);
    if (m_watching || m_quit)
        return;
    if (m_watcher.joinable())
        m_watcher.join();
    m_watching = true;
    m_watcher = startReportedThread([this] {
        bool found = false;
        for (int i = 0; i < kSignalPolls && !m_quit; ++i) {
            sleepMs(kSignalPollMs);
            h264pro::FourCC mode = h264pro::kInputModeUnknown;
            if (m_quit || FAILED(m_input->GetCurrentDetectedVideoInputMode(&mode)))
                break;
            if (mode != h264pro::kInputModeUnknown) {
                found = true;
                break;
            }
        }
        if (found && !m_quit)
            postState(DeviceState::ModeChanged);
        m_watching = false;
    });
}

void BlackMagicH264Device::stopSignalWatch()
{
    std::lock_guard<std::mutex> lock(m_watchLock);
    m_quit = true;
    if (m_watcher.joinable())
        m_watcher.join();
}

bool BlackMagicH264Device::Start()
{
    captureLog("[DECKLINK_H264] BlackMagicH264Device::Start IBMDStreamingDeviceInput=0x%08lx\n", address());
    if (!configureEncoding())
        return false;
    if (!m_callback.initDecoders())
        return false;
    int ticksPerFrame = 0, ticksPerSecond = 0;
    double correction = 0.0;
    {
        std::lock_guard<std::mutex> lock(m_typeLock);
        m_type.GetFrameDuration(ticksPerFrame, ticksPerSecond);
        std::int64_t connection = 0;
        if (m_config && SUCCEEDED(m_config->GetInt(h264pro::kConfigVideoInputConnection, &connection)))
            m_type.setConnection(connection);
        correction = m_type.audioCorrectionMs();
    }
    captureLog("BlackMagicH264Device: frame rate (%d/%d), audio correction %.2fms", ticksPerFrame, ticksPerSecond,
               correction);
    if (ticksPerSecond == 0) {
        captureLog("BlackMagicH264Device::Start() m_VideoTimescale == 0 !!!!");
        return false;
    }
    m_callback.begin(ticksPerFrame, ticksPerSecond, correction);
    StartCallbacks(2, true);
    if (m_input->SetCallback(&m_callback) < 0) {
        captureLog("BlackMagicH264Device::Start - IBMDStreamingDeviceInput::SetCallback failed");
        m_callback.reset();
        return false;
    }
    if (m_input->StartCapture() < 0) {
        captureLog("BlackMagicH264Device::Start - IBMDStreamingDeviceInput::StartCapture failed");
        m_input->SetCallback(nullptr);
        m_callback.reset();
        return false;
    }
    return true;
}

void BlackMagicH264Device::Stop()
{
    captureLog("[DECKLINK_H264] BlackMagicH264Device::Stop IBMDStreamingDeviceInput=0x%08lx\n", address());
    m_callback.draining = true;
    // An idle or removed box sends nothing more to wait for.
    for (int i = 0; i < kDrainPolls && m_callback.running && !m_idle.isSet(); ++i)
        sleepMs(kPollMs);
    m_callback.running = false;
    m_input->SetCallback(nullptr);
    m_input->StopCapture();
    int polls = 0;
    for (; polls < kIdlePolls && !m_idle.isSet(); ++polls)
        sleepMs(kPollMs);
    if (!m_idle.isSet())
        captureLog("[DECKLINK_H264] BlackMagicH264Device::Stop IBMDStreamingDeviceInput=0x%08lx not idle after %d ms, "
                   "going on\n",
                   address(), kIdlePolls * kPollMs);
    m_callback.reset();
}

void BlackMagicH264Device::onModeChanged(h264pro::FourCC mode)
{
    const char* text = "UNRECOGNIZED";
    bool idle = true;
    if (mode == h264pro::kModeEncoding) {
        text = "ENCODING";
        idle = false;
    } else if (mode == h264pro::kModeStopping) {
        text = "STOPPING";
        idle = false;
    } else if (mode == h264pro::kModeIdle) {
        text = "IDLE";
    } else if (mode == h264pro::kModeUnknown) {
        text = "UNKNOWN";
    }
    captureLog("[DECKLINK_H264] IBMDStreamingDeviceInput=0x%08lx device mode changed to %s", address(), text);
    if (idle)
        m_idle.set();
    else
        m_idle.reset();
}

// ---------------------------------------------------------------------------------------------

bool BlackMagicH264Device::CInputCallback::initDecoders()
{
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        if (!m_video)
            m_video = m_owner.m_seams.makeVideoDecoder();
        if (!m_video || !m_video->Initialize()) {
            captureLog("BlackMagicH264Device: H264 VSoft's decoder initialization failed");
            return false;
        }
    }
    std::lock_guard<std::mutex> lock(m_audioLock);
    if (!m_audio)
        m_audio = m_owner.m_seams.makeAudioDecoder();
    if (!m_audio || !m_audio->Initialize()) {
        captureLog("BlackMagicH264Device: AAC VSoft's decoder initialization failed");
        return false;
    }
    return true;
}

void BlackMagicH264Device::CInputCallback::begin(int ticksPerFrame, int ticksPerSecond, double audioCorrectionMs)
{
    {
        std::lock_guard<std::mutex> lock(m_audioLock);
        m_audioCorrection = audioCorrectionMs;
    }
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        m_video->setTimeScale(ticksPerSecond);
    }
    m_ticksPerFrame = ticksPerFrame;
    m_lastDisplayTime = 0;
    draining = false;
    running = true;
    m_ticksPerSecond = ticksPerSecond;
}

void BlackMagicH264Device::CInputCallback::reset()
{
    m_ticksPerSecond = 0;
    m_ticksPerFrame = 0;
    {
        std::lock_guard<std::mutex> lock(m_videoLock);
        if (m_video)
            m_video->Destroy();
    }
    {
        std::lock_guard<std::mutex> lock(m_audioLock);
        if (m_audio)
            m_audio->Destroy();
    }
    m_owner.StopCallbacks();
}

HRESULT BlackMagicH264Device::CInputCallback::H264NALPacketArrived(h264pro::IBMDStreamingH264NALPacket* packet)
{
    if (!packet || !running || draining)
        return S_OK;
    const void* bytes = nullptr;
    if (FAILED(packet->GetBytes(&bytes)) || !bytes)
        return S_OK;
    const std::int64_t size = packet->GetPayloadSize();
    if (size <= 0 || size > INT32_MAX)
        return S_OK;
    std::lock_guard<std::mutex> lock(m_videoLock);
    const int scale = m_ticksPerSecond;
    std::uint64_t displayTime = 0;
    if (scale <= 0 || !m_video || FAILED(packet->GetDisplayTime(std::uint64_t(scale), &displayTime)))
        return S_OK;
    m_lastDisplayTime = displayTime;
    m_video->DecodeFrame(static_cast<const std::uint8_t*>(bytes), int(size), std::int64_t(displayTime), this);
    return S_OK;
}

HRESULT BlackMagicH264Device::CInputCallback::H264AudioPacketArrived(h264pro::IBMDStreamingAudioPacket* packet)
{
    if (!packet || !running)
        return S_OK;
    const void* bytes = nullptr;
    std::uint64_t playTime = 0;
    if (FAILED(packet->GetBytes(&bytes)) || !bytes || FAILED(packet->GetPlayTime(48000, &playTime)))
        return S_OK;
    const std::int64_t size = packet->GetPayloadSize();
    if (size <= 0 || size > INT32_MAX)
        return S_OK;
    double audioMs = 0.0;
    {
        std::lock_guard<std::mutex> lock(m_audioLock);
        audioMs = double(playTime) * (1.0 / 48.0) + m_audioCorrection;
        if (m_audio)
            m_audio->DecodeFrame(static_cast<const unsigned char*>(bytes), int(size), audioMs, this);
    }
    const int scale = m_ticksPerSecond;
    if (draining && scale > 0 && audioMs >= double(m_lastDisplayTime.load()) * 1000.0 / scale)
        running = false;
    return S_OK;
}

HRESULT BlackMagicH264Device::CInputCallback::H264VideoInputConnectorChanged()
{
    m_owner.postState(DeviceState::ModeChanged);
    return S_OK;
}

HRESULT BlackMagicH264Device::CInputCallback::H264VideoInputModeChanged()
{
    m_owner.postState(DeviceState::ModeChanged);
    return S_OK;
}

void BlackMagicH264Device::CInputCallback::receiveVideo(double timeMs, int bytes, const uint8_t* data, int width,
                                                         int height, int pixelFormat, int rowBytes, int)
{
    m_owner.OnVideoSample(timeMs, bytes, data, width, height, pixelFormat, rowBytes, false, nullptr);
}

void BlackMagicH264Device::CInputCallback::receiveAudio(double timeMs, int bytes, const uint8_t* data, int channels,
                                                         int sampleFormat, int sampleRate)
{
    if (bytes > 0 && data)
        m_owner.OnAudioSample(timeMs, bytes, data, channels, sampleFormat, sampleRate);
}
