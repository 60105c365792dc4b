#include "capture/StoreCaptureSettings.h"

#include "core/settings/SettingsBase.h"

bool StoreCaptureSettings::isCrashedCamera(const std::string& id) { return m_global->isCrashedCamera(id); }
void StoreCaptureSettings::addCrashedCamera(const std::string& id, const std::string& name)
{
    m_global->addCrashedCamera(id, name);
}
void StoreCaptureSettings::removeCrashedCamera(const std::string& id) { m_global->removeCrashedCamera(id); }
int StoreCaptureSettings::deviceTimestampMethod() { return m_global->getDeviceTimestampMethod(); }
int StoreCaptureSettings::deviceAsyncThresholdLevel1() { return m_global->getDeviceAsyncTresholdLevel1(); }
int StoreCaptureSettings::deviceAsyncThresholdLevel2() { return m_global->getDeviceAsyncTresholdLevel2(); }
bool StoreCaptureSettings::directshowBlackmagic() { return m_global->getDirectshowBlackmagic(); }
int StoreCaptureSettings::bmh264Width() { return m_global->getBmh264Width(); }
int StoreCaptureSettings::bmh264Height() { return m_global->getBmh264Height(); }
int StoreCaptureSettings::bmh264VideoBitrate() { return m_global->getBmh264VideoBitrate(); }
int StoreCaptureSettings::bmh264AudioBitrate() { return m_global->getBmh264AudioBitrate(); }
