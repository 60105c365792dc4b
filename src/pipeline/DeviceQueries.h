#pragma once
// Queries about the selected capture device that travel through the root to the camera
// source, and the broadcast frame timing derived from the settings.
#include "core/CaptureDeviceInfo.h"

#include <string>

namespace settings {
class SettingsBase;
class QuorvanSettings;
}

// The descriptor of the selected video source; the empty descriptor when nobody answers.
void querySettingDeviceInfo(CaptureDeviceInfo& info);
// The same descriptor, and whether the device brings its own sound.
bool querySettingDeviceAudioPresent(CaptureDeviceInfo& info);
// The audio grabber's question about the selected video source: its friendly name and path
// (whenever it has them) and whether it brings its own sound.
bool queryCaptureDeviceSound(std::string& name, std::string& path);
// Every capture device the root's capture manager knows: the cards, then the cameras.
void enumerateCaptureDevices(CaptureDeviceInfoList& out);

// Frame rate the device query answers (time scale / frame duration); 30 when unanswered.
double querySettingDeviceFps();
void querySettingDeviceResolution(int& width, int& height);

// The broadcast frame timing: the device's own (reduced to 30 or less) when device_rate is
// set, otherwise time scale 90000 and duration 90000 / max(frames_per_second, 2).
void getFrameTiming(int& duration, int& timeScale, settings::SettingsBase& level, settings::SettingsBase& global);
double getBroadcastFrameTiming(settings::SettingsBase& level, settings::SettingsBase& global);
// The same for the level being broadcast; 30 without a settings root.
double broadcastFrameRate(settings::QuorvanSettings* root);

// At a broadcast start on a multi-stream level: every stream level keeps its own audio rate in
// audio_samples_per_seconds_default and takes the group's rate when the group has one; the
// group level then takes the rate of its highest stream level. Nothing for a single level.
void applyAudioRateToLevelGroup(settings::QuorvanSettings& root);
// After the broadcast: every level of the group gets its kept rate back.
void restoreAudioRateOfLevelGroup(settings::QuorvanSettings& root);
