#include "core/settings/Sections.h"

namespace settings {

GlobalSettings::~GlobalSettings() = default;
GameCaptureSettings::~GameCaptureSettings() = default;
GeneralSettings::~GeneralSettings() = default;
H264Settings::~H264Settings() = default;

std::string H264Settings::getStreamName() const
{
    std::lock_guard<std::mutex> lock(m_runTimeMutex);
    return m_streamName;
}

void H264Settings::setStreamName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_runTimeMutex);
    m_streamName = name;
}

std::string H264Settings::getChunkName() const
{
    std::lock_guard<std::mutex> lock(m_runTimeMutex);
    return m_chunkName;
}

void H264Settings::setChunkName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_runTimeMutex);
    m_chunkName = name;
}
ON2Settings::~ON2Settings() = default;

} // namespace settings
