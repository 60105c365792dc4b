#pragma once
// The objects of one running capture graph, and the routines that open a device, find its
// pins and stream configuration, and put decoders in front of the sample grabber.
#include "capture/CaptureDeviceInfo.h"
#include "platform/dshow/CaptureGraphBuilder.h"
#include "platform/dshow/SampleGrabber.h"

#include <memory>

struct GrabContext {
    std::int32_t dvResolution = 1000;
    bool audioBranches = false;
    std::shared_ptr<FilterGraph> pGraph;
    std::shared_ptr<CaptureGraphBuilder> captureBuilder;
    std::shared_ptr<Filter> pSource;
    std::shared_ptr<Filter> audioSource;
    std::shared_ptr<SampleGrabber> pVideoGrabber;
    std::shared_ptr<SampleGrabber> audioGrabber;
    std::shared_ptr<Filter> audioNullRenderer;
    std::shared_ptr<Filter> videoNullRenderer;
    std::shared_ptr<Filter> aviDecoder;
    std::shared_ptr<Filter> mjpgDecoder;
    std::shared_ptr<IMediaEventEx> pME;
    std::shared_ptr<Filter> dvDecoder;
    std::shared_ptr<Filter> dvSplitter;
    std::shared_ptr<Filter> demultiplexer;
    Pin* hdVideoPin = nullptr;
    Pin* hdAudioPin = nullptr;
    std::shared_ptr<Filter> psiParser;
    std::shared_ptr<IAMCrossbar> crossbar;
    HRESULT hr = S_OK;

    // Drops every object (stopping the graph first); resolution, branch flag and hr stay.
    void reset();
};

// Opens the capture filter whose device path equals the device's, in a device category.
HRESULT GetCapDevice(const CaptureDeviceInfo& device, std::shared_ptr<Filter>& out, const GUID& category);
HRESULT getStreamConfig(const std::shared_ptr<Filter>& filter, bool wantAudio, IAMStreamConfig*& out);
bool isCapturePin(Pin& pin);
bool pinOffersWaveFormat(const Pin& pin);
HRESULT GetStreamFormat(const std::shared_ptr<Filter>& filter, AM_MEDIA_TYPE& out, bool wantAudio);
HRESULT SetStreamFormat(const std::shared_ptr<Filter>& filter, const AM_MEDIA_TYPE& mt, bool wantAudio);
HRESULT AddMJPGDecompressor(GrabContext& ctx, Pin*& sourcePin);
HRESULT addAviDecompressor(GrabContext& ctx, Pin*& sourcePin);
// A pin that offers DV of the given major type, and a pin that offers an MPEG-2 stream.
Pin* findDvPin(const std::shared_ptr<Filter>& filter, const GUID& majorType);
Pin* findMpeg2StreamPin(const std::shared_ptr<Filter>& filter);
// The card filters of the capture-card families, by the maker's interface each offers. An AJA
// filter and (while `directshow_blackmagic` is on) a DeckLink video filter join their
// family's device list when met. A native DeckLink filter is one that the DeckLink device
// family drives instead (`directshow_blackmagic` off).
bool isOspreyFilter(const std::shared_ptr<Filter>& filter);
bool isAjaFilter(const std::shared_ptr<Filter>& filter);
bool isDeckLinkFilter(const std::shared_ptr<Filter>& filter);
bool isNativeDeckLinkFilter(const std::shared_ptr<Filter>& filter);
