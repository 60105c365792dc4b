#include "tests/core/support/SharedCollectingSink.h"

#include <chrono>

void SharedCollectingSink::ReceivePacket(Packet* packet, int pin)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        CollectingSink::ReceivePacket(packet, pin);
    }
    m_arrived.notify_all();
}

void SharedCollectingSink::ReceiveCommandPacket(CommandPacket* packet, int pin)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        CollectingSink::ReceiveCommandPacket(packet, pin);
    }
    m_arrived.notify_all();
}

int SharedCollectingSink::markerCount(int kind) const
{
    std::lock_guard<std::mutex> lock(mutex);
    return CollectingSink::markerCount(kind);
}

std::vector<int> SharedCollectingSink::markerKinds() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return markers;
}

void SharedCollectingSink::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    CollectingSink::clear();
}

bool SharedCollectingSink::waitFor(const std::function<bool(const CollectingSink&)>& done, int ms)
{
    std::unique_lock<std::mutex> lock(mutex);
    return m_arrived.wait_for(lock, std::chrono::milliseconds(ms), [&] { return done(*this); });
}
