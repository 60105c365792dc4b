#pragma once

// A Clock whose system time is set by the test instead of read from the machine, so rules
// that depend on time run without real waiting.
#include "os/Clock.h"

class FakeClock : public Clock {
public:
    // Sets the system time the clock follows, in ms.
    void setSystemTime(double ms) { m_now = ms; }
    void advanceSystemTime(double ms) { m_now += ms; }
    // How often the clock read the system time.
    int systemReads() const { return m_reads; }

protected:
    double systemTime() const override
    {
        ++m_reads;
        return m_now;
    }

private:
    double m_now = 0.0;
    mutable int m_reads = 0;
};
