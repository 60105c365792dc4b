#include "ui/shell/UICommander.h"

#include "core/CommandHandlers.h"
#include "core/Commands.h"
#include "core/Log.h"
#include "core/Packet.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "pipeline/PipelineEnvironment.h"
#include "ui/kit/DesktopHandler.h"
#include "ui/shell/MessageBoxCommander.h"
#include "ui/shell/SuggestionCommanders.h"

#include <QWidget>

#include <QObject>
#include <QTimerEvent>

// Repaints the hub's visible windows on a Qt timer of the GUI thread.
class RepaintTimer : public QObject {
public:
    RepaintTimer(UICommander* hub, int periodMs) : m_hub(hub) { m_timerId = startTimer(periodMs); }
    ~RepaintTimer() override { killTimer(m_timerId); }

protected:
    void timerEvent(QTimerEvent* event) override
    {
        if (event->timerId() == m_timerId)
            m_hub->repaintVisibleWindows();
    }

private:
    int m_timerId = 0;
    UICommander* m_hub;
};

namespace {

using W = HubWindow;

// The two passes of ShowWindowsCmd go through the windows in this order.
constexpr HubWindow kShowOrder[] = {W::WaitBox,    W::Login,      W::Main,        W::Preferences,
                                    W::ControlBar, W::OwnPreview, W::CaptureFrame};

// GetVisibleWindowsCmd reports these.
constexpr HubWindow kReported[] = {W::WaitBox,      W::Login,        W::Main,         W::Preferences, W::PlainMessageBox,
                                   W::ControlBar,   W::UpdateNotice, W::QualityPopup, W::MemoryPopup};

constexpr HubWindow kRepaintOrder[] = {
    W::WaitBox,      W::Login,       W::Main,         W::Preferences,      W::PlainMessageBox, W::ControlBar,
    W::OwnPreview,   W::UpdateNotice, W::CroppingBox, W::DeviceConfig,     W::AudioMixer,      W::ColourCorrection,
    W::QualityPopup, W::MemoryPopup, W::CaptureFrame, W::SaveRecording};

BroadcastState currentBroadcastState()
{
    const PipelineEnvironment& environment = pipelineEnvironment();
    return environment.broadcastState ? environment.broadcastState() : BroadcastState::Idle;
}

} // namespace

struct UICommander::Handled
    : CommandList<QuitCmd, Traced<StartBroadcastCmd, ShowBroadcastingUiCmd, StopBroadcastCmd, ShowWindowsCmd,
                                  StartRepaintTimerCmd, StopRepaintTimerCmd, GetVisibleWindowsCmd>> {};

UICommander::UICommander(CommandTarget* parent, const char* name, Seams seams) : CommandTarget(parent, name, false)
{
    handleCommands<Handled>(this, [](auto& self, auto& c) { return self.on(c); });
    log("Creating UICommander");
    const auto make = [this](const MakeController& maker, const char* instance) -> WindowController* {
        return maker ? maker(this, instance) : new WindowController(this, instance);
    };
    m_messageBoxes = new MessageBoxCommander(this, "MessageBoxCommander");
    m_updateBox = make(seams.updateBox, "UpdateBoxCommander");
    m_mainDialog = make(seams.mainDialog, "MainDialogCommander");
    m_login = make(seams.login, "LoginCommander");
    m_settings = make(seams.settings, "SettingsCommander");
    m_broadcastDialog = make(seams.broadcastDialog, "ControlBarDialogCommander");
    m_qualitySuggestion = new QualitySuggestionCommander(this, "QualitySuggestionCommander");
    m_memorySuggestion = new MemorySuggestionCommander(this, "MemorySuggestionCommander");
    m_aboutDialog = make(seams.aboutDialog, "AboutDialogCommander");
    m_croppingBox = make(seams.croppingBox, "CroppingBoxCommander");
    m_deviceConfig = make(seams.deviceConfig, "DeviceConfigWndCommander");
    m_audioMixer = make(seams.audioMixer, "AudioMixerCommander");
    m_colorCorrection = make(seams.colorCorrection, "ColorCorrectionWindowCommander");
    m_saveRecording = make(seams.saveRecording, "SaveRecordingWindowCommander");
    m_controllers = {m_messageBoxes, m_updateBox,         m_mainDialog,   m_login,       m_settings,
                     m_broadcastDialog, m_qualitySuggestion, m_memorySuggestion, m_aboutDialog, m_croppingBox,
                     m_deviceConfig, m_audioMixer,        m_colorCorrection, m_saveRecording};
    for (WindowController* controller : m_controllers)
        addChild(controller);
    log("Creating UICommander Done");
}

UICommander::~UICommander()
{
    m_repaintTimer.reset();
    m_controllers.clear();
    auto release = [](auto*& controller) {
        delete controller;
        controller = nullptr;
    };
    release(m_login);
    release(m_settings);
    release(m_mainDialog);
    release(m_messageBoxes);
    release(m_updateBox);
    release(m_croppingBox);
    release(m_deviceConfig);
    release(m_audioMixer);
    release(m_colorCorrection);
    release(m_broadcastDialog);
    release(m_qualitySuggestion);
    release(m_memorySuggestion);
    release(m_aboutDialog);
    release(m_saveRecording);
}

WindowController* UICommander::holderOf(HubWindow window) const
{
    switch (window) {
    case HubWindow::WaitBox:
    case HubWindow::Main:
        return m_mainDialog;
    case HubWindow::Login:
        return m_login;
    case HubWindow::ControlBar:
    case HubWindow::CaptureFrame:
    case HubWindow::OwnPreview:
        return m_broadcastDialog;
    case HubWindow::Preferences:
        return m_settings;
    case HubWindow::PlainMessageBox:
        return m_messageBoxes;
    case HubWindow::UpdateNotice:
        return m_updateBox;
    case HubWindow::QualityPopup:
        return m_qualitySuggestion;
    case HubWindow::MemoryPopup:
        return m_memorySuggestion;
    case HubWindow::CroppingBox:
        return m_croppingBox;
    case HubWindow::DeviceConfig:
        return m_deviceConfig;
    case HubWindow::AudioMixer:
        return m_audioMixer;
    case HubWindow::ColourCorrection:
        return m_colorCorrection;
    case HubWindow::SaveRecording:
        return m_saveRecording;
    }
    return nullptr;
}

void UICommander::on(const QuitCmd&)
{
    m_quitting = true;
}

void UICommander::on(const StartBroadcastCmd&)
{
    log("UICommander::onStartBroadcastCmd");
}

void UICommander::on(const StopBroadcastCmd&)
{
    log("UICommander::onStopBroadcastCmd");
}

void UICommander::ReceivePacket(Packet* packet, int inPin)
{
    sendPacket(packet, inPin);
}

void UICommander::on(const ShowBroadcastingUiCmd&)
{
    log("UICommander::onShowBroadcastingUiCmd");
    settings::QuorvanSettings* root = pipelineSettings();
    const auto global = root ? root->getGlobalSettings() : nullptr;
    HubWindows mask = global && global->getMinimizeOnStart() ? HubWindows() : HubWindow::Main;
    const PipelineEnvironment& environment = pipelineEnvironment();
    const bool gameMode = environment.gameMode && environment.gameMode();
    if (!gameMode) {
        mask |= HubWindow::ControlBar | HubWindow::CaptureFrame;
        if (global && global->getDisplayPrewievResult() && global->getDisplayPrewievInWinResult())
            mask |= HubWindow::OwnPreview;
    }
    CommandTarget::post(new ShowWindowsCmd(mask));
}

void UICommander::on(const ShowWindowsCmd& c)
{
    const HubWindows mask = c.windows;
    const BroadcastState state = currentBroadcastState();
    for (HubWindow window : kShowOrder) {
        if (!mask.has(window))
            hideWindow(window, state);
    }
    if (m_quitting) {
        log("UICommander: the program is ending, no window is shown");
        return;
    }
    QWidget* mainWindow = m_mainDialog->firstWindow(HubWindow::Main);
    for (HubWindow window : kShowOrder) {
        if (mask.has(window))
            showWindow(window, state, mainWindow);
    }
}

void UICommander::hideWindow(HubWindow window, BroadcastState broadcastState)
{
    WindowController* holder = holderOf(window);
    for (QWidget* widget : holder->windows(window)) {
        if (widget->isFullScreen())
            widget->showNormal();
        widget->hide();
    }
    if (window == HubWindow::WaitBox)
        log("Hide WAITING_WINDOW");
    holder->afterHide(window, broadcastState);
}

void UICommander::showWindow(HubWindow window, BroadcastState broadcastState, QWidget* mainWindow)
{
    WindowController* holder = holderOf(window);
    // The wait box, the login window and the preferences open over the main window's screen.
    const bool placed = window == HubWindow::WaitBox || window == HubWindow::Login || window == HubWindow::Preferences;
    const auto desktop = placed ? createDesktopHandler() : nullptr;
    holder->beforeShow(window);
    const std::vector<QWidget*> widgets = holder->keepsHidden(window) ? std::vector<QWidget*>() : holder->windows(window);
    for (QWidget* widget : widgets) {
        if (desktop)
            desktop->fitWidget(widget, mainWindow);
        if (widget->isMinimized())
            widget->showNormal();
        else
            widget->show();
    }
    for (QWidget* widget : widgets)
        widget->repaint();
    if (window == HubWindow::WaitBox)
        log("Show WAITING_WINDOW");
    holder->afterShow(window, broadcastState);
}

bool UICommander::isVisible(HubWindow window) const
{
    return holderOf(window)->isWindowVisible(window);
}

void UICommander::on(GetVisibleWindowsCmd& c)
{
    HubWindows mask;
    for (HubWindow window : kReported) {
        if (isVisible(window))
            mask |= window;
    }
    c.windows = mask;
}

void UICommander::on(const StartRepaintTimerCmd&)
{
    log("UICommander::initialize Starting timer for repaint");
    if (!m_repaintTimer)
        m_repaintTimer = std::make_unique<RepaintTimer>(this, kRepaintPeriodMs);
}

void UICommander::on(const StopRepaintTimerCmd&)
{
    m_repaintTimer.reset();
}

void UICommander::repaintVisibleWindows()
{
    for (HubWindow window : kRepaintOrder) {
        WindowController* holder = holderOf(window);
        const std::vector<QWidget*> widgets = holder->windows(window);
        // The capture-area frame's windows go together, by its first one.
        const bool together = window == HubWindow::CaptureFrame;
        if (together && (widgets.empty() || !widgets.front()->isVisible()))
            continue;
        if (!together && !holder->isWindowVisible(window))
            continue;
        for (QWidget* widget : widgets)
            widget->repaint();
    }
}
