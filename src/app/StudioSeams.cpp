// The studio's own top level of the commander tree.
#include "app/GlobalCommander.h"

#include "audio/AudioGrabberCommander.h"
#include "audio/AudioTestStages.h"
#include "capture/CaptureManager.h"
#include "capture/DesktopGrabberCommander.h"
#include "core/Log.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "dialogs/LoginCommander.h"
#include "dialogs/update/UpdateBoxCommander.h"
#include "dialogs/about/AboutDialogCommander.h"
#include "dialogs/main/MainDialogCommander.h"
#include "dialogs/saverecording/SaveRecordingWindowCommander.h"
#include "dialogs/controlbar/BroadcastDialogCommander.h"
#include "dialogs/devices/ColorCorrectionWindowCommander.h"
#include "dialogs/devices/CroppingBoxCommander.h"
#include "dialogs/devices/DeviceConfigWndCommander.h"
#include "dialogs/mixer/AudioMixerCommander.h"
#include "dialogs/preferences/SettingsCommander.h"
#include "gamehost/DirectXProbe.h"
#include "gamehost/GameCaptureCommander.h"
#include "os/SystemHelpers.h"
#include "os/UserPaths.h"
#include "pipeline/CameraCommander.h"
#include "publish/h264/CodecEnvironment.h"
#include "pipeline/CameraSettings.h"
#include "pipeline/DeviceQueries.h"
#include "pipeline/EncoderCommander.h"
#include "pipeline/FrameGrabberCommander.h"
#include "ui/hotkeys/HotKeyControllerWin.h"
#include "pipeline/MeasureCommander.h"
#include "pipeline/MuxBroadcastCommander.h"
#include "pipeline/PipelineEnvironment.h"
#include "pipeline/PipelineStages.h"
#include "pipeline/ProcessorCommander.h"
#include "pipeline/SinkCommander.h"
#include "pipeline/SourceCommander.h"
#include "pipeline/TestCommander.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/kit/WebView.h"
#include "ui/services/LogArchive.h"
#include "ui/services/UpdateCommander.h"
#include "ui/shell/UICommander.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <memory>
#include <string_view>

#if __has_include("publish/rtmp/ReconnectCommander.h")
#include "publish/rtmp/ReconnectCommander.h"
#define STREVIX_HAVE_RECONNECT 1
#endif

namespace {
#ifndef STREVIX_HAVE_RECONNECT
// Until the reconnection stage is linked in, the slot holds a stage that does nothing.
class ReconnectCommander : public RelayStage {
public:
    explicit ReconnectCommander(CommandTarget* parent) : RelayStage(parent, "ReconnectCommander", false, CommanderKind::Unset, {}) {}
};
#endif

// The camera source's settings, read from the store at each start.
class StoreCameraSettings : public CameraSettings {
public:
    explicit StoreCameraSettings(settings::QuorvanSettings& root) : m_root(root) {}
    std::string captureDevice() override { return m_root.getGlobalSettings()->getCaptureDevice(); }
    // The format and channels the device configuration stored for the camera.
    std::string cameraConfig(const std::string& id) override { return m_root.getGlobalSettings()->getCameraConfig(id); }
    void sdiAudioChannels(const std::string& id, int& left, int& right) override
    {
        m_root.getGlobalSettings()->getSdiAudioChannels(id, left, right);
    }
    int orientation3d() override { return m_root.getGlobalSettings()->getOrientation3d(); }
    int dropFirstBmFrames() override { return m_root.getGlobalSettings()->getDropFirstBmFrames(); }
    int sourceTimeOut() override { return m_root.getGlobalSettings()->getSourceTimeOut(); }
    bool sourceLog() override { return m_root.getGlobalSettings()->getSourceLog(); }
    int queueSizeLimit() override { return m_root.getGlobalSettings()->getCameraQueueSizeLimit(); }
    bool displayDebugInfo() override { return m_root.getGlobalSettings()->getDisplayDebugInfo(); }
    bool deviceRate() override { return m_root.getGlobalSettings()->getDeviceRate(); }
    bool enable3dStreaming() override { return m_root.getGlobalSettings()->getEnable3dStreaming(); }
    bool deinterlace() override { return m_root.getGlobalSettings()->getDeinterlace(); }
    int widgetWidth() override { return m_root.getCurrentGeneralSettings()->getWidgetWidth(); }
    int widgetHeight() override { return m_root.getCurrentGeneralSettings()->getWidgetHeight(); }
    double framesPerSecond() override { return m_root.getCurrentGeneralSettings()->getFramesPerSecond(); }
    double broadcastFrameRate() override { return ::broadcastFrameRate(&m_root); }

private:
    settings::QuorvanSettings& m_root;
};

// Whether the control bar has a preview view on screen: the bar writes it on the GUI thread, the
// preview stage reads it on the chain's thread.
using PreviewShownFlag = std::shared_ptr<std::atomic<bool>>;

void installPipelineEnvironment(GlobalCommander* root, const PreviewShownFlag& previewShown)
{
    PipelineEnvironment env;
    env.root = root;
    env.settings = &root->settingsRoot();
    env.allocator = &root->packetAllocator();
    env.broadcastState = [root] { return root->broadcastState(); };
    env.cameraMode = [root] { return root->cameraMode(); };
    env.audioPresent = [root] { return root->audioPresent(); };
    env.gameMode = [root] { return root->gameMode(); };
    env.videoSaveFolder = [root] { return root->getVideoSaveFolder(); };
    env.broadcastError = [root] { return root->errorCode(); };
    env.captureManager = root->captureManager();
    env.previewShown = [previewShown] { return previewShown->load(); };
    env.requestKeyFrame = [root](int profileLevel) {
        if (auto* encoder = dynamic_cast<EncoderCommander*>(root->children().encoder))
            encoder->requestKeyFrame(profileLevel);
    };
    setPipelineEnvironment(std::move(env));
    // The encoders follow the same broadcast frame rate as the grabber and the frame grid.
    codec_env::setBroadcastFrameRateRule(&broadcastFrameRate);
    // The audio test of the mixer window paces and ends its own chain with these stages.
    AudioTestStages audioTest;
    audioTest.makeFrameGrabber = [](CommandTarget* parent) { return new FrameGrabberCommander(parent); };
    audioTest.makeSink = [](CommandTarget* parent) { return new SinkCommander(parent, "SinkCommander"); };
    audioTest.broadcastState = [root] { return root->broadcastState(); };
    audioTest.setBroadcastState = [root](BroadcastState state) { root->setBroadcastState(state); };
    audioTest.checkAudioDevices = [root] { root->checkAudioDevices(); };
    audioTest.queryCameraMode = [root] { root->queryCameraMode(); };
    audioTest.applyAudioRate = [root] { applyAudioRateToLevelGroup(root->settingsRoot()); };
    audioTest.restoreAudioRate = [root] { restoreAudioRateOfLevelGroup(root->settingsRoot()); };
    setAudioTestStages(std::move(audioTest));
}

SourceCommander::Sources makeSources(GlobalCommander* root, SourceCommander* hub, const std::string& programFolder)
{
    SourceCommander::Sources sources;
    DesktopGrabberCommander::Seams desktop;
    desktop.settings = [root] {
        auto global = root->globalSettings();
        DesktopGrabberSettings s;
        s.sourceTimeOut = global->getSourceTimeOut();
        s.sourceLog = global->getSourceLog();
        s.highlightCursor = global->getHighlightCursor();
        s.highlightSize = global->getHighlightSize();
        s.recordCursor = global->getRecordCursor();
        s.performanceLog = global->getPerformanceLog();
        s.statisticsFolder = getUserDataFolder().toStdString();
        s.screenCastToken = global->getScreenCastRestoreToken();
        return s;
    };
    desktop.storeScreenCastToken = [root](const std::string& token) {
        root->globalSettings()->setScreenCastRestoreToken(token);
        root->globalSettings()->save();
    };
    desktop.commandRoot = root;
    sources.desktop = new DesktopGrabberCommander(hub, desktop);

    CameraCommander::Seams camera;
    camera.captureManager = root->captureManager();
    camera.settings = std::make_shared<StoreCameraSettings>(root->settingsRoot());
    camera.cameraMode = [root] { return root->cameraMode(); };
    camera.commandRoot = root;
    sources.camera = new CameraCommander(hub, "CameraCommander", camera);
    auto* audio = new AudioGrabberCommander(hub, "AudioGrabberCommander");
    // The camera's own sound is offered beside the microphones, and the microphone of the
    // selected camera is the default one.
    audio->setCaptureDeviceQuery(&queryCaptureDeviceSound);
    sources.audio = audio;

    GameCaptureCommander::Seams game;
    game.values = [root] { return readGameCaptureValues(root->settingsRoot()); };
    game.hotKeys = [root] { return root->globalSettings()->loadHotKeys(); };
    game.storeCaptureGame = [root](bool on) {
        root->globalSettings()->setCaptureGame(on);
        root->settingsRoot().saveAll();
    };
    // A hot key pressed inside the game acts as the same global shortcut.
    game.replayShortcut = [](int window, int slot) {
        if (HotKeyControllerWin* keys = HotKeyControllerWin::fromWindow(static_cast<unsigned long>(unsigned(window))))
            keys->replayGamePress(slot);
    };
    // The graphics probe over the simulated libraries in the program's "d3d" folder, with the
    // crash flags kept in the global settings.
    game.probe = [root, programFolder](GameCaptureCommander::DirectXFlags& flags) {
        DirectXProbe::Seams seams;
        if (!programFolder.empty())
            seams.libraryFolder = programFolder + "/d3d";
        seams.crashFlag = [root](const char* key) { return root->globalSettings()->getBool(key, false); };
        seams.storeCrashFlag = [root](const char* key, bool value) {
            if (std::string_view(key) == DirectXProbe::kDx9CrashKey)
                root->globalSettings()->setDirectx9CrashFail(value);
            else
                root->globalSettings()->setDirectx10CrashFail(value);
            root->globalSettings()->save();
        };
        DirectXProbe probe(std::move(seams));
        probe.vistaOrLater = flags.vistaOrLater;
        probe.dx10Usable = flags.dx10Usable;
        const bool ok = probe.run();
        flags.vistaOrLater = probe.vistaOrLater;
        flags.dx10Usable = probe.dx10Usable;
        if (!probe.dx9Error.empty())
            log("TestDirectX 9 error " + probe.dx9Error);
        if (!probe.dx10Error.empty())
            log("TestDirectX 10 error " + probe.dx10Error);
        return ok;
    };
    game.commandRoot = root;
    game.allocator = &root->packetAllocator();
    sources.game = new GameCaptureCommander(hub, "GameCaptureCommander", game);
    return sources;
}

// The login window's controller, on the program's settings, browser and desktop compositor.
WindowController* makeLoginCommander(GlobalCommander* root, CommandTarget* hub, const char* name)
{
    LoginCommander::Seams login;
    login.commandRoot = root;
    login.global = root->globalSettings();
    login.saveAll = [root] { root->settingsRoot().saveAll(); };
    login.compositionEnabled = [] { return os::isDwmCompositionEnabled(); };
    login.setComposition = [](bool on) { return os::setDwmComposition(on); };
    login.openUrl = [](const QString& url) { return os::openUrl(url.toUtf8().constData()); };
    login.readGuide = [root] { return ChannelGuideConfig::fromSettings(*root->globalSettings()); };
    login.guide = login.readGuide();
    return new LoginCommander(hub, name, std::move(login));
}

// The update notice's controller; the release notes come from the update host.
WindowController* makeUpdateBoxCommander(GlobalCommander* root, CommandTarget* hub, const char* name)
{
    UpdateBoxCommander::Seams box;
    box.commandRoot = root;
    box.releaseNotes = [root] {
        return QUrl("http://" + QString::fromStdString(root->globalSettings()->getUpdateHost()) + "/mds/releasenotes.html");
    };
    return new UpdateBoxCommander(hub, name, std::move(box));
}

// The video capture devices as a window lists them: name, device path, type text, the card flag
// and the second flag (the main panel's known-device mark, the preferences' deinterlacing choice).
template <class Source>
std::vector<Source> videoSourcesOf(GlobalCommander* root)
{
    std::vector<Source> sources;
    CaptureDeviceInfoList devices;
    if (auto manager = root->captureManager())
        manager->EnumerateDevices(devices);
    for (const CaptureDeviceInfo& d : devices)
        sources.push_back({d.name, d.deviceId, d.typeText, d.cardFlag, d.secondFlag});
    return sources;
}

// The main panel's controller: its settings, devices and the service's addresses. The service's
// web host and the recording host suffix are settings of their own, defaulting to the local
// service of scripts/run.
WindowController* makeMainDialog(GlobalCommander* root, CommandTarget* hub, const char* name)
{
    MainDialogCommander::Seams seams;
    seams.commandRoot = root;
    seams.settings = &root->settingsRoot();
    seams.saveAll = [root] { root->settingsRoot().saveAll(); };
    seams.openUrl = [](const QString& url) { return os::openUrl(url.toUtf8().constData()); };
    seams.broadcastState = [root] { return root->broadcastState(); };
    seams.videoSources = [root] { return videoSourcesOf<PanelVideoSource>(root); };
    seams.isAutostartEnabled = [] { return os::isAutostartEnabled(); };
    seams.setAutostart = [](bool on) {
        os::setAutostart(on, QCoreApplication::applicationFilePath().toStdString());
    };
    // The tray's "Crash" entry (shown only with menucrashitem): a real fault, so the crash
    // reporter's handler writes its report as it would for any other.
    seams.emulateCrash = [] {
        log("Emulated crash from the tray menu");
        flushLog();
        std::raise(SIGSEGV);
    };
    auto global = root->globalSettings();
    seams.webHost = QString::fromStdString(global->getString("web_host", seams.webHost.toStdString()));
    seams.recordingHostSuffix =
        QString::fromStdString(global->getString("recording_host_suffix", seams.recordingHostSuffix.toStdString()));
    if (seams.webHost.startsWith("127."))
        seams.noticeProxy = seams.webHost;
    return new MainDialogCommander(hub, name, std::move(seams));
}

// The preferences window's controller: the settings, the broadcast state, the devices and the
// service's pages. The preferences page comes from the service's web host (the setting
// web_host, by default the local service of scripts/run).
WindowController* makeSettingsCommander(GlobalCommander* root, CommandTarget* hub, const char* name)
{
    SettingsCommander::Seams seams;
    seams.commandRoot = root;
    seams.settings = [root] { return &root->settingsRoot(); };
    seams.saveAll = [root] { return root->settingsRoot().saveAll(); };
    seams.broadcastState = [root] { return root->broadcastState(); };
    seams.setBroadcastState = [root](BroadcastState state) { root->setBroadcastState(state); };
    seams.videoSources = [root] { return videoSourcesOf<SettingsCommander::VideoSource>(root); };
    seams.deviceFps = [] { return querySettingDeviceFps(); };
    seams.deviceResolution = [](int& width, int& height) { querySettingDeviceResolution(width, height); };
    seams.videoSaveFolder = [root] { return root->getVideoSaveFolder(); };
    seams.openUrl = [](const QString& url) { return os::openUrl(url.toUtf8().constData()); };
    seams.saveLogs = [] { return SaveLogs::SaveAllLogs(); };
    seams.clearBrowserCaches = [] { WebView::clearCaches(); };
    seams.monitorCount = [] {
        std::vector<ScreenInfo> screens;
        if (auto desktop = createDesktopHandler())
            desktop->screens(screens);
        return int(screens.size());
    };
    seams.windowsVersion6 = [] { return os::isWindowsVersion6(); };
    MainDialogCommander::Seams panel;
    seams.webSite = "http://" + QString::fromStdString(root->globalSettings()->getString("web_host", panel.webHost.toStdString()));
    return new SettingsCommander(hub, name, std::move(seams));
}

} // namespace

namespace {
// The control bar's controller reaches the settings, the camera-mode flag and the GUI-thread
// poster of the root.
WindowController* makeControlBar(GlobalCommander* root, CommandTarget* hub, const char* name,
                                 const PreviewShownFlag& previewShown)
{
    BroadcastDialogCommander::Seams bar;
    bar.commandRoot = root;
    bar.global = [root] { return std::shared_ptr<settings::SettingsBase>(root->globalSettings()); };
    bar.general = [root] { return std::shared_ptr<settings::SettingsBase>(root->settingsRoot().getCurrentGeneralSettings()); };
    bar.saveAll = [root] { return root->settingsRoot().saveAll(); };
    bar.cameraMode = [root] { return root->cameraMode(); };
    bar.postCommand = [root](Command* command) { root->postCommand(command); };
    bar.previewShownChanged = [previewShown](bool shown) { previewShown->store(shown); };
    return new BroadcastDialogCommander(hub, name, std::move(bar));
}
} // namespace

GlobalCommander::Seams GlobalCommander::studioSeams(const std::string& programFolder)
{
    Seams parts;
    parts.buildTree = [programFolder](GlobalCommander* root) {
        const auto previewShown = std::make_shared<std::atomic<bool>>(false);
        installPipelineEnvironment(root, previewShown);
        Children c;
        c.test = new TestCommander(root);
        UICommander::Seams ui;
        ui.login = [root](CommandTarget* hub, const char* name) { return makeLoginCommander(root, hub, name); };
        ui.updateBox = [root](CommandTarget* hub, const char* name) { return makeUpdateBoxCommander(root, hub, name); };
        ui.settings = [root](CommandTarget* hub, const char* name) { return makeSettingsCommander(root, hub, name); };
        ui.aboutDialog = [root](CommandTarget* hub, const char* name) -> WindowController* {
            AboutDialogCommander::Seams about;
            about.global = root->globalSettings();
            about.openUrl = [](const QString& url) { return os::openUrl(url.toUtf8().constData()); };
            return new AboutDialogCommander(hub, name, std::move(about));
        };
        ui.saveRecording = [](CommandTarget* hub, const char* name) -> WindowController* {
            return new SaveRecordingWindowCommander(hub, name);
        };
        ui.mainDialog = [root](CommandTarget* hub, const char* name) { return makeMainDialog(root, hub, name); };
        ui.broadcastDialog = [root, previewShown](CommandTarget* hub, const char* name) {
            return makeControlBar(root, hub, name, previewShown);
        };
        ui.audioMixer = [root](CommandTarget* hub, const char* name) -> WindowController* {
            AudioMixerCommander::Seams mixer;
            mixer.execute = [root](Command& command) { root->execCommand(&command); };
            mixer.post = [](Command* command) { CommandTarget::post(command); };
            mixer.settings = [root] { return &root->settingsRoot(); };
            mixer.maxVolume = root->maxAudioGain();
            return new AudioMixerCommander(hub, name, std::move(mixer));
        };
        // The device dialogs share the root's capture manager; while a broadcast runs they
        // leave it to the broadcast. Without a saved configuration they open the camera in the
        // format the broadcast would open it in.
        const auto broadcastFormat = [root](int& width, int& height, double& fps) {
            const auto general = root->settingsRoot().getBroadcastGeneralSettings();
            width = general ? general->getWidgetWidth() : 0;
            height = general ? general->getWidgetHeight() : 0;
            fps = general ? general->getFramesPerSecond() : 0.0;
        };
        ui.croppingBox = [root, broadcastFormat](CommandTarget* hub, const char* name) -> WindowController* {
            CroppingBoxCommander::Seams crop;
            crop.captureManager = root->captureManager();
            crop.global = [root] { return root->globalSettings().get(); };
            crop.broadcastState = [root] { return root->broadcastState(); };
            crop.broadcastFormat = broadcastFormat;
            return new CroppingBoxCommander(hub, name, std::move(crop));
        };
        ui.deviceConfig = [root, broadcastFormat](CommandTarget* hub, const char* name) -> WindowController* {
            DeviceConfigWndCommander::Seams device;
            device.captureManager = root->captureManager();
            device.broadcastFormat = broadcastFormat;
            device.global = [root] { return root->globalSettings().get(); };
            device.broadcastState = [root] { return root->broadcastState(); };
            return new DeviceConfigWndCommander(hub, name, std::move(device));
        };
        ui.colorCorrection = [root](CommandTarget* hub, const char* name) -> WindowController* {
            ColorCorrectionWindowCommander::Seams colour;
            colour.global = [root] { return root->globalSettings().get(); };
            colour.execute = [root](Command& command) { root->execCommand(&command); };
            colour.broadcastState = [root] { return root->broadcastState(); };
            return new ColorCorrectionWindowCommander(hub, name, std::move(colour));
        };
        c.ui = new UICommander(root, "UICommander", std::move(ui));
        c.source = new SourceCommander(root, "SourceCommander",
                                       [root, programFolder](SourceCommander* hub) { return makeSources(root, hub, programFolder); });
        c.processor = new ProcessorCommander(root, "ProcessorCommander");
        c.measure = new MeasureCommander(root, "MeasureCommander");
        Updater::Seams update;
        update.global = root->globalSettings();
        update.userDataFolder = getUserDataFolder();
        c.update = new UpdateCommander(root, std::move(update));
        c.encoder = new EncoderCommander(root, "EncoderCommander");
        c.frameGrabber = new FrameGrabberCommander(root);
        c.reconnect = new ReconnectCommander(root);
        c.muxBroadcast = new MuxBroadcastCommander(root, "MuxBroadcastCommander");
        return c;
    };
    return parts;
}
