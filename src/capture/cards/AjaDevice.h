#pragma once
// AJA capture cards seen through DirectShow: the card's formats as media types, and the
// configurator that names its inputs, sends the chosen input, audio source and format to the
// card through its control interface, and saves them as the "AjaDeviceConfig" chunk.
#include "capture/CaptureDevBase.h"
#include "platform/dshow/Filter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IAjaControl;

class AjaMediaType : public MediaTypeBase {
public:
    explicit AjaMediaType(int formatCode);
    std::string GetFormatName() const override { return "DV"; }
    std::string GetName() const override { return m_name; }
    int GetFormat() const override;
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    void GetFrameDuration(int& ticksPerFrame, int& ticksPerSecond) const override;
    bool IsInterlaced() const override { return m_interlaced; }
    bool Has3D() const override { return false; }
    int formatCode() const { return m_code; }

private:
    int m_code;
    std::string m_name;
    int m_width = 720, m_height = 480, m_ticksPerFrame = 1000, m_ticksPerSecond = 30000;
    bool m_interlaced = false;
};

// Name of a format code of the card ("UNKNOWN" for a code the card does not define).
const char* ajaVideoFormatName(int code);

class AjaDevice : public CaptureDevConfiguratorBase {
public:
    AjaDevice(std::shared_ptr<Filter> captureFilter, std::string friendlyName, std::string devicePath);
    ~AjaDevice() override;

    std::string GetName() override { return m_name; }
    std::vector<CaptureInputInfo> GetVideoInputs() override { return m_videoInputs; }
    bool ActivateVideoInput(std::int64_t id) override;
    std::int64_t GetActiveVideoInput() override;
    std::vector<CaptureInputInfo> GetAudioInputs() override { return m_audioInputs; }
    bool ActivateAudioInput(std::int64_t id) override;
    std::int64_t GetActiveAudioInput() override { return m_audioSource; }
    void GetVideoInputMediaTypes(std::int64_t inputId, std::vector<MediaTypePtr>& out) override;
    bool SetMediaType(MediaTypePtr type) override;
    MediaTypePtr GetCurrentMediaType() override;
    std::string SaveConfig() override;
    bool LoadConfig(const char* data, int length) override;
    std::string GetDeviceId() override { return m_deviceId; }

    // The capture filter, which also delivers the card's audio.
    std::shared_ptr<Filter> GetAudioCaptureFilter() { return m_filter; }
    std::shared_ptr<Filter> GetCaptureFilter() { return m_filter; }
    // Sends the board number, video source, reference, pixel format, audio source and video
    // format to the card; true without a control interface.
    bool SetOptions();
    HRESULT GetDroppedFrameCount(std::uint32_t& count);
    bool initialised() const { return m_initialised; }

private:
    void Init();
    std::shared_ptr<IAjaControl> control() const;

    std::shared_ptr<Filter> m_filter;
    std::string m_name;
    std::string m_deviceId;
    std::vector<CaptureInputInfo> m_videoInputs;
    std::vector<CaptureInputInfo> m_audioInputs;
    int m_videoSource = 0;
    int m_audioSource = 0;
    int m_videoFormat = 1;
    bool m_initialised = false;
};

// True when the filter offers the AJA control interface; such a filter's device joins the
// shared list when no listed device holds it or has its path.
bool registerAjaFilter(const std::shared_ptr<Filter>& filter);
// The listed device of a device path, else the video input device of that path when its filter
// offers the control interface (then listed); else null.
std::shared_ptr<AjaDevice> findAjaDeviceByPath(const std::string& devicePath);
std::shared_ptr<AjaDevice> ajaDeviceOfFilter(const std::shared_ptr<Filter>& filter);
void addAjaListUser();
void releaseAjaListUser();
