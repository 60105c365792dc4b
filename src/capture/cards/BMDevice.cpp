#include "capture/cards/BMDevice.h"

#include "capture/CaptureEnvironment.h"
#include "capture/ParseError.h"
#include "capture/cards/CardCommon.h"
#include "core/text/XmlChunk.h"
#include "platform/dshow/CoCreate.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "platform/dshow/cards/CardInterfaces.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr int kBmVideoInputCount = 6;
constexpr int kBmAudioInputCount = 3;

std::shared_ptr<IDeckLinkFilterControl> controlOf(const std::shared_ptr<Filter>& filter)
{
    return cards::queryCardInterface<IDeckLinkFilterControl>(filter, "QueryInterface:IDeckLinkFilterControl");
}

} // namespace

std::string bmModeName(const AM_MEDIA_TYPE& mt)
{
    if (!mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return "Unknow";
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, mt.pbFormat, sizeof vih);
    const char* depth = vih.bmiHeader.biBitCount == 16   ? "8 bit"
                        : vih.bmiHeader.biBitCount == 20 ? "10 bit"
                        : vih.bmiHeader.biBitCount == 30 ? "10 bit RGB"
                                                         : "";
    const double rate = vih.AvgTimePerFrame > 0 ? 10000000.0 / double(vih.AvgTimePerFrame) : 0.0;
    const bool whole = rate - std::trunc(rate) <= 0.01;
    const double shown = double(float(rate));
    char text[256];
    switch (std::abs(vih.bmiHeader.biHeight)) {
    case 486:
        std::snprintf(text, 255, vih.AvgTimePerFrame == 417083 ? "NTSC - %s (3:2 pulldown removal)" : "NTSC - %s", depth);
        break;
    case 576:
        std::snprintf(text, 255, "PAL - %s", depth);
        break;
    case 720:
        std::snprintf(text, 255, whole ? "HD 720p %.0f - %s" : "HD 720p %.2f - %s", shown, depth);
        break;
    case 1080:
        if (rate < 25 || rate >= 50)
            std::snprintf(text, 255, whole ? "HD 1080p %.0f - %s" : "HD 1080p %.2f - %s", shown, depth);
        else
            std::snprintf(text, 255, whole ? "HD 1080i %.0f - %s" : "HD 1080i %.2f - %s", shown, depth);
        break;
    case 1556:
        std::snprintf(text, 255, whole ? "2K 1556p %.0f - %s" : "2K 1556p %.2f - %s", shown, depth);
        break;
    default:
        std::snprintf(text, 255, "Unknow - %s", depth);
    }
    return text;
}

Pin* findPinByMajorType(const std::shared_ptr<Filter>& filter, const GUID& majorType)
{
    if (!filter)
        return nullptr;
    for (const auto& pin : filter->pins()) {
        if (pin->direction() != PINDIR_OUTPUT)
            continue;
        std::vector<MediaType> types;
        pin->enumMediaTypes(types);
        if (!types.empty() && types.front()->majortype == majorType)
            return pin.get();
    }
    return nullptr;
}

bool hasDeckLinkControl(const std::shared_ptr<Filter>& filter) { return controlOf(filter) != nullptr; }

namespace {
// The card's video filter (its audio filter answers the same interface).
bool isVideoCaptureFilter(const std::shared_ptr<Filter>& filter)
{
    return hasDeckLinkControl(filter) && findPinByMajorType(filter, MEDIATYPE_Video);
}
} // namespace

BMDevice::BMDevice(std::shared_ptr<Filter> videoFilter, std::string friendlyName, std::string devicePath)
    : ListedCardConfigurator(std::move(friendlyName), std::move(devicePath)), m_videoFilter(std::move(videoFilter))
{
    m_videoInputs = {{0, "SDI", VideoSdi},          {1, "COMPONENT", VideoComponent}, {2, "COMPOSITE", VideoComposite},
                     {3, "SVIDEO", VideoSVideo},    {4, "HDMI", VideoHdmi},           {5, "OPTICALSDI", VideoOpticalSdi}};
    m_audioInputs = {{0, "EMBEDDED", AudioEmbedded}, {1, "AES", AudioAesEbu}, {2, "ANALOG", AudioAnalog}};
    Init();
}

IAMStreamConfig* BMDevice::capturePinConfig() const
{
    Pin* pin = findPinByMajorType(m_videoFilter, MEDIATYPE_Video);
    return pin ? dynamic_cast<IAMStreamConfig*>(&pin->filter()) : nullptr;
}

void BMDevice::Init()
{
    if (m_initialised)
        return;
    if (IAMStreamConfig* config = capturePinConfig()) {
        AM_MEDIA_TYPE* mt = nullptr;
        if (SUCCEEDED(config->GetFormat(&mt)) && mt) {
            if (mt->pbFormat) {
                m_current = MediaType(*mt);
                m_modeName = bmModeName(*mt);
                m_initialised = true;
            }
            DeleteMediaType(mt);
        }
    }
    findAudioFilter();
}

std::shared_ptr<Filter> BMDevice::GetAudioCaptureFilter()
{
    // The card's audio device may arrive after its video device: look again while none pairs.
    findAudioFilter();
    return m_audioFilter;
}

void BMDevice::findAudioFilter()
{
    // The card's audio filter is the audio device of the same card (by device path) that
    // answers the control interface.
    std::vector<std::shared_ptr<Moniker>> monikers;
    if (m_audioFilter || !cards::listDeviceCategory(CLSID_AudioInputDeviceCategory, monikers))
        return;
    for (const auto& moniker : monikers) {
        const PropertyBag* bag = nullptr;
        std::string path;
        if (FAILED(moniker->BindToStorage(&bag)) || FAILED(bag->Read("DevicePath", path)) ||
            !cards::sameCard(path, m_deviceId))
            continue;
        std::shared_ptr<Filter> filter;
        if (SUCCEEDED(moniker->BindToObject(filter)) && hasDeckLinkControl(filter)) {
            m_audioFilter = filter;
            return;
        }
    }
}

bool BMDevice::ActivateVideoInput(std::int64_t id)
{
    if (id < 0 || id >= kBmVideoInputCount)
        return false;
    m_videoInput = int(id);
    auto control = controlOf(m_videoFilter);
    if (!control)
        return false;
    const bool digital = id == 0 || id == 4 || id == 5;
    return control->SetVideoInput(digital, !digital, 0) == S_OK;
}

bool BMDevice::ActivateAudioInput(std::int64_t id)
{
    if (id < 0 || id >= kBmAudioInputCount)
        return false;
    m_audioInput = int(id);
    auto control = controlOf(GetAudioCaptureFilter());
    return control && control->SetAudioInput(int(id)) == S_OK;
}

void BMDevice::GetVideoInputMediaTypes(std::int64_t, std::vector<MediaTypePtr>& out)
{
    out.clear();
    IAMStreamConfig* config = capturePinConfig();
    int count = 0, size = 0;
    if (!config || FAILED(config->GetNumberOfCapabilities(&count, &size)) ||
        size != int(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
        captureLog("BMDevice::GetVideoInputMediaTypes - ERROR: Unable to retrieve video formats");
        return;
    }
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps;
        if (config->GetStreamCaps(i, &mt, reinterpret_cast<std::uint8_t*>(&caps)) != S_OK || !mt)
            continue;
        out.push_back(std::make_shared<BMMediaType>(*mt, bmModeName(*mt)));
        DeleteMediaType(mt);
    }
    Init();
}

bool BMDevice::SetMediaType(MediaTypePtr type)
{
    auto bm = std::dynamic_pointer_cast<BMMediaType>(type);
    if (!bm)
        return false;
    m_current = MediaType(bm->mediaType());
    m_modeName = bm->GetName();
    if (m_current->majortype != MEDIATYPE_Video)
        return false;
    IAMStreamConfig* config = capturePinConfig();
    return config && config->SetFormat(&m_current.get()) == S_OK;
}

MediaTypePtr BMDevice::GetCurrentMediaType() { return std::make_shared<BMMediaType>(m_current.get(), m_modeName); }

std::string BMDevice::SaveConfig()
{
    if (!m_initialised || !controlOf(m_videoFilter))
        return {};
    std::string chunk = "BMDeviceConfig";
    appendChunkField(chunk, "InputIndex", std::to_string(m_videoInput));
    appendChunkField(chunk, "AudioInputIndex", std::to_string(m_audioInput));
    appendMediaTypeFields(chunk, m_current.get());
    return chunk;
}

bool BMDevice::LoadConfig(const char* data, int length)
{
    std::map<std::string, std::string> fields;
    if (!parseNamedChunk(data, length, "BMDeviceConfig", fields))
        return false;
    int input = 0, audio = 0;
    try {
        input = cards::parseSignedNumber(cards::chunkField(fields, "InputIndex"));
        audio = cards::parseSignedNumber(cards::chunkField(fields, "AudioInputIndex"));
    } catch (const base::CParseError& e) {
        captureLog("BMDevice::LoadConfig: %s", e.what());
        return false;
    }
    if (input < 0 || input >= kBmVideoInputCount || audio < 0 || audio >= kBmAudioInputCount) {
        captureLog("BMDevice::LoadConfig: input indices out of range (%d, %d)", input, audio);
        return false;
    }
    MediaType format;
    if (!readMediaTypeFields(format.get(), fields))
        return false;
    // Everything read: only now does the text replace the device's choices.
    m_videoInput = input;
    m_audioInput = audio;
    m_current = format;
    m_modeName = bmModeName(m_current.get());
    return true;
}

bool registerBMFilter(const std::shared_ptr<Filter>& filter)
{
    if (!capture_env::settings().directshowBlackmagic() || !isVideoCaptureFilter(filter))
        return false;
    cards::CardDeviceList<BMDevice>::instance().ofFilter(filter);
    return true;
}

std::shared_ptr<BMDevice> findBMDeviceByPath(const std::string& devicePath)
{
    return cards::CardDeviceList<BMDevice>::instance().byPath(devicePath, hasDeckLinkControl);
}

std::shared_ptr<BMDevice> bmDeviceOfFilter(const std::shared_ptr<Filter>& filter)
{
    return registerBMFilter(filter) ? cards::CardDeviceList<BMDevice>::instance().ofFilter(filter) : nullptr;
}

void addBMListUser() { cards::CardDeviceList<BMDevice>::instance().addUser(); }
void releaseBMListUser() { cards::CardDeviceList<BMDevice>::instance().releaseUser(); }
