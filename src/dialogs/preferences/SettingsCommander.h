#pragma once
// The controller of the preferences window: it builds the window once, fills every control
// from the settings each time the hub shows it, checks and writes the values back on SAVE
// (switching the running pipeline to the new video values), and puts back on CANCEL what the
// window wrote while it was open. It keeps the video source list current while capture devices
// come and go. It is the hub's controller of the preferences window (HubWindow::Preferences).
//
// SAVE checks every value before it writes any: a refused value leaves the settings as they
// were and the window open with the user's values. GUI thread only.
#include "core/BroadcastCodes.h"
#include "core/EventHandler.h"
#include "dialogs/preferences/PreferencesRules.h"
#include "ui/shell/WindowController.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DeviceStateEventCmd;
class QuitCmd;

class EditHotKey;
class SettingsWindow;
namespace settings {
class QuorvanSettings;
struct HotKeyEntry;
}

class SettingsCommander : public QObject, public WindowController {
    Q_OBJECT
public:
    // One video capture device as the source combo offers it.
    struct VideoSource {
        std::string name;
        std::string deviceId;
        std::string typeText; // "HD CAM" is a DV camera in HD mode
        bool card = false;    // configured through its inputs
        bool deinterlace = false;
    };
    struct Seams {
        CommandTarget* commandRoot = nullptr; // where commands go; the tree's root when empty
        std::function<settings::QuorvanSettings*()> settings;
        std::function<bool()> saveAll; // every settings file; the root's saveAll when empty
        std::function<BroadcastState()> broadcastState;
        std::function<void(BroadcastState)> setBroadcastState;
        std::function<void(Command*)> post; // to the GUI thread, takes the command; CommandTarget::post when empty
        std::function<std::vector<VideoSource>()> videoSources; // sorted as the combo lists them
        std::function<double()> deviceFps;
        std::function<void(int& width, int& height)> deviceResolution;
        std::function<std::string()> videoSaveFolder;
        std::function<bool(const QString&)> openUrl;
        std::function<bool()> saveLogs;
        std::function<int()> monitorCount;
        std::function<bool()> windowsVersion6;
        std::function<void()> clearBrowserCaches; // the embedded browser's caches
        // The system's folder and picture dialogs and the no-access warning; an empty answer is
        // a cancel. The window's own dialogs when empty.
        std::function<QString(QWidget* over, const QString& start)> chooseFolder;
        std::function<QString(QWidget* over)> chooseImage;
        std::function<void(QWidget* over)> warnNoWriteAccess;
        QString webSite = "http://www.zelmora.com";       // the channel preferences page
        QString accountSite = "https://secure.zelmora.com"; // CONFIGURE CHANNEL
        QString mobileHost = "m.zelmora.com";
    };

    // The hot-key editors and the stored rows they show, in checking order.
    struct HotKeySlot {
        EditHotKey* SettingsWindow::*control;
        int row;
        const char* key;
    };
    static const HotKeySlot kHotKeySlots[12];

    SettingsCommander(CommandTarget* parent, const char* name, Seams seams);
    ~SettingsCommander() override;

    void initialize() override;

    struct Handled;
    void on(const QuitCmd&);
    void on(const DeviceStateEventCmd& event);

    bool isWindowVisible(HubWindow window) const override;
    void beforeShow(HubWindow window) override;
    void afterShow(HubWindow window, BroadcastState broadcastState) override;

    SettingsWindow* window() const { return m_window.get(); }
    void fillControls();
    bool save();
    void fillVideoSources();
    // Each appends its refusals to messages; true when there were none.
    bool validateVideoValues(QStringList& messages);
    bool checkHotKeysUnique(QStringList& messages);
    void applyAspectRatioToLevels();
    void applyChannelsToLevels();
    void selectAspectForSize(int width, int height);
    void setCustomAspectText(double ratio);
    void fitHeightToWidth();
    void fitWidthToHeight();
    void showFrameRate(double rate);
    void selectSamplingRate(int rate);
    void fillAudioBitrates(int rate, int channels);

    double aspectRatio() const { return m_aspectRatio; }
    double targetFrameRate() const { return m_targetFrameRate; }
    bool multiStream() const { return m_multiStream; }
    const std::string& selectedDevice() const { return m_selectedDevice; }
    const QString& backgroundImagePath() const { return m_backgroundImagePath; }

public slots:
    void onbtnChooseRecordingLocationClicked(bool checked = false);
    void onbtnVideoSettingsClicked(bool checked = false);
    void onbtnVideoCroppingClicked(bool checked = false);
    void onbtnVideoInputsClicked(bool checked = false);
    void onbtnSaveLogsClicked(bool checked = false);
    void onbtnLoadBackgroundClicked(bool checked = false);
    void onbtnRemoveBackgroundClicked(bool checked = false);
    void onbtnClearCacheClicked(bool checked = false);
    void onbtnTabGeneralClicked(bool checked = false);
    void onbtnTabVideoClicked(bool checked = false);
    void onbtnTabAudioClicked(bool checked = false);
    void onbtnTabDesktopClicked(bool checked = false);
    void onbtnTabGameClicked(bool checked = false);
    void onbtnTabHotkeysClicked(bool checked = false);
    void onbtnTab3DLiveClicked(bool checked = false);
    void oncheckGoLiveAutomaticallyPressed();
    void oncheckOnDemandPressed();
    void oncheckAutoPilotPressed();
    void oncheckChannelPagePressed();
    void oncheckIphoneStreamPressed();
    void oncheckLockRatioPressed();
    void oncheckDeviceRatePressed();
    void oncheckVBRPressed();
    void oncheckShowMousePressed();
    void oncheckShowPreviewPressed();
    void oncheckShowPreviewInWinPressed();
    void oncheckHighlightMousePressed();
    void oncheckUseHardwareAccelerationPressed();
    void oncheckSaveVideoToFilePressed();
    void oncheckLanguagePressed();
    void oncheckHookedProcessPressed();
    void oncheckAllCommandsPressed();
    void oncheckFPSPressed();
    void oncheckBroadcastingTimePressed();
    void oncheckControlAllowInteractivePressed();
    void oncheckQualitySuggestionPressed();
    void oncheckMinimizeWindowPressed();
    void oncheckCameraAudioPressed();
    void oncheckScreenAudioPressed();
    void oncheckAutoMixPressed();
    void oncheckAudioMasterPressed();
    void oncheckAeroAlwaysPressed();
    void oncheckAeroNeverPressed();
    void oncheckAeroAskPressed();
    void oncomboAspectRatioActivated(int index);
    void oncomboAudioTargetBitrateActivated(int index);
    void oncomboSamplingRateActivated(int index);
    void oncomboAudioChannelsActivated(int index);
    void oncomboVideoSourceActivated(int index);
    void oncomboTextColorActivated(int index);
    void oncomboIconPositionActivated(int index);
    void onbtnCloseClicked(bool checked = false);
    void onbtnAboutClicked(bool checked = false);
    void onbtnConfigureClicked(bool checked = false);
    void onbtnSaveClicked(bool checked = false);
    void onbtnCancelClicked(bool checked = false);
    void onbtnCopySourceClicked(bool checked = false);
    void onbtnAudioMixerSpawnerClicked(bool checked = false);
    void oneditOutputXEdited();
    void oneditOutputYEdited();
    void oneditVideoTargetFrameRateEdited();
    void oneditVideoTargetBitrateEdited();
    void oneditKeyframeIntervalEdited();
    void oneditHighlightMouseChanged();
    void oneditUvCalibrationChanged();
    void oneditRestartStreamIntervalChanged();
    void oneditControlGameFpsChanged();
    void oneditBroadcastStartChanged();
    void oneditBroadcastStopChanged();
    void oneditZoomInChanged();
    void oneditZoomOutChanged();
    void oneditCameraChanged();
    void onedit3DMixChanged();
    void onedit2DMixChanged();
    void oneditCaptureChanged();
    void oneditMinimizeChanged();
    void oneditGreenBracketsChanged();
    void oncheck3DStreamingPressed();

private:
    // What the window writes at once while it is open, as it was when the window was filled;
    // CANCEL puts it back.
    // The stored texts are kept as they were, so that putting them back leaves the file as it
    // was.
    struct OpeningValues {
        bool taken = false;
        std::string videoSaveFolder;
        std::string audioMasterVolume;
        std::string iconPosition;
        std::string captureDevice;
        int channels = -1;
    };

    // Filling, after the bound controls (BoundControls.h) of the choices' items: the controls
    // whose values are converted, derived or tied to other fields.
    void fillChoiceItems();
    void fillVideoControls(int level);
    void showOutputSize(int width, int height);
    void fillAudioControls(int level);
    void fillDesktopControls();
    void fillGameControls();
    void fillHotKeys();
    // SAVE's steps besides the bound controls.
    bool valuesPassChecks();
    std::vector<settings::HotKeyEntry> chosenHotKeys() const;
    void saveVideoValues(int level);
    void saveAudioValues(int level);
    void saveDesktopAndGameValues();
    // The level the saved edits are in: an edited single-stream level's edits go into Custom.
    int levelKeepingTheEdits(int level);
    // The pipeline switched to the level's video values, and the level keeps what it took.
    void applyVideoSettings(int level);

    void installWindowHandlers();
    void connectSignals();
    void cancel();
    void takeOpeningValues();
    void restoreOpeningValues();
    void warnDvHdMode(const VideoSource& device);
    void updateCopySourceButton();
    void showDeviceRate();
    bool folderIsWritable(const QString& folder) const;
    int chosenChannels() const;
    prefs::AspectCode chosenAspect() const;
    void messageBox(const QString& title, const QString& text);
    void run(Command& command);
    void repaintWindow();
    void takeFocus();
    void openClickedLink();
    void onWindowShown();
    void nothing() {}
    void logCameraVolume();
    void logScreenVolume();
    settings::QuorvanSettings* root() const;
    bool saveAllSettings();

    Seams m_seams;
    std::unique_ptr<SettingsWindow> m_window;
    bool m_multiStream = false;
    double m_aspectRatio = 1.0;
    double m_customAspectRatio = 1.0;
    double m_targetFrameRate = 30.0;
    double m_shownFrameRate = 30.0; // the level's rate when the video controls were filled
    QString m_backgroundImagePath;
    std::string m_selectedDevice;
    std::vector<VideoSource> m_devices;
    int m_noCameraIndex = 0;
    QString m_stereoText;
    QString m_monoText;
    QStringList m_iconPositionNames;
    QStringList m_textColourNames;
    OpeningValues m_opening;

    EventHandler<SettingsCommander> m_pressHandler{this, &SettingsCommander::takeFocus};
    EventHandler<SettingsCommander> m_dragHandler{this, &SettingsCommander::nothing};
    EventHandler<SettingsCommander> m_showHandler{this, &SettingsCommander::onWindowShown};
    EventHandler<SettingsCommander> m_hideHandler{this, &SettingsCommander::nothing};
    EventHandler<SettingsCommander> m_linkHandler{this, &SettingsCommander::openClickedLink};
    EventHandler<SettingsCommander> m_activateHandler{this, &SettingsCommander::nothing};
    EventHandler<SettingsCommander> m_deactivateHandler{this, &SettingsCommander::nothing};
    EventHandler<SettingsCommander> m_cameraVolumeHandler{this, &SettingsCommander::logCameraVolume};
    EventHandler<SettingsCommander> m_screenVolumeHandler{this, &SettingsCommander::logScreenVolume};
};
