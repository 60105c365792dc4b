#include "core/PacketQueue.h"

#include "core/Packet.h"
#include "os/Semaphore.h"
#include "os/Time.h"

namespace {
constexpr std::size_t initialCapacity = 16;
}

PacketQueue::PacketQueue(std::shared_ptr<Semaphore> semaphore)
    : m_semaphore(std::move(semaphore)), m_ring(initialCapacity, nullptr),
      m_random(static_cast<unsigned>(elapsedMs()) + 1u)
{
}

PacketQueue::~PacketQueue()
{
    clear();
}

void PacketQueue::pushLocked(Packet* packet)
{
    if (m_count == m_ring.size()) {
        std::vector<Packet*> grown(m_ring.size() * 2, nullptr);
        for (std::size_t i = 0; i < m_count; ++i)
            grown[i] = slot(i);
        m_ring.swap(grown);
        m_head = 0;
    }
    slot(m_count) = packet;
    ++m_count;
}

void PacketQueue::push(Packet* packet)
{
    if (!packet)
        return;
    {
        MutexLocker lock(m_mutex);
        pushLocked(packet);
    }
    if (m_semaphore)
        m_semaphore->release(1);
}

Packet* PacketQueue::pop()
{
    MutexLocker lock(m_mutex);
    return popLocked();
}

Packet* PacketQueue::popLocked()
{
    if (m_count == 0)
        return nullptr;
    Packet* packet = slot(0);
    slot(0) = nullptr;
    m_head = (m_head + 1) & (m_ring.size() - 1);
    --m_count;
    return packet;
}

Packet* PacketQueue::peek()
{
    MutexLocker lock(m_mutex);
    return m_count ? slot(0) : nullptr;
}

int PacketQueue::size()
{
    MutexLocker lock(m_mutex);
    return static_cast<int>(m_count);
}

bool PacketQueue::isEmpty()
{
    return size() == 0;
}

void PacketQueue::clear()
{
    MutexLocker lock(m_mutex);
    for (std::size_t i = 0; i < m_count; ++i) {
        delete slot(i);
        slot(i) = nullptr;
    }
    m_head = 0;
    m_count = 0;
}

int PacketQueue::clearMedia()
{
    MutexLocker lock(m_mutex);
    std::size_t kept = 0;
    int deleted = 0;
    for (std::size_t i = 0; i < m_count; ++i) {
        Packet* packet = slot(i);
        if (packet->type == Packet::Command) {
            slot(kept++) = packet;
        } else {
            delete packet;
            ++deleted;
        }
    }
    for (std::size_t i = kept; i < m_count; ++i)
        slot(i) = nullptr;
    m_count = kept;
    return deleted;
}

Packet* PacketQueue::removeAt(std::size_t i)
{
    Packet* packet = slot(i);
    for (std::size_t k = i; k + 1 < m_count; ++k)
        slot(k) = slot(k + 1);
    slot(m_count - 1) = nullptr;
    --m_count;
    return packet;
}

std::size_t PacketQueue::randomIndex()
{
    return static_cast<std::size_t>(m_random()) % m_count;
}

int PacketQueue::dropRandom(int n)
{
    MutexLocker lock(m_mutex);
    int deleted = 0;
    for (int attempt = 0; attempt < n && m_count > 0; ++attempt) {
        std::size_t i = randomIndex();
        if (slot(i)->type == Packet::Command)
            continue;
        delete removeAt(i);
        ++deleted;
    }
    return deleted;
}

int PacketQueue::dropOneRandom()
{
    MutexLocker lock(m_mutex);
    if (m_count == 0)
        return 0;
    delete removeAt(randomIndex());
    return 1;
}

void PacketQueue::seedRandom(unsigned seed)
{
    MutexLocker lock(m_mutex);
    m_random.seed(seed);
}
