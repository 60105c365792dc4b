#pragma once
// The Matrox boards in the capture device model: MMediaDevice is the CaptureDevBase of one
// board, MMediaMediaType the MediaTypeBase of one of its standards, and MMediaDeviceEnumerator
// keeps the list of present boards for the card device list, announcing each arrival and
// removal as a DeviceStateEventCmd.
#include "capture/CaptureDevBase.h"
#include "capture/matrox/CaptureDeviceManager.h"
#include "capture/matrox/MMediaInterfaces.h"

#include <QMutex>

#include <memory>
#include <string>
#include <vector>

// PixelFormat of a Matrox format code (0 when the pipeline cannot take it).
int mapMatroxPixelFormat(std::uint32_t code);
// SampleFormat of the low byte of a Matrox audio format code.
int mapMatroxSampleFormat(std::uint32_t code);

class MMediaMediaType : public MediaTypeBase {
public:
    MMediaMediaType(int standardIndex, const std::pair<std::string, std::string>& standard,
                    const mmedia::VideoFormat& format);
    std::string GetFormatName() const override { return m_formatName; }
    std::string GetName() const override { return m_name; }
    int GetFormat() const override { return m_pixelFormat; }
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    void GetFrameDuration(int& ticksPerFrame, int& ticksPerSecond) const override
    {
        ticksPerFrame = m_ticksPerFrame;
        ticksPerSecond = m_ticksPerSecond;
    }
    bool IsInterlaced() const override { return m_interlaced; }
    bool Has3D() const override { return m_3d; }
    int standardIndex() const { return m_standardIndex; }

private:
    int m_standardIndex;
    std::string m_name;
    std::string m_formatName;
    int m_pixelFormat;
    int m_width, m_height;
    int m_ticksPerFrame, m_ticksPerSecond;
    bool m_interlaced, m_3d;
};

class MMediaDevice : public CaptureDevBase {
public:
    explicit MMediaDevice(mmedia::ICaptureDevice* device);
    ~MMediaDevice() override;

    std::string GetName() override;
    std::vector<CaptureInputInfo> GetVideoInputs() override { return m_videoInputs; }
    bool ActivateVideoInput(std::int64_t id) override;
    std::int64_t GetActiveVideoInput() override { return m_device->GetInput(); }
    std::vector<CaptureInputInfo> GetAudioInputs() override;
    bool ActivateAudioInput(std::int64_t id) override;
    std::int64_t GetActiveAudioInput() override { return m_device->GetAudioSource(); }
    void GetVideoInputMediaTypes(std::int64_t inputId, std::vector<MediaTypePtr>& out) override;
    bool SetMediaType(MediaTypePtr type) override;
    MediaTypePtr GetCurrentMediaType() override;
    std::string SaveConfig() override;
    bool LoadConfig(const char* data, int length) override;
    std::string GetDeviceId() override;
    bool Start() override;
    void Stop() override;
    bool IsStarted() override;
    // True once the board reported that its capture failed for good.
    bool captureFailed() const { return m_observer.failed; }

    class CObserver : public mmedia::IVideoObserver, public mmedia::IAudioObserver {
    public:
        explicit CObserver(MMediaDevice* device) : device(device) {}
        void SetFormat(const mmedia::VideoFormat& vf, const mmedia::AudioFormat& af);
        void OnVideoFrame(std::uint64_t stamp, const mmedia::VideoBuffer* buffer) override;
        void OnAudioSamples(std::uint64_t position, const void* buffer, std::uint32_t count) override;
        void OnCaptureFailed() override;
        void OnCaptureEnd() override {}

        MMediaDevice* device;
        int width = 0, height = 0, pixelFormat = 0;
        bool is3D = false, flip = false;
        unsigned timeScale = 0;
        int channels = 0;
        int sampleFormat = 0;
        int sampleRate = 0;
        unsigned audioTimeBase = 0;
        std::atomic<bool> failed{false};
    };

private:
    void BuildAudioInputs(std::vector<CaptureInputInfo>& out);
    void BuildMediaTypes(std::vector<MediaTypePtr>& out);

    CObserver m_observer;
    mmedia::ICaptureDevice* m_device;
    std::vector<CaptureInputInfo> m_videoInputs;
    std::vector<std::vector<CaptureInputInfo>> m_audioInputs;
    std::vector<std::vector<MediaTypePtr>> m_mediaTypes;
};

class MMediaDeviceEnumerator {
public:
    // Seams of the device manager (tests step the rescans themselves).
    MMediaDeviceEnumerator() : MMediaDeviceEnumerator(mmedia::DeviceManagerSeams()) {}
    explicit MMediaDeviceEnumerator(mmedia::DeviceManagerSeams seams);
    ~MMediaDeviceEnumerator();
    MMediaDeviceEnumerator(const MMediaDeviceEnumerator&) = delete;
    MMediaDeviceEnumerator& operator=(const MMediaDeviceEnumerator&) = delete;

    // Appends the present boards.
    void GetDevices(std::vector<std::shared_ptr<CaptureDevBase>>& out) const;
    mmedia::CCaptureDeviceManager& manager() { return *m_manager; }

    class CObserver : public mmedia::CCaptureDeviceManager::IObserver {
    public:
        explicit CObserver(MMediaDeviceEnumerator* e) : m_enumerator(e) {}
        void OnDeviceArrived(mmedia::ICaptureDevice* device) override;
        void OnDeviceRemoved(mmedia::ICaptureDevice* device) override;

    private:
        MMediaDeviceEnumerator* m_enumerator;
    };

private:
    mutable QMutex m_lock;
    std::vector<std::shared_ptr<CaptureDevBase>> m_devices;
    CObserver m_observer;
    std::unique_ptr<mmedia::CCaptureDeviceManager> m_manager;
};
