// The DV camcorder and HD camera branches of the capture graph: the decoders between the
// camera's stream pin and the video sample grabber, and the sound through the audio grabber.
#include "capture/CGrabBitmap.h"

#include "capture/CaptureEnvironment.h"
#include "platform/dshow/CoCreate.h"
#include "platform/dshow/FaultInjection.h"
#include "platform/dshow/camcorders/CamcorderTypes.h"

#include <algorithm>
#include <cstring>

namespace {
// The longest single wait for a graph event; the branch's deadline bounds the sum.
constexpr long kEventSliceMs = 100;
constexpr double kSettleMs = 2000.0;

// Elementary-stream PIDs: 0x0000..0x000F are reserved for the tables, 0x1FFF is the null
// packet.
bool isElementaryPid(std::uint16_t pid) { return pid >= 0x0010 && pid <= 0x1FFE; }

// Audio grabber at the end of a camera branch: PCM from `from`, its connected format handed to
// the audio callback, then on to the null renderer.
HRESULT addAudioGrabber(GrabContext& ctx, AudioCallback& callback, Pin* from)
{
    std::shared_ptr<SampleGrabber> grabber;
    HRESULT hr = CoCreateInstance(CLSID_SampleGrabber, grabber);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = ctx.pGraph->AddFilter(grabber, "Sound Sample Grabber")))
        return hr;
    ctx.audioGrabber = grabber;
    AM_MEDIA_TYPE partial;
    std::memset(&partial, 0, sizeof partial);
    partial.majortype = MEDIATYPE_Audio;
    partial.subtype = MEDIASUBTYPE_PCM;
    if (FAILED(hr = grabber->SetMediaType(&partial)))
        return hr;
    if (FAILED(hr = ctx.pGraph->Connect(from, getInPin(grabber, 0))))
        return hr;
    if (FAILED(hr = armAudioGrabber(*grabber, callback)))
        return hr;
    return ctx.pGraph->Connect(getOutPin(grabber, 0), getInPin(ctx.audioNullRenderer, 0));
}

HRESULT addAudioNullRenderer(GrabContext& ctx)
{
    std::shared_ptr<Filter> renderer;
    HRESULT hr = CoCreateInstance(CLSID_NullRenderer, renderer);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = ctx.pGraph->AddFilter(renderer, "NullRender")))
        return hr;
    ctx.audioNullRenderer = renderer;
    return S_OK;
}

// The video type of the demultiplexer's "Video Pin": MPEG-1 payload without a block, or
// MPEG-2 video with its MPEG2VIDEOINFO (an NTSC main-profile stream; the decoder learns the
// real picture size from the stream).
MediaType hdVideoPinType(std::uint8_t streamType)
{
    MediaType mt;
    mt->majortype = MEDIATYPE_Video;
    mt->bTemporalCompression = 0;
    if (streamType == 1) {
        mt->subtype = MEDIASUBTYPE_MPEG1Payload;
        return mt;
    }
    static const std::uint8_t kSequenceHeader[] = {
        0x00, 0x00, 0x01, 0xb3, 0x2d, 0x01, 0xe0, 0x24, 0x09, 0xc4, 0x23, 0x81, 0x10, 0x11, 0x11, 0x12, 0x12, 0x12,
        0x13, 0x13, 0x13, 0x13, 0x14, 0x14, 0x14, 0x14, 0x14, 0x15, 0x15, 0x15, 0x15, 0x15, 0x15, 0x16, 0x16, 0x16,
        0x16, 0x16, 0x16, 0x16, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x18, 0x18, 0x18, 0x19, 0x18, 0x18,
        0x18, 0x19, 0x1a, 0x1a, 0x1a, 0x1a, 0x19, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b, 0x1c, 0x1c, 0x1c, 0x1c, 0x1e, 0x1e,
        0x1e, 0x1f, 0x1f, 0x21, 0x00, 0x00, 0x01, 0xb5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00};
    static_assert(sizeof kSequenceHeader == 86);
    constexpr std::size_t kBlock = sizeof(VIDEOINFOHEADER2) + 5 * 4 + sizeof kSequenceHeader;
    static_assert(kBlock == 218);
    VIDEOINFOHEADER2 vih;
    std::memset(&vih, 0, sizeof vih);
    vih.rcSource = RECT32{0, 0, 720, 480};
    vih.dwBitRate = 4000000;
    vih.AvgTimePerFrame = 333667;
    vih.dwPictAspectRatioX = 4;
    vih.dwPictAspectRatioY = 3;
    vih.bmiHeader.biSize = 40;
    vih.bmiHeader.biWidth = 720;
    vih.bmiHeader.biHeight = 480;
    vih.bmiHeader.biXPelsPerMeter = 2000;
    vih.bmiHeader.biYPelsPerMeter = 53031;
    const std::uint32_t tail[5] = {455832, sizeof kSequenceHeader, 2, 2, 0}; // time code, length, profile, level, flags
    mt->subtype = MEDIASUBTYPE_MPEG2_VIDEO;
    mt->formattype = FORMAT_MPEG2Video;
    mt->cbFormat = kBlock;
    mt->pbFormat = static_cast<std::uint8_t*>(CoTaskMemAlloc(kBlock));
    std::memcpy(mt->pbFormat, &vih, sizeof vih);
    std::memcpy(mt->pbFormat + sizeof vih, tail, sizeof tail);
    std::memcpy(mt->pbFormat + sizeof vih + sizeof tail, kSequenceHeader, sizeof kSequenceHeader);
    return mt;
}

// The 40-byte MPEG-1 audio block of the demultiplexer's "Audio Pin".
MediaType hdAudioPinType(std::uint8_t streamType)
{
    struct MpegAudioFormat {
        WAVEFORMATEX wfx;
        std::uint16_t fwHeadLayer;
        std::uint32_t dwHeadBitrate;
        std::uint16_t fwHeadMode, fwHeadModeExt, wHeadEmphasis, fwHeadFlags;
        std::uint32_t dwPTSLow, dwPTSHigh;
    } __attribute__((packed));
    static_assert(sizeof(MpegAudioFormat) == 40);
    MpegAudioFormat f;
    std::memset(&f, 0, sizeof f);
    f.wfx.wFormatTag = 0x0050;
    f.wfx.nChannels = 2;
    f.wfx.nSamplesPerSec = 48000;
    f.wfx.nAvgBytesPerSec = 32000;
    f.wfx.nBlockAlign = 3;
    f.wfx.cbSize = 22;
    f.fwHeadLayer = 2;
    f.dwHeadBitrate = 256000;
    f.fwHeadMode = 1;
    f.fwHeadModeExt = 1;
    f.wHeadEmphasis = 1;
    f.fwHeadFlags = 0x001C;
    MediaType mt;
    mt->majortype = MEDIATYPE_Audio;
    mt->subtype = streamType == 3 ? MEDIASUBTYPE_MPEG1Payload : MEDIASUBTYPE_MPEG2_AUDIO;
    mt->bTemporalCompression = 0;
    mt->formattype = FORMAT_WaveFormatEx;
    mt->cbFormat = sizeof f;
    mt->pbFormat = static_cast<std::uint8_t*>(CoTaskMemAlloc(sizeof f));
    std::memcpy(mt->pbFormat, &f, sizeof f);
    return mt;
}
} // namespace

HRESULT CGrabBitmap::ConstructOwnSoundGraph(Pin* soundPin)
{
    GrabContext& ctx = m_ctx;
    if (!soundPin)
        return E_POINTER;
    const HRESULT hr = addAudioNullRenderer(ctx);
    return FAILED(hr) ? hr : addAudioGrabber(ctx, m_audio, soundPin);
}

HRESULT armAudioGrabber(SampleGrabber& grabber, AudioCallback& callback)
{
    AM_MEDIA_TYPE connected;
    std::memset(&connected, 0, sizeof connected);
    HRESULT hr = grabber.GetConnectedMediaType(&connected);
    if (FAILED(hr))
        return hr;
    if (connected.formattype == FORMAT_WaveFormatEx && connected.pbFormat && connected.cbFormat >= sizeof(WAVEFORMATEX)) {
        WAVEFORMATEX wf;
        std::memcpy(&wf, connected.pbFormat, sizeof wf);
        callback.SetFormat(wf.nChannels, int(wf.nSamplesPerSec), wf.wBitsPerSample);
    }
    FreeMediaType(connected);
    if (FAILED(hr = grabber.SetBufferSamples(true)) || FAILED(hr = grabber.SetOneShot(false)) ||
        FAILED(hr = grabber.SetCallback(&callback, 0)))
        return hr;
    return S_OK;
}

HRESULT setDvDecoderResolution(const std::shared_ptr<Filter>& filter, int resolution)
{
    auto dec = queryInterface<IIPDVDec>(filter);
    return dec ? dec->put_IPDisplay(resolution) : S_OK;
}

HRESULT CGrabBitmap::ConstructDvCamGraph(Pin* interleaved, Pin* video)
{
    GrabContext& ctx = m_ctx;
    std::shared_ptr<Filter> decoder;
    HRESULT hr = CoCreateInstance(CLSID_DVVideoCodec, decoder);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = ctx.pGraph->AddFilter(decoder, "DV decoder")))
        return hr;
    ctx.dvDecoder = decoder;
    setDvDecoderResolution(decoder, ctx.dvResolution);
    if (!interleaved)
        return ctx.pGraph->Connect(video, getInPin(decoder, 0));

    std::shared_ptr<Filter> splitter;
    if (FAILED(hr = CoCreateInstance(CLSID_DVSplitter, splitter)))
        return hr;
    if (FAILED(hr = ctx.pGraph->AddFilter(splitter, "splitter")))
        return hr;
    ctx.dvSplitter = splitter;
    if (FAILED(hr = ctx.pGraph->Connect(interleaved, getInPin(splitter, 0))))
        return hr;
    if (FAILED(hr = ctx.pGraph->Connect(getOutPin(splitter, 0), getInPin(decoder, 0))))
        return hr;
    if (FAILED(hr = addAudioNullRenderer(ctx)))
        return hr;
    if (ctx.audioBranches)
        return addAudioGrabber(ctx, m_audio, getOutPin(splitter, 1));
    return ctx.pGraph->Connect(getOutPin(splitter, 1), getInPin(ctx.audioNullRenderer, 0));
}

HRESULT CGrabBitmap::waitForProgram(IMediaEventEx& events)
{
    // One deadline for the whole wait: events that are not the parser's do not extend it.
    bool found = false;
    double settleUntil = 0;
    for (;;) {
        const double now = capture_env::now();
        if (found && now >= settleUntil)
            return S_OK;
        if (now >= m_startDeadline) {
            if (found)
                return S_OK; // the program is known; the settling time was cut short
            captureLog("ConstructHDCamGraph: no program table within the start deadline");
            return E_FAIL;
        }
        const double left = (found ? std::min(settleUntil, m_startDeadline) : m_startDeadline) - now;
        long code = 0, p1 = 0, p2 = 0;
        if (SUCCEEDED(events.GetEvent(&code, &p1, &p2, std::min(kEventSliceMs, long(left) + 1))) &&
            code == EC_PROGRAMCHANGED && !found) {
            found = true;
            settleUntil = capture_env::now() + kSettleMs;
        }
    }
}

HRESULT readProgramPids(IMpeg2PsiParser& parser, HdStreams& out)
{
    std::uint16_t tsid = 0;
    HRESULT hr = parser.GetTransportStreamId(&tsid);
    if (FAILED(hr))
        return hr;
    int programs = 0;
    if (FAILED(hr = parser.GetCountOfPrograms(&programs)))
        return hr;
    if (programs < 0 || programs > 0xFFFF) {
        captureLog("ConstructHDCamGraph: program count %d refused", programs);
        return E_FAIL;
    }
    for (int i = 0; i < programs; ++i) {
        std::uint16_t number = 0, streams = 0, mapPid = 0;
        if (FAILED(hr = parser.GetRecordProgramNumber(unsigned(i), &number)) ||
            FAILED(hr = parser.GetCountOfElementaryStreams(number, &streams)) ||
            FAILED(hr = parser.FindRecordProgramMapPid(number, &mapPid)))
            return hr;
        for (unsigned j = 0; j < streams; ++j) {
            std::uint16_t pid = 0;
            std::uint8_t type = 0;
            if (FAILED(hr = parser.GetRecordElementaryPid(number, j, &pid)) ||
                FAILED(hr = parser.GetRecordStreamType(number, j, &type)))
                return hr;
            const bool video = type == 1 || type == 2, audio = type == 3 || type == 4;
            if (!video && !audio)
                continue;
            if (!isElementaryPid(pid) || pid == mapPid) {
                captureLog("ConstructHDCamGraph: program %u stream %u (type %u) has PID 0x%04x, refused", unsigned(number),
                           j, unsigned(type), unsigned(pid));
                continue;
            }
            if (video && out.videoPid == 0xFFFF) {
                out.videoPid = pid;
                out.videoType = type;
            } else if (audio && out.audioPid == 0xFFFF) {
                out.audioPid = pid;
                out.audioType = type;
            }
        }
    }
    return S_OK;
}

HRESULT CGrabBitmap::ConstructHDCamGraph(Pin* streamPin)
{
    GrabContext& ctx = m_ctx;
    std::shared_ptr<Filter> demux;
    HRESULT hr = CoCreateInstance(CLSID_MPEG2Demultiplexer, demux);
    if (FAILED(hr))
        return hr;
    auto demuxControl = queryInterface<IMpeg2Demultiplexer>(demux);
    if (!demuxControl)
        return E_NOINTERFACE;
    ctx.demultiplexer = demux;
    if (FAILED(hr = ctx.pGraph->AddFilter(demux, "Mpeg2 demux")))
        return hr;
    if (FAILED(hr = ctx.pGraph->Connect(streamPin, getInPin(demux, 0))))
        return hr;

    MediaType psiType;
    psiType->majortype = MEDIATYPE_MPEG2_SECTIONS;
    psiType->subtype = MEDIASUBTYPE_None;
    Pin* psiPin = nullptr;
    if (FAILED(hr = demuxControl->CreateOutputPin(&psiType.get(), "PSI Pin", &psiPin)))
        return hr;
    const unsigned long patPid = 0;
    IMPEG2PIDMap* psiMap = demuxControl->pidMapOf(psiPin);
    if (!psiMap)
        return E_NOINTERFACE;
    if (FAILED(hr = psiMap->MapPID(1, &patPid, MEDIA_MPEG2_PSI)))
        return hr;

    std::shared_ptr<Filter> parserFilter;
    if (FAILED(hr = CoCreateInstance(CLSID_PsiParser, parserFilter)))
        return hr;
    auto parser = queryInterface<IMpeg2PsiParser>(parserFilter);
    if (!parser)
        return E_NOINTERFACE;
    ctx.psiParser = parserFilter;
    if (FAILED(hr = ctx.pGraph->AddFilter(parserFilter, "PSI Parser")))
        return hr;
    if (FAILED(hr = ctx.pGraph->Connect(psiPin, getInPin(parserFilter, 0))))
        return hr;

    hr = ctx.pGraph->Run();
    if (hr != S_OK && hr != S_FALSE)
        return hr;
    auto events = std::dynamic_pointer_cast<IMediaEventEx>(ctx.pGraph);
    if (!events)
        return E_NOINTERFACE;
    ctx.pME = events;
    hr = waitForProgram(*events);
    HdStreams streams;
    if (SUCCEEDED(hr))
        hr = readProgramPids(*parser, streams);
    ctx.pGraph->Stop();
    if (FAILED(hr)) {
        ctx.pME.reset();
        return hr;
    }

    if (streams.videoPid != 0xFFFF) {
        MediaType videoType = hdVideoPinType(streams.videoType);
        Pin* videoPin = nullptr;
        if (FAILED(hr = demuxControl->CreateOutputPin(&videoType.get(), "Video Pin", &videoPin)))
            return hr;
        ctx.hdVideoPin = videoPin;
        const unsigned long pid = streams.videoPid;
        if (FAILED(hr = demuxControl->pidMapOf(videoPin)->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM)))
            return hr;
        std::shared_ptr<Filter> decoder;
        if (FAILED(hr = CoCreateInstance(CLSID_Mpeg2VideoDecoder, decoder)))
            return hr;
        if (FAILED(hr = ctx.pGraph->AddFilter(decoder, "Elecard Mpeg2 video decoder")))
            return hr;
        if (FAILED(hr = ctx.pGraph->Connect(videoPin, getInPin(decoder, 0))))
            return hr;
        ctx.hdVideoPin = getOutPin(decoder, 0);
    }
    if (streams.audioPid != 0xFFFF) {
        MediaType audioType = hdAudioPinType(streams.audioType);
        Pin* audioPin = nullptr;
        if (FAILED(hr = demuxControl->CreateOutputPin(&audioType.get(), "Audio Pin", &audioPin)))
            return hr;
        ctx.hdAudioPin = audioPin;
        const unsigned long pid = streams.audioPid;
        if (FAILED(hr = demuxControl->pidMapOf(audioPin)->MapPID(1, &pid, MEDIA_ELEMENTARY_STREAM)))
            return hr;
    }
    if (FAILED(hr = addAudioNullRenderer(ctx)))
        return hr;
    if (ctx.hdAudioPin) {
        if (ctx.audioBranches) {
            std::shared_ptr<Filter> audioDecoder;
            if (FAILED(hr = CoCreateInstance(CLSID_MpegAudioDecoder, audioDecoder)))
                return hr;
            if (FAILED(hr = ctx.pGraph->AddFilter(audioDecoder, "Elecard Mpeg audio decoder")))
                return hr;
            if (FAILED(hr = ctx.pGraph->Connect(ctx.hdAudioPin, getInPin(audioDecoder, 0))))
                return hr;
            hr = addAudioGrabber(ctx, m_audio, getOutPin(audioDecoder, 0));
        } else {
            hr = ctx.pGraph->Connect(ctx.hdAudioPin, getInPin(ctx.audioNullRenderer, 0));
        }
    }
    ctx.pME.reset();
    return hr;
}
