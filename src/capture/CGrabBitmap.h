#pragma once
// One capture graph: the device's filter graph, the video sample grabber whose callback turns
// every sample into a time-stamped frame, and the decoders between them.
#include "capture/DeviceCallbackHandler.h"
#include "capture/GrabContext.h"
#include "os/Mutex.h"

#include <atomic>

#include "capture/CamcorderGraph.h"
#include "capture/CardAudioGraph.h"

class VideoCallback : public ISampleGrabberCB {
public:
    VideoCallback();
    HRESULT QueryInterface(const GUID& iid, void** out) override;
    unsigned long AddRef() override { return 2; }
    unsigned long Release() override { return 1; }
    HRESULT SampleCB(double sampleTime, MediaSample* sample) override;
    HRESULT BufferCB(double, std::uint8_t*, long) override { return E_NOTIMPL; }

    void SetFormat(int width, int height, int imageSize, const GUID& subtype);
    void Reset();
    void Start();
    void Stop();
    void SetTarget(CommandTarget* target, int sourceId);
    void ShowNoSignalImage(const NoSignalImage* image);
    void setFramesToDrop(int n) { m_framesToDrop = n; }
    void setTimeJumpCorrection(bool on) { m_timeJumpCorrection = on; }
    void useDeviceTimestampMethod();
    int pixelFormat() const { return m_pixelFormat; }
    int stride() const { return m_stride; }
    bool bottomUp() const { return m_bottomUp; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    std::size_t frameBytes() const { return m_frameBytes; }
    const DeviceCallbackHandlerVideo& handler() const { return m_handler; }
    // The time-jump correction alone (device seconds in, corrected seconds out).
    double correctTime(double t);

private:
    Mutex m_lock;
    int m_width = 0, m_height = 0, m_pixelFormat = 0;
    bool m_bottomUp = false;
    int m_stride = 0;
    std::size_t m_frameBytes = 0;
    int m_framesToDrop = 0;
    DeviceCallbackHandlerVideo m_handler;
    double m_lastDeviceTime = 0, m_timeOffset = 0, m_lastStep = 0;
    bool m_timeJumpCorrection = false;
};

class AudioCallback : public ISampleGrabberCB {
public:
    AudioCallback();
    HRESULT QueryInterface(const GUID& iid, void** out) override;
    unsigned long AddRef() override { return 2; }
    unsigned long Release() override { return 1; }
    HRESULT SampleCB(double sampleTime, MediaSample* sample) override;
    HRESULT BufferCB(double, std::uint8_t*, long) override { return E_NOTIMPL; }

    void SetFormat(int channels, int rate, int bits);
    void SetChannelPairEnabled(bool on);
    void Start();
    void Stop();
    void setEnabled(bool on) { m_enabled.exchange(on ? 1 : 0); }
    bool enabled() const { return m_enabled.load() != 0; }
    void SetTarget(CommandTarget* target, int sourceId);
    void SetVolume(int volume, bool mute);
    void SetChannelPair(int left, int right);
    void GetChannelPair(int& left, int& right);
    void useDeviceTimestampMethod();

private:
    std::mutex m_formatLock;
    int m_channels = 0, m_rate = 0, m_sampleFormat = 10;
    std::atomic<int> m_enabled{0};
    Mutex m_sampleLock;
    DeviceCallbackHandlerAudio m_handler;
};

// An audio grabber after its input was connected: its connected PCM format goes to the audio
// callback, and it hands every sample to that callback from then on.
HRESULT armAudioGrabber(SampleGrabber& grabber, AudioCallback& callback);

class CGrabBitmap {
public:
    CGrabBitmap();
    virtual ~CGrabBitmap();

    HRESULT StartGrabbingWithPreview(const CaptureDeviceInfo& device, AM_MEDIA_TYPE* wanted);
    void StopGrabbing();
    void EnableAudio() { m_audio.setEnabled(true); }
    void DisableAudio() { m_audio.setEnabled(false); }
    bool IsAudioEnabled() const { return m_audio.enabled(); }
    void SetVideoTarget(CommandTarget* target, int sourceId) { m_video.SetTarget(target, sourceId); }
    void SetAudioTarget(CommandTarget* target, int sourceId) { m_audio.SetTarget(target, sourceId); }
    void SetAudioVolume(int volume, bool mute) { m_audio.SetVolume(volume, mute); }
    void SetAudioMono(bool) {}
    void SetAudioChannelPair(int left, int right) { m_audio.SetChannelPair(left, right); }
    void GetAudioChannelPair(int& left, int& right) { m_audio.GetChannelPair(left, right); }
    void ShowNoSignalImage(const NoSignalImage* image) { m_video.ShowNoSignalImage(image); }
    void SetCardAudioRenderMode(std::uint8_t mode) { m_cardAudioRenderMode = mode; }
    std::uint8_t cardAudioRenderMode() const { return m_cardAudioRenderMode; }
    void SetAudioBranchEnabled(bool on) { m_ctx.audioBranches = on; }
    bool HasCardAudio() const { return m_ctx.audioGrabber != nullptr; }
    bool GetDroppedFrameCounts(int& dropped, int& notDropped);
    void setProbe(bool probe) { m_probe = probe; }
    void setDeckLinkFramesToDrop(int n) { m_deckLinkFramesToDrop = n; }
    void setDvResolution(int resolution) { m_ctx.dvResolution = resolution; }
    // Time a start may take in all (ms of capture_env::now()); an HD camera's wait for its
    // program table ends with it. The manager keeps it below its own wait for the start.
    void setStartBudgetMs(double ms) { m_startBudgetMs = ms; }
    int dvResolution() const { return m_ctx.dvResolution; }
    bool isRunning() const { return m_ctx.pGraph != nullptr; }
    const GrabContext& context() const { return m_ctx; }
    VideoCallback& videoCallback() { return m_video; }
    AudioCallback& audioCallback() { return m_audio; }

    // The camcorder branches: decoders from the camera's pin to a decoded video pin, and the
    // sound through the audio grabber when the audio branches flag is set.
    HRESULT ConstructDvCamGraph(Pin* interleaved, Pin* video);
    HRESULT ConstructHDCamGraph(Pin* streamPin);
    // The sound of a plain camera whose filter has an audio capture pin of its own (the test
    // camera with its tone): PCM from that pin through the audio grabber to a null renderer.
    HRESULT ConstructOwnSoundGraph(Pin* soundPin);
    // The capture-card audio branch: the card's audio source through the audio grabber, ended
    // by a null renderer (render mode 0) or the graph's own renderer (the sound is also played).
    HRESULT ConstructCaptureCardAudioGraph(const CaptureDeviceInfo& device, std::uint8_t renderMode);
    // The card finders default to the card families' configurators (cardConfiguratorAudio).
    void setCardAudioSeams(CardAudioSeams seams) { m_cardAudio = std::move(seams); }

private:
    // The steps of StartGrabbingWithPreview: each answers S_OK to go on, or the code the start
    // fails with.
    struct SourceShape;
    HRESULT openSource(const CaptureDeviceInfo& device, std::shared_ptr<SampleGrabber>& grabber);
    SourceShape examineSource();
    HRESULT buildGraph();
    HRESULT buildSourceBranches(const CaptureDeviceInfo& device, const SourceShape& shape);
    // The grabber joins the graph; an empty wanted format becomes the device's own.
    HRESULT addGrabber(const std::shared_ptr<SampleGrabber>& grabber, AM_MEDIA_TYPE& wanted);
    HRESULT setFormats(const std::shared_ptr<SampleGrabber>& grabber, const AM_MEDIA_TYPE& wanted,
                       const SourceShape& shape);
    HRESULT addDecoder(const SourceShape& shape, Pin*& sourcePin);
    HRESULT connectGrabber(const std::shared_ptr<SampleGrabber>& grabber, const SourceShape& shape, Pin* sourcePin);
    HRESULT runGraph(const CaptureDeviceInfo& device);
    HRESULT takeDecoderOutput(const std::shared_ptr<SampleGrabber>& grabber, Pin* sourcePin);

    HRESULT waitForProgram(IMediaEventEx& events);
    HRESULT fail(HRESULT hr);
    HRESULT connectNullRenderer(Pin* from);
    VideoCallback m_video;
    AudioCallback m_audio;
    bool m_probe = false;
    GrabContext m_ctx;
    std::uint8_t m_cardAudioRenderMode = 0;
    int m_deckLinkFramesToDrop = 0;
    CardAudioSeams m_cardAudio;
    double m_startBudgetMs = 15000;
    double m_startDeadline = 0;
};
