#pragma once

#include <string>

// The built-in publishing addresses ("rtmp://" host "/" application), kept in the
// XML-friendly base64 and decoded when asked.
std::string getPublishServerUrl();
std::string getTestPublishServerUrl();

namespace settings {
// The two private-network render servers; SettingsBase::getLanPublishServerUrl chooses one.
std::string getProductionLanPublishServerUrl();
std::string getTestLanPublishServerUrl();
} // namespace settings
