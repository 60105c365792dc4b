#pragma once

// One-shot, auto-reset waitable timer over timerfd (CLOCK_MONOTONIC). set() arms it once;
// each firing releases one wait(). Failures are thrown as std::runtime_error.
class WaitableTimer {
public:
    WaitableTimer();
    ~WaitableTimer();
    WaitableTimer(const WaitableTimer&) = delete;
    WaitableTimer& operator=(const WaitableTimer&) = delete;

    // Arms the timer to fire once, ms milliseconds from now (0 or less: at once). Arming again
    // replaces the previous due time.
    void set(double ms);
    // Waits until the timer fires; a wait after the firing was consumed blocks until the
    // timer is armed again and fires.
    void wait();
    // Like wait(), for at most timeoutMs; true when the timer fired.
    bool waitFor(unsigned timeoutMs);

private:
    bool consume(int timeoutMs);

    int m_fd = -1;
};
