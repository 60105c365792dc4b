#include "video/effects/EffectQueue.h"

#include "core/Packet.h"

EffectQueue::~EffectQueue()
{
    clear();
}

void EffectQueue::push(const EffectEntry& entry)
{
    if (m_count == m_items.size()) {
        std::vector<EffectEntry> grown(m_items.empty() ? 16 : m_items.size() * 2);
        for (std::size_t i = 0; i < m_count; ++i)
            grown[i] = slot(i);
        m_items.swap(grown);
        m_head = 0;
    }
    slot(m_count) = entry;
    ++m_count;
}

Packet* EffectQueue::takeFront()
{
    if (m_count == 0)
        return nullptr;
    EffectEntry& oldest = slot(0);
    Packet* packet = oldest.packet;
    oldest.packet = nullptr;
    m_head = (m_head + 1) % m_items.size();
    --m_count;
    return packet;
}

void EffectQueue::dropFront()
{
    delete takeFront();
}

void EffectQueue::clear()
{
    while (m_count > 0)
        dropFront();
    m_head = 0;
}

int EffectQueue::trim(int limit)
{
    const std::size_t n = m_count;
    if (limit < 0 || n <= static_cast<std::size_t>(limit) + 5)
        return 0;
    const double step = static_cast<double>(n - static_cast<std::size_t>(limit)) / static_cast<double>(n);
    double acc = 0.0;
    std::size_t kept = 0;
    int dropped = 0;
    for (std::size_t i = 0; i < n; ++i) {
        EffectEntry& entry = slot(i);
        if (acc >= 1.0) {
            delete entry.packet;
            entry.packet = nullptr;
            ++dropped;
            acc = 0.0;
        } else {
            if (kept != i)
                slot(kept) = entry;
            ++kept;
        }
        acc += step;
    }
    for (std::size_t i = kept; i < n; ++i)
        slot(i).packet = nullptr;
    m_count = kept;
    return dropped;
}
