#pragma once
// Watches the hooked game's process while the agent has it: when the process ends without the
// agent announcing its release, the watch thread reports it once. The process is held as a
// pidfd, so a reused process id is never mistaken for the game.
#include <atomic>
#include <functional>
#include <thread>

class GameWatchDog {
public:
    // Results of start.
    enum StartResult : int { Started = 0, OpenFailed = 1, AlreadyWatching = 2 };
    // Called on the watch thread when the watched process ended; it must not wait for the
    // GUI thread (the owner posts to it).
    using Report = std::function<void()>;

    GameWatchDog() = default;
    ~GameWatchDog();
    GameWatchDog(const GameWatchDog&) = delete;
    GameWatchDog& operator=(const GameWatchDog&) = delete;

    // Makes the stop signal; false when it exists already or the report is empty.
    bool init(Report report);
    // Stops and joins a running watch, then closes the stop signal; false without one.
    bool close();
    StartResult start(int processId);
    // Ends a running watch without a report; false without a stop signal.
    bool stop();
    bool isRunning() const { return m_running.load(); }

private:
    void watch(int processFd);
    void joinThread();
    int m_stopFd = -1;
    std::thread m_thread;
    std::atomic<bool> m_running {false};
    Report m_report;
};
