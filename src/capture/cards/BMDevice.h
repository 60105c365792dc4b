#pragma once
// DeckLink cards used as DirectShow capture devices: the capture pin's formats with readable
// mode names, and the configurator that switches the card's inputs through the filters'
// control interface, sets the chosen format on the pin, finds the card's own audio capture
// filter, and saves its choices as the "BMDeviceConfig" chunk.
#include "capture/DShowMediaType.h"
#include "capture/cards/CardConfigurator.h"
#include "platform/dshow/Filter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IDeckLinkFilterControl;

// Display name of a DeckLink format block ("HD 1080i 25 - 10 bit"; "Unknow" without a block).
std::string bmModeName(const AM_MEDIA_TYPE& mt);

class BMMediaType : public DShowMediaType {
public:
    BMMediaType(const AM_MEDIA_TYPE& mt, std::string modeName) : DShowMediaType(mt), m_modeName(std::move(modeName)) {}
    std::string GetFormatName() const override { return "DV"; }
    std::string GetName() const override { return m_modeName; }

private:
    std::string m_modeName;
};

class BMDevice : public ListedCardConfigurator {
public:
    BMDevice(std::shared_ptr<Filter> videoFilter, std::string friendlyName, std::string devicePath);

    bool ActivateVideoInput(std::int64_t id) override;
    std::int64_t GetActiveVideoInput() override { return m_videoInput; }
    bool ActivateAudioInput(std::int64_t id) override;
    std::int64_t GetActiveAudioInput() override { return m_audioInput; }
    void GetVideoInputMediaTypes(std::int64_t inputId, std::vector<MediaTypePtr>& out) override;
    bool SetMediaType(MediaTypePtr type) override;
    MediaTypePtr GetCurrentMediaType() override;
    std::string SaveConfig() override;
    bool LoadConfig(const char* data, int length) override;

    // The card's audio capture filter (null when none pairs with the card).
    std::shared_ptr<Filter> GetAudioCaptureFilter();
    std::shared_ptr<Filter> GetCaptureFilter() { return m_videoFilter; }
    bool initialised() const { return m_initialised; }

private:
    void Init();
    void findAudioFilter();
    IAMStreamConfig* capturePinConfig() const;

    std::shared_ptr<Filter> m_videoFilter;
    std::shared_ptr<Filter> m_audioFilter;
    int m_videoInput = 0;
    int m_audioInput = 0;
    MediaType m_current;
    std::string m_modeName;
    bool m_initialised = false;
};

// The first output pin whose first offered type has the major type; null when none.
Pin* findPinByMajorType(const std::shared_ptr<Filter>& filter, const GUID& majorType);
// True when a filter offers the DeckLink control interface.
bool hasDeckLinkControl(const std::shared_ptr<Filter>& filter);
// While `directshow_blackmagic` is on: true for a DeckLink video capture filter, whose device
// then joins the shared list unless a listed device holds the filter or has its path.
bool registerBMFilter(const std::shared_ptr<Filter>& filter);
std::shared_ptr<BMDevice> findBMDeviceByPath(const std::string& devicePath);
std::shared_ptr<BMDevice> bmDeviceOfFilter(const std::shared_ptr<Filter>& filter);
void addBMListUser();
void releaseBMListUser();
