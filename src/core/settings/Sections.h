#pragma once

#include "core/settings/SettingsBase.h"

#include <mutex>
#include <string>

namespace settings {

// The sections of the settings files. Their type tells which file and section they sit on.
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
// Besides its keys, the h264 section of a level carries two texts of the running broadcast,
// never stored in the file: the level's stream name and the name of its current chunk.
class H264Settings : public SettingsBase {
public:
    ~H264Settings() override;

    std::string getStreamName() const;
    void setStreamName(const std::string& name);
    std::string getChunkName() const;
    void setChunkName(const std::string& name);

private:
    mutable std::mutex m_runTimeMutex;
    std::string m_streamName;
    std::string m_chunkName;
};
class ON2Settings : public SettingsBase {
public:
    ~ON2Settings() override;
};

} // namespace settings
