#pragma once

#include "publish/rtmp/FlashField.h"

#include <cstdint>
#include <memory>

class RtmpBuffer;

// Error form of the message layer: every read and write of a message answers one of these
// (None on success), and the stream turns a failure into its log line and false.
enum class RtmpMessageError : int32_t {
    None = 0,
    Incomplete, // readHeader: the chunk header has not arrived completely; nothing was consumed
    Header,     // the chunk stream id cannot be encoded: nothing was written
    Write,      // the buffer had no room, a raw body is shorter than the length, or a value cannot
                // be written in AMF0 (a string over 65535 bytes)
    Read,       // the body is shorter than its fields, is not well-formed AMF0, or finds no memory
};

// One RTMP message: its chunk header fields and its body. writeMessage serialises it with the
// body cut into chunks; readMessage reassembles the next complete message from the chunks in the
// input buffer.
class RtmpPacketObject {
public:
    enum Kind : int32_t {
        KindNone = 0,
        KindChunkSize = 1,
        KindAbort = 2,
        KindAcknowledgement = 3,
        KindPing = 4,
        KindWindowSize = 5,
        KindPeerBandwidth = 6,
        KindAudio = 8,
        KindVideo = 9,
        KindNotify = 18,
        KindSharedObject = 19,
        KindCommand = 20,
        KindRaw = 255,
    };

    // Time values from here on do not fit the 24-bit header field and go in the extended field.
    static constexpr uint32_t kExtendedTime = 0xFFFFFF;
    // Inbound messages longer than this are consumed and dropped.
    static constexpr int32_t kMaxInboundLength = 1 << 20;

    explicit RtmpPacketObject(int32_t kind = KindNone) : kind(kind) {}
    virtual ~RtmpPacketObject();
    RtmpPacketObject(const RtmpPacketObject&) = delete;
    RtmpPacketObject& operator=(const RtmpPacketObject&) = delete;

    virtual RtmpMessageError readBody(RtmpBuffer& buffer);
    virtual RtmpMessageError writeBody(RtmpBuffer& buffer);

    static std::unique_ptr<RtmpPacketObject> create(int typeId);
    void copyHeader(const RtmpPacketObject& other);
    RtmpMessageError writeHeader(RtmpBuffer& buffer);
    // Reads one chunk header at the position (Incomplete until all of it has arrived).
    RtmpMessageError readHeader(RtmpBuffer& buffer, bool remember);
    // Serialises header and chunked body at the position and fixes the length; the first failure
    // ends it.
    RtmpMessageError writeMessage(RtmpBuffer& buffer);
    // The next complete, well-formed message in the buffer (malformed and oversized ones are
    // skipped with a log line), or nullptr when none has arrived completely; the bytes of a
    // message still arriving stay consumed in the buffer's header table.
    static std::unique_ptr<RtmpPacketObject> readMessage(RtmpBuffer& buffer);

    // Size of the basic header for a chunk stream id: 1 to 3, or 0 when it cannot be encoded.
    static int basicHeaderSize(int chunkStreamId);

    int32_t headerType = 0;
    int32_t chunkStreamId = 0;
    uint32_t timeField = 0;
    int64_t absoluteTime = 0;
    int32_t length = 0;
    uint8_t typeId = 255;
    int32_t kind;
    uint32_t streamId = 0;
};

// A message whose body is kept as bytes.
class RtmpPacketObjectRaw : public RtmpPacketObject {
public:
    explicit RtmpPacketObjectRaw(int32_t kind = KindRaw) : RtmpPacketObject(kind) {}
    RtmpMessageError readBody(RtmpBuffer& buffer) override;
    RtmpMessageError writeBody(RtmpBuffer& buffer) override;

    // Makes the body area exactly n bytes (contents lost); false when it cannot be allocated,
    // leaving no body and capacity 0.
    bool allocateBody(int n);
    uint8_t* body() { return m_body.get(); }
    const uint8_t* body() const { return m_body.get(); }
    int bodyCapacity() const { return m_capacity; }
    void freeBody();

private:
    std::unique_ptr<uint8_t[]> m_body;
    int32_t m_capacity = 0;
};

class RtmpPacketObjectChunkSize : public RtmpPacketObject {
public:
    RtmpPacketObjectChunkSize() : RtmpPacketObject(KindChunkSize) { typeId = 1; }
    RtmpMessageError readBody(RtmpBuffer& buffer) override;
    RtmpMessageError writeBody(RtmpBuffer& buffer) override;
    uint32_t chunkSize = 128;
};

class RtmpPacketObjectAbort : public RtmpPacketObjectRaw {
public:
    RtmpPacketObjectAbort() : RtmpPacketObjectRaw(KindAbort) { typeId = 2; }
};

class RtmpPacketObjectAcknowledgement : public RtmpPacketObjectRaw {
public:
    RtmpPacketObjectAcknowledgement() : RtmpPacketObjectRaw(KindAcknowledgement) { typeId = 3; }
    RtmpMessageError readBody(RtmpBuffer& buffer) override;
    RtmpMessageError writeBody(RtmpBuffer& buffer) override;
    uint32_t sequenceNumber = 0;
};

// User control message; pings are its events 6 (request) and 7 (response).
class RtmpPacketObjectPing : public RtmpPacketObjectRaw {
public:
    static constexpr int kPingRequest = 6;
    static constexpr int kPingResponse = 7;
    RtmpPacketObjectPing() : RtmpPacketObjectRaw(KindPing) { typeId = 4; }
    // The event type, or -1 when the body is shorter than two bytes.
    int eventType() const;
};

class RtmpPacketObjectAcknowledgementWindowSize : public RtmpPacketObject {
public:
    RtmpPacketObjectAcknowledgementWindowSize() : RtmpPacketObject(KindWindowSize) { typeId = 5; }
    RtmpMessageError readBody(RtmpBuffer& buffer) override;
    RtmpMessageError writeBody(RtmpBuffer& buffer) override;
    uint32_t windowSize = 65536;
};

// Set Peer Bandwidth.
class RtmpPacketObjectClientResponse : public RtmpPacketObjectRaw {
public:
    RtmpPacketObjectClientResponse() : RtmpPacketObjectRaw(KindPeerBandwidth) { typeId = 6; }
};

class RtmpPacketObjectAudio : public RtmpPacketObjectRaw {
public:
    RtmpPacketObjectAudio() : RtmpPacketObjectRaw(KindAudio) { typeId = 8; }
};

class RtmpPacketObjectVideo : public RtmpPacketObjectRaw {
public:
    RtmpPacketObjectVideo() : RtmpPacketObjectRaw(KindVideo) { typeId = 9; }
};

// AMF0 command: a value list.
class RtmpPacketObjectObjects : public RtmpPacketObject {
public:
    RtmpPacketObjectObjects() : RtmpPacketObject(KindCommand) { typeId = 20; }
    RtmpMessageError readBody(RtmpBuffer& buffer) override;
    RtmpMessageError writeBody(RtmpBuffer& buffer) override;
    FlashFieldArrayField values;
    // True when the first value is the string name.
    bool isNamed(const char* name) const;

protected:
    explicit RtmpPacketObjectObjects(int32_t kind) : RtmpPacketObject(kind) {}
};

// AMF0 data message.
class RtmpPacketNotify : public RtmpPacketObjectObjects {
public:
    RtmpPacketNotify() : RtmpPacketObjectObjects(KindNotify) { typeId = 18; }
};

class RtmpPacketSharedObjects : public RtmpPacketObject {
public:
    RtmpPacketSharedObjects() : RtmpPacketObject(KindSharedObject) { typeId = 19; }
    RtmpMessageError readBody(RtmpBuffer& buffer) override;
    RtmpMessageError writeBody(RtmpBuffer&) override { return RtmpMessageError::None; }
};
