#include "publish/rtmp/ConfirmedMediaTime.h"

void ConfirmedMediaTime::reset()
{
    m_waiting.clear();
    m_time = -1.0;
}

void ConfirmedMediaTime::sent(int64_t endOffset, double mediaTime)
{
    if (m_time.load() < 0.0)
        m_time = mediaTime;
    // Nothing older waits behind a later offset: a message at or before the last one's end
    // (an empty one) is confirmed with it.
    if (!m_waiting.empty() && endOffset <= m_waiting.back().first)
        m_waiting.back().second = mediaTime;
    else
        m_waiting.emplace_back(endOffset, mediaTime);
}

void ConfirmedMediaTime::confirm(int64_t bytes)
{
    double last = -1.0;
    while (!m_waiting.empty() && m_waiting.front().first <= bytes) {
        last = m_waiting.front().second;
        m_waiting.pop_front();
    }
    if (last >= 0.0)
        m_time = last;
}
