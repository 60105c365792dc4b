#pragma once

#include <cstdint>
#include <string>

class PacketMemoryAllocator;

// The unit that travels from pin to pin: a buffer from a packet allocator with a creation
// time stamp and a type code. One thread owns a packet at a time; packets are not locked.
class Packet {
public:
    enum Type : int {
        Unknown = 0,
        Video = 1,   // VideoFrame
        Audio = 2,   // AudioFrame
        Command = 3, // CommandPacket
        Sync = 4,    // plain Packet "Sync Packet" after each tick
    };
    static constexpr int defaultProfileIndex = 10;

    // A buffer of length bytes from allocator (not owned). Without an allocator the packet
    // makes and owns a plain one when length > 0. When no buffer comes back the length is 0.
    Packet(int length, int tag, const char* name, int type,
           PacketMemoryAllocator* allocator = nullptr);
    // Copy of source's header (time stamp, tag, external flag, name, type, queue size, wrapper
    // id, drop mark, profile index, last flag; not the texts) with a buffer of length bytes, or
    // of source's length when length is 0, in which case source's bytes are copied too. A null
    // source gives Packet(length, 0, "Unknown packet", 0, allocator).
    Packet(const Packet* source, int length, PacketMemoryAllocator* allocator);
    // Frees the buffer through its allocator unless the buffer is external.
    virtual ~Packet();

    Packet(const Packet&) = delete;
    Packet& operator=(const Packet&) = delete;

    // The allocator that frees the buffer (a pool bucket, a plain allocator, or null).
    PacketMemoryAllocator* allocator() const { return m_allocator; }
    // True when the packet made its own plain allocator (none was given).
    bool ownsAllocator() const { return m_ownsAllocator; }

    // Hands the packet a buffer that it does not free (the external-buffer flag is set).
    void setExternalBuffer(uint8_t* buffer, int length);

    std::string firstText;
    std::string secondText;
    uint8_t* data = nullptr;
    int length = 0;
    double timeStamp = 0.0; // ms; producers overwrite it with the capture time
    int tag = 0;
    uint8_t externalBuffer = 0;
    const char* name = "";
    int type = Unknown;
    int queueSize = 0;
    int wrapperId = -1;
    uint8_t dropMark = 0;
    int profileIndex = defaultProfileIndex;
    uint8_t lastFlag = 1;

protected:
    // Copies source's header fields listed at the copy constructor.
    void copyPacketHeader(const Packet& source);

private:
    void allocateBuffer(int requested, PacketMemoryAllocator* allocator, bool makeOwnAllocator);

    PacketMemoryAllocator* m_allocator = nullptr;
    bool m_ownsAllocator = false;
};
