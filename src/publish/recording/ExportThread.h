#pragma once
// Runs a recording stage's chunk exports (conversion, playlists, queued uploads) in the order
// given on a thread of its own, so a chunk cut never waits for the converter inside the packet
// delivery that feeds the broadcast.
//
// Errors: when the thread cannot be started, a task runs at once on the caller's thread
// (logged once), so nothing is lost.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class ExportThread {
public:
    ExportThread() = default;
    // Runs what is queued, then ends the thread.
    ~ExportThread();
    ExportThread(const ExportThread&) = delete;
    ExportThread& operator=(const ExportThread&) = delete;

    void run(std::function<void()> task);
    // Blocks until every task given so far has run.
    void waitIdle();

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_tasks;
    bool m_busy = false;
    bool m_stop = false;
    bool m_failedToStart = false;
    std::thread m_thread;
};
