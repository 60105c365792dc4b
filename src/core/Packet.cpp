#include "core/Packet.h"

#include "core/PacketMemoryAllocator.h"
#include "os/Time.h"

#include <cstring>

namespace {

// The plain allocator of packets made without one. It keeps no state, so one instance serves
// every such packet.
PacketMemoryAllocator& plainAllocator()
{
    static PacketMemoryAllocator* const allocator = new PacketMemoryAllocator;
    return *allocator;
}

} // namespace

Packet::Packet(int length, int tag, const char* name, int type, PacketMemoryAllocator* allocator)
    : timeStamp(elapsedMs())
    , tag(tag)
    , name(name ? name : "")
    , type(type)
{
    allocateBuffer(length, allocator, allocator == nullptr && length > 0);
}

Packet::Packet(const Packet* source, int length, PacketMemoryAllocator* allocator)
{
    if (!source) {
        timeStamp = elapsedMs();
        name = "Unknown packet";
        allocateBuffer(length, allocator, allocator == nullptr && length > 0);
        return;
    }
    copyPacketHeader(*source);
    const int wanted = length > 0 ? length : source->length;
    allocateBuffer(wanted, allocator, allocator == nullptr && wanted > 0);
    if (data) {
        // A buffer of our own is ours to free, whatever the source's buffer was.
        externalBuffer = 0;
        if (length <= 0 && source->data)
            std::memcpy(data, source->data, static_cast<std::size_t>(wanted));
    }
}

Packet::~Packet()
{
    if (externalBuffer || !data)
        return;
    if (m_allocator)
        m_allocator->free(data);
    else
        delete[] data;
}

void Packet::allocateBuffer(int requested, PacketMemoryAllocator* allocator, bool makeOwnAllocator)
{
    m_ownsAllocator = makeOwnAllocator;
    if (makeOwnAllocator)
        allocator = &plainAllocator();
    m_allocator = allocator;
    data = nullptr;
    length = 0;
    if (requested <= 0 || !allocator)
        return;
    const PacketMemoryAllocator::Block block = allocator->allocate(static_cast<std::size_t>(requested));
    if (block.owner)
        m_allocator = block.owner;
    data = block.buffer;
    length = data ? requested : 0;
}

void Packet::copyPacketHeader(const Packet& source)
{
    timeStamp = source.timeStamp;
    tag = source.tag;
    externalBuffer = source.externalBuffer;
    name = source.name;
    type = source.type;
    queueSize = source.queueSize;
    wrapperId = source.wrapperId;
    dropMark = source.dropMark;
    profileIndex = source.profileIndex;
    lastFlag = source.lastFlag;
}

void Packet::setExternalBuffer(uint8_t* buffer, int bufferLength)
{
    if (data && !externalBuffer) {
        if (m_allocator)
            m_allocator->free(data);
        else
            delete[] data;
    }
    data = buffer;
    length = buffer ? bufferLength : 0;
    externalBuffer = 1;
}
