#pragma once
// The configurator of one Osprey card: its video and audio inputs, the analog formats it
// offers, the format applied to the card, the filter of the chosen audio input, and the
// "OspreyDeviceConfig" chunk. Also the process-wide cache of the cards found.
#include "capture/cards/CardConfigurator.h"
#include "capture/cards/OspreyDiscovery.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OspreyMediaType : public CardMediaType {
public:
    // `videoStandard` is one AnalogVideoStandard bit; `aspectMode` 0 square pixels,
    // 1 CCIR-601, 2 (or 3) 16:9.
    OspreyMediaType(int videoStandard, int aspectMode);
    bool IsInterlaced() const override { return true; }
    int videoStandard() const { return m_standard; }
    int aspectMode() const { return m_aspect; }

private:
    int m_standard, m_aspect;
};

class OspreyDevice : public CardConfigurator {
public:
    OspreyDevice(std::shared_ptr<OspreyCaptureDevice> card, std::vector<std::shared_ptr<OspreyAudioDevice>> audioDevices);

    std::string GetName() override;
    bool ActivateVideoInput(std::int64_t id) override;
    std::int64_t GetActiveVideoInput() override;
    bool ActivateAudioInput(std::int64_t id) override;
    std::int64_t GetActiveAudioInput() override;
    void GetVideoInputMediaTypes(std::int64_t inputId, std::vector<MediaTypePtr>& out) override;
    bool SetMediaType(MediaTypePtr type) override;
    MediaTypePtr GetCurrentMediaType() override;
    std::string SaveConfig() override;
    bool LoadConfig(const char* data, int length) override;
    std::string GetDeviceId() override { return m_card ? m_card->devicePath() : std::string(); }

    // The filter of the selected audio input; null when none is selected or it has none.
    std::shared_ptr<Filter> GetAudioCaptureFilter();
    const std::shared_ptr<OspreyCaptureDevice>& card() const { return m_card; }

private:
    void buildInputs();

    std::shared_ptr<OspreyCaptureDevice> m_card;
    std::vector<std::shared_ptr<OspreyAudioDevice>> m_audioDevices;
    int m_selectedAudio = -1;
};

CaptureInputInfo makeOspreyAudioInput(const std::string& name, std::int64_t id);
int analogStandardFromName(const char* text);
int pixelAspectFromName(const char* text);

// Replaces `devices` with the cached cards, scanning when the cache is empty. Each card gets
// the audio devices of the same card (by device path); an audio device that names no card
// of the scan goes to every card.
void enumerateOspreyDevices(std::vector<std::shared_ptr<OspreyDevice>>& devices);
void addOspreyCacheUser();
void releaseOspreyCacheUser();
