#pragma once
// The device model of the capture cards: naming, inputs, formats and saved configuration
// (CaptureDevConfiguratorBase), plus capture control and sample delivery (CaptureDevBase).
//
// Error form of src/capture: the device model answers bool (true on success) and logs one line
// through captureLog; a getter with nothing to give answers an empty value (-1 for no active
// input, an empty list or name). The card families (cards/, decklink/, h264pro/) read the
// HRESULTs of their SDKs' stand-ins in platform/ and end them there, in that bool or empty value
// with the code in the log line. The DirectShow-style graph code (CGrabBitmap, GrabContext,
// DShowDevices, CamcorderGraph) passes the HRESULT of platform/dshow up with a log line at the
// failed step, and DShowCaptureManager and the facade (CaptureManager) end it in an empty list
// or a source that is not running (IsRunning); the graph's calls throw nothing of their own, so
// none is caught around them. Two kinds of exception stay inside the layer: the
// saved texts' parse errors (base::CParseError of ParseError.h, CXmlChunkBadFormat) are caught
// by the reader that parses, which answers false, and the desktop grabbers' std::runtime_error
// (X11) and ScreenCastError (the Wayland screen cast, capture/screencast/ScreenCastError.h) by
// DesktopGrabberCommander, which logs it and has no grabber, or no picture that time, and tells
// the user once why the desktop cannot be captured. A source that cannot start or stops delivering posts BroadcastErrorNotifyCmd
// (CameraOpen, DesktopRecording). src/capture/matrox states its own form (MatroxEngine.h).
#include "capture/DeviceCallbackHandler.h"
#include "capture/MediaTypeBase.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum VideoConnectorKind { VideoOther = 0, VideoSdi, VideoHdmi, VideoDvi, VideoSdti, VideoOpticalSdi, VideoComponent,
                          VideoComposite, VideoSVideo, VideoDv };
enum AudioConnectorKind { AudioOther = 0, AudioEmbedded, AudioSdi, AudioHdmi, AudioAesEbu, AudioAnalog, AudioAnalogXlr,
                          AudioAnalogRca, AudioSpdif, AudioOpticalSpdif, AudioDv };

struct CaptureInputInfo {
    CaptureInputInfo() = default;
    CaptureInputInfo(std::int64_t id_, std::string name_, int kind_) : id(id_), name(std::move(name_)), kind(kind_) {}
    std::int64_t id = -1;
    std::string name;
    int kind = 0;
};

class CaptureDevConfiguratorBase {
public:
    virtual ~CaptureDevConfiguratorBase() = default;
    virtual std::string GetName() = 0;
    virtual std::vector<CaptureInputInfo> GetVideoInputs() = 0;
    virtual bool ActivateVideoInput(std::int64_t id) = 0;
    virtual std::int64_t GetActiveVideoInput() = 0;
    virtual std::vector<CaptureInputInfo> GetAudioInputs() = 0;
    virtual bool ActivateAudioInput(std::int64_t id) = 0;
    virtual std::int64_t GetActiveAudioInput() = 0;
    virtual void GetVideoInputMediaTypes(std::int64_t inputId, std::vector<MediaTypePtr>& out) = 0;
    virtual bool SetMediaType(MediaTypePtr type) = 0;
    virtual MediaTypePtr GetCurrentMediaType() = 0;
    virtual std::string SaveConfig() = 0;
    virtual bool LoadConfig(const char* data, int length) = 0;
    virtual std::string GetDeviceId() = 0;
};

class CaptureDevBase : public CaptureDevConfiguratorBase {
public:
    CaptureDevBase();
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsStarted() = 0;

    void SetVideoCallbackTarget(CommandTarget* target, int sourceId);
    void SetAudioCallbackTarget(CommandTarget* target, int sourceId);
    void SetAudioVolume(int volume, bool mute);
    void SetAudioChannelPair(int left, int right);
    void GetAudioChannelPair(int& left, int& right);
    void SetAudioEnabled(bool on);
    void SetVideoFramesToDrop(int n);
    void StartCallbacks(int deviceId, bool channelPairEnabled);
    void StopCallbacks();
    void OnVideoSample(double timeMs, int length, const void* data, int width, int height, int pixelFormat, int stride,
                       bool flip, const void* secondPicture);
    void OnAudioSample(double timeMs, int length, const void* data, int channels, int sampleFormat, int sampleRate);

private:
    std::mutex m_videoLock;
    DeviceCallbackHandlerVideo m_video;
    std::mutex m_audioLock;
    DeviceCallbackHandlerAudio m_audio;
    bool m_audioEnabled = false;
};
