#include "audio/CaptureTimeline.h"

#include <cmath>

double CaptureTimeline::stamp(int fillBytes, uint64_t totalBytes, double now, int& correction)
{
    if (m_bytesPerSecond <= 0.0)
        return now;
    const double dur = fillBytes * 1000.0 / m_bytesPerSecond;
    const double total = static_cast<double>(totalBytes) * 1000.0 / m_bytesPerSecond;
    if (m_frameCount == 0)
        m_base = now - 2.0 * dur;
    const double end = m_base + total;
    const double drift = end - (now - dur);
    m_smoothed = 0.98 * m_smoothed + 0.02 * drift;
    if (std::fabs(m_smoothed) > 15.0)
        correction = static_cast<int>(-100.0 * m_smoothed);
    ++m_frameCount;
    return end - dur;
}

double CaptureTimeline::lagMs(uint64_t totalBytes, double now, double periodMs) const
{
    if (m_frameCount == 0 || m_bytesPerSecond <= 0.0)
        return 0.0;
    const double end = m_base + static_cast<double>(totalBytes) * 1000.0 / m_bytesPerSecond;
    return now - periodMs - end;
}
