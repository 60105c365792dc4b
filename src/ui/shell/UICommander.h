#pragma once
// The hub of the user interface in the commander tree: it makes the fourteen window
// controllers and hangs them under itself, so every command reaches them, and it answers the
// window commands of the whole program (which windows show, which are visible, the ones of a
// running broadcast) and runs the repaint timer. GUI thread only.
#include "ui/shell/WindowController.h"

#include <memory>
#include <vector>

class LoginCommander;
class SettingsCommander;
class MainDialogCommander;
class MessageBoxCommander;
class UpdateBoxCommander;
class CroppingBoxCommander;
class DeviceConfigWndCommander;
class AudioMixerCommander;
class ColorCorrectionWindowCommander;
class BroadcastDialogCommander;
class QualitySuggestionCommander;
class MemorySuggestionCommander;
class AboutDialogCommander;
class SaveRecordingWindowCommander;
class RepaintTimer;

class UICommander : public CommandTarget {
public:
    static constexpr int kRepaintPeriodMs = 10000;

    explicit UICommander(CommandTarget* parent, const char* name = "UICommander");
    ~UICommander() override;
    void execCommand(Command* command) override;
    // Hands the packet to the output pin of the same number.
    void ReceivePacket(Packet* packet, int inPin) override;

    // Repaints every window that exists and is visible, in the hub's fixed order.
    void repaintVisibleWindows();
    bool repaintTimerRunning() const { return m_repaintTimer != nullptr; }
    const RepaintTimer* repaintTimer() const { return m_repaintTimer.get(); }

    // The controllers in creation order, and the one that holds a window.
    const std::vector<WindowController*>& controllers() const { return m_controllers; }
    WindowController* holderOf(HubWindow window) const;
    MessageBoxCommander* messageBoxes() const { return m_messageBoxes; }
    QualitySuggestionCommander* qualitySuggestion() const { return m_qualitySuggestion; }
    MemorySuggestionCommander* memorySuggestion() const { return m_memorySuggestion; }

private:
    void onShowBroadcastingUiCmd();
    void onShowWindowsCmd(int mask);
    void onGetVisibleWindowsCmd(Command* command);
    void onStartRepaintTimerCmd();
    void onStopRepaintTimerCmd();
    void hideWindow(HubWindow window, BroadcastState broadcastState);
    void showWindow(HubWindow window, BroadcastState broadcastState, QWidget* mainWindow);
    bool isVisible(HubWindow window) const;

    LoginCommander* m_login = nullptr;
    SettingsCommander* m_settings = nullptr;
    MainDialogCommander* m_mainDialog = nullptr;
    MessageBoxCommander* m_messageBoxes = nullptr;
    UpdateBoxCommander* m_updateBox = nullptr;
    CroppingBoxCommander* m_croppingBox = nullptr;
    DeviceConfigWndCommander* m_deviceConfig = nullptr;
    AudioMixerCommander* m_audioMixer = nullptr;
    ColorCorrectionWindowCommander* m_colorCorrection = nullptr;
    BroadcastDialogCommander* m_broadcastDialog = nullptr;
    QualitySuggestionCommander* m_qualitySuggestion = nullptr;
    MemorySuggestionCommander* m_memorySuggestion = nullptr;
    AboutDialogCommander* m_aboutDialog = nullptr;
    SaveRecordingWindowCommander* m_saveRecording = nullptr;
    std::vector<WindowController*> m_controllers; // creation order; the members own them
    std::unique_ptr<RepaintTimer> m_repaintTimer;
};
