#include "pipeline/FrameRateConvertor.h"

#include "core/Packet.h"

FrameRateConvertor::~FrameRateConvertor()
{
    for (Entry& e : m_pending)
        delete e.picture;
}

bool FrameRateConvertor::init(int inputFrameDuration, int inputTimeScale, int outputFrameDuration, int outputTimeScale)
{
    m_inputDuration = inputFrameDuration;
    m_inputScale = inputTimeScale;
    m_outputDuration = outputFrameDuration;
    m_outputScale = outputTimeScale;
    m_inputTime = 0;
    m_lastIndex = -1;
    return true;
}

void FrameRateConvertor::add(Packet* picture)
{
    const std::int64_t out = m_inputScale ? std::int64_t(m_outputScale) * m_inputTime / m_inputScale : 0;
    m_pending.push_back({picture, m_inputTime, out});
    m_inputTime += m_inputDuration;
}

Packet* FrameRateConvertor::take()
{
    while (!m_pending.empty()) {
        Entry e = m_pending.front();
        m_pending.pop_front();
        const int index = m_outputDuration ? int(e.outputTime / m_outputDuration) : 0;
        if (index > m_lastIndex) {
            m_lastIndex = index;
            return e.picture;
        }
        delete e.picture;
    }
    return nullptr;
}

bool computeOutputFrameTiming(int d, int s, int& outDuration, int& outScale)
{
    if (s < 20 || d <= 0) {
        outDuration = 1000;
        outScale = 30000;
        return false;
    }
    outScale = s;
    outDuration = d;
    if (d >= s / 30)
        return false;
    while (outDuration < s / 30)
        outDuration *= 2;
    return true;
}
