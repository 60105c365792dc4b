#include "capture/matrox/MMediaDevice.h"

#include "capture/CaptureEnvironment.h"
#include "capture/ChunkText.h"
#include "capture/ParseError.h"
#include "core/Commands.h"
#include "core/PixelFormat.h"
#include "core/SampleFormat.h"
#include "core/text/XmlChunk.h"

#include <exception>

int mapMatroxPixelFormat(std::uint32_t code)
{
    if (code == 0x10000000u)
        return PixelRGB24;
    if (code == 0x10008000u)
        return PixelRGB32;
    if (code >= 0x10550000u && code <= 0x10550003u)
        return PixelYUVS422;
    if (code == 0x40550010u || code == 0x40550012u || code == 0x40550013u)
        return PixelUYVY;
    if (code == 0x40550011u)
        return PixelHDYC;
    if (code >= 0x40550100u && code <= 0x40550103u)
        return PixelV210;
    return PixelNone;
}

int mapMatroxSampleFormat(std::uint32_t code)
{
    switch (code & 0xFFu) {
    case 2: return SampleS16Le;
    case 3: return SampleS24Le;
    case 4: return SampleS32Le;
    case 33: return SampleU8;
    case 68: return SampleF32Le;
    case 130: return SampleS16Be;
    case 131: return SampleS24Be;
    case 132: return SampleS32Be;
    case 196: return SampleF32Be;
    default: return SampleFormatMax;
    }
}

namespace {

int videoKindOf(const std::string& name)
{
    auto has = [&](const char* s) { return name.find(s) != std::string::npos; };
    if (has("SDI"))
        return has("Optical") ? VideoOpticalSdi : VideoSdi;
    if (has("HDMI"))
        return VideoHdmi;
    if (has("S-Video"))
        return VideoSVideo;
    if (has("Component"))
        return VideoComponent;
    if (has("Composite"))
        return VideoComposite;
    if (has("DVI"))
        return VideoDvi;
    if (has("SDTI"))
        return VideoSdti;
    if (has("DV") && has("1394"))
        return VideoDv;
    return VideoOther;
}

int audioKindOf(const std::string& name)
{
    auto has = [&](const char* s) { return name.find(s) != std::string::npos; };
    if (has("SDI"))
        return AudioSdi;
    if (has("HDMI"))
        return AudioHdmi;
    if (has("AES/EBU"))
        return AudioAesEbu;
    if (has("Analog"))
        return has("XLR") ? AudioAnalogXlr : has("RCA") ? AudioAnalogRca : AudioAnalog;
    if (has("S/PDIF"))
        return has("Optical") ? AudioOpticalSpdif : AudioSpdif;
    if (has("DV") && has("1394"))
        return AudioDv;
    if (has("Embedded"))
        return AudioEmbedded;
    return AudioOther;
}

// A decimal that may carry a minus sign (no audio source is -1).
int parseSignedField(const std::string& text)
{
    int value = 0;
    parseSignedDecimal(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

// ---- media type ----

MMediaMediaType::MMediaMediaType(int standardIndex, const std::pair<std::string, std::string>& standard,
                                 const mmedia::VideoFormat& format)
    : m_standardIndex(standardIndex), m_name(standard.first), m_formatName(standard.second),
      m_pixelFormat(mapMatroxPixelFormat(format.pixelFormat)), m_width(int(format.width)),
      m_height(int(format.height)), m_ticksPerFrame(int(format.frameDuration)),
      m_ticksPerSecond(int(format.timeScale)), m_interlaced((format.fieldOrder & 0xF) != 0),
      m_3d((format.fieldOrder >> 24) == 0x81)
{
}

// ---- device ----

MMediaDevice::MMediaDevice(mmedia::ICaptureDevice* device) : m_observer(this), m_device(device)
{
    m_device->AddRef();
    std::vector<std::string> names;
    m_device->GetInputs(names);
    m_audioInputs.resize(names.size());
    m_mediaTypes.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        m_videoInputs.emplace_back(std::int64_t(i), names[i], videoKindOf(names[i]));
        m_device->SetInput(int(i));
        BuildAudioInputs(m_audioInputs[i]);
        BuildMediaTypes(m_mediaTypes[i]);
    }
    if (!names.empty())
        m_device->SetInput(0);
}

MMediaDevice::~MMediaDevice()
{
    Stop();
    m_device->Release();
}

void MMediaDevice::BuildAudioInputs(std::vector<CaptureInputInfo>& out)
{
    std::vector<std::string> names;
    m_device->GetAudioSources(names);
    for (std::size_t i = 0; i < names.size(); ++i)
        out.emplace_back(std::int64_t(i), names[i], audioKindOf(names[i]));
    if (!out.empty())
        m_device->SetAudioSource(0);
}

void MMediaDevice::BuildMediaTypes(std::vector<MediaTypePtr>& out)
{
    std::vector<std::pair<std::string, std::string>> standards;
    m_device->GetStandards(standards);
    for (std::size_t j = 0; j < standards.size(); ++j) {
        m_device->SetStandard(int(j));
        mmedia::VideoFormat format;
        m_device->GetVideoFormat(format);
        auto type = std::make_shared<MMediaMediaType>(int(j), standards[j], format);
        if (type->GetFormat() != PixelNone)
            out.push_back(std::move(type));
    }
    if (!standards.empty())
        m_device->SetStandard(0);
}

std::string MMediaDevice::GetName()
{
    std::string name;
    m_device->GetName(name);
    return name;
}

std::string MMediaDevice::GetDeviceId()
{
    std::string id;
    m_device->GetId(id);
    return id;
}

bool MMediaDevice::ActivateVideoInput(std::int64_t id)
{
    try {
        m_device->SetInput(int(id));
        const int input = m_device->GetInput();
        if (!m_audioInputs[std::size_t(input)].empty() && m_device->GetAudioSource() < 0)
            m_device->SetAudioSource(0);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::vector<CaptureInputInfo> MMediaDevice::GetAudioInputs()
{
    const int input = m_device->GetInput();
    if (input < 0 || std::size_t(input) >= m_audioInputs.size())
        return {};
    return m_audioInputs[std::size_t(input)];
}

bool MMediaDevice::ActivateAudioInput(std::int64_t id)
{
    try {
        m_device->SetAudioSource(int(id));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void MMediaDevice::GetVideoInputMediaTypes(std::int64_t inputId, std::vector<MediaTypePtr>& out)
{
    out.clear();
    if (inputId >= 0 && std::size_t(inputId) < m_mediaTypes.size())
        out = m_mediaTypes[std::size_t(inputId)];
}

bool MMediaDevice::SetMediaType(MediaTypePtr type)
{
    auto* mm = dynamic_cast<MMediaMediaType*>(type.get());
    if (!mm)
        return false;
    try {
        m_device->SetStandard(mm->standardIndex());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

MediaTypePtr MMediaDevice::GetCurrentMediaType()
{
    const int input = m_device->GetInput();
    if (input < 0 || std::size_t(input) >= m_mediaTypes.size())
        return nullptr;
    const int standard = m_device->GetStandard();
    for (const auto& type : m_mediaTypes[std::size_t(input)])
        if (static_cast<MMediaMediaType*>(type.get())->standardIndex() == standard)
            return type;
    return nullptr;
}

std::string MMediaDevice::SaveConfig()
{
    // Signed numbers, so that "no audio source" (-1) comes back as itself.
    std::string chunk = "CaptureDeviceConfig";
    appendChunkField(chunk, "MediaInputIndex", std::to_string(m_device->GetInput()));
    appendChunkField(chunk, "MediaStdIndex", std::to_string(m_device->GetStandard()));
    appendChunkField(chunk, "AudioSrcIndex", std::to_string(m_device->GetAudioSource()));
    return chunk;
}

bool MMediaDevice::LoadConfig(const char* data, int length)
{
    int input = 0, standard = 0, audio = 0;
    try {
        if (!data || length < 0)
            return false;
        std::string name;
        std::map<std::string, std::string> fields;
        parseChunk(data, std::size_t(length), name, fields);
        if (name != "CaptureDeviceConfig")
            return false;
        input = parseSignedField(fields.at("MediaInputIndex"));
        standard = parseSignedField(fields.at("MediaStdIndex"));
        audio = parseSignedField(fields.at("AudioSrcIndex"));
    } catch (const std::exception&) {
        return false;
    }
    try {
        m_device->SetInput(input);
        m_device->SetStandard(standard);
        m_device->SetAudioSource(audio);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool MMediaDevice::Start()
{
    try {
        StartCallbacks(4, true);
        mmedia::VideoFormat vf;
        mmedia::AudioFormat af;
        m_device->GetVideoFormat(vf);
        m_device->GetAudioFormat(af);
        m_observer.failed = false;
        m_observer.SetFormat(vf, af);
        m_device->StartCapture(&m_observer, &m_observer);
        return true;
    } catch (const std::exception& e) {
        captureLog("MMediaDevice::Start failed: %s", e.what());
        m_observer.pixelFormat = 0;
        StopCallbacks();
        return false;
    }
}

void MMediaDevice::Stop()
{
    m_device->StopCapture();
    m_observer.pixelFormat = 0;
    m_observer.channels = 0;
    StopCallbacks();
}

bool MMediaDevice::IsStarted() { return m_observer.pixelFormat != 0 && !m_observer.failed; }

void MMediaDevice::CObserver::SetFormat(const mmedia::VideoFormat& vf, const mmedia::AudioFormat& af)
{
    width = int(vf.width);
    height = int(vf.height);
    timeScale = vf.timeScale;
    pixelFormat = mapMatroxPixelFormat(vf.pixelFormat);
    is3D = (vf.fieldOrder >> 24) == 0x81;
    flip = (vf.aspect & 0x8000u) != 0;
    channels = int((af.formatCode >> 8) & 0xFF);
    sampleFormat = mapMatroxSampleFormat(af.formatCode);
    sampleRate = af.divisor ? int(af.rate / af.divisor) : 0;
    audioTimeBase = af.rate;
}

void MMediaDevice::CObserver::OnVideoFrame(std::uint64_t stamp, const mmedia::VideoBuffer* buffer)
{
    if (!timeScale)
        return;
    const double time = double(stamp) * 1000.0 / double(timeScale);
    device->OnVideoSample(time, height * buffer->pitch, buffer->address, width, height, pixelFormat, buffer->pitch,
                          flip, nullptr);
}

void MMediaDevice::CObserver::OnAudioSamples(std::uint64_t position, const void* buffer, std::uint32_t count)
{
    if (!audioTimeBase)
        return;
    const double time = double(position) * 1000.0 / double(audioTimeBase);
    const int length = int(std::int64_t(sampleFormatBits(sampleFormat)) * channels * count / 8);
    device->OnAudioSample(time, length, buffer, channels, sampleFormat, sampleRate);
}

void MMediaDevice::CObserver::OnCaptureFailed()
{
    if (!failed.exchange(true))
        captureLog("MMediaDevice: capture of the board failed and stopped");
}

// ---- enumerator ----

MMediaDeviceEnumerator::MMediaDeviceEnumerator(mmedia::DeviceManagerSeams seams) : m_observer(this)
{
    m_manager = std::make_unique<mmedia::CCaptureDeviceManager>(&m_observer, std::move(seams));
}

MMediaDeviceEnumerator::~MMediaDeviceEnumerator()
{
    m_manager.reset();
    m_devices.clear();
}

void MMediaDeviceEnumerator::GetDevices(std::vector<std::shared_ptr<CaptureDevBase>>& out) const
{
    QMutexLocker lock(&m_lock);
    out.insert(out.end(), m_devices.begin(), m_devices.end());
}

void MMediaDeviceEnumerator::CObserver::OnDeviceArrived(mmedia::ICaptureDevice* device)
{
    QMutexLocker lock(&m_enumerator->m_lock);
    std::string id;
    device->GetId(id);
    m_enumerator->m_devices.push_back(std::make_shared<MMediaDevice>(device));
    capture_env::post(new DeviceStateEventCmd(id, DeviceState::Arrived));
}

void MMediaDeviceEnumerator::CObserver::OnDeviceRemoved(mmedia::ICaptureDevice* device)
{
    QMutexLocker lock(&m_enumerator->m_lock);
    std::string id;
    device->GetId(id);
    auto& list = m_enumerator->m_devices;
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->GetDeviceId() == id) {
            list.erase(it);
            capture_env::post(new DeviceStateEventCmd(id, DeviceState::Removed));
            return;
        }
    }
}
