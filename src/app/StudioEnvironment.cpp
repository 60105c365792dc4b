#include "app/StudioEnvironment.h"

#include "app/GlobalCommander.h"
#include "audio/AudioEnvironment.h"
#include "audio/AudioTestStages.h"
#include "capture/CaptureEnvironment.h"
#include "capture/StoreCaptureSettings.h"
#include "core/ThreadWrapperCommander.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "publish/h264/CodecEnvironment.h"
#include "publish/rtmp/ReconnectCommander.h"
#include "publish/rtmp/RtmpSettingsRoot.h"

#include <memory>

namespace {
std::unique_ptr<StoreCaptureSettings> g_captureSettings;
}

void installStudioEnvironment(GlobalCommander* root)
{
    settings::QuorvanSettings* settingsRoot = &root->settingsRoot();
    auto global = root->globalSettings();
    ThreadWrapperCommander::setGlobalSettings(global.get());
    setRtmpSettingsRoot(settingsRoot);
    codec_env::setAllocator(&root->packetAllocator());
    codec_env::setSettingsRoot(settingsRoot);
    g_captureSettings = std::make_unique<StoreCaptureSettings>(global);
    capture_env::setSettings(g_captureSettings.get());
    capture_env::setCommandRoot(root);
    capture_env::setAllocator(&root->packetAllocator());
    audio_env::setSettingsRoot(settingsRoot);
    audio_env::setAllocator(&root->packetAllocator());
}

void connectStudioTree(GlobalCommander* root)
{
    if (auto* reconnect = dynamic_cast<ReconnectCommander*>(root->children().reconnect))
        reconnect->setGameMode([root] { return root->gameMode(); });
}

void removeStudioEnvironment()
{
    setAudioTestStages({});
    audio_env::setAllocator(nullptr);
    audio_env::setSettingsRoot(nullptr);
    capture_env::setCommandRoot(nullptr);
    capture_env::setAllocator(nullptr);
    capture_env::setSettings(nullptr);
    g_captureSettings.reset();
    codec_env::setAllocator(nullptr);
    codec_env::setSettingsRoot(nullptr);
    setRtmpSettingsRoot(nullptr);
    ThreadWrapperCommander::setGlobalSettings(nullptr);
}
