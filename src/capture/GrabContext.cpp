#include "capture/GrabContext.h"

#include "capture/CaptureEnvironment.h"
#include "capture/cards/AjaDevice.h"
#include "capture/cards/BMDevice.h"
#include "capture/cards/CardCommon.h"
#include "platform/dshow/cards/CardInterfaces.h"
#include "platform/dshow/CoCreate.h"
#include "platform/dshow/DeviceEnumerator.h"
#include "platform/dshow/camcorders/CamcorderTypes.h"

void GrabContext::reset()
{
    // The graph stops before anything it holds goes away, so no streaming thread outlives
    // the objects it calls.
    if (pGraph)
        pGraph->Stop();
    crossbar.reset();
    psiParser.reset();
    hdAudioPin = nullptr;
    hdVideoPin = nullptr;
    demultiplexer.reset();
    dvSplitter.reset();
    dvDecoder.reset();
    pME.reset();
    mjpgDecoder.reset();
    aviDecoder.reset();
    videoNullRenderer.reset();
    audioNullRenderer.reset();
    audioGrabber.reset();
    pVideoGrabber.reset();
    audioSource.reset();
    pSource.reset();
    captureBuilder.reset();
    pGraph.reset();
}

HRESULT GetCapDevice(const CaptureDeviceInfo& device, std::shared_ptr<Filter>& out, const GUID& category)
{
    out.reset();
    std::shared_ptr<SystemDeviceEnum> devEnum;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, devEnum);
    if (FAILED(hr))
        return hr;
    std::vector<std::shared_ptr<Moniker>> monikers;
    hr = devEnum->CreateClassEnumerator(category, monikers);
    if (FAILED(hr))
        return hr;
    if (hr != S_OK)
        return E_FAIL;
    for (const auto& moniker : monikers) {
        const PropertyBag* bag = nullptr;
        if (FAILED(moniker->BindToStorage(&bag)))
            continue;
        std::string friendly, path;
        bag->Read("FriendlyName", friendly);
        if (FAILED(bag->Read("DevicePath", path)) || path.empty())
            path = friendly;
        if (path != device.deviceId)
            continue;
        std::shared_ptr<Filter> filter;
        if (SUCCEEDED(moniker->BindToObject(filter)) && filter) {
            out = filter;
            return S_OK;
        }
    }
    return E_FAIL;
}

bool isCapturePin(Pin& pin)
{
    GUID category = GUID_NULL;
    std::uint32_t returned = 0;
    return SUCCEEDED(pin.Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, &category, sizeof category, &returned)) &&
           category == PIN_CATEGORY_CAPTURE;
}

bool pinOffersWaveFormat(const Pin& pin)
{
    std::vector<MediaType> types;
    pin.enumMediaTypes(types);
    for (const auto& t : types)
        if (t->formattype == FORMAT_WaveFormatEx)
            return true;
    return false;
}

HRESULT getStreamConfig(const std::shared_ptr<Filter>& filter, bool wantAudio, IAMStreamConfig*& out)
{
    out = nullptr;
    if (!filter)
        return E_FAIL;
    for (const auto& pin : filter->pins()) {
        if (wantAudio && !pinOffersWaveFormat(*pin))
            continue;
        if (!isCapturePin(*pin))
            continue;
        // The stream configuration of a capture pin is its filter's.
        out = dynamic_cast<IAMStreamConfig*>(&pin->filter());
        return out ? S_OK : E_NOINTERFACE;
    }
    return E_FAIL;
}

HRESULT GetStreamFormat(const std::shared_ptr<Filter>& filter, AM_MEDIA_TYPE& out, bool wantAudio)
{
    IAMStreamConfig* config = nullptr;
    HRESULT hr = getStreamConfig(filter, wantAudio, config);
    if (FAILED(hr))
        return hr;
    AM_MEDIA_TYPE* mt = nullptr;
    hr = config->GetFormat(&mt);
    if (FAILED(hr))
        return hr;
    FreeMediaType(out);
    hr = CopyMediaType(&out, mt);
    DeleteMediaType(mt);
    return hr;
}

HRESULT SetStreamFormat(const std::shared_ptr<Filter>& filter, const AM_MEDIA_TYPE& mt, bool wantAudio)
{
    IAMStreamConfig* config = nullptr;
    const HRESULT hr = getStreamConfig(filter, wantAudio, config);
    return FAILED(hr) ? hr : config->SetFormat(&mt);
}

namespace {
HRESULT insertDecoder(GrabContext& ctx, Pin*& sourcePin, const GUID& classId, const char* name,
                      std::shared_ptr<Filter>& slot, bool logged)
{
    std::shared_ptr<Filter> decoder;
    HRESULT hr = CoCreateInstance(classId, decoder);
    if (FAILED(hr)) {
        if (logged)
            captureLog("AddMJPGDecompressor: Can't create MJPG decompressor, hr = %u", unsigned(hr));
        return hr;
    }
    hr = ctx.pGraph->AddFilter(decoder, name);
    if (FAILED(hr)) {
        if (logged)
            captureLog("AddMJPGDecompressor: Can't add MJPG decompressor to the graph, hr = %u", unsigned(hr));
        return hr;
    }
    hr = ctx.pGraph->Connect(sourcePin, getInPin(decoder, 0));
    if (FAILED(hr)) {
        if (logged)
            captureLog("AddMJPGDecompressor: Can't connect MJPG decompressor with capture source, hr = %u", unsigned(hr));
        ctx.pGraph->RemoveFilter(decoder);
        return hr;
    }
    slot = decoder;
    sourcePin = getOutPin(decoder, 0);
    return S_OK;
}
} // namespace

HRESULT AddMJPGDecompressor(GrabContext& ctx, Pin*& sourcePin)
{
    return insertDecoder(ctx, sourcePin, CLSID_MjpegDec, "MJPG Decompressor", ctx.mjpgDecoder, true);
}

HRESULT addAviDecompressor(GrabContext& ctx, Pin*& sourcePin)
{
    return insertDecoder(ctx, sourcePin, CLSID_AVIDec, "AVI Decompressor", ctx.aviDecoder, false);
}

namespace {
template <class Accepts> Pin* findOutputOffering(const std::shared_ptr<Filter>& filter, const GUID& major, Accepts accepts)
{
    if (!filter)
        return nullptr;
    for (const auto& pin : filter->pins()) {
        if (pin->direction() != PINDIR_OUTPUT)
            continue;
        std::vector<MediaType> types;
        pin->enumMediaTypes(types);
        for (const auto& t : types)
            if (t->majortype == major && accepts(t->subtype))
                return pin.get();
    }
    return nullptr;
}
} // namespace

Pin* findDvPin(const std::shared_ptr<Filter>& filter, const GUID& majorType)
{
    return findOutputOffering(filter, majorType, isDvSubtype);
}

Pin* findMpeg2StreamPin(const std::shared_ptr<Filter>& filter)
{
    return findOutputOffering(filter, MEDIATYPE_Stream, [](const GUID& s) {
        return s == MEDIASUBTYPE_MPEG2_UDCR_TRANSPORT || s == MEDIASUBTYPE_MPEG2_PROGRAM ||
               s == MEDIASUBTYPE_MPEG2_TRANSPORT || s == MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE;
    });
}

bool isOspreyFilter(const std::shared_ptr<Filter>& filter)
{
    return cards::queryCardInterface<IOspreyDevice>(filter, "QueryInterface:IOspreyDevice") != nullptr;
}

bool isAjaFilter(const std::shared_ptr<Filter>& filter) { return registerAjaFilter(filter); }

bool isDeckLinkFilter(const std::shared_ptr<Filter>& filter)
{
    if (!hasDeckLinkControl(filter))
        return false;
    registerBMFilter(filter);
    return true;
}
bool isNativeDeckLinkFilter(const std::shared_ptr<Filter>& filter)
{
    return !capture_env::settings().directshowBlackmagic() && isDeckLinkFilter(filter);
}
