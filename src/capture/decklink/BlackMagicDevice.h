#pragma once
// A DeckLink board driven through the board interface: its video and audio connections, the
// formats a connection delivers, the configuration text, and capture through an input callback
// that hands every arrived frame and audio packet to the device callback handlers.
#include "capture/CaptureDevBase.h"
#include "capture/KnownDevices.h"
#include "capture/decklink/BlackMagicMediaType.h"
#include "platform/decklink/DeckLinkAPI.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class BlackMagicDevice : public CaptureDevBase {
public:
    // Takes a reference on the board and on its configuration interface.
    BlackMagicDevice(IDeckLink* board, IDeckLinkConfiguration* configuration, const std::string& modelName,
                     const std::string& deviceId);
    ~BlackMagicDevice() override;
    BlackMagicDevice(const BlackMagicDevice&) = delete;
    BlackMagicDevice& operator=(const BlackMagicDevice&) = delete;

    std::string GetName() override { return m_name; }
    std::vector<CaptureInputInfo> GetVideoInputs() override { return m_videoInputs; }
    bool ActivateVideoInput(std::int64_t id) override;
    std::int64_t GetActiveVideoInput() override;
    std::vector<CaptureInputInfo> GetAudioInputs() override { return m_audioInputs; }
    bool ActivateAudioInput(std::int64_t id) override;
    std::int64_t GetActiveAudioInput() override;
    void GetVideoInputMediaTypes(std::int64_t inputId, std::vector<MediaTypePtr>& out) override;
    bool SetMediaType(MediaTypePtr type) override;
    MediaTypePtr GetCurrentMediaType() override;
    std::string SaveConfig() override;
    bool LoadConfig(const char* data, int length) override;
    std::string GetDeviceId() override { return m_id; }
    bool Start() override;
    void Stop() override;
    bool IsStarted() override { return m_input != nullptr; }

    IDeckLink* board() const { return m_board; }
    int audioChannelCount() const { return m_callback.channels(); }
    // References on the input callback: 1 whenever the board holds none.
    std::uint32_t callbackReferences() const { return m_callback.references(); }

    class CInputCallback : public IDeckLinkInputCallback {
    public:
        explicit CInputCallback(BlackMagicDevice& owner) : m_owner(owner) {}
        HRESULT QueryInterface(const GUID& iid, void** out) override;
        std::uint32_t AddRef() override { return ++m_refs; }
        // Lives inside the device: never deleted through Release.
        std::uint32_t Release() override { return --m_refs; }
        HRESULT VideoInputFormatChanged(std::uint32_t events, BMDDisplayMode newMode, std::uint32_t flags) override;
        HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* video, IDeckLinkAudioInputPacket* audio) override;

        void Init(int ticksPerFrame, int ticksPerSecond, int pixelType, std::uint32_t pixelFormat, bool is3D,
                  int channels, int sampleRate, int sampleFormat, bool channelPair);
        void Stop();
        void setChannels(int channels) { m_channels = channels; }
        int channels() const { return m_channels; }
        std::uint32_t references() const { return m_refs.load(); }

    private:
        void OnVideoFrame(IDeckLinkVideoInputFrame* frame, std::int64_t streamTime);
        void OnAudioPacket(IDeckLinkAudioInputPacket* packet, std::int64_t packetTime);

        BlackMagicDevice& m_owner;
        std::atomic<std::uint32_t> m_refs{1};
        std::int64_t m_ticksPerFrame = 0;
        std::int64_t m_ticksPerSecond = 0;
        int m_pixelType = 0;
        std::uint32_t m_pixelFormat = 0;
        bool m_is3D = false;
        int m_channels = 0;
        int m_sampleRate = 0;
        int m_sampleFormat = 10;
        bool m_started = false;
        bool m_formatMismatchLogged = false;
        CaptureDiagnostics m_diagnostics;
    };

private:
    bool InitializeVideoInputs();
    bool activateInput(std::uint32_t setting, std::int64_t id, bool failsOnlyNegative, const char* failed,
                       const char* succeeded);
    std::int64_t activeInput(std::uint32_t setting, const std::vector<CaptureInputInfo>& inputs, const char* failed);
    // Tries 16, 8 and then 2 channels at 48000 Hz, 16-bit; the channel count of the first
    // success, 0 when none.
    int enableDeckLinkAudioInput(IDeckLinkInput* input);
    // Undoes a start that did not finish: streams, callback, inputs, the held input.
    void abandonStart(bool callbacksStarted, bool callbackSet);
    void releaseInput();

    std::string m_id;
    std::string m_name;
    IDeckLink* m_board;
    IDeckLinkConfiguration* m_configuration;
    IDeckLinkInput* m_input = nullptr;
    std::vector<CaptureInputInfo> m_videoInputs;
    std::vector<CaptureInputInfo> m_audioInputs;
    BlackMagicMediaType m_current;
    CInputCallback m_callback;
};
