#pragma once

#include <functional>
#include <memory>
#include <thread>

class Semaphore;

// A std::thread that runs body with the crash reporter's signal stack, so that a stack
// overflow on it still leaves a report. Every thread the program starts is made by Thread or
// here. Throws std::system_error as std::thread does.
std::thread startReportedThread(std::function<void()> body);

// A worker thread that runs one routine with a user pointer. Stopping is cooperative: the
// owner asks with requestStop() and the routine polls stopRequested(); join() waits a bounded
// time and, when the routine does not end, logs it and detaches the thread.
class Thread {
public:
    using Routine = std::function<int(void* user)>;

    Thread();
    // A thread still running is asked to stop and joined for at most destructorJoinMs.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void setFunction(Routine routine);
    // Released by one unit once the new thread runs and has recorded its id (may be null).
    void setStartSemaphore(Semaphore* semaphore);
    // Asks for real-time scheduling (SCHED_FIFO); without the right the thread keeps normal
    // priority and the first such refusal of the process is logged.
    void setTimeCritical(bool timeCritical);
    // Name shown in logs and debuggers (at most 15 characters reach the system).
    void setName(const char* name);

    // Starts the thread with the priority of the calling thread. Throws std::runtime_error
    // when a previous run was not joined.
    void start(void* user);

    void requestStop();
    bool stopRequested() const;

    // Waits up to timeoutMs for the routine to end. True when it ended (the thread is joined);
    // false after the time-out, when the thread has been logged and detached. A thread that
    // was never started counts as ended.
    bool join(unsigned timeoutMs);
    // Waits up to timeoutMs for the routine to end, joining the thread when it did. Never
    // detaches: false only while the routine still runs, also on a run detached earlier.
    bool awaitEnd(unsigned timeoutMs);

    bool isRunning() const;
    // True on the thread that this object runs.
    bool isCurrent() const;
    // The routine's result, valid after a successful join.
    int result() const;
    // System id of the thread (0 before it ran).
    int threadId() const;

    // System id of the calling thread.
    static int currentId();

    static constexpr unsigned destructorJoinMs = 5000;

private:
    struct State;

    std::shared_ptr<State> m_state;
    std::thread m_thread;
    Routine m_routine;
    Semaphore* m_startSemaphore = nullptr;
    bool m_timeCritical = false;
    char m_name[16] = "Thread";
};
