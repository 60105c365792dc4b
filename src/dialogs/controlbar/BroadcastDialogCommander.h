#pragma once
// The controller of the broadcast control bar: it owns the bar window, the big (own-window)
// preview and the capture-area frame with its fourteen handles; it docks the bar at the bottom of
// the main window's screen while a show is on air, shows the read-outs and the status line, turns
// the bar's buttons and global hot keys into commands, chooses the capture area at each start and
// sends every new area to the desktop source. GUI thread only, except PreviewCmd, which runs on
// the sender's thread and only copies into a preview's own buffer.
#include "core/EventHandler.h"
#include "core/settings/HotKeyEntry.h"
#include "dialogs/controlbar/CaptureAreaFrame.h"
#include "ui/shell/WindowController.h"

#include <QFont>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class BroadcastStatusMessageCmd;
class BroadcastingModeCmd;
class ControlBarSetInfoCmd;
class MinimizeAllWindowsCmd;
class MinimizeButtonPressedCmd;
class OutPutInfoCmd;
class PreviewCmd;
class QuitCmd;
class StartBroadcastCmd;
class StopBroadcastCmd;

class BroadcastWindow;
class Button;
class Command;
class DesktopHandlerQT;
class HotKeyControllerWin;
class PreviewWindow;
namespace settings {
class SettingsBase;
}

class BroadcastDialogCommander;

// The bar's 33 ms timer while on air.
class BroadcastDialogCommanderTimer : public QObject {
public:
    BroadcastDialogCommanderTimer(BroadcastDialogCommander* controller, int periodMs);
    ~BroadcastDialogCommanderTimer() override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    BroadcastDialogCommander* m_controller;
    int m_timerId = 0;
};

class BroadcastDialogCommander : public WindowController {
public:
    static constexpr CommanderKind kKind = CommanderKind::BroadcastDialog;
    static constexpr int kTimerPeriodMs = 33;
    // The PreviewCmd target the bar draws.
    static constexpr int kPreviewTarget = 2;

    struct Seams {
        CommandTarget* commandRoot = nullptr; // where commands go; the tree's root when null
        std::function<std::shared_ptr<settings::SettingsBase>()> global;  // the global section
        std::function<std::shared_ptr<settings::SettingsBase>()> general; // the current level's General
        std::function<bool()> saveAll;
        std::function<bool()> cameraMode;         // GlobalCommander's camera-mode flag
        std::function<void(Command*)> postCommand; // posts to the GUI thread (takes ownership)
        std::function<double()> now;               // ms; elapsedMs when empty
        bool startTimer = true;                    // tests drive onTimerTick themselves
        // Told whenever a preview view (in the bar or in its own window) is put on or off screen.
        std::function<void(bool shown)> previewShownChanged;
    };

    BroadcastDialogCommander(CommandTarget* parent, const char* name, Seams seams);
    ~BroadcastDialogCommander() override;

    void initialize() override;

    struct Handled;
    void on(const QuitCmd&);
    void on(const StartBroadcastCmd&);
    void on(const StopBroadcastCmd&);
    void on(const ControlBarSetInfoCmd& info);
    void on(const OutPutInfoCmd& c);
    void on(const PreviewCmd& p);
    void on(const MinimizeButtonPressedCmd&);
    void on(const BroadcastingModeCmd& c);
    void on(const MinimizeAllWindowsCmd&);
    void on(const BroadcastStatusMessageCmd& status);

    bool isWindowVisible(HubWindow window) const override;
    // The capture-area frame marks the desktop: while the camera alone is the source it stays
    // off the screen, and comes back when the source takes the desktop again.
    bool keepsHidden(HubWindow window) const override;
    void afterShow(HubWindow window, BroadcastState broadcastState) override;
    void afterHide(HubWindow window, BroadcastState broadcastState) override;

    BroadcastWindow* bar() const { return m_bar; }
    PreviewWindow* ownPreview() const { return m_ownPreview; }
    CaptureAreaFrame& frame() { return m_frame; }
    bool active() const { return m_active; }
    bool previewInBar() const { return m_previewInBar; }
    bool previewInWindow() const { return m_previewInWindow; }
    bool hasTimer() const { return m_timer != nullptr; }
    const QImage& perfectImage() const { return m_perfect; }
    const std::vector<QImage>& statusList(BroadcastStatus code) const;

    // Steps and callbacks (the hub, the test stage and the hot keys call them too).
    void onStartBroadcastCmd();
    void onStopBroadcastCmd();
    void onTimerTick();
    void onPreviewClicked();
    void onStopPressed();
    void onCameraPressed();
    void onCapturePressed();
    void on2DMixerPressed();
    void on3DMixerPressed();
    void onZoomInPressed();
    void onZoomInReleased();
    void onZoomOutPressed();
    void onZoomOutReleased();
    void onMinimizePressed();
    void onCaptureAreaChanged();
    void onAudioMixerPressed();
    void onColorCorrectionPressed();
    void onBroadcastingModeCmd(BroadcastingMode mode);
    void onBroadcastStatusMessageCmd(BroadcastStatus code, int counter);
    void onOutPutInfoCmd(int frameRateMilli);
    void onPreviewCmd(const unsigned char* pixels, int width, int height, int bitsPerPixel, int target, bool bottomUp);

    // The label text of a shortcut row on a button; the labels' font at a pixel size; and the
    // largest size (10 down to 5) in which every label (its text and its button's width) is
    // drawn whole inside its button.
    static QString hotKeyLabel(const settings::HotKeyEntry& row);
    static QFont labelFont(int pixelSize);
    static int labelPixelSize(const std::vector<std::pair<QString, int>>& labels);
    static QImage composeStatusImage(const QImage& icon, const QString& text, unsigned colour);

private:
    void registerHotKeys();
    void applyHotKeyLabels(const std::vector<settings::HotKeyEntry>& rows);
    void chooseCaptureArea(const QRect& mainScreenFull);
    void loadStatusImages();
    void createCaptureFrame();
    void connectButtons();
    void layoutForPreview(bool inBar);
    void publishPreviewShown();
    void resetSourceButtons();
    void pressSourceButton(Button* pressed);
    // Stores the source as effect_mode and tells the tree (BroadcastingModeCmd).
    void selectSource(BroadcastingMode mode, const char* logLine);
    // Shows or hides the frame's windows as the source needs them, while the hub has them on show.
    void placeFrameForSource();
    void toggleMinimized();
    void toggleDisplayStats();
    void toggleDisplayInfo();
    HotKeyControllerWin* hotKeyWindow();
    QWidget* mainWindow();
    CommandTarget* commandRoot();
    double now() const;

    Seams m_seams;
    BroadcastWindow* m_bar = nullptr;
    PreviewWindow* m_ownPreview = nullptr;
    std::vector<CornerWindow*> m_corners;
    CaptureAreaFrame m_frame;
    EventHandler<BroadcastDialogCommander> m_previewClicked, m_stop, m_camera, m_screen, m_mix2d, m_mix3d,
        m_zoomInPressed, m_zoomInReleased, m_zoomOutPressed, m_zoomOutReleased, m_minimize, m_areaChanged,
        m_audioMixer, m_colorCorrection;
    bool m_previewInBar = false;
    bool m_previewInWindow = false;
    bool m_recording = false;
    std::unique_ptr<BroadcastDialogCommanderTimer> m_timer;
    double m_lastTick = 0;
    std::shared_ptr<DesktopHandlerQT> m_desktop;
    QRect m_docked;
    QWidget* m_mainWindow = nullptr;
    std::vector<QImage> m_processor, m_bandwidth, m_connection;
    QImage m_perfect;
    // The texts of those pictures, and the one the bar shows.
    std::vector<QString> m_processorTexts, m_bandwidthTexts, m_connectionTexts;
    QString m_perfectText, m_shownStatusText;
    // The frames-per-second read-out as last logged, to the nearest whole frame ("30", or "??"
    // for a rate it does not show); empty before the show's first.
    QString m_loggedFrameRate;
    bool m_active = false;
    // The last source the tree was told, and whether the hub has the frame on show.
    BroadcastingMode m_mode = BroadcastingMode::Screen;
    bool m_frameWanted = false;
};
