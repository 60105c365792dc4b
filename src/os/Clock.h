#pragma once

// Time source of the commander tree: milliseconds since the clock was started, running or
// stopped, in real time (read from elapsedMs) or in manual steps (each update advances by the
// step). The tree shares one clock that lives as long as the process (Clock::shared()); tests
// give commanders a clock of their own.
class Clock {
public:
    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;

    virtual ~Clock();
    // Stops the clock, makes t the start time, zeroes the current time and the offset.
    virtual void reset(double t);
    // When stopped: resumes from the start time.
    virtual void start();
    // When running: updates, keeps the current time as the start time and stops.
    virtual void stop();
    // Running: the current time becomes t from now on; stopped: t becomes the start time.
    virtual void setTime(double t);
    // Real time: current time = system time - offset; manual: current time += step.
    virtual void update();
    virtual bool isRunning() const;

    // Running: updates and returns the current time; stopped: the start time, without reading
    // the system time.
    double getTime();
    // Switches manual stepping on or off with the given step and zeroes the current time.
    void setManualMode(bool manual, double step);
    // In manual mode: current time += step.
    void advance();

    bool isManual() const { return m_manual; }
    double step() const { return m_step; }
    double lastDelta() const { return m_lastDelta; }

    // The clock shared by the commander tree. It is never deleted, so no commander can end it
    // for the others.
    static Clock& shared();

protected:
    // The system time in ms that real-time mode follows (elapsedMs); tests override it.
    virtual double systemTime() const;

private:
    bool m_running = false;
    double m_offset = 0.0;
    double m_startTime = 0.0;
    double m_currentTime = 0.0;
    bool m_manual = false;
    double m_step = 0.0;
    double m_lastDelta = 0.0;
};
