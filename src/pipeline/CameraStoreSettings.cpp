#include "pipeline/CameraStoreSettings.h"

#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"

#include <algorithm>

std::string CameraStoreSettings::captureDevice()
{
    const std::string id = m_root->getGlobalSettings()->getCaptureDevice();
    return id.empty() ? "none" : id;
}
std::string CameraStoreSettings::cameraConfig(const std::string& id) { return m_root->getGlobalSettings()->getCameraConfig(id); }
void CameraStoreSettings::sdiAudioChannels(const std::string& id, int& left, int& right)
{
    m_root->getGlobalSettings()->getSdiAudioChannels(id, left, right);
}
int CameraStoreSettings::sourceTimeOut() { return m_root->getGlobalSettings()->getSourceTimeOut(); }
bool CameraStoreSettings::sourceLog() { return m_root->getGlobalSettings()->getSourceLog(); }
int CameraStoreSettings::queueSizeLimit() { return m_root->getGlobalSettings()->getCameraQueueSizeLimit(); }
bool CameraStoreSettings::displayDebugInfo() { return m_root->getGlobalSettings()->getDisplayDebugInfo(); }
bool CameraStoreSettings::deviceRate() { return m_root->getGlobalSettings()->getDeviceRate(); }
bool CameraStoreSettings::enable3dStreaming() { return m_root->getGlobalSettings()->getEnable3dStreaming(); }
int CameraStoreSettings::orientation3d() { return m_root->getGlobalSettings()->getOrientation3d(); }
int CameraStoreSettings::dropFirstBmFrames() { return m_root->getGlobalSettings()->getDropFirstBmFrames(); }
bool CameraStoreSettings::deinterlace() { return m_root->getGlobalSettings()->getDeinterlace(); }
int CameraStoreSettings::widgetWidth() { return m_root->getBroadcastGeneralSettings()->getWidgetWidth(); }
int CameraStoreSettings::widgetHeight() { return m_root->getBroadcastGeneralSettings()->getWidgetHeight(); }
double CameraStoreSettings::framesPerSecond() { return m_root->getBroadcastGeneralSettings()->getFramesPerSecond(); }
// The broadcast rate without the device's own rate: 90000 / (90000 / max(fps, 2)) frames per second.
double CameraStoreSettings::broadcastFrameRate()
{
    const int duration = int(90000.0 / std::max(framesPerSecond(), 2.0));
    return duration > 0 ? 90000.0 / duration : 30.0;
}
