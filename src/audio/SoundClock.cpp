#include "audio/SoundClock.h"

SoundClock::SoundClock(double bytesPerSecond, int blockAlign, double periodMs, size_t perPeriod, double gapMs,
                       double keptMs)
    : m_bytesPerSecond(bytesPerSecond), m_blockAlign(static_cast<uint64_t>(std::max(1, blockAlign))),
      m_periodMs(periodMs), m_gapMs(gapMs), m_keptMs(keptMs),
      m_mostPerPart(static_cast<uint64_t>(bytesPerSecond) / m_blockAlign * m_blockAlign),
      m_mostPerFrame(std::max(perPeriod, static_cast<size_t>(m_mostPerPart))), m_timeline(bytesPerSecond)
{
}

bool SoundClock::take(uint64_t bytes, double now)
{
    if (now < m_lateUntil && -m_timeline.lagMs(m_delivered + bytes, now, m_periodMs) > 1.5 * m_periodMs) {
        m_late += bytes;
        return false;
    }
    m_delivered += bytes;
    return true;
}

double SoundClock::soundKept()
{
    m_filling = false;
    const double lateMs = m_late > 0 ? msOf(m_late) : 0.0;
    m_late = 0;
    return lateMs;
}

bool SoundClock::startFilling()
{
    const bool first = !m_filling;
    m_filling = true;
    return first;
}
