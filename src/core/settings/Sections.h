#pragma once

#include "core/settings/SettingsBase.h"

namespace settings {

// The sections of the settings files. They add nothing to SettingsBase; their type tells
// which file and section they sit on.
class GlobalSettings : public SettingsBase {
public:
    ~GlobalSettings() override;
};
class GameCaptureSettings : public SettingsBase {
public:
    ~GameCaptureSettings() override;
};
class GeneralSettings : public SettingsBase {
public:
    ~GeneralSettings() override;
};
class H264Settings : public SettingsBase {
public:
    ~H264Settings() override;
};
class ON2Settings : public SettingsBase {
public:
    ~ON2Settings() override;
};

} // namespace settings
