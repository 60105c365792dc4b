#include "capture/decklink/BlackMagicDevice.h"

#include "capture/CaptureEnvironment.h"
#include "capture/decklink/DeckLinkTables.h"
#include "core/SampleFormat.h"
#include "core/text/XmlChunk.h"

#include <climits>
#include <map>

namespace {

constexpr int kSampleRate = 48000;
constexpr int kCallbackDeviceId = 1; // the DeckLink family's id in the started-device list

unsigned long asHex(std::int64_t id) { return static_cast<unsigned long>(static_cast<std::uint64_t>(id)); }
unsigned asHex(HRESULT hr) { return static_cast<unsigned>(hr); }

} // namespace

BlackMagicDevice::BlackMagicDevice(IDeckLink* board, IDeckLinkConfiguration* configuration,
                                   const std::string& modelName, const std::string& deviceId)
    : m_id(deviceId), m_name(modelName), m_board(board), m_configuration(configuration),
      m_current(bmdModeNTSC, bmdFormat8BitYUV, bmdVideoInputFlagDefault), m_callback(*this)
{
    if (m_board)
        m_board->AddRef();
    if (m_configuration)
        m_configuration->AddRef();
    InitializeVideoInputs();
}

BlackMagicDevice::~BlackMagicDevice()
{
    Stop();
    if (m_configuration)
        m_configuration->Release();
    if (m_board)
        m_board->Release();
}

bool BlackMagicDevice::InitializeVideoInputs()
{
    if (!m_board)
        return false;
    IDeckLinkAttributes* attributes = nullptr;
    if (FAILED(m_board->QueryInterface(IID_IDeckLinkAttributes, reinterpret_cast<void**>(&attributes))) ||
        !attributes) {
        captureLog("InitializeVideoInputs: Could not obtain the IDeckLinkAttributes interface");
        return false;
    }
    struct Release {
        IDeckLinkAttributes* a;
        ~Release() { a->Release(); }
    } releaseAttributes{attributes};

    m_videoInputs.clear();
    captureLog("Supported video input connections:");
    std::int64_t connections = 0;
    HRESULT hr = attributes->GetInt(BMDDeckLinkVideoInputConnections, &connections);
    if (hr != S_OK) {
        captureLog("Could not obtain the list of input ports - result = %08x", asHex(hr));
        return false;
    }
    bool digital = false;
    for (int i = 0; i < kDeckLinkVideoConnectionCount; ++i) {
        const DeckLinkConnectionRow& row = deckLinkVideoConnections()[i];
        if ((connections & row.value) == 0)
            continue;
        captureLog("\"%s\"", row.listName);
        m_videoInputs.emplace_back(row.value, row.listName, row.kind);
        if (row.value == bmdVideoConnectionSDI || row.value == bmdVideoConnectionHDMI ||
            row.value == bmdVideoConnectionOpticalSDI)
            digital = true;
    }

    m_audioInputs.clear();
    captureLog("Supported audio input connections:");
    hr = attributes->GetInt(BMDDeckLinkVideoInputConnections, &connections);
    if (hr != S_OK) {
        captureLog("Could not obtain the list of input ports - result = %08x", asHex(hr));
        return false;
    }
    const DeckLinkConnectionRow* audio = deckLinkAudioConnections();
    if (digital) {
        captureLog("\"%s\"", audio[0].listName);
        m_audioInputs.emplace_back(audio[0].value, audio[0].listName, audio[0].kind);
    }
    if (!m_configuration)
        return false;
    std::int64_t saved = 0;
    hr = m_configuration->GetInt(BMDDeckLinkAudioInputConnection, &saved);
    if (hr != S_OK) {
        captureLog("Could not obtain the current audio input - result = %08x", asHex(hr));
        return false;
    }
    for (int i = 1; i < kDeckLinkAudioConnectionCount; ++i) {
        if (m_configuration->SetInt(BMDDeckLinkAudioInputConnection, audio[i].value) != S_OK)
            continue;
        captureLog("\"%s\"", audio[i].listName);
        m_audioInputs.emplace_back(audio[i].value, audio[i].listName, audio[i].kind);
    }
    hr = m_configuration->SetInt(BMDDeckLinkAudioInputConnection, saved);
    if (hr != S_OK)
        captureLog("Could not restore current audio input - result = %08x", asHex(hr));
    return true;
}

bool BlackMagicDevice::activateInput(std::uint32_t setting, std::int64_t id, bool failsOnlyNegative,
                                     const char* failed, const char* succeeded)
{
    if (!m_configuration)
        return false;
    const HRESULT hr = m_configuration->SetInt(setting, id);
    if (failsOnlyNegative ? FAILED(hr) : hr != S_OK)
        captureLog(failed, asHex(id), asHex(hr));
    else
        captureLog(succeeded, asHex(id));
    return hr == S_OK;
}

std::int64_t BlackMagicDevice::activeInput(std::uint32_t setting, const std::vector<CaptureInputInfo>& inputs,
                                           const char* failed)
{
    if (!m_configuration || inputs.empty())
        return -1;
    std::int64_t value = -1;
    const HRESULT hr = m_configuration->GetInt(setting, &value);
    if (hr != S_OK) {
        captureLog(failed, asHex(hr));
        return -1;
    }
    return value;
}

// A video input's result is a failure only when negative, an audio input's when not 0.
bool BlackMagicDevice::ActivateVideoInput(std::int64_t id)
{
    return activateInput(BMDDeckLinkVideoInputConnections, id, true,
                         "BlackMagic ActivateVideoInput failed: input id 0x%08lx, hr = 0x%08x",
                         "BlackMagic ActivateVideoInput succeeded: input id 0x%08lx");
}

std::int64_t BlackMagicDevice::GetActiveVideoInput()
{
    return activeInput(BMDDeckLinkVideoInputConnections, m_videoInputs, "BlackMagic: GetActiveVideoInput failed, hr = 0x%x");
}

bool BlackMagicDevice::ActivateAudioInput(std::int64_t id)
{
    return activateInput(BMDDeckLinkAudioInputConnection, id, false,
                         "BlackMagic ActivateAudioInput failed: input id 0x%08lx, hr = 0x%08x",
                         "BlackMagic ActivateAudioInput succeeded: input id 0x%08lx");
}

std::int64_t BlackMagicDevice::GetActiveAudioInput()
{
    return activeInput(BMDDeckLinkAudioInputConnection, m_audioInputs, "BlackMagic: GetActiveAudioInput failed, hr = 0x%x");
}

void BlackMagicDevice::GetVideoInputMediaTypes(std::int64_t inputId, std::vector<MediaTypePtr>& out)
{
    const std::int64_t active = GetActiveVideoInput();
    if (!ActivateVideoInput(inputId))
        return;
    IDeckLinkInput* input = nullptr;
    if (SUCCEEDED(m_board->QueryInterface(IID_IDeckLinkInput, reinterpret_cast<void**>(&input))) && input) {
        for (int i = 0; i < kDeckLinkDisplayModeCount; ++i) {
            const std::uint32_t mode = deckLinkDisplayModes()[i].code;
            for (const std::uint32_t flags : {bmdVideoInputFlagDefault, bmdVideoInputDualStream3D}) {
                BMDDisplayModeSupport support = bmdDisplayModeNotSupported;
                if (input->DoesSupportVideoMode(mode, bmdFormat8BitYUV, flags, &support, nullptr) == S_OK &&
                    (support == bmdDisplayModeSupported || support == bmdDisplayModeSupportedWithConversion))
                    out.push_back(std::make_shared<BlackMagicMediaType>(mode, bmdFormat8BitYUV, flags));
            }
        }
        input->Release();
    }
    ActivateVideoInput(active);
}

bool BlackMagicDevice::SetMediaType(MediaTypePtr type)
{
    auto own = std::dynamic_pointer_cast<BlackMagicMediaType>(type);
    if (!own)
        return false;
    if (!deckLinkPixelFormatDeliverable(own->pixelFormat())) {
        captureLog("BlackMagic SetMediaType: pixel format \"%s\" cannot be captured",
                   deckLinkPixelFormat(own->pixelFormat()).configName);
        return false;
    }
    m_current = *own;
    return true;
}

MediaTypePtr BlackMagicDevice::GetCurrentMediaType() { return std::make_shared<BlackMagicMediaType>(m_current); }

std::string BlackMagicDevice::SaveConfig()
{
    std::string chunk = "BlackMagicDeviceConfig";
    appendChunkField(chunk, "VideoConnection", deckLinkVideoConnectionName(GetActiveVideoInput()));
    appendChunkField(chunk, "AudioConnection", deckLinkAudioConnectionName(GetActiveAudioInput()));
    appendChunkField(chunk, "DisplayMode", deckLinkDisplayMode(m_current.displayMode()).configName);
    appendChunkField(chunk, "PixelFormat", deckLinkPixelFormat(m_current.pixelFormat()).configName);
    appendChunkField(chunk, "VideoInputFlags", deckLinkVideoInputFlagsName(m_current.flags()));
    return chunk;
}

bool BlackMagicDevice::LoadConfig(const char* data, int length)
{
    if (!data || length < 0)
        return false;
    std::string name;
    std::map<std::string, std::string> fields;
    try {
        parseChunk(data, std::size_t(length), name, fields);
    } catch (const CXmlChunkBadFormat&) {
        captureLog("BlackMagic LoadConfig: malformed configuration, nothing applied");
        return false;
    }
    if (name != "BlackMagicDeviceConfig")
        return false;
    auto value = [&](const char* key) {
        auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    };
    const std::int64_t video = deckLinkVideoConnectionByName(value("VideoConnection").c_str(), bmdVideoConnectionSDI);
    const std::int64_t audio = deckLinkAudioConnectionByName(value("AudioConnection").c_str(), bmdAudioConnectionEmbedded);
    const std::uint32_t mode = deckLinkDisplayModeByName(value("DisplayMode").c_str(), bmdModeNTSC);
    const std::uint32_t pixel = deckLinkPixelFormatByName(value("PixelFormat").c_str(), bmdFormat8BitYUV);
    const std::uint32_t flags =
        value("VideoInputFlags").find("3D") != std::string::npos ? bmdVideoInputDualStream3D : bmdVideoInputFlagDefault;
    if (!deckLinkPixelFormatDeliverable(pixel)) {
        captureLog("BlackMagic LoadConfig: pixel format \"%s\" cannot be captured, nothing applied",
                   deckLinkPixelFormat(pixel).configName);
        return false;
    }
    ActivateVideoInput(video);
    ActivateAudioInput(audio);
    m_current = BlackMagicMediaType(mode, pixel, flags);
    return true;
}

int BlackMagicDevice::enableDeckLinkAudioInput(IDeckLinkInput* input)
{
    for (const std::uint32_t channels : {16u, 8u, 2u})
        if (input->EnableAudioInput(bmdAudioSampleRate48kHz, bmdAudioSampleType16bitInteger, channels) == S_OK)
            return int(channels);
    return 0;
}

void BlackMagicDevice::releaseInput()
{
    if (m_input) {
        m_input->Release();
        m_input = nullptr;
    }
}

void BlackMagicDevice::abandonStart(bool callbacksStarted, bool callbackSet)
{
    if (callbackSet)
        m_input->SetCallback(nullptr);
    m_input->DisableAudioInput();
    m_input->DisableVideoInput();
    releaseInput();
    if (callbacksStarted)
        m_callback.Stop();
    captureLog("BlackMagic: Start failed, capture input released");
}

bool BlackMagicDevice::Start()
{
    Stop();
    if (!m_board)
        return false;
    IDeckLinkInput* input = nullptr;
    HRESULT hr = m_board->QueryInterface(IID_IDeckLinkInput, reinterpret_cast<void**>(&input));
    if (FAILED(hr) || !input) {
        captureLog("BlackMagic: query IDeckLinkInput interface failed, hr = 0x%08x", asHex(hr));
        return false;
    }
    m_input = input;

    const std::uint32_t mode = m_current.displayMode(), pixel = m_current.pixelFormat(), flags = m_current.flags();
    if (FAILED(m_input->EnableVideoInput(mode, pixel, flags))) {
        captureLog("EnableVideoInput failed for video mode \"%s\"", m_current.GetName().c_str());
        abandonStart(false, false);
        return false;
    }
    captureLog("Capture diagnostic [CONFIG VIDEO]: VideoConnection=\"%s\", VideoMode=\"%s %s\"",
               deckLinkVideoConnectionName(GetActiveVideoInput()), m_current.GetName().c_str(),
               m_current.GetFormatName().c_str());

    const int channels = enableDeckLinkAudioInput(m_input);
    m_callback.setChannels(channels);
    if (channels == 0) {
        captureLog("BlackMagic: EnableAudioInput failed for 16, 8 and 2 channels");
        abandonStart(false, false);
        return false;
    }
    captureLog("Capture diagnostic [CONFIG AUDIO]: AudioConnection=\"%s\", AudioSampleRate=%d, AudioChannelCount=%d",
               deckLinkAudioConnectionName(GetActiveAudioInput()), kSampleRate, channels);

    int ticksPerFrame = 0, ticksPerSecond = 0;
    m_current.GetFrameDuration(ticksPerFrame, ticksPerSecond);
    m_callback.Init(ticksPerFrame, ticksPerSecond, m_current.GetFormat(), pixel, m_current.Has3D(), channels,
                    kSampleRate, SampleS16Le, true);

    hr = m_input->SetCallback(&m_callback);
    if (hr != S_OK) {
        captureLog("BlackMagic: SetCallback failed, hr = 0x%08x", asHex(hr));
        abandonStart(true, false);
        return false;
    }
    hr = m_input->StartStreams();
    if (hr != S_OK) {
        captureLog("BlackMagic: StartStreams failed, hr = 0x%08x", asHex(hr));
        abandonStart(true, true);
        return false;
    }
    return true;
}

void BlackMagicDevice::Stop()
{
    if (!m_input)
        return;
    m_input->StopStreams();
    m_input->SetCallback(nullptr);
    m_input->DisableAudioInput();
    m_input->DisableVideoInput();
    releaseInput();
    m_callback.Stop();
}

// ---- input callback ----

HRESULT BlackMagicDevice::CInputCallback::QueryInterface(const GUID& iid, void** out)
{
    return queryOneInterface<IDeckLinkInputCallback>(this, IID_IDeckLinkInputCallback, iid, out);
}

void BlackMagicDevice::CInputCallback::Init(int ticksPerFrame, int ticksPerSecond, int pixelType,
                                            std::uint32_t pixelFormat, bool is3D, int channels, int sampleRate,
                                            int sampleFormat, bool channelPair)
{
    m_ticksPerFrame = ticksPerFrame;
    m_ticksPerSecond = ticksPerSecond;
    m_pixelType = pixelType;
    m_pixelFormat = pixelFormat;
    m_is3D = is3D;
    m_channels = channels;
    m_sampleRate = sampleRate;
    m_sampleFormat = sampleFormat;
    m_formatMismatchLogged = false;
    m_diagnostics.Start(unsigned(ticksPerFrame), unsigned(ticksPerSecond), 1, unsigned(sampleRate));
    m_owner.StartCallbacks(kCallbackDeviceId, channelPair);
    m_started = true;
}

void BlackMagicDevice::CInputCallback::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_diagnostics.Stop();
    m_owner.StopCallbacks();
}

HRESULT BlackMagicDevice::CInputCallback::VideoInputFormatChanged(std::uint32_t, BMDDisplayMode, std::uint32_t)
{
    captureLog("Capture diagnostic: IDeckLinkInputCallback::VideoInputFormatChanged");
    return S_OK;
}

HRESULT BlackMagicDevice::CInputCallback::VideoInputFrameArrived(IDeckLinkVideoInputFrame* video,
                                                                 IDeckLinkAudioInputPacket* audio)
{
    if (IDeckLinkInput* input = m_owner.m_input) {
        std::uint32_t waiting = 0;
        if (input->GetAvailableVideoFrameCount(&waiting) == S_OK && waiting > 3)
            captureLog("Capture diagnostic: BlackMagic Video Queue Size (>3) - %lu", static_cast<unsigned long>(waiting));
    }
    BMDTimeValue streamTime = 0, duration = 0, packetTime = 0;
    const bool haveVideo =
        video && m_ticksPerSecond > 0 && SUCCEEDED(video->GetStreamTime(&streamTime, &duration, m_ticksPerSecond));
    const bool haveAudio = audio && m_sampleRate > 0 && SUCCEEDED(audio->GetPacketTime(&packetTime, m_sampleRate));
    const long sampleFrames = haveAudio ? audio->GetSampleFrameCount() : 0;
    const double now = capture_env::now() * 0.001;
    if (haveVideo && haveAudio)
        m_diagnostics.OnVideoAndAudio(now, streamTime, unsigned(duration), packetTime, unsigned(sampleFrames));
    else if (haveVideo)
        m_diagnostics.OnVideo(now, streamTime, unsigned(duration));
    else if (haveAudio)
        m_diagnostics.OnAudio(now, packetTime, unsigned(sampleFrames));
    if (haveVideo)
        OnVideoFrame(video, streamTime);
    if (haveAudio)
        OnAudioPacket(audio, packetTime);
    return S_OK;
}

void BlackMagicDevice::CInputCallback::OnVideoFrame(IDeckLinkVideoInputFrame* frame, std::int64_t streamTime)
{
    void* bytes = nullptr;
    if (FAILED(frame->GetBytes(&bytes)))
        return;
    const double timeMs = double(streamTime) * 1000.0 / double(m_ticksPerSecond);
    const long rowBytes = frame->GetRowBytes(), height = frame->GetHeight(), width = frame->GetWidth();
    const std::int64_t size = std::int64_t(rowBytes) * std::int64_t(height);
    if (!bytes || size <= 0 || size > INT_MAX || width <= 0)
        return;
    if (frame->GetPixelFormat() != m_pixelFormat) {
        if (!m_formatMismatchLogged)
            captureLog("Capture diagnostic: BlackMagic frame pixel format \"%s\" is not the configured \"%s\", "
                       "frames dropped",
                       deckLinkPixelFormat(frame->GetPixelFormat()).configName,
                       deckLinkPixelFormat(m_pixelFormat).configName);
        m_formatMismatchLogged = true;
        return;
    }
    const void* rightBytes = nullptr;
    IDeckLinkVideoInputFrame* right = nullptr;
    if (m_is3D) {
        IDeckLinkVideoFrame3DExtensions* extensions = nullptr;
        if (SUCCEEDED(frame->QueryInterface(IID_IDeckLinkVideoFrame3DExtensions, reinterpret_cast<void**>(&extensions))) &&
            extensions) {
            if (FAILED(extensions->GetFrameForRightEye(&right)))
                right = nullptr;
            extensions->Release();
        }
        void* b = nullptr;
        // The right eye is copied with the left eye's rows: it must hold as many.
        if (right && SUCCEEDED(right->GetBytes(&b)) && right->GetRowBytes() == rowBytes && right->GetHeight() >= height)
            rightBytes = b;
    }
    m_owner.OnVideoSample(timeMs, int(size), bytes, int(width), int(height), m_pixelType, int(rowBytes), false,
                          rightBytes);
    if (right)
        right->Release();
}

void BlackMagicDevice::CInputCallback::OnAudioPacket(IDeckLinkAudioInputPacket* packet, std::int64_t packetTime)
{
    void* bytes = nullptr;
    if (FAILED(packet->GetBytes(&bytes)))
        return;
    const double timeMs = double(packetTime) * 1000.0 / double(m_sampleRate);
    const std::int64_t count =
        std::int64_t(m_channels) * sampleFormatBits(m_sampleFormat) * std::int64_t(packet->GetSampleFrameCount()) / 8;
    if (bytes && count > 0 && count <= INT_MAX)
        m_owner.OnAudioSample(timeMs, int(count), bytes, m_channels, m_sampleFormat, m_sampleRate);
}
