#include "video/effects/DropLogPacer.h"

#include <algorithm>

void DropLogPacer::reset(double now)
{
    m_last = now;
    m_interval = kFirstIntervalMs;
}

bool DropLogPacer::due(double now)
{
    if (now - m_last <= m_interval)
        return false;
    m_last = now;
    m_interval = std::min(m_interval + kGrowthMs, kLimitMs);
    return true;
}
