#include "capture/CGrabBitmap.h"

#include "capture/CaptureEnvironment.h"
#include "capture/cards/AjaDevice.h"
#include "capture/cards/BMDevice.h"
#include "core/PixelFormat.h"
#include "platform/dshow/CoCreate.h"
#include "platform/dshow/FaultInjection.h"

#include <cstring>

namespace {
bool isNativeSubtype(const GUID& s)
{
    return s == MEDIASUBTYPE_RGB24 || s == MEDIASUBTYPE_RGB32 || s == MEDIASUBTYPE_UYVY || s == MEDIASUBTYPE_YUY2 ||
           s == MEDIASUBTYPE_YUYV || s == MEDIASUBTYPE_IYUV || s == MEDIASUBTYPE_I420 || s == MEDIASUBTYPE_v210 ||
           s == MEDIASUBTYPE_HDYC;
}

// The MJPEG decoder's first layout, I420 (what a JPEG picture is inside), is taken: the colour
// pass takes I420, so the picture makes no trip through 24-bit RGB on its way in. A picture of
// odd size keeps the RGB road, whose rows need no pairing.
bool mjpegTakenAsI420(const AM_MEDIA_TYPE& wanted, bool mjpeg)
{
    const BITMAPINFOHEADER* bih = bitmapHeaderOf(wanted);
    return mjpeg && bih && bih->biWidth % 2 == 0 && bih->biHeight % 2 == 0;
}

HRESULT answerQuery(ISampleGrabberCB* self, const GUID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    if (iid == IID_ISampleGrabberCB || iid == IID_IUnknown) {
        *out = self;
        self->AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}
} // namespace

// ---- VideoCallback ----

VideoCallback::VideoCallback() { m_handler.SetName("VideoCallback"); }

HRESULT VideoCallback::QueryInterface(const GUID& iid, void** out) { return answerQuery(this, iid, out); }

void VideoCallback::Reset()
{
    MutexLocker lock(m_lock);
    m_width = m_height = m_pixelFormat = m_stride = 0;
    m_bottomUp = false;
    m_frameBytes = 0;
}

void VideoCallback::Start()
{
    m_lastDeviceTime = m_timeOffset = m_lastStep = 0;
    m_timeJumpCorrection = false;
    m_framesToDrop = 0;
    MutexLocker lock(m_lock);
    m_handler.Start(3);
}

void VideoCallback::Stop()
{
    MutexLocker lock(m_lock);
    m_handler.Stop();
}

void VideoCallback::useDeviceTimestampMethod()
{
    MutexLocker lock(m_lock);
    m_handler.UseDeviceTimestampMethod();
}

void VideoCallback::SetTarget(CommandTarget* target, int sourceId)
{
    MutexLocker lock(m_lock);
    m_handler.SetTarget(target, sourceId);
}

void VideoCallback::ShowNoSignalImage(const NoSignalImage* image)
{
    MutexLocker lock(m_lock);
    m_handler.SetNoSignalImage(image);
    SampleCB(-1.0, nullptr);
}

void VideoCallback::SetFormat(int width, int height, int, const GUID& subtype)
{
    MutexLocker lock(m_lock);
    m_width = width;
    m_height = height < 0 ? -height : height;
    m_bottomUp = false;
    const int w = width > 0 ? width : 0;
    if (subtype == MEDIASUBTYPE_RGB24) {
        m_pixelFormat = PixelRGB24;
        m_stride = (w * 3 + 3) & ~3;
        m_bottomUp = height > 0;
    } else if (subtype == MEDIASUBTYPE_RGB32 || subtype == MEDIASUBTYPE_ARGB32) {
        m_pixelFormat = PixelRGB32;
        m_stride = w * 4;
        m_bottomUp = height > 0;
    } else if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_YUYV) {
        // YUYV has the byte order of YUY2.
        m_pixelFormat = PixelYUVS422;
        m_stride = w * 2;
    } else if (subtype == MEDIASUBTYPE_UYVY) {
        m_pixelFormat = PixelUYVY;
        m_stride = w * 2;
    } else if (isFourccGuid(subtype) && std::memcmp(&subtype, "HDYC", 4) == 0) {
        m_pixelFormat = PixelHDYC;
        m_stride = w * 2;
    } else if (subtype == MEDIASUBTYPE_v210 || subtype == MEDIASUBTYPE_v210_alt) {
        m_pixelFormat = PixelV210;
        m_stride = ((w + 47) / 48) * 128;
    } else if (subtype == MEDIASUBTYPE_IYUV || subtype == MEDIASUBTYPE_I420) {
        m_pixelFormat = PixelYUV12;
        m_stride = w;
    } else {
        m_pixelFormat = PixelNone;
        m_stride = 0;
    }
    m_frameBytes = std::size_t(m_stride) * std::size_t(m_height);
    if (m_pixelFormat == PixelYUV12)
        m_frameBytes += 2 * (std::size_t((w + 1) / 2) * std::size_t((m_height + 1) / 2));
}

double VideoCallback::correctTime(double t)
{
    if (!m_timeJumpCorrection)
        return t;
    const double step = t - m_lastDeviceTime;
    if (step > 10.0)
        m_timeOffset = step - m_lastStep;
    else
        m_lastStep = step;
    m_lastDeviceTime = t;
    return t - m_timeOffset;
}

HRESULT VideoCallback::SampleCB(double t, MediaSample* sample)
{
    t = correctTime(t);
    std::uint8_t* buffer = nullptr;
    long length = 0;
    if (sample) {
        AM_MEDIA_TYPE* mt = nullptr;
        if (sample->GetMediaType(&mt) == S_OK && mt) {
            if (const BITMAPINFOHEADER* bih = bitmapHeaderOf(*mt))
                SetFormat(bih->biWidth, bih->biHeight, int(bih->biSizeImage), mt->subtype);
            DeleteMediaType(mt);
        }
        if (FAILED(sample->GetPointer(&buffer)) || !buffer)
            return E_POINTER;
        length = sample->GetActualDataLength();
        // A sample must hold the whole frame of its format (all three planes for I420).
        MutexLocker lock(m_lock);
        if (length < 0 || std::size_t(length) < m_frameBytes)
            return E_POINTER;
    }
    if (m_framesToDrop > 0) {
        --m_framesToDrop;
        return E_FAIL;
    }
    const double timeMs = t * 1000.0;
    MutexLocker lock(m_lock);
    m_handler.OnFirstSample(timeMs);
    if (!m_handler.HasTarget())
        return E_OUTOFMEMORY;
    const int delivered = sample && m_pixelFormat == PixelYUV12 ? int(m_frameBytes) : int(length);
    m_handler.SampleCB(timeMs, delivered, buffer, m_width, m_height, m_pixelFormat, m_stride, m_bottomUp, nullptr);
    return S_OK;
}

// ---- AudioCallback ----

AudioCallback::AudioCallback() { m_handler.SetName("AudioCallback"); }

HRESULT AudioCallback::QueryInterface(const GUID& iid, void** out) { return answerQuery(this, iid, out); }

void AudioCallback::SetFormat(int channels, int rate, int bits)
{
    std::lock_guard<std::mutex> lock(m_formatLock);
    m_channels = channels;
    m_rate = rate;
    m_sampleFormat = bits == 8 ? 0 : bits == 16 ? 2 : bits == 24 ? 4 : bits == 32 ? 6 : 10;
}

void AudioCallback::SetChannelPairEnabled(bool on)
{
    MutexLocker lock(m_sampleLock);
    m_handler.SetChannelPairEnabled(on);
}

void AudioCallback::Start()
{
    MutexLocker lock(m_sampleLock);
    m_handler.Start(3);
}

void AudioCallback::Stop()
{
    MutexLocker lock(m_sampleLock);
    m_handler.Stop();
}

void AudioCallback::useDeviceTimestampMethod()
{
    MutexLocker lock(m_sampleLock);
    m_handler.UseDeviceTimestampMethod();
}

void AudioCallback::SetTarget(CommandTarget* target, int sourceId)
{
    MutexLocker lock(m_sampleLock);
    m_handler.SetTarget(target, sourceId);
}

void AudioCallback::SetVolume(int volume, bool mute)
{
    MutexLocker lock(m_sampleLock);
    m_handler.SetVolume(volume, mute);
}

void AudioCallback::SetChannelPair(int left, int right)
{
    MutexLocker lock(m_sampleLock);
    m_handler.SetChannelPair(left, right);
}

void AudioCallback::GetChannelPair(int& left, int& right)
{
    MutexLocker lock(m_sampleLock);
    m_handler.GetChannelPair(left, right);
}

HRESULT AudioCallback::SampleCB(double t, MediaSample* sample)
{
    if (!sample)
        return E_POINTER;
    AM_MEDIA_TYPE* mt = nullptr;
    const HRESULT typeResult = sample->GetMediaType(&mt);
    if (FAILED(typeResult))
        return E_FAIL;
    if (mt) {
        if (mt->formattype == FORMAT_WaveFormatEx && mt->subtype == MEDIASUBTYPE_PCM && mt->pbFormat &&
            mt->cbFormat >= sizeof(WAVEFORMATEX)) {
            WAVEFORMATEX wf;
            std::memcpy(&wf, mt->pbFormat, sizeof wf);
            SetFormat(wf.nChannels, int(wf.nSamplesPerSec), wf.wBitsPerSample);
        }
        DeleteMediaType(mt);
    }
    if (!enabled())
        return E_FAIL;
    const double timeMs = t * 1000.0;
    std::uint8_t* buffer = nullptr;
    if (FAILED(sample->GetPointer(&buffer)))
        return E_POINTER;
    const long length = sample->GetActualDataLength();
    if (!buffer || length <= 0)
        return E_POINTER;
    int channels, rate, format;
    {
        std::lock_guard<std::mutex> lock(m_formatLock);
        channels = m_channels;
        rate = m_rate;
        format = m_sampleFormat;
    }
    MutexLocker lock(m_sampleLock);
    m_handler.OnFirstSample(timeMs);
    if (!m_handler.HasTarget())
        return E_OUTOFMEMORY;
    m_handler.SampleCB(timeMs, int(length), buffer, channels, format, rate);
    return S_OK;
}

// ---- CGrabBitmap ----

CGrabBitmap::CGrabBitmap() : m_cardAudio(cardConfiguratorAudio()) {}
CGrabBitmap::~CGrabBitmap() { m_ctx.reset(); }

HRESULT CGrabBitmap::fail(HRESULT hr)
{
    m_ctx.reset();
    return hr;
}

HRESULT CGrabBitmap::connectNullRenderer(Pin* from)
{
    std::shared_ptr<Filter> renderer;
    HRESULT hr = CoCreateInstance(CLSID_NullRenderer, renderer);
    if (FAILED(hr)) {
        captureLog("StartGrabbingWithPreview: CLSID_NullRenderer creation failed, hr = %u", unsigned(hr));
        return hr;
    }
    hr = m_ctx.pGraph->AddFilter(renderer, "Video NullRender");
    if (FAILED(hr)) {
        captureLog("StartGrabbingWithPreview: AddFilter(\"Video NullRender\") failed, hr = %u", unsigned(hr));
        return hr;
    }
    m_ctx.videoNullRenderer = renderer;
    hr = m_ctx.pGraph->Connect(from, getInPin(renderer, 0));
    if (FAILED(hr))
        captureLog("StartGrabbingWithPreview: pGraph->Connect(pGrabOutPin, pNullInPin) failed, hr = %u", unsigned(hr));
    return hr;
}

// What the device's filter is: a DV or an HD (MPEG-2 stream) camcorder, or a card of one of
// the card families; and, once the wanted format is known, whether its pictures go through a
// decoder on their way to the grabber.
struct CGrabBitmap::SourceShape {
    Pin* dvPin = nullptr;      // interleaved DV
    Pin* dvVideoPin = nullptr; // DV video alone
    Pin* mpeg2Pin = nullptr;
    bool isDv = false;
    bool isHd = false;
    bool osprey = false;
    bool aja = false;
    bool deckLink = false;
    bool convert = false; // the grabber takes a converted picture
    bool mjpeg = false;   // through the MJPEG decoder
};

HRESULT CGrabBitmap::StartGrabbingWithPreview(const CaptureDeviceInfo& device, AM_MEDIA_TYPE* wanted)
{
    if (!wanted)
        return E_POINTER;
    m_startDeadline = capture_env::now() + m_startBudgetMs;
    m_audio.Start();
    m_video.Start();
    m_ctx.reset();

    // Each step answers S_OK to go on, or the code the start fails with.
    std::shared_ptr<SampleGrabber> grabber;
    HRESULT hr = openSource(device, grabber);
    if (hr != S_OK)
        return fail(hr);
    SourceShape shape = examineSource();
    if ((hr = buildGraph()) != S_OK || (hr = buildSourceBranches(device, shape)) != S_OK ||
        (hr = addGrabber(grabber, *wanted)) != S_OK)
        return fail(hr);
    shape.convert = !isNativeSubtype(wanted->subtype) || shape.isDv;
    shape.mjpeg = wanted->subtype == MEDIASUBTYPE_MJPG && !shape.isDv && !shape.isHd;
    if ((hr = setFormats(grabber, *wanted, shape)) != S_OK)
        return fail(hr);
    Pin* sourcePin = shape.isDv   ? getOutPin(m_ctx.dvDecoder, 0)
                     : shape.isHd ? m_ctx.hdVideoPin
                                  : getOutPin(m_ctx.pSource, 0);
    if ((hr = addDecoder(shape, sourcePin)) != S_OK)
        return fail(hr);
    hr = m_probe ? connectNullRenderer(sourcePin) : connectGrabber(grabber, shape, sourcePin);
    if (FAILED(hr) || (hr = runGraph(device)) != S_OK)
        return fail(hr);
    if (shape.isHd && !m_probe && (hr = takeDecoderOutput(grabber, sourcePin)) != S_OK)
        return fail(hr);
    return S_OK;
}

HRESULT CGrabBitmap::openSource(const CaptureDeviceInfo& device, std::shared_ptr<SampleGrabber>& grabber)
{
    if (!m_probe) {
        HRESULT hr = CoCreateInstance(CLSID_SampleGrabber, grabber);
        if (FAILED(hr)) {
            captureLog("StartGrabbingWithPreview: CLSID_SampleGrabber creation failed, hr = %u", unsigned(hr));
            return E_FAIL;
        }
        m_ctx.pVideoGrabber = grabber;
    }
    HRESULT hr = GetCapDevice(device, m_ctx.pSource, CLSID_VideoInputDeviceCategory);
    if (FAILED(hr)) {
        captureLog("StartGrabbingWithPreview: GetCapDevice() failed, hr = %u", unsigned(hr));
        return E_FAIL;
    }
    return S_OK;
}

CGrabBitmap::SourceShape CGrabBitmap::examineSource()
{
    SourceShape shape;
    shape.dvPin = findDvPin(m_ctx.pSource, MEDIATYPE_Interleaved);
    shape.dvVideoPin = shape.dvPin ? nullptr : findDvPin(m_ctx.pSource, MEDIATYPE_Video);
    shape.isDv = shape.dvPin || shape.dvVideoPin;
    shape.osprey = isOspreyFilter(m_ctx.pSource);
    shape.aja = isAjaFilter(m_ctx.pSource);
    shape.deckLink = isDeckLinkFilter(m_ctx.pSource);
    if (shape.isDv || shape.osprey || shape.aja || shape.deckLink) {
        m_audio.useDeviceTimestampMethod();
        m_video.useDeviceTimestampMethod();
    }
    if (shape.aja)
        m_video.setFramesToDrop(5);
    if (shape.deckLink) {
        m_video.setFramesToDrop(m_deckLinkFramesToDrop);
        m_video.setTimeJumpCorrection(true);
    }
    captureLog("StartGrabbingWithPreview: is_dvcamera = %i", shape.isDv ? 1 : 0);
    shape.mpeg2Pin = shape.isDv ? nullptr : findMpeg2StreamPin(m_ctx.pSource);
    shape.isHd = shape.mpeg2Pin != nullptr;
    if (!shape.isDv)
        captureLog("StartGrabbingWithPreview: is_hdcamera = %i", shape.isHd ? 1 : 0);
    if (shape.isHd) {
        // The demultiplexer stamps the camera's pictures and sound with their presentation
        // times, one clock for both, as a camcorder's DV frames are stamped.
        m_audio.useDeviceTimestampMethod();
        m_video.useDeviceTimestampMethod();
    }
    return shape;
}

HRESULT CGrabBitmap::buildGraph()
{
    HRESULT hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, m_ctx.captureBuilder);
    if (FAILED(hr)) {
        captureLog("StartGrabbingWithPreview: CLSID_CaptureGraphBuilder2 creation failed, hr = %u", unsigned(hr));
        return E_FAIL;
    }
    hr = CoCreateInstance(CLSID_FilterGraph, m_ctx.pGraph);
    if (FAILED(hr)) {
        captureLog("StartGrabbingWithPreview: CLSID_FilterGraph creation failed, hr = %u", unsigned(hr));
        return E_FAIL;
    }
    hr = m_ctx.captureBuilder->SetFiltergraph(m_ctx.pGraph);
    if (FAILED(hr)) {
        captureLog("StartGrabbingWithPreview: SetFiltergraph failed, hr = %u", unsigned(hr));
        return hr;
    }
    m_ctx.hr = m_ctx.pGraph->AddFilter(m_ctx.pSource, "Source");
    if (FAILED(m_ctx.hr)) {
        captureLog("StartGrabbingWithPreview: AddFilter(\"Source\") failed, hr = %u", unsigned(m_ctx.hr));
        return m_ctx.hr;
    }
    std::shared_ptr<IAMCrossbar> crossbar;
    m_ctx.hr = m_ctx.captureBuilder->FindInterface(LOOK_UPSTREAM_ONLY, m_ctx.pSource, crossbar);
    if (SUCCEEDED(m_ctx.hr)) {
        m_ctx.crossbar = crossbar;
        captureLog("StartGrabbingWithPreview: FindInterface() - crossbar interface is founded");
    } else {
        captureLog("StartGrabbingWithPreview: FindInterface() - no crossbar interface found, hr = %u", unsigned(m_ctx.hr));
        m_ctx.hr = S_OK;
    }
    return S_OK;
}

HRESULT CGrabBitmap::buildSourceBranches(const CaptureDeviceInfo& device, const SourceShape& shape)
{
    HRESULT hr = S_OK;
    if (device.typeText == capture_type::CaptureCard) {
        if (shape.aja) {
            auto card = ajaDeviceOfFilter(m_ctx.pSource);
            if (card && !card->SetOptions())
                captureLog("StartGrabbingWithPreview: ERROR Start AJA Options!!!!");
        }
        // A card whose sound cannot be built still delivers its pictures.
        ConstructCaptureCardAudioGraph(device, m_cardAudioRenderMode);
    } else if (shape.isDv) {
        if (FAILED(hr = ConstructDvCamGraph(shape.dvPin, shape.dvVideoPin))) {
            captureLog("StartGrabbingWithPreview: ConstructDvCamGraph() failed, hr = %u", unsigned(hr));
            return hr;
        }
    } else if (shape.isHd) {
        if (FAILED(hr = ConstructHDCamGraph(shape.mpeg2Pin))) {
            captureLog("StartGrabbingWithPreview: ConstructHDCamGraph() failed, hr = %u", unsigned(hr));
            return hr;
        }
    } else if (Pin* sound = m_ctx.audioBranches ? findPinByMajorType(m_ctx.pSource, MEDIATYPE_Audio) : nullptr) {
        // A camera with a sound pin of its own: like a card's, its sound does not stop the video.
        if (FAILED(hr = ConstructOwnSoundGraph(sound)))
            captureLog("StartGrabbingWithPreview: ConstructOwnSoundGraph() failed, hr = %u", unsigned(hr));
    }
    return S_OK;
}

HRESULT CGrabBitmap::addGrabber(const std::shared_ptr<SampleGrabber>& grabber, AM_MEDIA_TYPE& wanted)
{
    if (!m_probe) {
        const HRESULT hr = m_ctx.pGraph->AddFilter(grabber, "Sample Grabber");
        if (FAILED(hr)) {
            captureLog("StartGrabbingWithPreview: AddFilter(\"Sample Grabber\") failed, hr = %u", unsigned(hr));
            return hr;
        }
    }
    if (wanted.majortype == GUID_NULL) {
        const HRESULT hr = GetStreamFormat(m_ctx.pSource, wanted, false);
        if (FAILED(hr)) {
            captureLog("StartGrabbingWithPreview: GetStreamFormat(pSource) failed, hr = %u", unsigned(hr));
            return hr;
        }
    }
    return S_OK;
}

HRESULT CGrabBitmap::setFormats(const std::shared_ptr<SampleGrabber>& grabber, const AM_MEDIA_TYPE& wanted,
                                const SourceShape& shape)
{
    if (!m_probe) {
        AM_MEDIA_TYPE partial;
        std::memset(&partial, 0, sizeof partial);
        partial.majortype = shape.convert ? MEDIATYPE_Video : wanted.majortype;
        partial.subtype = !shape.convert                       ? wanted.subtype
                          : mjpegTakenAsI420(wanted, shape.mjpeg) ? MEDIASUBTYPE_I420
                                                                  : MEDIASUBTYPE_RGB24;
        const HRESULT hr = grabber->SetMediaType(&partial);
        if (FAILED(hr)) {
            captureLog("StartGrabbingWithPreview: pVideoGrabber->SetMediaType() failed, hr = %u", unsigned(hr));
            return hr;
        }
    }
    if (!shape.isDv && !shape.isHd && !shape.aja && !shape.deckLink) {
        const HRESULT hr = SetStreamFormat(m_ctx.pSource, wanted, false);
        if (FAILED(hr)) {
            captureLog("StartGrabbingWithPreview: SetStreamFormat(pSource) failed, hr = %u", unsigned(hr));
            return hr;
        }
    }
    return S_OK;
}

HRESULT CGrabBitmap::addDecoder(const SourceShape& shape, Pin*& sourcePin)
{
    if (shape.mjpeg) {
        const HRESULT hr = AddMJPGDecompressor(m_ctx, sourcePin);
        if (FAILED(hr))
            return hr;
        captureLog("StartGrabbingWithPreview: MJPG decoder is activated");
    } else if (!shape.isDv && !shape.isHd && shape.convert) {
        addAviDecompressor(m_ctx, sourcePin);
    }
    return S_OK;
}

HRESULT CGrabBitmap::connectGrabber(const std::shared_ptr<SampleGrabber>& grabber, const SourceShape& shape,
                                    Pin* sourcePin)
{
    HRESULT hr = m_ctx.pGraph->Connect(sourcePin, getInPin(grabber, 0));
    if (FAILED(hr)) {
        captureLog("StartGrabbingWithPreview: pGraph->Connect(pSourcePin, pGrabPin) failed, hr = %u", unsigned(hr));
        return hr;
    }
    hr = connectNullRenderer(getOutPin(grabber, 0));
    if (FAILED(hr))
        return hr;
    m_video.Reset();
    if (FAILED(hr = grabber->SetBufferSamples(false))) {
        captureLog("StartGrabbingWithPreview: SetBufferSamples() failed, hr = %u", unsigned(hr));
        return hr;
    }
    if (FAILED(hr = grabber->SetOneShot(false))) {
        captureLog("StartGrabbingWithPreview: SetOneShot() failed, hr = %u", unsigned(hr));
        return hr;
    }
    if (FAILED(hr = grabber->SetCallback(&m_video, 0))) {
        captureLog("StartGrabbingWithPreview: SetCallback() failed, hr = %u", unsigned(hr));
        return hr;
    }
    if (!shape.isHd) {
        AM_MEDIA_TYPE connected;
        std::memset(&connected, 0, sizeof connected);
        hr = grabber->GetConnectedMediaType(&connected);
        if (FAILED(hr)) {
            captureLog("StartGrabbingWithPreview: GetConnectedMediaType() failed, hr = %u", unsigned(hr));
            return hr;
        }
        // Read by the block's own format type: VIDEOINFOHEADER2 puts the bitmap header
        // 24 bytes further on.
        if (const BITMAPINFOHEADER* bih = bitmapHeaderOf(connected))
            m_video.SetFormat(bih->biWidth, bih->biHeight, int(bih->biSizeImage), connected.subtype);
        FreeMediaType(connected);
    }
    return S_OK;
}

HRESULT CGrabBitmap::runGraph(const CaptureDeviceInfo& device)
{
    std::shared_ptr<IMediaEventEx> events = std::dynamic_pointer_cast<IMediaEventEx>(m_ctx.pGraph);
    if (const HRESULT fault = dshow::injectedFault("QueryInterface:IMediaEventEx"); FAILED(fault) || !events) {
        const HRESULT hr = FAILED(fault) ? fault : E_NOINTERFACE;
        captureLog("StartGrabbingWithPreview: pGraph->QueryInterface(pME) failed, hr = %u", unsigned(hr));
        return hr;
    }
    m_ctx.pME = events;
    const HRESULT hr = m_ctx.pGraph->Run();
    if (hr != S_OK && hr != S_FALSE) {
        captureLog("StartGrabbingWithPreview: pControl->Run() failed, hr = %u", unsigned(hr));
        return hr;
    }
    if (device.typeText != capture_type::CaptureCard) {
        // A camcorder in a mode other than play is put in play.
        auto ext = queryInterface<IAMExtDevice>(m_ctx.pSource);
        auto transport = queryInterface<IAMExtTransport>(m_ctx.pSource);
        long type = 0, mode = 0;
        if (ext && transport && SUCCEEDED(ext->GetCapability(ED_DEVCAP_DEVICE_TYPE, &type, nullptr)) &&
            type == ED_DEVTYPE_VCR && SUCCEEDED(transport->get_Mode(&mode)) && mode != ED_MODE_PLAY) {
            const HRESULT play = transport->put_Mode(ED_MODE_PLAY);
            if (FAILED(play))
                captureLog("StartGrabbingWithPreview: SetTransportPlayMode() failed, hr = %u", unsigned(play));
        }
    }
    return S_OK;
}

HRESULT CGrabBitmap::takeDecoderOutput(const std::shared_ptr<SampleGrabber>& grabber, Pin* sourcePin)
{
    // The decoder knows its real output once the stream ran; the grabber takes it.
    m_ctx.pGraph->Stop();
    AM_MEDIA_TYPE real;
    std::memset(&real, 0, sizeof real);
    HRESULT hr = sourcePin->ConnectionMediaType(&real);
    if (FAILED(hr)) {
        captureLog("StartGrabbingWithPreview: pSourcePin->ConnectionMediaType() failed, hr = %u", unsigned(hr));
        return hr;
    }
    std::vector<MediaType> offered;
    sourcePin->enumMediaTypes(offered);
    hr = m_ctx.pGraph->ReconnectEx(getInPin(grabber, 0), offered.empty() ? &real : &offered.front().get());
    FreeMediaType(real);
    if (FAILED(hr)) {
        captureLog("StartGrabbingWithPreview: ReconnectEx() failed, hr = %u", unsigned(hr));
        return hr;
    }
    AM_MEDIA_TYPE connected;
    std::memset(&connected, 0, sizeof connected);
    if (FAILED(hr = grabber->GetConnectedMediaType(&connected))) {
        captureLog("StartGrabbingWithPreview: GetConnectedMediaType() failed, hr = %u", unsigned(hr));
        return hr;
    }
    FreeMediaType(connected);
    hr = m_ctx.pGraph->Run();
    if (hr != S_OK && hr != S_FALSE) {
        captureLog("StartGrabbingWithPreview: pControl->Run() failed, hr = %u", unsigned(hr));
        return hr;
    }
    return S_OK;
}

void CGrabBitmap::StopGrabbing()
{
    // The graph stops first, so no streaming thread is inside a handler when it stops.
    if (m_ctx.pGraph) {
        m_ctx.pGraph->Stop();
        m_ctx.reset();
    } else {
        captureLog("StopGrabbing: ctx.pGraph == NULL");
    }
    m_audio.Stop();
    m_video.Stop();
}

bool CGrabBitmap::GetDroppedFrameCounts(int& dropped, int& notDropped)
{
    dropped = notDropped = 0;
    auto counters = queryInterface<IAMDroppedFrames>(m_ctx.pSource);
    if (!counters)
        return false;
    bool ok = true;
    long value = 0;
    if (counters->GetNumDropped(&value) == S_OK)
        dropped = int(value);
    else
        ok = false;
    if (counters->GetNumNotDropped(&value) == S_OK)
        notDropped = int(value);
    else
        ok = false;
    return ok;
}
