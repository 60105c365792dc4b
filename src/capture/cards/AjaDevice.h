#pragma once
// AJA capture cards seen through DirectShow: the card's formats as media types, and the
// configurator that names its inputs, sends the chosen input, audio source and format to the
// card through its control interface, and saves them as the "AjaDeviceConfig" chunk.
#include "capture/cards/CardConfigurator.h"
#include "platform/dshow/Filter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IAjaControl;

class AjaMediaType : public CardMediaType {
public:
    explicit AjaMediaType(int formatCode);
    bool IsInterlaced() const override { return m_interlaced; }
    int formatCode() const { return m_code; }

private:
    int m_code;
    bool m_interlaced = false;
};

// Name of a format code of the card ("UNKNOWN" for a code the card does not define).
const char* ajaVideoFormatName(int code);

class AjaDevice : public ListedCardConfigurator {
public:
    AjaDevice(std::shared_ptr<Filter> captureFilter, std::string friendlyName, std::string devicePath);
    ~AjaDevice() override;

    bool ActivateVideoInput(std::int64_t id) override;
    std::int64_t GetActiveVideoInput() override;
    bool ActivateAudioInput(std::int64_t id) override;
    std::int64_t GetActiveAudioInput() override { return m_audioSource; }
    void GetVideoInputMediaTypes(std::int64_t inputId, std::vector<MediaTypePtr>& out) override;
    bool SetMediaType(MediaTypePtr type) override;
    MediaTypePtr GetCurrentMediaType() override;
    std::string SaveConfig() override;
    bool LoadConfig(const char* data, int length) override;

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
