#pragma once
// A recorder box that encodes its input to H.264 and AAC: the device sets the box's encoding
// from the detected input mode and the bmh264_* settings, decodes the packets the box delivers
// on its own threads, and hands the pictures (YUV12) and PCM to the callback handlers, so the
// pipeline sees an ordinary uncompressed source. Devices are made and dropped by
// BlackMagicH264DeviceEnumerator as boxes come and go.
//
// No call blocks on the signal: while the box reports no input mode, a watcher thread asks again
// every 100 ms for up to 7 s and posts DeviceStateEventCmd (ModeChanged) when a mode appears. Stop
// waits at most 3 s for the audio to catch up with the last picture and at most 3 s for the box
// to report IDLE.
#include "capture/CaptureDevBase.h"
#include "core/CaptureDeviceInfo.h"
#include "capture/h264pro/BlackMagicH264MediaType.h"
#include "os/Event.h"
#include "platform/h264pro/StreamingApi.h"
#include "publish/h264/AacVsoftDecoder.h"
#include "publish/h264/CallbackReceivers.h"
#include "publish/h264/H264vSoftsDecoder.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class Command;

class BlackMagicH264Device : public CaptureDevBase {
public:
    static constexpr int kDrainPolls = 60;      // x 50 ms: audio catching up with the last picture
    static constexpr int kIdlePolls = 60;       // x 50 ms: the box reporting IDLE after StopCapture
    static constexpr int kPollMs = 50;
    static constexpr int kSignalPolls = 70;     // x 100 ms: waiting for an input mode
    static constexpr int kSignalPollMs = 100;

    // What the device works with; empty members take the program's own.
    struct Seams {
        std::function<void(int ms)> sleepMs;    // the waits of Stop and of the signal watcher
        std::function<void(Command*)> post;     // hands a command to the GUI thread
        std::function<std::unique_ptr<H264vSoftsDecoder>()> makeVideoDecoder;
        std::function<std::unique_ptr<AacVsoftDecoder>()> makeAudioDecoder;
    };

    BlackMagicH264Device(std::shared_ptr<h264pro::IDeckLink> box, std::shared_ptr<h264pro::IBMDStreamingDeviceInput> input,
                         std::shared_ptr<h264pro::IDeckLinkConfiguration> config, std::string modelName,
                         std::string deviceId, Seams seams = {});
    ~BlackMagicH264Device() override;

    std::string GetName() override { return m_name; }
    std::vector<CaptureInputInfo> GetVideoInputs() override { return connectionInputs(true); }
    bool ActivateVideoInput(std::int64_t id) override { return id == 0; }
    std::int64_t GetActiveVideoInput() override { return 0; }
    std::vector<CaptureInputInfo> GetAudioInputs() override { return connectionInputs(false); }
    bool ActivateAudioInput(std::int64_t id) override { return id == 0; }
    std::int64_t GetActiveAudioInput() override { return 0; }
    void GetVideoInputMediaTypes(std::int64_t inputId, std::vector<MediaTypePtr>& out) override;
    bool SetMediaType(MediaTypePtr type) override;
    MediaTypePtr GetCurrentMediaType() override;
    std::string SaveConfig() override { return "BlackMagicStreaming"; }
    bool LoadConfig(const char* data, int length) override;
    std::string GetDeviceId() override { return m_id; }

    bool Start() override;
    void Stop() override;
    bool IsStarted() override { return m_callback.ticksPerSecond() > 0; }

    // A device mode reported by discovery ('enco', 'stop', 'idle', 'munk', ...).
    void onModeChanged(h264pro::FourCC mode);
    h264pro::IDeckLink* box() const { return m_box.get(); }
    bool isIdle() const { return m_idle.isSet(); }
    // True while the watcher waits for an input mode.
    bool isWatchingForSignal() const { return m_watching; }

private:
    class CInputCallback : public h264pro::IBMDStreamingH264InputCallback,
                           public VideoCallbackReceive,
                           public AudioCallbackReceive {
    public:
        explicit CInputCallback(BlackMagicH264Device& owner) : m_owner(owner) {}
        HRESULT H264NALPacketArrived(h264pro::IBMDStreamingH264NALPacket* packet) override;
        HRESULT H264AudioPacketArrived(h264pro::IBMDStreamingAudioPacket* packet) override;
        HRESULT MPEG2TSPacketArrived(const void*) override { return S_OK; }
        HRESULT H264VideoInputConnectorScanningChanged() override { return S_OK; }
        HRESULT H264VideoInputConnectorChanged() override;
        HRESULT H264VideoInputModeChanged() override;
        void receiveVideo(double timeMs, int bytes, const uint8_t* data, int width, int height, int pixelFormat,
                          int rowBytes, int reserved) override;
        void receiveAudio(double timeMs, int bytes, const uint8_t* data, int channels, int sampleFormat,
                          int sampleRate) override;

        // Initialises both decoders (false: the one that failed is logged).
        bool initDecoders();
        void begin(int ticksPerFrame, int ticksPerSecond, double audioCorrectionMs);
        void reset();
        int ticksPerSecond() const { return m_ticksPerSecond; }
        std::atomic<bool> running{false};
        std::atomic<bool> draining{false};

    private:
        BlackMagicH264Device& m_owner;
        std::mutex m_videoLock;
        std::unique_ptr<H264vSoftsDecoder> m_video;
        std::atomic<int> m_ticksPerSecond{0};
        std::atomic<int> m_ticksPerFrame{0};
        std::atomic<std::uint64_t> m_lastDisplayTime{0};
        std::mutex m_audioLock;
        std::unique_ptr<AacVsoftDecoder> m_audio;
        double m_audioCorrection = 0.0;
    };

    // The one input, named after the box's current video connection; empty when it cannot be read.
    std::vector<CaptureInputInfo> connectionInputs(bool video);
    bool configureEncoding();
    void startSignalWatch();
    void stopSignalWatch();
    void postState(DeviceState state);
    void sleepMs(int ms);
    unsigned long address() const { return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(m_input.get())); }

    Seams m_seams;
    CInputCallback m_callback;
    std::string m_id;
    std::string m_name;
    std::shared_ptr<h264pro::IDeckLink> m_box;
    std::shared_ptr<h264pro::IDeckLinkConfiguration> m_config;
    std::shared_ptr<h264pro::IBMDStreamingDeviceInput> m_input;
    Event m_idle;
    std::mutex m_typeLock;
    BlackMagicH264MediaType m_type;
    std::mutex m_watchLock;
    std::thread m_watcher;
    std::atomic<bool> m_watching{false};
    std::atomic<bool> m_quit{false};
};
