#pragma once
// The controller of the main panel: it owns the main window, the wait box and the statistics
// window, answers the panel's commands (broadcast start and stop, the progress of the wait box,
// the channel list, the statistics notifications, the tray icon, the pages), and turns the
// panel's buttons, combos and tray items into settings and commands. The broadcast itself
// belongs to the root's state machine: the panel only asks for a start and follows what the
// tree reports. GUI thread only, except the storing of statistics values.
#include "core/BroadcastCodes.h"
#include "core/CaptureDeviceInfo.h"
#include "core/EventHandler.h"
#include "core/settings/HotKeyEntry.h"
#include "dialogs/main/PanelStatistics.h"
#include "ui/shell/WindowController.h"

#include <QIcon>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class ChannelsInfoCmd;
class DeviceStateEventCmd;
class DisplayDebugStatsCmd;
class GameHookedProcessInfoCmd;
class GetCameraModeCmd;
class GetGameModeCmd;
class GetHotKeysControllerCmd;
class GetMainWindowCmd;
class InteractiveMessageFromGameCmd;
class LoadWebViewCmd;
class MinimizeAllWindowsCmd;
class NotLoggedInChatCmd;
class QuitCmd;
class SetProgressMaxCmd;
class ShowBackGroundProgressCmd;
class ShowInitializingProgressCmd;
class ShowMainDialogOnStop;
class ShowProgressCmd;
class ShowStartingProgressCmd;
class ShowStoppingProgressCmd;
class ShowTrayIconCmd;
class StartBroadcastCmd;
class StopBroadcastFinishedCmd;
class TwitterStatusCmd;
class UpdateQualityComboCmd;

class Command;
class DebugStatsWindow;
class HotKeyControllerWin;
class MainWindow;
class QNetworkAccessManager;
class WaitingWindow;
namespace settings {
class GlobalSettings;
class QuorvanSettings;
}

// A video source as the panel lists it.
struct PanelVideoSource {
    std::string name;     // friendly name
    std::string deviceId; // device path
    std::string typeText; // "HD CAM", "WEB CAM", ...
    bool captureCard = false;
    bool certified = false;
};

// The sources the panel shows as chosen, written where the panel changes them. The tree's
// questions are answered from here, never from the widgets: a list row pressed but not chosen is
// no choice.
struct PanelChoices {
    bool game = false; // the game is the source (the game button); otherwise the screen
    int camera = -1;   // the chosen camera's row in the panel's source list; -1: none ("No Camera")
};

// The hot-key entries of this controller.
enum PanelHotKey : int {
    PanelKeyRecord = 1,
    PanelKeyMinimize = 9,
    PanelKeyHudTab = 13,
    PanelKeyInteractive = 14,
    PanelKeyHudPosition = 15,
};

class MainDialogCommander : public QObject, public WindowController {
    Q_OBJECT
public:
    static constexpr double kDebouncePeriodMs = 200.0;
    static constexpr int kBlinkPeriodMs = 1000;
    static constexpr char kVersionToolTip[] = "Strevix 20.2.61";
    static constexpr char kPreviewId[] = "preview_id";
    static constexpr char kFlashInstallLink[] = "DOWNLOADFLASHINSTREVIX";

    struct Seams {
        CommandTarget* commandRoot = nullptr;            // where commands go; the tree's root when empty
        settings::QuorvanSettings* settings = nullptr;   // the global section and the levels
        std::function<void()> saveAll;                   // writes every settings file
        std::function<bool(const QString&)> openUrl;     // http(s) only, argument vector
        std::function<double()> nowMs;                   // ms since start-up: refresh and debounce
        std::function<BroadcastState()> broadcastState;
        std::function<std::vector<PanelVideoSource>()> videoSources;
        // The hot keys: the rows to register and the actions of this controller's entries;
        // clearHotKey takes one entry off. Both empty: the controller's own hot-key window.
        std::function<void(const std::vector<settings::HotKeyEntry>&, const std::map<int, std::function<void()>>&)>
            registerHotKeys;
        std::function<void(int)> clearHotKey;
        std::function<bool()> isAutostartEnabled;
        std::function<void(bool)> setAutostart;
        std::function<void()> emulateCrash;
        // The service: its web site (host[:port]) and the suffix of the per-channel recording host.
        QString webHost = "127.0.0.1:18080";
        QString recordingHostSuffix = ".localhost:18080";
        // Sends the recording notice; the controller's network manager when empty.
        std::function<void(const QUrl&)> sendNotice;
        // host:port of an HTTP proxy for the notice (the local service stands in for every
        // per-channel host, which no name server knows); none when empty.
        QString noticeProxy;
    };

    MainDialogCommander(CommandTarget* parent, const char* name, Seams seams);
    ~MainDialogCommander() override;

    void initialize() override;

    struct Handled;
    // A statistics notification: its figures are kept, and the window and the total queue are
    // brought up to date when a refresh is due.
    template <class Cmd>
        requires(PanelStatistics::Commands::contains(Cmd::kId))
    void on(const Cmd& c)
    {
        if (m_stats.on(c) == PanelStatistics::Handled::StoredRefresh)
            refreshStatistics();
    }
    void on(TwitterStatusCmd& c);
    void on(GetHotKeysControllerCmd& c);
    void on(GetMainWindowCmd& c);
    void on(GetGameModeCmd& c);
    void on(GetCameraModeCmd& c);
    void on(const ShowProgressCmd& c);
    void on(const ShowBackGroundProgressCmd& c);
    void on(const SetProgressMaxCmd& c);
    void on(const ShowStartingProgressCmd& c);
    void on(const ShowStoppingProgressCmd& c);
    void on(const ShowInitializingProgressCmd& c);
    void on(const StartBroadcastCmd&);
    void on(const StopBroadcastFinishedCmd&);
    void on(const ShowMainDialogOnStop& c);
    void on(const QuitCmd&);
    void on(const ShowTrayIconCmd& c);
    void on(const MinimizeAllWindowsCmd&);
    void on(const DisplayDebugStatsCmd& c);
    void on(const GameHookedProcessInfoCmd& c);
    void on(const NotLoggedInChatCmd&);
    void on(const LoadWebViewCmd&);
    void on(const UpdateQualityComboCmd&);
    void on(const InteractiveMessageFromGameCmd& c);
    void on(const DeviceStateEventCmd& c);
    void on(const ChannelsInfoCmd& c);

    void afterShow(HubWindow window, BroadcastState broadcastState) override;
    void afterHide(HubWindow window, BroadcastState broadcastState) override;

    void applySettingsToPanel();

    // State for the tests and the hub.
    MainWindow* mainWindow() const { return m_mainWindow; }
    WaitingWindow* waitBox() const { return m_waitBox; }
    DebugStatsWindow* statsWindow() const { return m_statsWindow; }
    bool onAir() const { return m_onAir; }
    const PanelStatistics& statistics() const { return m_stats; }
    int noCameraIndex() const { return m_noCameraIndex; }
    const std::vector<PanelVideoSource>& videoSources() const { return m_videoSources; }
    std::string selectedDevice() const { return m_selectedDevice; }
    bool blinking() const { return m_blinkTimer != 0; }
    HotKeyControllerWin* hotKeyWindow() const { return m_hotKeys.get(); }

    // Actions of the panel (also reached through the widgets and the tray).
    void startBroadcastRequest();
    void fillVideoSourceCombo();
    void fillQualityCombo();
    void loadPanelPages();
    void loadPromoPage(bool certified);
    void sendRecordingNotice();
    void registerHotKeys();
    void minimizeHotKey();
    void interactiveHotKey();
    void hudPositionHotKey();
    void blinkTrayIcon();

public slots:
    void oncomboChannelActivated(int index);
    void oncomboQualityActivated(int index);
    void onbtnCameraClicked(bool checked);
    void onbtnScreenClicked(bool checked);
    void onbtnGameClicked(bool checked);
    void onbtnPreferencesClicked(bool checked);
    void onbtnInputSourcesClicked(bool checked);
    void onbtnCloseClicked(bool checked);
    void onbtnExitClicked(bool checked);
    void onbtnMinimizeClicked(bool checked);
    void onbtnSettingsClicked(bool checked);
    void onbtnSignoutClicked(bool checked);
    void onbtnTabBroadcastClicked(bool checked);
    void onbtnTabChatClicked(bool checked);
    void onbtnTabPromoteClicked(bool checked);
    void onbtnTabPlayerClicked(bool checked);
    void onbtnBroadcastClicked(bool checked);
    void onbtnExitPressed();
    void onbtnBroadcastPressed();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    CommandTarget* commands();
    void run(Command& command);
    void showAllWindows();
    std::shared_ptr<settings::GlobalSettings> global();
    // Game or screen as the panel's source: the choice and its pair of buttons.
    void chooseGameSource(bool game);
    // The screen and game buttons as what airs beside the chosen camera: the game in game mode,
    // the desktop without a camera or with a stored mode that shows it (SCREEN, a mix), neither
    // when the camera airs alone.
    void showCaptureSource();
    // "No Camera" shown in the source list while the desktop airs alone (SCREEN); the stored
    // camera is kept.
    void showDesktopAlone();

    void onStartBroadcast();
    void onStopBroadcastFinished();
    void onShowMainDialogOnStop(int flag);
    void setProgressStep(int percent, const QString& text);
    void countedStep(const QString& text);
    // The wait box's close, Escape or window close during a wait that may be given up: back to
    // the login window, whose controller drops the login under way.
    void waitCancelled();
    void showBackgroundProgress(double value);
    bool checkDvHdMode();
    void setPanelControlsEnabled(bool enabled);
    void onDeviceStateEvent(const std::string& device, DeviceState state);
    void videoSourceSelected();
    void showDeviceCertification(bool certified, bool captureCard);
    void storeSelectedDevice();
    void refreshStatistics();
    void onInteractiveMessage(const std::string& text, GameText kind);
    void onMinimizeAllWindows();
    void signOut();
    // While a broadcast starts or is on air, the user is asked first; true to go on.
    bool exitConfirmed();
    void exitProgram();
    void showPreferences();
    void stopRequest();
    void refreshInterface();
    void openAdLink();
    void openMainLink();
    void openUserGuide();
    void minimizeChanged();
    // The window manager's close of the panel: exits as the panel's close button does.
    void closeRequested();
    void trayMenuAboutToShow();
    void toggleControlBar();
    void crash();
    void downloadFinished();
    void connectWindow();
    bool debounced(double& last);
    bool openLink(const QString& link);
    QString password();

    Seams m_seams;
    MainWindow* m_mainWindow = nullptr;
    WaitingWindow* m_waitBox = nullptr;
    DebugStatsWindow* m_statsWindow = nullptr;
    bool m_onAir = false;
    PanelChoices m_choices;
    int m_levelBeforeGame = -1; // the quality the game button replaced, -1 when none
    std::vector<PanelVideoSource> m_videoSources;
    bool m_videoSourcesStale = false;
    bool m_twitterLoggedIn = false; // the application page's last Twitter login report
    std::string m_selectedDevice;
    int m_noCameraIndex = -1;
    QIcon m_certifiedIcon;
    QString m_previewOnlyCaption;
    int m_blinkTimer = 0;
    bool m_blinkOn = false;
    int m_progressMax = 1;
    int m_progressCount = 0;
    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<HotKeyControllerWin> m_hotKeys;
    PanelStatistics m_stats;
    double m_lastMinimize = 0.0;
    double m_lastInteractive = 0.0;
    double m_lastHudPosition = 0.0;

    // The widget and tray callbacks.
    EventHandler<MainDialogCommander> m_waitCancelled{this, &MainDialogCommander::waitCancelled};
    EventHandler<MainDialogCommander> m_videoSelected{this, &MainDialogCommander::videoSourceSelected};
    EventHandler<MainDialogCommander> m_userGuide{this, &MainDialogCommander::openUserGuide};
    EventHandler<MainDialogCommander> m_trayShow{this, &MainDialogCommander::showAllWindows};
    EventHandler<MainDialogCommander> m_trayControlBar{this, &MainDialogCommander::toggleControlBar};
    EventHandler<MainDialogCommander> m_trayGoLive{this, &MainDialogCommander::onbtnBroadcastPressed};
    EventHandler<MainDialogCommander> m_trayStop{this, &MainDialogCommander::stopRequest};
    EventHandler<MainDialogCommander> m_trayLogoff{this, &MainDialogCommander::signOut};
    EventHandler<MainDialogCommander> m_trayRefresh{this, &MainDialogCommander::refreshInterface};
    EventHandler<MainDialogCommander> m_trayCrash{this, &MainDialogCommander::crash};
    EventHandler<MainDialogCommander> m_trayAutostart{this, &MainDialogCommander::trayMenuAboutToShow};
    EventHandler<MainDialogCommander> m_trayOpenAtLogin{this, &MainDialogCommander::openAtLoginToggled};
    EventHandler<MainDialogCommander> m_trayExit{this, &MainDialogCommander::onbtnExitPressed};
    EventHandler<MainDialogCommander> m_minimizeChanged{this, &MainDialogCommander::minimizeChanged};
    EventHandler<MainDialogCommander> m_closeRequested{this, &MainDialogCommander::closeRequested};
    EventHandler<MainDialogCommander> m_adLink{this, &MainDialogCommander::openAdLink};
    EventHandler<MainDialogCommander> m_mainLink{this, &MainDialogCommander::openMainLink};
    EventHandler<MainDialogCommander> m_downloadDone{this, &MainDialogCommander::downloadFinished};
    void openAtLoginToggled();
};
