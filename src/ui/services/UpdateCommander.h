#pragma once
// The update check's place in the commander tree: knows whether a broadcast is on air, starts
// the hourly check once the channel list has arrived (StartUpdateCmd) and owns the updater.
#include "core/CommandTarget.h"
#include "ui/services/Updater.h"

#include <QObject>

#include <memory>

class StartBroadcastCmd;
class StartUpdateCmd;
class StopBroadcastCmd;

class UpdateCommander;

// Drives the check: every 5 s a tick; the ticks 0, 720, 1440, ... (once an hour) run a check
// unless a broadcast is on air, in which case that check is skipped, not postponed.
class UpdateTimer : public QObject {
public:
    static constexpr int kPeriodMs = 5000;
    static constexpr unsigned kTicksPerCheck = 720;

    // With startQtTimer false nothing ticks but the owner's calls of tick() (tests).
    UpdateTimer(UpdateCommander& owner, bool startQtTimer);
    void tick();
    unsigned ticks() const { return m_ticks; }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    UpdateCommander& m_owner;
    int m_timerId = 0;
    unsigned m_ticks = 0;
};

class UpdateCommander : public CommandTarget {
public:
    // seams.commandRoot defaults to the tree's root.
    explicit UpdateCommander(CommandTarget* parent, Updater::Seams seams = {}, bool startQtTimer = true);
    ~UpdateCommander() override;

    void initialize() override;

    struct Handled;
    void on(const StartBroadcastCmd&);
    void on(const StopBroadcastCmd&);
    void on(const StartUpdateCmd&);

    void ReceivePacket(Packet* packet, int inPin) override;

    bool onAir() const { return m_onAir; }
    // Sets the program version and runs one check (the timer's due ticks).
    void runCheck();
    Updater* updater() const { return m_updater.get(); }
    UpdateTimer* timer() const { return m_timer.get(); }

private:
    Updater::Seams m_seams;
    bool m_startQtTimer;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<UpdateTimer> m_timer;
    bool m_onAir = false;
};
