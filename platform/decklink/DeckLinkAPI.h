#pragma once
// The board interface of the DeckLink capture cards as the studio calls it: an iterator over the
// installed boards, each board's attributes, configuration and capture input, the frames and
// audio packets the input delivers to its callback, and the discovery notices of boards that
// arrive and leave. Objects are reference counted; QueryInterface hands out another interface
// of the same object (with a reference). Codes are the four-character codes of the interface,
// first character in the high byte.
#include "platform/dshow/Guid.h"
#include "platform/dshow/HResult.h"

#include <cstdint>

constexpr std::uint32_t deckLinkCode(const char (&c)[5])
{
    return std::uint32_t(std::uint8_t(c[0])) << 24 | std::uint32_t(std::uint8_t(c[1])) << 16 |
           std::uint32_t(std::uint8_t(c[2])) << 8 | std::uint32_t(std::uint8_t(c[3]));
}

using BMDDisplayMode = std::uint32_t;
using BMDPixelFormat = std::uint32_t;
using BMDVideoInputFlags = std::uint32_t;
using BMDAudioConnection = std::uint32_t;
using BMDVideoConnection = std::uint32_t;
using BMDTimeValue = std::int64_t;
using BMDTimeScale = std::int64_t;
using BMDTimeScaleUnused = std::int64_t;

// Display modes.
constexpr BMDDisplayMode bmdModeNTSC = deckLinkCode("ntsc"), bmdModeNTSC2398 = deckLinkCode("nt23"),
                         bmdModePAL = deckLinkCode("pal "), bmdModeNTSCp = deckLinkCode("ntsp"),
                         bmdModePALp = deckLinkCode("palp"), bmdModeHD1080i50 = deckLinkCode("Hi50"),
                         bmdModeHD1080i5994 = deckLinkCode("Hi59"), bmdModeHD1080i6000 = deckLinkCode("Hi60"),
                         bmdModeHD1080p2398 = deckLinkCode("23ps"), bmdModeHD1080p24 = deckLinkCode("24ps"),
                         bmdModeHD1080p25 = deckLinkCode("Hp25"), bmdModeHD1080p2997 = deckLinkCode("Hp29"),
                         bmdModeHD1080p30 = deckLinkCode("Hp30"), bmdModeHD1080p50 = deckLinkCode("Hp50"),
                         bmdModeHD1080p5994 = deckLinkCode("Hp59"), bmdModeHD1080p6000 = deckLinkCode("Hp60"),
                         bmdModeHD720p50 = deckLinkCode("hp50"), bmdModeHD720p5994 = deckLinkCode("hp59"),
                         bmdModeHD720p60 = deckLinkCode("hp60"), bmdMode2k2398 = deckLinkCode("2k23"),
                         bmdMode2k24 = deckLinkCode("2k24"), bmdMode2k25 = deckLinkCode("2k25"),
                         bmdModeUnknown = deckLinkCode("iunk");

// Pixel formats.
constexpr BMDPixelFormat bmdFormat8BitYUV = deckLinkCode("2vuy"), bmdFormat10BitYUV = deckLinkCode("v210"),
                         bmdFormat8BitARGB = 32, bmdFormat8BitBGRA = deckLinkCode("BGRA"),
                         bmdFormat10BitRGB = deckLinkCode("r210");

// Video input flags.
constexpr BMDVideoInputFlags bmdVideoInputFlagDefault = 0, bmdVideoInputDualStream3D = 2;

// Display-mode support answers.
enum BMDDisplayModeSupport : int {
    bmdDisplayModeNotSupported = 0,
    bmdDisplayModeSupported = 1,
    bmdDisplayModeSupportedWithConversion = 2,
};

// Video connections (bits of the supported set) and audio connections.
constexpr BMDVideoConnection bmdVideoConnectionSDI = 1, bmdVideoConnectionHDMI = 2,
                             bmdVideoConnectionOpticalSDI = 4, bmdVideoConnectionComponent = 8,
                             bmdVideoConnectionComposite = 16, bmdVideoConnectionSVideo = 32;
constexpr BMDAudioConnection bmdAudioConnectionEmbedded = deckLinkCode("embd"),
                             bmdAudioConnectionAESEBU = deckLinkCode("aes "),
                             bmdAudioConnectionAnalog = deckLinkCode("anlg");

// Attribute and configuration ids.
constexpr std::uint32_t BMDDeckLinkVideoInputConnections = deckLinkCode("vicn"),
                        BMDDeckLinkAudioInputConnection = deckLinkCode("aicn"),
                        BMDDeckLinkAPIVersion = deckLinkCode("vers");

// Audio sample types (bits per sample) and the one sample rate.
constexpr std::uint32_t bmdAudioSampleType16bitInteger = 16, bmdAudioSampleType32bitInteger = 32;
constexpr std::uint32_t bmdAudioSampleRate48kHz = 48000;

// Input format-change events.
constexpr std::uint32_t bmdVideoInputDisplayModeChanged = 1, bmdVideoInputFieldDominanceChanged = 2,
                        bmdVideoInputColorspaceChanged = 4;

// Interface identifiers.
extern const GUID IID_IDeckLinkUnknown, IID_IDeckLink, IID_IDeckLinkIterator, IID_IDeckLinkAPIInformation,
    IID_IDeckLinkAttributes, IID_IDeckLinkConfiguration, IID_IDeckLinkInput, IID_IDeckLinkVideoInputFrame,
    IID_IDeckLinkVideoFrame3DExtensions, IID_IDeckLinkAudioInputPacket, IID_IDeckLinkInputCallback,
    IID_IDeckLinkDiscovery, IID_IDeckLinkDeviceNotificationCallback;

class IDeckLinkUnknown {
public:
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual std::uint32_t AddRef() = 0;
    virtual std::uint32_t Release() = 0;

protected:
    virtual ~IDeckLinkUnknown() = default;
};

// QueryInterface of an object that has one interface: itself (with a reference) for that
// interface and for IDeckLinkUnknown.
template <class Interface>
HRESULT queryOneInterface(Interface* self, const GUID& own, const GUID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid != IID_IDeckLinkUnknown && iid != own)
        return E_NOINTERFACE;
    *out = self;
    self->AddRef();
    return S_OK;
}

class IDeckLink : public IDeckLinkUnknown {
public:
    // A new UTF-32 text the caller frees with freeDeckLinkString.
    virtual HRESULT GetModelName(const wchar_t** name) = 0;
};
void freeDeckLinkString(const wchar_t* text);

class IDeckLinkIterator : public IDeckLinkUnknown {
public:
    // The next board (with a reference), S_FALSE at the end.
    virtual HRESULT Next(IDeckLink** board) = 0;
};

class IDeckLinkAPIInformation : public IDeckLinkUnknown {
public:
    virtual HRESULT GetInt(std::uint32_t id, std::int64_t* value) = 0;
};

class IDeckLinkAttributes : public IDeckLinkUnknown {
public:
    virtual HRESULT GetInt(std::uint32_t id, std::int64_t* value) = 0;
};

class IDeckLinkConfiguration : public IDeckLinkUnknown {
public:
    virtual HRESULT GetInt(std::uint32_t id, std::int64_t* value) = 0;
    virtual HRESULT SetInt(std::uint32_t id, std::int64_t value) = 0;
};

class IDeckLinkVideoInputFrame : public IDeckLinkUnknown {
public:
    virtual long GetWidth() = 0;
    virtual long GetHeight() = 0;
    virtual long GetRowBytes() = 0;
    virtual BMDPixelFormat GetPixelFormat() = 0;
    virtual HRESULT GetBytes(void** buffer) = 0;
    virtual HRESULT GetStreamTime(BMDTimeValue* frameTime, BMDTimeValue* frameDuration, BMDTimeScale timeScale) = 0;
};

class IDeckLinkVideoFrame3DExtensions : public IDeckLinkUnknown {
public:
    virtual HRESULT GetFrameForRightEye(IDeckLinkVideoInputFrame** frame) = 0;
};

class IDeckLinkAudioInputPacket : public IDeckLinkUnknown {
public:
    virtual long GetSampleFrameCount() = 0;
    virtual HRESULT GetBytes(void** buffer) = 0;
    virtual HRESULT GetPacketTime(BMDTimeValue* packetTime, BMDTimeScale timeScale) = 0;
};

class IDeckLinkInputCallback : public IDeckLinkUnknown {
public:
    virtual HRESULT VideoInputFormatChanged(std::uint32_t events, BMDDisplayMode newMode, std::uint32_t flags) = 0;
    // Either argument may be null; both are valid only during the call.
    virtual HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* video, IDeckLinkAudioInputPacket* audio) = 0;
};

class IDeckLinkInput : public IDeckLinkUnknown {
public:
    virtual HRESULT DoesSupportVideoMode(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags,
                                         BMDDisplayModeSupport* support, void** resultMode) = 0;
    virtual HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags) = 0;
    virtual HRESULT DisableVideoInput() = 0;
    virtual HRESULT EnableAudioInput(std::uint32_t sampleRate, std::uint32_t sampleType, std::uint32_t channels) = 0;
    virtual HRESULT DisableAudioInput() = 0;
    virtual HRESULT GetAvailableVideoFrameCount(std::uint32_t* count) = 0;
    virtual HRESULT SetCallback(IDeckLinkInputCallback* callback) = 0;
    virtual HRESULT StartStreams() = 0;
    virtual HRESULT StopStreams() = 0;
};

class IDeckLinkDeviceNotificationCallback : public IDeckLinkUnknown {
public:
    virtual HRESULT DeckLinkDeviceArrived(IDeckLink* board) = 0;
    virtual HRESULT DeckLinkDeviceRemoved(IDeckLink* board) = 0;
};

class IDeckLinkDiscovery : public IDeckLinkUnknown {
public:
    // Boards present now are reported as arrivals before the call returns.
    virtual HRESULT InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback* callback) = 0;
    virtual HRESULT UninstallDeviceNotifications() = 0;
};

// The driver's objects; null (and a failure) when no driver is installed.
HRESULT CreateDeckLinkIteratorInstance(IDeckLinkIterator** iterator);
HRESULT CreateDeckLinkDiscoveryInstance(IDeckLinkDiscovery** discovery);
