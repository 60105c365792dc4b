#include "publish/rtmp/RtmpPacketObject.h"

#include "core/DebugLog.h"
#include "publish/rtmp/RtmpBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// One parsed chunk header, before it is committed to the buffer's header table.
struct ChunkHeader {
    int size = 0; // bytes of the header, extended time stamp included
    int32_t fmt = 0;
    int32_t chunkStreamId = 0;
    uint32_t timeField = 0;
    bool extended = false;
    int32_t length = 0;
    uint8_t typeId = 255;
    uint32_t streamId = 0;
    bool known = true; // a compressed header found its chunk stream in the table
};

uint32_t peekBE(const RtmpBuffer& b, int at, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | b.peekByte(at + i);
    return v;
}

int kindOfType(int typeId)
{
    switch (typeId) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8: case 9: case 18: case 19: case 20:
        return typeId;
    default:
        return RtmpPacketObject::KindRaw;
    }
}

// Parses the chunk header at position without changing the buffer; -1 when incomplete.
int parseChunkHeader(RtmpBuffer& in, ChunkHeader& h)
{
    const int start = in.position();
    const int end = in.length();
    int p = start;
    if (p >= end)
        return -1;
    const uint8_t b0 = in.peekByte(p++);
    h.fmt = b0 >> 6;
    h.chunkStreamId = b0 & 0x3F;
    if (h.chunkStreamId == 0) {
        if (p + 1 > end)
            return -1;
        h.chunkStreamId = 64 + in.peekByte(p++);
    } else if (h.chunkStreamId == 1) {
        if (p + 2 > end)
            return -1;
        h.chunkStreamId = 64 + in.peekByte(p) + 256 * in.peekByte(p + 1);
        p += 2;
    }
    // A compressed header on a chunk stream never opened borrows nothing: its missing fields
    // stay empty (another stream's length would put the reader out of step).
    static const RtmpBuffer::HeaderEntry unopened;
    const RtmpBuffer::HeaderEntry* prev = in.findHeader(h.chunkStreamId);
    if (!prev && h.fmt != 0) {
        h.known = false;
        prev = &unopened;
    }
    static const int sizes[4] = {11, 7, 3, 0};
    if (p + sizes[h.fmt] > end)
        return -1;
    if (h.fmt <= 2) {
        h.timeField = peekBE(in, p, 3);
        h.extended = h.timeField == RtmpPacketObject::kExtendedTime;
    }
    if (h.fmt <= 1) {
        h.length = static_cast<int32_t>(peekBE(in, p + 3, 3));
        h.typeId = in.peekByte(p + 6);
    }
    if (h.fmt == 0)
        h.streamId = peekBE(in, p + 7, 4);
    p += sizes[h.fmt];
    if (h.fmt >= 1) {
        h.streamId = prev->streamId;
        if (h.fmt >= 2) {
            h.length = prev->length;
            h.typeId = prev->typeId;
        }
        if (h.fmt == 3) {
            h.timeField = prev->timeField;
            h.extended = prev->extendedTime;
        }
    }
    if (h.extended) {
        if (p + 4 > end)
            return -1;
        h.timeField = peekBE(in, p, 4);
        p += 4;
    }
    h.size = p - start;
    return h.size;
}

RtmpBuffer::HeaderEntry entryOf(const ChunkHeader& h, const RtmpBuffer::HeaderEntry* prev)
{
    RtmpBuffer::HeaderEntry e;
    e.headerType = h.fmt;
    e.chunkStreamId = h.chunkStreamId;
    e.timeField = h.timeField;
    e.length = h.length;
    e.typeId = h.typeId;
    e.kind = kindOfType(h.typeId);
    e.streamId = h.streamId;
    e.extendedTime = h.extended;
    const int64_t before = prev ? prev->absoluteTime : 0;
    e.absoluteTime = h.fmt == 0 ? h.timeField : before + h.timeField;
    return e;
}

// The header fields of a message from its chunk stream's table entry.
void assignHeader(RtmpPacketObject& m, const RtmpBuffer::HeaderEntry& e)
{
    m.headerType = e.headerType;
    m.chunkStreamId = e.chunkStreamId;
    m.timeField = e.timeField;
    m.absoluteTime = e.absoluteTime;
    m.length = e.length;
    m.typeId = e.typeId;
    m.kind = e.kind;
    m.streamId = e.streamId;
}

} // namespace

RtmpPacketObject::~RtmpPacketObject() = default;

RtmpMessageError RtmpPacketObject::readBody(RtmpBuffer&) { return RtmpMessageError::None; }
RtmpMessageError RtmpPacketObject::writeBody(RtmpBuffer&) { return RtmpMessageError::None; }

std::unique_ptr<RtmpPacketObject> RtmpPacketObject::create(int typeId)
{
    std::unique_ptr<RtmpPacketObject> m;
    switch (typeId) {
    case 1: m = std::make_unique<RtmpPacketObjectChunkSize>(); break;
    case 2: m = std::make_unique<RtmpPacketObjectAbort>(); break;
    case 3: m = std::make_unique<RtmpPacketObjectAcknowledgement>(); break;
    case 4: m = std::make_unique<RtmpPacketObjectPing>(); break;
    case 5: m = std::make_unique<RtmpPacketObjectAcknowledgementWindowSize>(); break;
    case 6: m = std::make_unique<RtmpPacketObjectClientResponse>(); break;
    case 8: m = std::make_unique<RtmpPacketObjectAudio>(); break;
    case 9: m = std::make_unique<RtmpPacketObjectVideo>(); break;
    case 18: m = std::make_unique<RtmpPacketNotify>(); break;
    case 19: m = std::make_unique<RtmpPacketSharedObjects>(); break;
    case 20: m = std::make_unique<RtmpPacketObjectObjects>(); break;
    default:
        m = std::make_unique<RtmpPacketObjectRaw>();
        m->typeId = static_cast<uint8_t>(typeId);
        break;
    }
    return m;
}

void RtmpPacketObject::copyHeader(const RtmpPacketObject& other)
{
    headerType = other.headerType;
    chunkStreamId = other.chunkStreamId;
    timeField = other.timeField;
    length = other.length;
    typeId = other.typeId;
    streamId = other.streamId;
}

int RtmpPacketObject::basicHeaderSize(int id)
{
    if (id >= 2 && id <= 63)
        return 1;
    if (id >= 64 && id <= 319)
        return 2;
    if (id >= 320 && id <= 65599)
        return 3;
    return 0;
}

namespace {

// The basic header of a chunk; n bytes in out, 0 when the id cannot be encoded.
int encodeBasicHeader(int fmt, int id, uint8_t* out)
{
    const int n = RtmpPacketObject::basicHeaderSize(id);
    const uint8_t top = static_cast<uint8_t>(fmt << 6);
    if (n == 1) {
        out[0] = static_cast<uint8_t>(top | id);
    } else if (n == 2) {
        out[0] = top;
        out[1] = static_cast<uint8_t>(id - 64);
    } else if (n == 3) {
        out[0] = static_cast<uint8_t>(top | 1);
        out[1] = static_cast<uint8_t>((id - 64) % 256);
        out[2] = static_cast<uint8_t>((id - 64) / 256);
    }
    return n;
}

// The body of the control messages that carry one 32-bit number.
RtmpMessageError readU32Field(RtmpBuffer& buffer, uint32_t& field)
{
    field = buffer.readU32();
    return buffer.failed() ? RtmpMessageError::Read : RtmpMessageError::None;
}

RtmpMessageError writeU32Field(RtmpBuffer& buffer, uint32_t field)
{
    return buffer.writeU32(field) ? RtmpMessageError::None : RtmpMessageError::Write;
}

} // namespace

RtmpMessageError RtmpPacketObject::writeHeader(RtmpBuffer& buffer)
{
    uint8_t basic[3];
    const int n = encodeBasicHeader(headerType & 3, chunkStreamId, basic);
    if (n == 0)
        return RtmpMessageError::Header;
    bool ok = buffer.writeBytes(basic, n);
    const bool extended = timeField >= kExtendedTime;
    const uint32_t time24 = extended ? kExtendedTime : timeField;
    switch (headerType & 3) {
    case 0:
        ok &= buffer.writeU24(time24);
        ok &= buffer.writeU24(static_cast<uint32_t>(length));
        ok &= buffer.writeByte(typeId);
        ok &= buffer.writeU32(streamId);
        break;
    case 1:
        ok &= buffer.writeU24(time24);
        ok &= buffer.writeU24(static_cast<uint32_t>(length));
        ok &= buffer.writeByte(typeId);
        break;
    case 2:
        ok &= buffer.writeU24(time24);
        break;
    default:
        break;
    }
    if (extended)
        ok &= buffer.writeU32(timeField);
    return ok ? RtmpMessageError::None : RtmpMessageError::Write;
}

RtmpMessageError RtmpPacketObject::readHeader(RtmpBuffer& buffer, bool remember)
{
    ChunkHeader h;
    if (parseChunkHeader(buffer, h) < 0)
        return RtmpMessageError::Incomplete;
    if (!h.known)
        logf1("ERROR TO GET RTMP HEADER %d", h.chunkStreamId);
    const RtmpBuffer::HeaderEntry* prev = buffer.findHeader(h.chunkStreamId);
    RtmpBuffer::HeaderEntry e = entryOf(h, prev);
    buffer.setPosition(buffer.position() + h.size);
    assignHeader(*this, e);
    if (remember)
        buffer.storeHeader(e, h.chunkStreamId);
    return RtmpMessageError::None;
}

RtmpMessageError RtmpPacketObject::writeMessage(RtmpBuffer& buffer)
{
    // Continuation chunks carry a type-3 basic header, and the extended time again when the
    // message has one.
    uint8_t continuation[RtmpBuffer::kMaxContinuationHeader];
    int n = encodeBasicHeader(3, chunkStreamId, continuation);
    if (n == 0)
        return RtmpMessageError::Header;
    if (timeField >= kExtendedTime) {
        for (int shift = 24; shift >= 0; shift -= 8)
            continuation[n++] = static_cast<uint8_t>(timeField >> shift);
    }
    buffer.setContinuationHeader(continuation, n);

    buffer.endChunking();
    const int headerPos = buffer.position();
    if (const RtmpMessageError r = writeHeader(buffer); r != RtmpMessageError::None)
        return r;
    const int bodyPos = buffer.position();
    buffer.beginChunking();
    if (const RtmpMessageError r = writeBody(buffer); r != RtmpMessageError::None) {
        buffer.endChunking();
        return r;
    }
    length = buffer.position() - bodyPos - buffer.continuationCount() * buffer.continuationHeaderSize();
    const int endPos = buffer.position();
    buffer.endChunking();
    buffer.setPosition(headerPos);
    const RtmpMessageError r = writeHeader(buffer);
    buffer.setPosition(endPos);
    return r;
}

std::unique_ptr<RtmpPacketObject> RtmpPacketObject::readMessage(RtmpBuffer& in)
{
    const bool wasChunking = in.chunking();
    in.endChunking(); // chunks are walked here, not by the byte reader
    for (;;) {
        const int start = in.position();
        if (start >= in.length())
            break;
        ChunkHeader h;
        if (parseChunkHeader(in, h) < 0)
            break;
        if (!h.known && h.fmt >= 2) {
            // No length of its own: only the header can be skipped.
            logf1("ERROR TO GET RTMP HEADER %d", h.chunkStreamId);
            logf2("RtmpPacketObject: chunk header of type %d on unopened chunk stream %d skipped", h.fmt,
                  h.chunkStreamId);
            in.setPosition(start + h.size);
            continue;
        }
        RtmpBuffer::HeaderEntry* prev = in.findHeader(h.chunkStreamId);
        const bool continuing = prev && prev->received > 0 && h.fmt == 3;
        const int32_t have = continuing ? prev->received : 0;
        const int n = std::min(in.chunkSize(), h.length - have);
        if (in.length() - (start + h.size) < n)
            break; // the rest of the chunk has not arrived

        if (!h.known)
            logf1("ERROR TO GET RTMP HEADER %d", h.chunkStreamId);
        if (prev && prev->received > 0 && !continuing) {
            logf2("RtmpPacketObject: message on chunk stream %d dropped unfinished (%d bytes)",
                  h.chunkStreamId, prev->received);
            prev->received = 0;
        }
        RtmpBuffer::HeaderEntry* entry = prev;
        if (!continuing) {
            entry = &in.storeHeader(entryOf(h, prev), h.chunkStreamId);
            entry->received = 0;
            // A type-1 header opening a chunk stream lacks the message stream: the message is
            // dropped whole, its own length keeping the reader in step.
            entry->discarding = h.length > kMaxInboundLength || !h.known;
            entry->body.clear();
        }
        if (!entry->discarding && n > 0)
            entry->body.insert(entry->body.end(), in.data() + start + h.size, in.data() + start + h.size + n);
        entry->received += n;
        in.setPosition(start + h.size + n);
        if (entry->received < entry->length)
            continue;

        // A whole message has arrived.
        entry->received = 0;
        if (entry->discarding) {
            entry->discarding = false;
            if (entry->length > kMaxInboundLength)
                logf2("RtmpPacketObject: message of type %d dropped, %d bytes is too large", entry->typeId,
                      entry->length);
            else
                logf2("RtmpPacketObject: message of type %d on unopened chunk stream %d dropped", entry->typeId,
                      entry->chunkStreamId);
            continue;
        }
        std::unique_ptr<RtmpPacketObject> m = create(entry->typeId);
        const int32_t kind = m->kind; // the class's own kind, not the table's guess
        assignHeader(*m, *entry);
        m->kind = kind;
        RtmpBuffer view;
        RtmpBuffer::makeView(view, entry->body.data(), entry->length);
        if (m->readBody(view) != RtmpMessageError::None) {
            logf2("RtmpPacketObject: message of type %d skipped, its %d bytes cannot be parsed", entry->typeId,
                  entry->length);
            continue;
        }
        if (wasChunking)
            in.beginChunking();
        return m;
    }
    if (wasChunking)
        in.beginChunking();
    return nullptr;
}

RtmpMessageError RtmpPacketObjectRaw::readBody(RtmpBuffer& buffer)
{
    if (length < 1) {
        freeBody();
        return RtmpMessageError::None;
    }
    if (!allocateBody(length))
        return RtmpMessageError::Read;
    return buffer.readBytes(m_body.get(), length) ? RtmpMessageError::None : RtmpMessageError::Read;
}

RtmpMessageError RtmpPacketObjectRaw::writeBody(RtmpBuffer& buffer)
{
    if (length < 1)
        return RtmpMessageError::None;
    if (!m_body || m_capacity < length)
        return RtmpMessageError::Write;
    // Room for the body and the continuation headers that chunking inserts.
    const int chunks = (length - 1) / std::max(1, buffer.chunkSize());
    buffer.reserve(length + chunks * buffer.continuationHeaderSize());
    return buffer.writeBytes(m_body.get(), length) ? RtmpMessageError::None : RtmpMessageError::Write;
}

bool RtmpPacketObjectRaw::allocateBody(int n)
{
    freeBody();
    if (n < 1)
        return true;
    m_body.reset(new (std::nothrow) uint8_t[static_cast<size_t>(n)]);
    if (!m_body)
        return false;
    m_capacity = n;
    return true;
}

void RtmpPacketObjectRaw::freeBody()
{
    m_body.reset();
    m_capacity = 0;
}

RtmpMessageError RtmpPacketObjectChunkSize::readBody(RtmpBuffer& buffer) { return readU32Field(buffer, chunkSize); }

RtmpMessageError RtmpPacketObjectChunkSize::writeBody(RtmpBuffer& buffer) { return writeU32Field(buffer, chunkSize); }

RtmpMessageError RtmpPacketObjectAcknowledgement::readBody(RtmpBuffer& buffer) { return readU32Field(buffer, sequenceNumber); }

RtmpMessageError RtmpPacketObjectAcknowledgement::writeBody(RtmpBuffer& buffer) { return writeU32Field(buffer, sequenceNumber); }

int RtmpPacketObjectPing::eventType() const
{
    if (length < 2 || !body())
        return -1;
    return (body()[0] << 8) | body()[1];
}

RtmpMessageError RtmpPacketObjectAcknowledgementWindowSize::readBody(RtmpBuffer& buffer) { return readU32Field(buffer, windowSize); }

RtmpMessageError RtmpPacketObjectAcknowledgementWindowSize::writeBody(RtmpBuffer& buffer) { return writeU32Field(buffer, windowSize); }

RtmpMessageError RtmpPacketObjectObjects::readBody(RtmpBuffer& buffer)
{
    values.clear();
    return values.readBody(buffer) == 0 ? RtmpMessageError::None : RtmpMessageError::Read;
}

RtmpMessageError RtmpPacketObjectObjects::writeBody(RtmpBuffer& buffer)
{
    return values.writeBody(buffer) == 0 ? RtmpMessageError::None : RtmpMessageError::Write;
}

bool RtmpPacketObjectObjects::isNamed(const char* name) const
{
    const std::string* t = flashText(values.at(0));
    return t && *t == name;
}

RtmpMessageError RtmpPacketSharedObjects::readBody(RtmpBuffer& buffer)
{
    buffer.setPosition(buffer.length());
    return RtmpMessageError::None;
}
