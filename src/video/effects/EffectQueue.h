#pragma once
// A first-in first-out list of the effect stage's entries: a packet with the layout of the
// scene at the time it arrived. A ring over storage that only grows, so the steady state
// makes no allocation.
#include "video/effects/GlEffectAnimation.h"

#include <cstddef>
#include <vector>

class Packet;

struct EffectEntry {
    Packet* packet = nullptr; // owned by the queue while the entry is in it
    std::array<SurfaceState, GlEffectAnimation::kSurfaces> states{};
    float progress = 0.0f;
    int queue = 0;
};

class EffectQueue {
public:
    EffectQueue() = default;
    ~EffectQueue();
    EffectQueue(const EffectQueue&) = delete;
    EffectQueue& operator=(const EffectQueue&) = delete;

    void push(const EffectEntry& entry);
    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // Oldest first; i < size().
    const EffectEntry& at(std::size_t i) const { return m_items[(m_head + i) % m_items.size()]; }
    const EffectEntry& front() const { return at(0); }
    // Removes the oldest entry; its packet belongs to the caller from then on.
    Packet* takeFront();
    // Removes the oldest entry and deletes its packet.
    void dropFront();
    // Deletes every entry and its packet.
    void clear();
    // Thins a queue longer than limit + 5 towards limit, dropping entries evenly spread over
    // it and never the oldest. Returns how many were dropped.
    int trim(int limit);

private:
    EffectEntry& slot(std::size_t i) { return m_items[(m_head + i) % m_items.size()]; }

    std::vector<EffectEntry> m_items;
    std::size_t m_head = 0;
    std::size_t m_count = 0;
};
