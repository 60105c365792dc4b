#include "core/settings/Sections.h"

namespace settings {

GlobalSettings::~GlobalSettings() = default;
GameCaptureSettings::~GameCaptureSettings() = default;
GeneralSettings::~GeneralSettings() = default;
H264Settings::~H264Settings() = default;
ON2Settings::~ON2Settings() = default;

} // namespace settings
