#pragma once
// The streaming interface of the H.264 recorder box: discovery with arrival, removal and mode
// notifications, the box's input (detected mode, encoding presets, capture) and the packets it
// delivers on its own threads. Results follow the filter-graph layer: negative is a failure.
// Objects the caller receives are shared; callbacks the caller implements are plain pointers
// that must outlive their registration.
#include "platform/dshow/HResult.h"

#include <cstdint>
#include <memory>
#include <string>

namespace h264pro {

using FourCC = std::uint32_t;

constexpr FourCC fourcc(const char (&s)[5])
{
    return (FourCC(std::uint8_t(s[0])) << 24) | (FourCC(std::uint8_t(s[1])) << 16) |
           (FourCC(std::uint8_t(s[2])) << 8) | FourCC(std::uint8_t(s[3]));
}
// "Hi59" for logs and tests.
std::string fourccText(FourCC code);

// Device modes of a box.
constexpr FourCC kModeEncoding = fourcc("enco");
constexpr FourCC kModeStopping = fourcc("stop");
constexpr FourCC kModeIdle = fourcc("idle");
constexpr FourCC kModeUnknown = fourcc("munk");
// The detected input mode while there is no signal.
constexpr FourCC kInputModeUnknown = fourcc("iunk");
// Configuration items and encoding-mode settings.
constexpr FourCC kConfigVideoInputConnection = fourcc("vicn");
constexpr FourCC kEncodingProfile = fourcc("hprf");
constexpr FourCC kProfileBaseline = fourcc("base");
constexpr FourCC kProfileMain = fourcc("main");
constexpr FourCC kProfileHigh = fourcc("high");
constexpr FourCC kEncodingBFrames = fourcc("hBfr");
constexpr FourCC kEncodingAudioChannels = fourcc("achc");
constexpr FourCC kEncodingAudioSampleRate = fourcc("asrt");
constexpr FourCC kEncodingVideoBitrate = fourcc("vbrt");
constexpr FourCC kEncodingAudioBitrate = fourcc("abrt");

class IBMDStreamingDeviceInput;

// The box's configuration: integer items such as the current video input connection.
class IDeckLinkConfiguration {
public:
    virtual ~IDeckLinkConfiguration() = default;
    virtual HRESULT GetInt(FourCC item, std::int64_t* value) = 0;
    virtual HRESULT SetInt(FourCC item, std::int64_t value) = 0;
};

// A board as discovery reports it; a board without the streaming input answers E_NOINTERFACE.
class IDeckLink {
public:
    virtual ~IDeckLink() = default;
    virtual HRESULT GetModelName(std::string* name) = 0;
    virtual HRESULT QueryStreamingDeviceInput(std::shared_ptr<IBMDStreamingDeviceInput>* out) = 0;
    virtual HRESULT QueryConfiguration(std::shared_ptr<IDeckLinkConfiguration>* out) = 0;
};

class IBMDStreamingMutableVideoEncodingMode;

class IBMDStreamingVideoEncodingMode {
public:
    virtual ~IBMDStreamingVideoEncodingMode() = default;
    virtual HRESULT GetName(std::string* name) = 0;
    virtual std::uint32_t GetDestWidth() = 0;
    virtual std::uint32_t GetDestHeight() = 0;
    virtual HRESULT CreateMutableVideoEncodingMode(std::shared_ptr<IBMDStreamingMutableVideoEncodingMode>* out) = 0;
};

class IBMDStreamingMutableVideoEncodingMode : public IBMDStreamingVideoEncodingMode {
public:
    virtual HRESULT SetFlag(FourCC item, std::int64_t value) = 0;
    virtual HRESULT SetInt(FourCC item, std::int64_t value) = 0;
    virtual HRESULT SetDestSize(std::uint32_t width, std::uint32_t height) = 0;
};

class IBMDStreamingVideoEncodingModePresetIterator {
public:
    virtual ~IBMDStreamingVideoEncodingModePresetIterator() = default;
    // S_OK with the next preset, S_FALSE after the last.
    virtual HRESULT Next(std::shared_ptr<IBMDStreamingVideoEncodingMode>* out) = 0;
};

// One NAL unit in Annex B form (start code first); valid for the duration of the callback.
class IBMDStreamingH264NALPacket {
public:
    virtual ~IBMDStreamingH264NALPacket() = default;
    virtual std::int64_t GetPayloadSize() = 0;
    virtual HRESULT GetBytes(const void** buffer) = 0;
    virtual HRESULT GetDisplayTime(std::uint64_t timeScale, std::uint64_t* displayTime) = 0;
};

// One AAC frame with its ADTS header; valid for the duration of the callback.
class IBMDStreamingAudioPacket {
public:
    virtual ~IBMDStreamingAudioPacket() = default;
    virtual std::int64_t GetPayloadSize() = 0;
    virtual HRESULT GetBytes(const void** buffer) = 0;
    virtual HRESULT GetPlayTime(std::uint64_t timeScale, std::uint64_t* playTime) = 0;
};

// Called on the box's capture thread.
class IBMDStreamingH264InputCallback {
public:
    virtual ~IBMDStreamingH264InputCallback() = default;
    virtual HRESULT H264NALPacketArrived(IBMDStreamingH264NALPacket* packet) = 0;
    virtual HRESULT H264AudioPacketArrived(IBMDStreamingAudioPacket* packet) = 0;
    virtual HRESULT MPEG2TSPacketArrived(const void* packet) = 0;
    virtual HRESULT H264VideoInputConnectorScanningChanged() = 0;
    virtual HRESULT H264VideoInputConnectorChanged() = 0;
    virtual HRESULT H264VideoInputModeChanged() = 0;
};

class IBMDStreamingDeviceInput {
public:
    virtual ~IBMDStreamingDeviceInput() = default;
    virtual HRESULT GetCurrentDetectedVideoInputMode(FourCC* mode) = 0;
    virtual HRESULT GetVideoEncodingModePresetIterator(
        FourCC inputMode, std::shared_ptr<IBMDStreamingVideoEncodingModePresetIterator>* out) = 0;
    virtual HRESULT SetVideoEncodingMode(const std::shared_ptr<IBMDStreamingVideoEncodingMode>& mode) = 0;
    // Null removes the callback.
    virtual HRESULT SetCallback(IBMDStreamingH264InputCallback* callback) = 0;
    virtual HRESULT StartCapture() = 0;
    virtual HRESULT StopCapture() = 0;
};

// Called on the discovery's notification thread, one call at a time.
class IBMDStreamingDeviceNotificationCallback {
public:
    virtual ~IBMDStreamingDeviceNotificationCallback() = default;
    virtual HRESULT StreamingDeviceArrived(const std::shared_ptr<IDeckLink>& device) = 0;
    virtual HRESULT StreamingDeviceRemoved(const std::shared_ptr<IDeckLink>& device) = 0;
    virtual HRESULT StreamingDeviceModeChanged(const std::shared_ptr<IDeckLink>& device, FourCC mode) = 0;
};

class IBMDStreamingDiscovery {
public:
    virtual ~IBMDStreamingDiscovery() = default;
    // Reports every box already connected to `callback` before it returns, later changes as
    // they happen. One callback per discovery object.
    virtual HRESULT InstallDeviceNotifications(IBMDStreamingDeviceNotificationCallback* callback) = 0;
    // After it returns no notification runs or will run for the callback (unless called from
    // inside one).
    virtual HRESULT UninstallDeviceNotifications() = 0;
};

HRESULT createStreamingDiscovery(std::shared_ptr<IBMDStreamingDiscovery>* out);

} // namespace h264pro
