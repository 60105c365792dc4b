#include "ui/shell/UICommander.h"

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

// The two passes of ShowWindowsCmd go through the windows in this order.
constexpr HubWindow kShowOrder[] = {WaitBoxWindow,     LoginWindowBit,   MainWindowBit,     PreferencesWindow,
                                    ControlBarWindow, OwnPreviewWindow, CaptureFrameWindow};

// GetVisibleWindowsCmd reports these.
constexpr HubWindow kReported[] = {WaitBoxWindow,    LoginWindowBit,     MainWindowBit,     PreferencesWindow,
                                   PlainMessageBoxWindow, ControlBarWindow, UpdateNoticeWindow, QualityPopupWindow,
                                   MemoryPopupWindow};

constexpr HubWindow kRepaintOrder[] = {
    WaitBoxWindow,      LoginWindowBit,     MainWindowBit,       PreferencesWindow,      PlainMessageBoxWindow,
    ControlBarWindow,   OwnPreviewWindow,   UpdateNoticeWindow,  CroppingBoxWindow,      DeviceConfigWindow,
    AudioMixerWindowBit, ColourCorrectionWindow, QualityPopupWindow, MemoryPopupWindow,   CaptureFrameWindow,
    SaveRecordingWindow};

BroadcastState currentBroadcastState()
{
    const PipelineEnvironment& environment = pipelineEnvironment();
    return environment.broadcastState ? environment.broadcastState() : BroadcastState::Idle;
}

} // namespace

UICommander::UICommander(CommandTarget* parent, const char* name, Seams seams) : CommandTarget(parent, name, false)
{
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
    case WaitBoxWindow:
    case MainWindowBit:
        return m_mainDialog;
    case LoginWindowBit:
        return m_login;
    case ControlBarWindow:
    case CaptureFrameWindow:
    case OwnPreviewWindow:
        return m_broadcastDialog;
    case PreferencesWindow:
        return m_settings;
    case PlainMessageBoxWindow:
        return m_messageBoxes;
    case UpdateNoticeWindow:
        return m_updateBox;
    case QualityPopupWindow:
        return m_qualitySuggestion;
    case MemoryPopupWindow:
        return m_memorySuggestion;
    case CroppingBoxWindow:
        return m_croppingBox;
    case DeviceConfigWindow:
        return m_deviceConfig;
    case AudioMixerWindowBit:
        return m_audioMixer;
    case ColourCorrectionWindow:
        return m_colorCorrection;
    case SaveRecordingWindow:
        return m_saveRecording;
    }
    return nullptr;
}

void UICommander::execCommand(Command* command)
{
    const int id = command->id();
    const bool handled = id == StartBroadcastCmd::kId || id == ShowBroadcastingUiCmd::kId || id == StopBroadcastCmd::kId
        || id == ShowWindowsCmd::kId || id == StartRepaintTimerCmd::kId || id == StopRepaintTimerCmd::kId
        || id == GetVisibleWindowsCmd::kId;
    if (handled) {
        traceCommand(command, true);
        switch (id) {
        case StartBroadcastCmd::kId:
            log("UICommander::onStartBroadcastCmd");
            break;
        case ShowBroadcastingUiCmd::kId:
            onShowBroadcastingUiCmd();
            break;
        case StopBroadcastCmd::kId:
            log("UICommander::onStopBroadcastCmd");
            break;
        case ShowWindowsCmd::kId:
            onShowWindowsCmd(static_cast<ShowWindowsCmd*>(command)->windows);
            break;
        case StartRepaintTimerCmd::kId:
            onStartRepaintTimerCmd();
            break;
        case StopRepaintTimerCmd::kId:
            onStopRepaintTimerCmd();
            break;
        case GetVisibleWindowsCmd::kId:
            onGetVisibleWindowsCmd(command);
            break;
        }
        traceCommand(command, false);
    }
    CommandTarget::execCommand(command);
}

void UICommander::ReceivePacket(Packet* packet, int inPin)
{
    sendPacket(packet, inPin);
}

void UICommander::onShowBroadcastingUiCmd()
{
    log("UICommander::onShowBroadcastingUiCmd");
    settings::QuorvanSettings* root = pipelineSettings();
    const auto global = root ? root->getGlobalSettings() : nullptr;
    int mask = global && global->getMinimizeOnStart() ? 0 : MainWindowBit;
    const PipelineEnvironment& environment = pipelineEnvironment();
    const bool gameMode = environment.gameMode && environment.gameMode();
    if (!gameMode) {
        mask |= ControlBarWindow | CaptureFrameWindow;
        if (global && global->getDisplayPrewievResult() && global->getDisplayPrewievInWinResult())
            mask |= OwnPreviewWindow;
    }
    CommandTarget::post(new ShowWindowsCmd(mask));
}

void UICommander::onShowWindowsCmd(int mask)
{
    const BroadcastState state = currentBroadcastState();
    for (HubWindow window : kShowOrder) {
        if (!(mask & window))
            hideWindow(window, state);
    }
    QWidget* mainWindow = m_mainDialog->firstWindow(MainWindowBit);
    for (HubWindow window : kShowOrder) {
        if (mask & window)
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
    if (window == WaitBoxWindow)
        log("Hide WAITING_WINDOW");
    holder->afterHide(window, broadcastState);
}

void UICommander::showWindow(HubWindow window, BroadcastState broadcastState, QWidget* mainWindow)
{
    WindowController* holder = holderOf(window);
    const std::vector<QWidget*> widgets = holder->windows(window);
    // The wait box, the login window and the preferences open over the main window's screen.
    const bool placed = window == WaitBoxWindow || window == LoginWindowBit || window == PreferencesWindow;
    const auto desktop = placed ? createDesktopHandler() : nullptr;
    holder->beforeShow(window);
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
    if (window == WaitBoxWindow)
        log("Show WAITING_WINDOW");
    holder->afterShow(window, broadcastState);
}

bool UICommander::isVisible(HubWindow window) const
{
    return holderOf(window)->isWindowVisible(window);
}

void UICommander::onGetVisibleWindowsCmd(Command* command)
{
    int mask = 0;
    for (HubWindow window : kReported) {
        if (isVisible(window))
            mask |= window;
    }
    static_cast<GetVisibleWindowsCmd*>(command)->windows = mask;
}

void UICommander::onStartRepaintTimerCmd()
{
    log("UICommander::initialize Starting timer for repaint");
    if (!m_repaintTimer)
        m_repaintTimer = std::make_unique<RepaintTimer>(this, kRepaintPeriodMs);
}

void UICommander::onStopRepaintTimerCmd()
{
    m_repaintTimer.reset();
}

void UICommander::repaintVisibleWindows()
{
    for (HubWindow window : kRepaintOrder) {
        WindowController* holder = holderOf(window);
        const std::vector<QWidget*> widgets = holder->windows(window);
        // The capture-area frame's windows go together, by its first one.
        const bool together = window == CaptureFrameWindow;
        if (together && (widgets.empty() || !widgets.front()->isVisible()))
            continue;
        if (!together && !holder->isWindowVisible(window))
            continue;
        for (QWidget* widget : widgets)
            widget->repaint();
    }
}
