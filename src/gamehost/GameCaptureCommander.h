#pragma once
// The studio's side of game capture: switches game mode on and off, fills the agent's shared
// block, hot keys and process lists, takes the game's pictures into the pipeline as source 31,
// listens to the agent, and releases a game whose process ended.
//
// Error form of src/gamehost: an operation that can fail answers bool (true on success) and logs
// one line; GameWatchDog::start answers its StartResult, and what the panel asks of game mode
// is a GameReadiness code, a state rather than an error. The graphics probe reads the HRESULTs of
// the simulated graphics libraries (platform/d3d) and answers bool. Exceptions are caught in
// four places: each probe test runs under a crash flag (DirectXProbe::guarded) that an
// exception (caught and logged; catch-all: probe-test) or a crash leaves set, so that path stays
// off at the next start; the probe thread catches what the probe throws and reports the probe
// failed (catch-all: probe-thread); a watch thread that cannot start (std::system_error) makes
// GameWatchDog::start answer OpenFailed; chat markup that cannot be read is not relayed
// (HudRelay answers false; catch-all: chat-markup). A failed probe is told to the user in a
// message box and game mode goes on for the games that need no offsets; a game that closes on
// air stops the broadcast (StopBroadcastRequestCmd).
#include "core/BroadcastCodes.h"
#include "core/CommandTarget.h"
#include "core/settings/HotKeyEntry.h"
#include "gamehost/AgentSettings.h"
#include "gamehost/GameFrameIntake.h"
#include "gamehost/GameWatchDog.h"
#include "gamehost/HudRelay.h"
#include "ludocap/core/SharedObjects.h"
#include "os/Event.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AttachToWebviewCmd;
class BroadcastStatusMessageCmd;
class ChangeMinimizeStateCmd;
class ChangeTwitterStatusCmd;
class ChatMessageCmd;
class ControlBarSetInfoCmd;
class DisableGameModeCmd;
class EnableGameModeCmd;
class GameChangeHUDPositionCmd;
class GameDisableRecordStatusCmd;
class GameErrorMessageCmd;
class GameHookedProcessCmd;
class GameInteractiveModeCmd;
class GameReadyCmd;
class GameServiceMessageCmd;
class GameServiceMessageFinishCmd;
class GameSwitchHudTabCmd;
class GameTimerEventCmd;
class QTimer;
class HotKeyWidgetIdCmd;
class SendChannelNameToGameCmd;
class SendChatHistoryToGameCmd;
class SendTwitterHistoryToGameCmd;
class ShowStartingProgressCmd;
class ShowStoppingProgressCmd;
class TestDirectXCmd;
class TwitterMessageCmd;
class UpdateGameCaptureSettingsCmd;

class QGameCaptureWidget;
class QObject;

class GameCaptureCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::GameCapture;
    static constexpr int kFramePin = 2;
    static constexpr unsigned kHudToggleMinIntervalMs = 500;
    // The longest game mode waits for the graphics probe.
    static constexpr unsigned kProbeTimeoutMs = 10000;
    // How long an error line stays on the HUD after the last error.
    static constexpr int kErrorLineMs = 7000;
    // How long the box that tells a stalled game stays before it fades.
    static constexpr int kStallBoxMs = 10000;
    // How often, in game mode, the names of the objects games meet the studio by are looked at
    // and put back where another process removed or cut them.
    static constexpr int kRenewNamesMs = 2000;

    // The Direct3D 10 side of the platform, as the probe leaves it: vistaOrLater cleared when
    // Direct3D 10 is not to be tried (its crash flag), dx10Usable set once a device was made.
    // With both set, the DXGI offsets are part of a complete set.
    struct DirectXFlags {
        bool vistaOrLater = true;
        bool dx10Usable = true;
    };

    // What the controller reaches outside itself.
    struct Seams {
        std::function<GameCaptureValues()> values;
        std::function<std::vector<settings::HotKeyEntry>()> hotKeys;
        // Stores the global capture_game setting and saves the settings.
        std::function<void(bool)> storeCaptureGame;
        // Replays a game hot key on the global hot-key window as its shortcut slot.
        std::function<void(int window, int slot)> replayShortcut;
        // The graphics probe of the platform: measures the hook offsets into the shared block
        // and answers whether it succeeded, updating the Direct3D 10 flags it is given. None:
        // nothing to measure (the OpenGL agent needs no offsets), so the offsets count as
        // complete.
        std::function<bool(DirectXFlags&)> probe;
        // The local time of a chat line, "HH:mm" (default: the clock).
        std::function<std::string()> clockText;
        CommandTarget* commandRoot = nullptr;
        PacketMemoryAllocator* allocator = nullptr;
        std::function<double()> now; // ms
    };

    GameCaptureCommander(CommandTarget* parent, const std::string& name, Seams seams);
    ~GameCaptureCommander() override;

    void initialize() override {}

    struct Handled;
    void on(const ShowStartingProgressCmd& c);
    void on(const ShowStoppingProgressCmd& c);
    void on(const GameServiceMessageCmd& c);
    void on(const GameErrorMessageCmd& c);
    void on(const GameServiceMessageFinishCmd&);
    void on(const ControlBarSetInfoCmd& info);
    void on(const GameTimerEventCmd& c);
    void on(const BroadcastStatusMessageCmd& status);
    void on(const SendChannelNameToGameCmd& c);
    void on(const SendChatHistoryToGameCmd&);
    void on(const SendTwitterHistoryToGameCmd&);
    void on(const ChatMessageCmd& c);
    void on(const TwitterMessageCmd& c);
    void on(const ChangeTwitterStatusCmd& c);
    void on(const UpdateGameCaptureSettingsCmd&);
    void on(GameReadyCmd& c);
    void on(const HotKeyWidgetIdCmd& c);
    void on(const EnableGameModeCmd&);
    void on(const DisableGameModeCmd&);
    void on(const ChangeMinimizeStateCmd&);
    void on(const GameDisableRecordStatusCmd&);
    void on(const TestDirectXCmd&);
    void on(const AttachToWebviewCmd& c);
    void on(const GameSwitchHudTabCmd&);
    void on(const GameInteractiveModeCmd&);
    void on(GameHookedProcessCmd& c);
    void on(const GameChangeHUDPositionCmd&);

    void ReceivePacket(Packet* packet, int inPin) override;
    void ReceiveCommandPacket(CommandPacket* packet, int inPin) override;
    void OnStopCommandPacket() override;
    void OnStartCommandPacket(CommandPacket* packet) override;

    // The hooked game's process ended without the agent releasing it.
    void callbackWatchDogKillProc();

    bool gameMode() const { return m_gameMode; }
    const std::string& hookedExeName() const { return m_hookedExeName; }
    QGameCaptureWidget& widget() { return *m_widget; }
    GameWatchDog& watchDog() { return m_watchDog; }
    GameFrameIntake& intake() { return m_intake; }
    const ProcessListWriter& lists() const { return m_lists; }
    const HudRelay& hud() const { return m_hud; }
    GameErrorMessageTimer& errorTimer() { return *m_errorTimer; }
    // The hook offsets the agent needs are in the shared block.
    bool hookOffsetsComplete() const;
    // A graphics probe thread is at work.
    bool probeRunning() const { return m_probe->running.load(); }

private:
    void installBridgeHandlers();
    void onEnableGameMode();
    void onDisableGameMode();
    void startTestDirectXThread();
    bool waitForProbe();
    void attachToWebview(QObject* pageObject);
    GameReadiness gameReady();
    // Tells the user that the hooked game stalled (posted from the thread of the ticks).
    void tellStall(bool stalled);
    void execute(Command& command);
    GameCaptureValues values() const;

    // What a probe thread shares with the controller; it outlives a controller that gave up
    // waiting for a probe hung in a driver.
    struct ProbeState {
        Event done;
        std::atomic<bool> running {false};
        std::atomic<bool> failed {false};
        // Both start from the platform; only the probe thread writes them while it runs.
        std::atomic<bool> vistaOrLater {true};
        std::atomic<bool> dx10Usable {true};
    };

    Seams m_parts;
    ludocap::SharedSectionMapping m_section;
    std::unique_ptr<QGameCaptureWidget> m_widget;
    GameWatchDog m_watchDog;
    GameFrameIntake m_intake;
    ProcessListWriter m_lists;
    ludocap::NamedEvent m_setLocalHotKeys, m_unsetLocalHotKeys, m_gameHooked;
    bool m_gameMode = false;
    std::string m_hookedExeName;
    bool m_toldCannotCapture = false; // the user was told the hooked game cannot be captured
    bool m_twitterLoggedIn = false;
    int m_hotKeyWindow = 0;
    int m_indicatorPosition = IconNotPlaced;
    double m_lastHudToggle = 0;
    std::shared_ptr<ProbeState> m_probe = std::make_shared<ProbeState>();
    std::thread m_probeThread;
    HudRelay m_hud;
    std::unique_ptr<GameErrorMessageTimer> m_errorTimer;
    std::unique_ptr<QTimer> m_renewNames; // runs in game mode
    bool m_saveToFile = true;
    // The intake's events are used on the frame grabber's thread and by the release on the
    // GUI thread.
    std::mutex m_intakeLock;
};
