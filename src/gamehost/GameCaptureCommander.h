#pragma once
// The studio's side of game capture: switches game mode on and off, fills the agent's shared
// block, hot keys and process lists, takes the game's pictures into the pipeline as source 31,
// listens to the agent, and releases a game whose process ended.
#include "core/CommandTarget.h"
#include "core/settings/HotKeyEntry.h"
#include "gamehost/AgentSettings.h"
#include "gamehost/GameFrameIntake.h"
#include "gamehost/GameWatchDog.h"
#include "ludocap/core/SharedObjects.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QGameCaptureWidget;

class GameCaptureCommander : public CommandTarget {
public:
    static constexpr CommanderKind kKind = CommanderKind::GameCapture;
    static constexpr int kFramePin = 2;
    static constexpr unsigned kHudToggleMinIntervalMs = 500;
    // The longest game mode waits for the graphics probe.
    static constexpr unsigned kProbeTimeoutMs = 10000;

    // Answers of GameReadyCmd.
    enum GameReady : int { GameReadyNoOffsets = -1, GameReadyNoGame = 0, GameReadyHooked = 1 };

    // What the controller reaches outside itself.
    struct Surroundings {
        std::function<GameCaptureValues()> values;
        std::function<std::vector<settings::HotKeyEntry>()> hotKeys;
        // Stores the global capture_game setting and saves the settings.
        std::function<void(bool)> storeCaptureGame;
        // Replays a game hot key on the global hot-key window as its shortcut slot.
        std::function<void(int window, int slot)> replayShortcut;
        // The graphics probe of the platform (none: nothing to measure, OpenGL needs no offsets);
        // true when it succeeded.
        std::function<bool()> probe;
        CommandTarget* commandRoot = nullptr;
        PacketMemoryAllocator* allocator = nullptr;
        std::function<double()> now; // ms
    };

    GameCaptureCommander(CommandTarget* parent, const std::string& name, Surroundings surroundings);
    ~GameCaptureCommander() override;

    void initialize() override {}
    void execCommand(Command* command) override;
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

private:
    void installBridgeHandlers();
    void onEnableGameMode();
    void onDisableGameMode();
    bool runProbe();
    int gameReady();
    void execute(Command& command);
    GameCaptureValues values() const;

    Surroundings m_parts;
    ludocap::SharedSectionMapping m_section;
    std::unique_ptr<QGameCaptureWidget> m_widget;
    GameWatchDog m_watchDog;
    GameFrameIntake m_intake;
    ProcessListWriter m_lists;
    ludocap::NamedEvent m_setLocalHotKeys, m_unsetLocalHotKeys, m_gameHooked;
    bool m_gameMode = false;
    std::string m_hookedExeName;
    bool m_twitterLoggedIn = false;
    int m_hotKeyWindow = 0;
    int m_indicatorPosition = IconNotPlaced;
    double m_lastHudToggle = 0;
    bool m_dxTestFailed = false;
    std::thread m_probeThread;
    // The intake's events are used on the frame grabber's thread and by the release on the
    // GUI thread.
    std::mutex m_intakeLock;
};
