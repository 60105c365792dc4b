#include "pipeline/DeviceQueries.h"

#include "capture/CaptureManager.h"
#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/settings/QuorvanSettings.h"
#include "pipeline/PipelineEnvironment.h"

#include <algorithm>

void querySettingDeviceInfo(CaptureDeviceInfo& info)
{
    GetSettingDeviceInfoCmd query;
    executeAtPipelineRoot(query);
    info = query.info;
}

bool querySettingDeviceAudioPresent(CaptureDeviceInfo& info)
{
    SettingDeviceAudioPresentCmd query;
    executeAtPipelineRoot(query);
    info = query.info;
    return query.audioPresent;
}

bool queryCaptureDeviceSound(std::string& name, std::string& path)
{
    CaptureDeviceInfo info;
    const bool sound = querySettingDeviceAudioPresent(info);
    name = info.name;
    path = info.deviceId;
    return sound;
}

void enumerateCaptureDevices(CaptureDeviceInfoList& out)
{
    out.clear();
    if (auto manager = pipelineEnvironment().captureManager)
        manager->EnumerateDevices(out);
}

double querySettingDeviceFps()
{
    GetSettingDeviceFpsCmd query;
    executeAtPipelineRoot(query);
    if (query.divisor <= 0 || query.dividend <= 0)
        return 30.0;
    return static_cast<double>(query.dividend) / query.divisor;
}

void querySettingDeviceResolution(int& width, int& height)
{
    GetSettingDeviceResolutionCmd query;
    executeAtPipelineRoot(query);
    width = query.width;
    height = query.height;
}

void getFrameTiming(int& duration, int& timeScale, settings::SettingsBase& level, settings::SettingsBase& global)
{
    if (global.getDeviceRate()) {
        GetSettingDeviceFpsCmd query;
        executeAtPipelineRoot(query);
        if (query.divisor > 0 && query.dividend > 0) {
            duration = query.divisor;
            timeScale = query.dividend;
            return;
        }
    }
    timeScale = 90000;
    duration = static_cast<int>(90000.0 / std::max(level.getFramesPerSecond(), 2.0));
}

double getBroadcastFrameTiming(settings::SettingsBase& level, settings::SettingsBase& global)
{
    int duration = 3000;
    int timeScale = 90000;
    getFrameTiming(duration, timeScale, level, global);
    return duration > 0 ? static_cast<double>(timeScale) / duration : 30.0;
}

double broadcastFrameRate(settings::QuorvanSettings* root)
{
    if (!root)
        return 30.0;
    return getBroadcastFrameTiming(*root->getBroadcastGeneralSettings(), *root->getGlobalSettings());
}

void applyAudioRateToLevelGroup(settings::QuorvanSettings& root)
{
    const int level = root.getCurrentLevel();
    if (!settings::QuorvanSettings::isMultiStreamLevel(level))
        return;
    auto group = root.getGeneralSettings(level);
    const int rate = group->getAudioSamplesPerSeconds();
    for (int stream : root.getStreamLevels(level)) {
        auto general = root.getGeneralSettings(stream);
        general->setAudioSamplesPerSecondsDefault(general->getAudioSamplesPerSeconds());
        if (rate != 0)
            general->setAudioSamplesPerSeconds(rate);
    }
    group->setAudioSamplesPerSecondsDefault(group->getAudioSamplesPerSeconds());
    group->setAudioSamplesPerSeconds(root.getGeneralSettings(root.getHighestStreamLevel(level))->getAudioSamplesPerSeconds());
}

void restoreAudioRateOfLevelGroup(settings::QuorvanSettings& root)
{
    const int level = root.getCurrentLevel();
    if (!settings::QuorvanSettings::isMultiStreamLevel(level))
        return;
    auto group = root.getGeneralSettings(level);
    group->setAudioSamplesPerSeconds(group->getAudioSamplesPerSecondsDefault());
    for (int stream : root.getStreamLevels(level)) {
        auto general = root.getGeneralSettings(stream);
        general->setAudioSamplesPerSeconds(general->getAudioSamplesPerSecondsDefault());
    }
}
