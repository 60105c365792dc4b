#include "capture/DShowDevices.h"

#include "capture/CaptureEnvironment.h"
#include "capture/DShowMediaType.h"
#include "capture/GrabContext.h"
#include "capture/KnownDevices.h"
#include "capture/cards/AjaDevice.h"
#include "capture/cards/BMDevice.h"
#include "capture/cards/OspreyDevice.h"
#include "core/Log.h"
#include "platform/dshow/CoCreate.h"
#include "platform/dshow/DeviceEnumerator.h"

#include <cctype>
#include <cstring>

std::string AudioMediaType::text() const
{
    return std::to_string(channels) + " channels, " + std::to_string(sampleRate) + "Hz, " +
           std::to_string(bitsPerSample) + "-bits";
}

void EnumCaptureDevices(CaptureDeviceInfoList& list, const GUID& category)
{
    const bool video = category == CLSID_VideoInputDeviceCategory;
    captureLog("--------------------------");
    captureLog(video ? "Enum VIDEO capture devices:" : "Enum AUDIO capture devices:");
    list.clear();
    std::shared_ptr<SystemDeviceEnum> devEnum;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, devEnum);
    if (FAILED(hr)) {
        captureLog("EnumCaptureDevices: cant create ICreateDevEnum, hr  = %u", unsigned(hr));
        return;
    }
    std::vector<std::shared_ptr<Moniker>> monikers;
    hr = devEnum->CreateClassEnumerator(category, monikers);
    if (hr != S_OK) {
        captureLog("EnumCaptureDevices: cant create IEnumMoniker, hr  = %u", unsigned(hr));
        return;
    }
    CaptureSettings& settings = capture_env::settings();
    for (const auto& moniker : monikers) {
        const PropertyBag* bag = nullptr;
        if (FAILED(moniker->BindToStorage(&bag)))
            continue;
        CaptureDeviceInfo device;
        bag->Read("Description", device.description);
        bag->Read("FriendlyName", device.name);
        captureLog("friendly_name: %s", device.name.c_str());
        flushLog();
        if (FAILED(bag->Read("DevicePath", device.deviceId)) || device.deviceId.empty())
            device.deviceId = device.name;
        captureLog("dev_path: %s", device.deviceId.c_str());
        flushLog();
        if (settings.isCrashedCamera(device.deviceId)) {
            captureLog("*** Device Crash [%s] [%s]", device.name.c_str(), device.deviceId.c_str());
            continue;
        }
        if (device.deviceId.empty())
            continue;
        settings.addCrashedCamera(device.deviceId, device.name);
        if (classifyDevice(device, category))
            list.push_back(device);
        settings.removeCrashedCamera(device.deviceId);
    }
}

bool classifyDevice(CaptureDeviceInfo& device, const GUID& category)
{
    if (category == CLSID_VideoInputDeviceCategory) {
        bool skip = false;
        if (IsDVCam(device, nullptr)) {
            device.typeText = capture_type::DvCam;
            device.audioPresent = true;
        } else if (IsHDCam(device)) {
            device.typeText = capture_type::HdCam;
        } else if (IsCaptureCard(device, &device.audioPresent, skip)) {
            if (skip)
                return false;
            device.typeText = capture_type::CaptureCard;
        } else if (IsWebCam(device)) {
            device.typeText = capture_type::WebCam;
            device.secondFlag = findKnownDevice(device.deviceId) != 0;
            device.audioPresent = device.secondFlag;
            if (device.secondFlag)
                findKnownDeviceName(device.deviceId, device.name);
        } else {
            captureLog("unknown device: %s - skipped", device.deviceId.c_str());
            return false;
        }
    } else {
        device.typeText = capture_type::AudioIn;
        bool skip = false;
        IsCaptureCard(device, &device.audioPresent, skip);
    }
    captureLog("dev_type: %s", device.typeText.c_str());
    captureLog("desc: %s", device.description.c_str());
    flushLog();
    return true;
}

bool IsDVCam(const CaptureDeviceInfo& device, int* signal)
{
    if (device.deviceId.empty())
        return false;
    if (!device.typeText.empty() && device.typeText != capture_type::DvCam)
        return false;
    std::shared_ptr<Filter> filter;
    const HRESULT hr = GetCapDevice(device, filter, CLSID_VideoInputDeviceCategory);
    if (FAILED(hr)) {
        captureLog("IsDVCam: GetCapDevice failed dev = %s, hr = %u", device.deviceId.c_str(), unsigned(hr));
        return false;
    }
    if (signal) {
        if (auto transport = queryInterface<IAMExtTransport>(filter)) {
            long value = 0;
            const HRESULT read = transport->GetTransportBasicParameters(ED_TRANSBASIC_INPUT_SIGNAL, &value, nullptr);
            if (FAILED(read))
                captureLog("IsDVCam: GetTransportBasicParameters() failed, hr = %u", unsigned(read));
            else
                *signal = int(value);
            const char* name = "Unknown";
            if (*signal == 5038 || *signal == 5039)
                name = "NTSC";
            else if (*signal == 5040 || *signal == 5041)
                name = "PAL";
            else
                captureLog("IsDVCam: unknown dvcam input signal, mode = %u", unsigned(*signal));
            captureLog("IsDVCam: current signal type is %s", name);
        }
    }
    return findDvPin(filter, MEDIATYPE_Interleaved) || findDvPin(filter, MEDIATYPE_Video);
}

bool IsHDCam(const CaptureDeviceInfo& device)
{
    if (device.deviceId.empty())
        return false;
    if (!device.typeText.empty())
        return device.typeText == capture_type::HdCam;
    std::shared_ptr<Filter> filter;
    const HRESULT hr = GetCapDevice(device, filter, CLSID_VideoInputDeviceCategory);
    if (FAILED(hr)) {
        captureLog("IsHDCam: GetCapDevice failed hr = %u", unsigned(hr));
        return false;
    }
    return findMpeg2StreamPin(filter) != nullptr;
}

bool IsCaptureCard(CaptureDeviceInfo& device, bool* cardFlag, bool& skip)
{
    skip = false;
    if (cardFlag)
        *cardFlag = false;
    if (device.deviceId.empty())
        return false;
    const bool audio = device.typeText == capture_type::AudioIn;
    if (!device.typeText.empty() && device.typeText != capture_type::CaptureCard && !audio)
        return false;
    GrabContext ctx;
    HRESULT hr = GetCapDevice(device, ctx.pSource, audio ? CLSID_AudioInputDeviceCategory : CLSID_VideoInputDeviceCategory);
    if (FAILED(hr)) {
        captureLog("IsCaptureCard: GetCapDevice failed hr = %u", unsigned(hr));
        return false;
    }
    if (FAILED(hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, ctx.captureBuilder))) {
        captureLog("IsCaptureCard: CLSID_CaptureGraphBuilder2 creation failed, hr = %u", unsigned(hr));
        return false;
    }
    if (FAILED(hr = CoCreateInstance(CLSID_FilterGraph, ctx.pGraph))) {
        captureLog("IsCaptureCard: CLSID_FilterGraph creation failed, hr = %u", unsigned(hr));
        return false;
    }
    if (FAILED(hr = ctx.captureBuilder->SetFiltergraph(ctx.pGraph))) {
        captureLog("IsCaptureCard: SetFiltergraph failed, hr = %u", unsigned(hr));
        return false;
    }
    if (FAILED(hr = ctx.pGraph->AddFilter(ctx.pSource, "Source"))) {
        captureLog("IsCaptureCard: AddFilter(\"Source\") failed, hr = %u", unsigned(hr));
        return false;
    }
    if (isNativeDeckLinkFilter(ctx.pSource)) {
        skip = true;
        return true;
    }
    if (isOspreyFilter(ctx.pSource) || isAjaFilter(ctx.pSource) || isDeckLinkFilter(ctx.pSource)) {
        device.cardFlag = true;
        if (cardFlag)
            *cardFlag = true;
        return true;
    }
    if (audio)
        return false;
    std::shared_ptr<IAMCrossbar> crossbar;
    if (SUCCEEDED(hr = ctx.captureBuilder->FindInterface(LOOK_UPSTREAM_ONLY, ctx.pSource, crossbar)))
        return true;
    captureLog("IsCaptureCard: FindInterface() - no crossbar interface found, hr = %u", unsigned(hr));
    std::shared_ptr<IAMTVTuner> tuner;
    if (SUCCEEDED(hr = ctx.captureBuilder->FindInterface(LOOK_UPSTREAM_ONLY, ctx.pSource, tuner)))
        return true;
    captureLog("IsCaptureCard: FindInterface() - no tuner interface found, hr = %u", unsigned(hr));
    std::shared_ptr<IAMAnalogVideoDecoder> decoder;
    if (SUCCEEDED(hr = ctx.captureBuilder->FindInterface(LOOK_UPSTREAM_ONLY, ctx.pSource, decoder)))
        return true;
    captureLog("IsCaptureCard: FindInterface() - no analog decoder interface found, hr = %u", unsigned(hr));
    return false;
}

bool IsWebCam(const CaptureDeviceInfo& device)
{
    if (device.deviceId.empty())
        return false;
    std::shared_ptr<Filter> filter;
    const HRESULT hr = GetCapDevice(device, filter, CLSID_VideoInputDeviceCategory);
    if (FAILED(hr))
        captureLog("IsWebCam: GetCapDevice failed hr = %u", unsigned(hr));
    return SUCCEEDED(hr);
}

namespace {
// Only a video device that is (or is not yet known not to be) a capture card has a card
// configurator; the others are not opened to ask.
bool mayHaveCardConfigurator(const CaptureDeviceInfo& device)
{
    return !device.deviceId.empty() && (device.typeText.empty() || device.typeText == capture_type::CaptureCard);
}
} // namespace

std::shared_ptr<CaptureDevConfiguratorBase> findOspreyDevice(const CaptureDeviceInfo& device)
{
    if (!mayHaveCardConfigurator(device))
        return nullptr;
    std::shared_ptr<Filter> filter;
    if (FAILED(GetCapDevice(device, filter, CLSID_VideoInputDeviceCategory)) || !isOspreyFilter(filter))
        return nullptr;
    std::vector<std::shared_ptr<OspreyDevice>> cards;
    enumerateOspreyDevices(cards);
    // The card of the same device path; a device that the scan knows by name only falls back
    // to the first card of that name.
    std::string path = device.deviceId;
    for (char& c : path)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& card : cards)
        if (card->GetDeviceId() == path)
            return card;
    for (const auto& card : cards)
        if (card->GetName() == device.name)
            return card;
    return nullptr;
}

std::shared_ptr<CaptureDevConfiguratorBase> findAjaDevice(const CaptureDeviceInfo& device)
{
    if (!mayHaveCardConfigurator(device))
        return nullptr;
    return findAjaDeviceByPath(device.deviceId);
}

std::shared_ptr<CaptureDevConfiguratorBase> findDeckLinkDevice(const CaptureDeviceInfo& device)
{
    if (!mayHaveCardConfigurator(device))
        return nullptr;
    return findBMDeviceByPath(device.deviceId);
}

bool hasCardConfigurator(const CaptureDeviceInfo& device)
{
    return findOspreyDevice(device) || findAjaDevice(device) || findDeckLinkDevice(device);
}

HRESULT GetMediaTypes(std::vector<MediaTypePtr>& list, const CaptureDeviceInfo& device)
{
    list.clear();
    if (auto osprey = findOspreyDevice(device)) {
        osprey->GetVideoInputMediaTypes(osprey->GetActiveVideoInput(), list);
        return S_OK;
    }
    int signal = 0;
    if (IsDVCam(device, &signal)) {
        for (int resolution : {DVRESOLUTION_DC, DVRESOLUTION_QUARTER, DVRESOLUTION_HALF, DVRESOLUTION_FULL})
            list.push_back(std::make_shared<DVCamMediaType>(signal, resolution));
        return S_OK;
    }
    if (IsHDCam(device))
        return S_OK;
    GrabContext ctx;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, ctx.pGraph);
    if (FAILED(hr)) {
        captureLog("GetMediaTypes: CLSID_FilterGraph creation failed hr = %u", unsigned(hr));
        return hr;
    }
    hr = GetCapDevice(device, ctx.pSource, CLSID_VideoInputDeviceCategory);
    if (SUCCEEDED(hr))
        hr = ctx.pGraph->AddFilter(ctx.pSource, "Source");
    if (FAILED(hr)) {
        captureLog("GetMediaTypes: GetCapDevice() failed hr = %u", unsigned(hr));
        captureLog("\t dev_path = %s", device.deviceId.c_str());
        captureLog("\t friendly_name = %s", device.name.c_str());
        captureLog("\t dev_type = %s", device.typeText.c_str());
        return hr;
    }
    return listVideoFormats(ctx.pSource, list);
}

HRESULT GetDShowDeviceFormats(std::vector<MediaTypePtr>& list, const CaptureDeviceInfo& device)
{
    list.clear();
    GrabContext ctx;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, ctx.pGraph);
    if (FAILED(hr)) {
        captureLog("GetMediaTypes: CLSID_FilterGraph creation failed hr = %u", unsigned(hr));
        return hr;
    }
    if (FAILED(hr = GetCapDevice(device, ctx.pSource, CLSID_VideoInputDeviceCategory))) {
        captureLog("GetMediaTypes: GetCapDevice() failed hr = %u", unsigned(hr));
        return hr;
    }
    if (isAjaFilter(ctx.pSource))
        if (auto aja = ajaDeviceOfFilter(ctx.pSource); aja && !aja->SetOptions())
            captureLog("OspreyGetDShowDeviceFormats: ERROR Start AJA Options!!!!");
    if (FAILED(hr = ctx.pGraph->AddFilter(ctx.pSource, "Source"))) {
        captureLog("GetMediaTypes: AddFilter(\"Source\") failed hr = %u", unsigned(hr));
        return hr;
    }
    if (FAILED(hr = listVideoFormats(ctx.pSource, list)))
        captureLog("GetMediaTypes: GetAllStreamFormats() failed hr = %u", unsigned(hr));
    return hr;
}

void addRateVariants(const AM_MEDIA_TYPE& type, std::int64_t minInterval, std::int64_t maxInterval,
                     std::vector<MediaTypePtr>& list)
{
    if (type.majortype != MEDIATYPE_Video ||
        !(type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_MPEGVideo) || !type.pbFormat ||
        type.cbFormat < sizeof(VIDEOINFOHEADER))
        return;
    // A capability without a slowest interval has no rate range to walk.
    if (maxInterval <= 0)
        return;
    MediaType t(type);
    auto setInterval = [&](std::int64_t v) { std::memcpy(t->pbFormat + offsetof(VIDEOINFOHEADER, AvgTimePerFrame), &v, 8); };
    auto add = [&]() {
        auto mt = std::make_shared<DShowMediaType>(t.get());
        captureLog("DShowMediaType: \"%s\"", mt->GetName().c_str());
        list.push_back(mt);
    };
    const std::int64_t own = frameTimeOf(type);
    const std::int64_t slowest = (maxInterval + 9999999) / maxInterval;
    const std::int64_t fastest = minInterval >= 166666 ? 10000000 / minInterval : 60;
    if (slowest / 5 < fastest / 5) {
        bool ownProduced = false;
        for (std::int64_t r = (slowest + 4) / 5 * 5; r <= fastest; r += 5) {
            if (r == 0)
                continue;
            const std::int64_t interval = 10000000 / r;
            ownProduced = ownProduced || interval == own;
            setInterval(interval);
            add();
        }
        if (!ownProduced && own >= minInterval && own <= maxInterval) {
            setInterval(own);
            add();
        }
    } else if (minInterval > 0 || maxInterval > 0) {
        setInterval(minInterval > 0 ? minInterval : maxInterval);
        add();
    }
}

HRESULT GetAllCompatibleFormats(IAMStreamConfig& config, std::vector<MediaTypePtr>& list)
{
    int count = 0, size = 0;
    HRESULT hr = config.GetNumberOfCapabilities(&count, &size);
    if (FAILED(hr))
        return hr;
    if (size != int(sizeof(VIDEO_STREAM_CONFIG_CAPS)))
        return E_FAIL;
    captureLog("GetAllCompatibleFormats: Format list, Total number of capabilities %i:", count);
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps;
        if (config.GetStreamCaps(i, &mt, reinterpret_cast<std::uint8_t*>(&caps)) != S_OK || !mt)
            continue;
        captureLog("[%d] min output (%ld, %ld), max output (%ld, %ld), granularity (%d, %d)", i,
                   long(caps.MinOutputSize.cx), long(caps.MinOutputSize.cy), long(caps.MaxOutputSize.cx),
                   long(caps.MaxOutputSize.cy), caps.OutputGranularityX, caps.OutputGranularityY);
        addRateVariants(*mt, caps.MinFrameInterval, caps.MaxFrameInterval, list);
        DeleteMediaType(mt);
    }
    return S_OK;
}

namespace {
bool acceptAudioType(int index, const AM_MEDIA_TYPE& mt, std::vector<AudioMediaTypePtr>& list)
{
    if (mt.majortype != MEDIATYPE_Audio) {
        captureLog("[%i] media type majortype != MEDIATYPE_Audio", index);
        return false;
    }
    WAVEFORMATEX wf;
    if (mt.formattype != FORMAT_WaveFormatEx || !mt.pbFormat || mt.cbFormat < sizeof wf ||
        (std::memcpy(&wf, mt.pbFormat, sizeof wf), wf.wFormatTag != WAVE_FORMAT_PCM)) {
        captureLog("[%i] media type formattype != FORMAT_WaveFormatEx PCM Audio", index);
        return false;
    }
    auto a = std::make_shared<AudioMediaType>();
    a->channels = wf.nChannels;
    a->sampleRate = int(wf.nSamplesPerSec);
    a->avgBytesPerSecond = int(wf.nAvgBytesPerSec);
    a->bitsPerSample = wf.wBitsPerSample;
    a->blockAlign = wf.nBlockAlign;
    a->formatTag = wf.wFormatTag;
    captureLog("[%i] %s", index, a->text().c_str());
    list.push_back(a);
    return true;
}

Pin* firstCaptureOutput(const std::shared_ptr<Filter>& filter)
{
    for (const auto& pin : filter->pins())
        if (pin->direction() == PINDIR_OUTPUT && isCapturePin(*pin))
            return pin.get();
    return nullptr;
}
} // namespace

HRESULT GetAllCompatibleFormatsAudio(IAMStreamConfig& config, std::vector<AudioMediaTypePtr>& list)
{
    int count = 0, size = 0;
    HRESULT hr = config.GetNumberOfCapabilities(&count, &size);
    if (FAILED(hr))
        return hr;
    if (size != int(sizeof(AUDIO_STREAM_CONFIG_CAPS)))
        return E_FAIL;
    for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        AUDIO_STREAM_CONFIG_CAPS caps;
        if (config.GetStreamCaps(i, &mt, reinterpret_cast<std::uint8_t*>(&caps)) != S_OK || !mt)
            continue;
        captureLog("[%i] min channels (%i), max channels (%i), granularity (%i)", i, int(caps.MinimumChannels),
                   int(caps.MaximumChannels), int(caps.ChannelsGranularity));
        captureLog("[%i] min bps (%i), max bps (%i), granularity (%i)", i, int(caps.MinimumBitsPerSample),
                   int(caps.MaximumBitsPerSample), int(caps.BitsPerSampleGranularity));
        captureLog("[%i] min freq (%i), max freq (%i), granularity (%i)", i, int(caps.MinimumSampleFrequency),
                   int(caps.MaximumSampleFrequency), int(caps.SampleFrequencyGranularity));
        acceptAudioType(i, *mt, list);
        DeleteMediaType(mt);
    }
    return S_OK;
}

HRESULT listPinVideoTypes(const std::shared_ptr<Filter>& filter, std::vector<MediaTypePtr>& list)
{
    captureLog("Pin info:");
    Pin* pin = firstCaptureOutput(filter);
    if (!pin)
        return E_FAIL;
    std::vector<MediaType> types;
    pin->enumMediaTypes(types);
    for (const auto& t : types) {
        if (t->majortype != MEDIATYPE_Video || t->formattype != FORMAT_VideoInfo)
            continue;
        auto mt = std::make_shared<DShowMediaType>(t.get());
        captureLog("Media type: %s", mt->GetName().c_str());
        list.push_back(mt);
    }
    return S_OK;
}

HRESULT listPinAudioTypes(const std::shared_ptr<Filter>& filter, std::vector<AudioMediaTypePtr>& list)
{
    captureLog("Pin info:");
    Pin* pin = firstCaptureOutput(filter);
    if (!pin)
        return E_FAIL;
    std::vector<MediaType> types;
    pin->enumMediaTypes(types);
    int i = 0;
    for (const auto& t : types)
        acceptAudioType(i++, t.get(), list);
    return S_OK;
}

HRESULT listVideoFormats(const std::shared_ptr<Filter>& filter, std::vector<MediaTypePtr>& list)
{
    if (!filter)
        return E_POINTER;
    IAMStreamConfig* config = nullptr;
    if (SUCCEEDED(getStreamConfig(filter, false, config)) && SUCCEEDED(GetAllCompatibleFormats(*config, list)))
        return S_OK;
    return listPinVideoTypes(filter, list);
}

HRESULT listAudioFormats(const std::shared_ptr<Filter>& filter, std::vector<AudioMediaTypePtr>& list)
{
    if (!filter)
        return E_POINTER;
    IAMStreamConfig* config = nullptr;
    if (SUCCEEDED(getStreamConfig(filter, true, config)) && SUCCEEDED(GetAllCompatibleFormatsAudio(*config, list)))
        return S_OK;
    return listPinAudioTypes(filter, list);
}
