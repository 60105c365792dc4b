#pragma once
// What the DirectShow-side card configurators (AJA, DeckLink, Osprey) keep alike: a card format
// of fixed size and rate in the card's 4:2:2 pixels, the input lists built when the card is
// seen, and the friendly name and device path a card was listed under.
#include "capture/CaptureDevBase.h"

#include <string>
#include <utility>
#include <vector>

// A format of a card, shown by its own name; its size and rate are set by the card's type.
class CardMediaType : public MediaTypeBase {
public:
    std::string GetFormatName() const override { return "DV"; }
    std::string GetName() const override { return m_name; }
    int GetFormat() const override;
    int GetWidth() const override { return m_width; }
    int GetHeight() const override { return m_height; }
    void GetFrameDuration(int& ticksPerFrame, int& ticksPerSecond) const override;
    bool Has3D() const override { return false; }

protected:
    std::string m_name;
    int m_width = 0, m_height = 0, m_ticksPerFrame = 0, m_ticksPerSecond = 0;
};

// A configurator whose inputs are the lists it built when the card was seen.
class CardConfigurator : public CaptureDevConfiguratorBase {
public:
    std::vector<CaptureInputInfo> GetVideoInputs() override { return m_videoInputs; }
    std::vector<CaptureInputInfo> GetAudioInputs() override { return m_audioInputs; }

protected:
    std::vector<CaptureInputInfo> m_videoInputs;
    std::vector<CaptureInputInfo> m_audioInputs;
};

// A configurator known by the friendly name and the device path that its card was listed under.
class ListedCardConfigurator : public CardConfigurator {
public:
    std::string GetName() override { return m_name; }
    std::string GetDeviceId() override { return m_deviceId; }

protected:
    ListedCardConfigurator(std::string friendlyName, std::string devicePath)
        : m_name(std::move(friendlyName)), m_deviceId(std::move(devicePath))
    {
    }

    std::string m_name;
    std::string m_deviceId;
};
