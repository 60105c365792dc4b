#pragma once
// The hub of the user interface in the commander tree: it makes the fourteen window
// controllers and hangs them under itself, so every command reaches them, and it answers the
// window commands of the whole program (which windows show, which are visible, the ones of a
// running broadcast) and runs the repaint timer. GUI thread only.
//
// Error form of src/ui: the widgets (kit/) and the controllers (shell/) have no failure results;
// they draw and keep state, and a picture that cannot be loaded is a null pixmap the widget
// draws without. What the user must learn of a failure reaches him as a MessageBoxCmd, whose
// answer (MessageBoxAnswer) is his choice, not an error; one marked exitAfter ends the program
// once answered. The online services (services/) answer a typed failure with a text for the log,
// each stated in its header: GuideError and AuthAnswer, DownloadError, InstallerError, and false
// from LogArchive; the updater tells the user in message boxes. hotkeys/ answers bool, except
// the keyboard-grab library's C entry points, which keep their 1/0 (HotKeyLibrary.h), and the
// desktop's global shortcuts, which end refused with a reason for the log (GlobalShortcutsPortal.h).
// Nothing in src/ui throws or catches.
#include "ui/shell/WindowController.h"

#include <functional>
#include <memory>
#include <vector>

class GetVisibleWindowsCmd;
class QuitCmd;
class ShowBroadcastingUiCmd;
class ShowWindowsCmd;
class StartBroadcastCmd;
class StartRepaintTimerCmd;
class StopBroadcastCmd;
class StopRepaintTimerCmd;

class MessageBoxCommander;
class QualitySuggestionCommander;
class MemorySuggestionCommander;
class RepaintTimer;

class UICommander : public CommandTarget {
public:
    static constexpr int kRepaintPeriodMs = 10000;

    // Makes one window controller under the hub with the instance name the hub gives.
    using MakeController = std::function<WindowController*(CommandTarget* hub, const char* name)>;
    // The controllers whose windows live above this library. A slot left empty gets a controller
    // that has no windows yet, so the hub's commands still reach a node of that name.
    struct Seams {
        MakeController login;           // login window
        MakeController settings;        // preferences
        MakeController mainDialog;      // main panel and wait box
        MakeController updateBox;       // update notice
        MakeController croppingBox;     // cropping box
        MakeController deviceConfig;    // device configuration
        MakeController audioMixer;      // audio mixer
        MakeController colorCorrection; // colour correction
        MakeController broadcastDialog; // control bar, own-window preview, capture-area frame
        MakeController aboutDialog;     // about box
        MakeController saveRecording;   // save recording
    };

    explicit UICommander(CommandTarget* parent, const char* name = "UICommander", Seams seams = {});
    ~UICommander() override;

    struct Handled;
    void on(const QuitCmd&);
    void on(const StartBroadcastCmd&);
    void on(const StopBroadcastCmd&);
    void on(const ShowBroadcastingUiCmd&);
    void on(const ShowWindowsCmd& c);
    void on(GetVisibleWindowsCmd& c);
    void on(const StartRepaintTimerCmd&);
    void on(const StopRepaintTimerCmd&);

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
    void hideWindow(HubWindow window, BroadcastState broadcastState);
    void showWindow(HubWindow window, BroadcastState broadcastState, QWidget* mainWindow);
    bool isVisible(HubWindow window) const;

    WindowController* m_login = nullptr;
    WindowController* m_settings = nullptr;
    WindowController* m_mainDialog = nullptr;
    MessageBoxCommander* m_messageBoxes = nullptr;
    WindowController* m_updateBox = nullptr;
    WindowController* m_croppingBox = nullptr;
    WindowController* m_deviceConfig = nullptr;
    WindowController* m_audioMixer = nullptr;
    WindowController* m_colorCorrection = nullptr;
    WindowController* m_broadcastDialog = nullptr;
    QualitySuggestionCommander* m_qualitySuggestion = nullptr;
    MemorySuggestionCommander* m_memorySuggestion = nullptr;
    WindowController* m_aboutDialog = nullptr;
    WindowController* m_saveRecording = nullptr;
    std::vector<WindowController*> m_controllers; // creation order; the members own them
    std::unique_ptr<RepaintTimer> m_repaintTimer;
    // Set by QuitCmd: the program is ending, and a window that a show's start or stop asked for
    // is not shown again (the windows' toolkit resources are being taken down).
    bool m_quitting = false;
};
