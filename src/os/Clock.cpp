#include "os/Clock.h"

#include "os/Time.h"

Clock::~Clock() = default;

void Clock::reset(double t)
{
    m_running = false;
    m_startTime = t;
    m_currentTime = 0.0;
    m_offset = 0.0;
}

void Clock::start()
{
    if (m_running)
        return;
    m_offset = systemTime() - m_startTime;
    m_running = true;
}

void Clock::stop()
{
    if (!m_running)
        return;
    update();
    m_startTime = m_currentTime;
    m_running = false;
}

void Clock::setTime(double t)
{
    if (m_running)
        m_offset = systemTime() - t;
    else
        m_startTime = t;
}

void Clock::update()
{
    if (m_manual) {
        m_currentTime += m_step;
        return;
    }
    const double previous = m_currentTime;
    m_currentTime = systemTime() - m_offset;
    m_lastDelta = m_currentTime - previous;
}

bool Clock::isRunning() const
{
    return m_running;
}

double Clock::getTime()
{
    if (!m_running)
        return m_startTime;
    update();
    return m_currentTime;
}

void Clock::setManualMode(bool manual, double step)
{
    m_manual = manual;
    m_step = step;
    m_currentTime = 0.0;
}

void Clock::advance()
{
    if (m_manual)
        m_currentTime += m_step;
}

double Clock::systemTime() const
{
    return elapsedMs();
}

Clock& Clock::shared()
{
    // Deliberately never destroyed: commanders on other threads may read it until the very end.
    static Clock* const clock = new Clock;
    return *clock;
}
