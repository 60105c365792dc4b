#pragma once
// The capture settings read from the program's settings store (global section).
#include "capture/CaptureEnvironment.h"

#include <memory>

namespace settings {
class SettingsBase;
}

class StoreCaptureSettings : public CaptureSettings {
public:
    explicit StoreCaptureSettings(std::shared_ptr<settings::SettingsBase> global) : m_global(std::move(global)) {}
    bool isCrashedCamera(const std::string& id) override;
    void addCrashedCamera(const std::string& id, const std::string& name) override;
    void removeCrashedCamera(const std::string& id) override;
    int deviceTimestampMethod() override;
    int deviceAsyncThresholdLevel1() override;
    int deviceAsyncThresholdLevel2() override;
    bool directshowBlackmagic() override;
    int bmh264Width() override;
    int bmh264Height() override;
    int bmh264VideoBitrate() override;
    int bmh264AudioBitrate() override;

private:
    std::shared_ptr<settings::SettingsBase> m_global;
};
