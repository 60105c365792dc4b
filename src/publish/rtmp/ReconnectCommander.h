#pragma once

#include "core/CommandTarget.h"
#include "os/Mutex.h"

#include <QObject>

#include <functional>

class QString;
class ReconnectCommander;
class StartBroadcastCmd;
class StopBroadcastCmd;
class ReconnectCmd;
class ResetReconnectCmd;
class GetReconnectCountCmd;

namespace settings {
class QuorvanSettings;
}

// The countdown of a broadcast restart: one tick a second, driven by a Qt timer of the GUI
// thread (tests call tick themselves).
class ReconnectTimer : public QObject {
public:
    ReconnectTimer(ReconnectCommander* owner, int periodMs);
    ~ReconnectTimer() override;

    // The work of one timer event.
    void tick();
    void restart(int periodMs);
    void stopTimer();
    // From now on each tick only checks whether the restart request was accepted.
    void startConfirming();
    int ticks() const { return m_ticks; }
    bool isActive() const { return m_timerId != 0; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    int m_ticks = 0;
    int m_timerId = 0; // -1: no event loop, ticks come by hand
    bool m_confirming = false;
    int m_confirmTicks = 0;
    ReconnectCommander* m_owner;
};

// Restarts a whole broadcast that ended on an error: counts the attempt, shows a ten-second
// countdown in the waiting window (or on the in-game display), then asks for a new start; after
// reconnect_count attempts it gives up. Everything runs on the GUI thread; the attempt count
// may be read from any thread.
class ReconnectCommander : public CommandTarget {
public:
    // A text for the user, translated in the class's own context, "||" made a line break.
    static QString tr(const char* text);
    static constexpr CommanderKind kKind = CommanderKind::Reconnect;
    static constexpr int kCountdownTicks = 10;
    // Ticks after the restart request without a broadcast start: the request was refused.
    static constexpr int kRestartConfirmTicks = 10;

    explicit ReconnectCommander(CommandTarget* parent, settings::QuorvanSettings* settings = nullptr);
    ~ReconnectCommander() override;

    struct Handled;
    void ReceivePacket(Packet* packet, int inPin) override;

    void on(const StartBroadcastCmd&);
    void on(const StopBroadcastCmd&);
    void on(const ReconnectCmd&);
    void on(const ResetReconnectCmd&);
    void on(GetReconnectCountCmd& c);

    void showCountdown(int tick);
    void showReconnecting();
    void StartBroadcast();
    void showWaitingWindow();
    // One second after the restart request, and every second until a start arrives.
    void checkRestartAccepted(int ticksSinceRequest);

    // Whether the broadcast comes from a game (the texts then go to the in-game display).
    void setGameMode(std::function<bool()> gameMode) { m_gameMode = std::move(gameMode); }

    bool isRunning() const { return m_running; }
    int attemptLimit() const { return m_attemptLimit; }
    // The single countdown timer of the process, or nullptr.
    static ReconnectTimer* countdownTimer();

private:
    void deleteTimer();
    bool gameMode() const { return m_gameMode && m_gameMode(); }
    void showText(int step, const QString& text);
    void giveUp(const QString& text);

    int m_attemptCount = 0; // guarded by m_mutex
    int m_attemptLimit = 0;
    bool m_waitingWindowShown = false;
    bool m_running = false;
    bool m_restartRequested = false;
    Mutex m_mutex;
    settings::QuorvanSettings* m_settings;
    std::function<bool()> m_gameMode;
};
