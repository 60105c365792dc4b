#include "core/PictureSourceWatch.h"

#include "core/LiveInstances.h"
#include "os/Time.h"

#include <algorithm>

PictureSourceWatch::PictureSourceWatch() { LiveInstances<PictureSourceWatch>::join(this); }

PictureSourceWatch::~PictureSourceWatch() { LiveInstances<PictureSourceWatch>::leave(this); }

void PictureSourceWatch::asked(double now)
{
    const double before = m_lastAsked.exchange(now);
    if (before < 0.0 || now - before > kUnaskedMs)
        m_last = now;
}

void PictureSourceWatch::delivered(double now) { m_last = now; }

void PictureSourceWatch::stop() { m_lastAsked = -1.0; }

double PictureSourceWatch::staleMs(double now) const
{
    const double asked = m_lastAsked.load();
    if (asked < 0.0 || now - asked > kUnaskedMs)
        return 0.0;
    return std::max(0.0, now - m_last.load());
}

double PictureSourceWatch::longestStaleOfAllMs() { return longestStaleOfAllMs(elapsedMs()); }

double PictureSourceWatch::longestStaleOfAllMs(double now)
{
    return LiveInstances<PictureSourceWatch>::largest([now](const PictureSourceWatch& w) { return w.staleMs(now); });
}
