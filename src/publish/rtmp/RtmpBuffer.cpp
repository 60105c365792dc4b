#include "publish/rtmp/RtmpBuffer.h"

#include "core/DebugLog.h"

#include <algorithm>
#include <cstring>

RtmpBuffer::RtmpBuffer() { reset(); }

RtmpBuffer::RtmpBuffer(int capacity)
{
    reset();
    allocate(capacity);
}

RtmpBuffer::~RtmpBuffer() { release(); }

void RtmpBuffer::makeView(RtmpBuffer& view, const uint8_t* data, int length)
{
    view.release();
    view.reset();
    // The bytes stay the caller's: every writer refuses a view (see writable), and compact
    // moves the view's start instead of the bytes.
    view.m_data = const_cast<uint8_t*>(data);
    view.m_owned = false;
    view.m_view = true;
    view.m_capacity = length;
    view.m_length = length;
}

void RtmpBuffer::reset()
{
    if (m_data && !m_owned)
        m_data = nullptr;
    m_view = false;
    m_position = 0;
    m_length = 0;
    m_failed = false;
    m_chunkMode = false;
    m_bytesInChunk = 0;
    m_continuationCount = 0;
    m_continuation[0] = 0xC3;
    m_continuationSize = 1;
    m_chunkSize = 128;
    for (HeaderEntry& e : m_headers) {
        std::vector<uint8_t> body = std::move(e.body); // keeps its capacity for reuse
        body.clear();
        e = HeaderEntry();
        e.body = std::move(body);
    }
}

void RtmpBuffer::allocate(int capacity)
{
    release();
    if (capacity < 0)
        capacity = 0;
    m_data = new uint8_t[capacity > 0 ? capacity : 1];
    m_owned = true;
    m_capacity = capacity;
    m_position = 0;
}

void RtmpBuffer::release()
{
    if (m_owned)
        delete[] m_data;
    m_data = nullptr;
    m_owned = true;
    m_view = false;
    m_capacity = 0;
    m_position = 0;
}

void RtmpBuffer::compact()
{
    int rest = m_length - m_position;
    if (rest < 0)
        rest = 0;
    if (m_view) {
        const int consumed = std::min(m_position, m_capacity);
        m_data += consumed;
        m_capacity -= consumed;
        m_length = rest;
        m_position = 0;
        return;
    }
    if (rest > 0 && m_position > 0)
        std::memmove(m_data, m_data + m_position, static_cast<size_t>(rest));
    m_length = rest;
    m_position = 0;
}

void RtmpBuffer::grow(int n)
{
    if (!m_owned)
        return;
    const int newCapacity = m_capacity + n + 1;
    uint8_t* area = new uint8_t[newCapacity];
    if (m_data && m_length > 0)
        std::memcpy(area, m_data, static_cast<size_t>(std::min(m_length, m_capacity)));
    delete[] m_data;
    m_data = area;
    m_capacity = newCapacity;
}

void RtmpBuffer::reserve(int n)
{
    if (!m_owned || n < 0)
        return;
    if (m_capacity - m_position >= n + n / 8 + 2)
        return;
    const int newCapacity = n + m_position + n / 8 + 3;
    uint8_t* area = new uint8_t[newCapacity];
    if (m_data && m_position > 0)
        std::memcpy(area, m_data, static_cast<size_t>(m_position));
    delete[] m_data;
    m_data = area;
    m_capacity = newCapacity;
}

void RtmpBuffer::setContinuationByte(int b)
{
    m_continuation[0] = static_cast<uint8_t>(b & 0xFF);
    m_continuationSize = 1;
}

void RtmpBuffer::setContinuationHeader(const uint8_t* bytes, int n)
{
    n = std::clamp(n, 1, kMaxContinuationHeader);
    std::memcpy(m_continuation, bytes, static_cast<size_t>(n));
    m_continuationSize = n;
}

void RtmpBuffer::beginChunking()
{
    m_chunkMode = true;
    m_bytesInChunk = 0;
    m_continuationCount = 0;
}

bool RtmpBuffer::fitsRead(int n) const
{
    return m_position + n <= m_length && m_position + n <= m_capacity;
}

uint8_t RtmpBuffer::chunkReadByte()
{
    if (m_chunkMode && m_bytesInChunk >= m_chunkSize) {
        ++m_continuationCount;
        if (m_position + 1 >= m_length || m_position + 1 >= m_capacity) {
            m_failed = true;
            return 0;
        }
        m_continuation[0] = m_data[m_position++];
        m_bytesInChunk = 1;
        return m_data[m_position++];
    }
    if (m_position >= m_length || m_position >= m_capacity) {
        m_failed = true;
        return 0;
    }
    if (m_chunkMode)
        ++m_bytesInChunk;
    return m_data[m_position++];
}

uint8_t RtmpBuffer::readByte()
{
    if (!fitsRead(1)) {
        m_failed = true;
        return 0;
    }
    return chunkReadByte();
}

uint32_t RtmpBuffer::readU16()
{
    if (!fitsRead(2)) {
        m_failed = true;
        return 0;
    }
    uint32_t v = chunkReadByte();
    return (v << 8) | chunkReadByte();
}

uint32_t RtmpBuffer::readU24()
{
    if (!fitsRead(3)) {
        m_failed = true;
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 3; ++i)
        v = (v << 8) | chunkReadByte();
    return v;
}

uint32_t RtmpBuffer::readU32()
{
    if (!fitsRead(4)) {
        m_failed = true;
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | chunkReadByte();
    return v;
}

double RtmpBuffer::readDouble()
{
    if (!fitsRead(8)) {
        m_failed = true;
        return 0.0;
    }
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i)
        bits = (bits << 8) | chunkReadByte();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

bool RtmpBuffer::readBytes(uint8_t* dest, int n)
{
    if (n <= 0)
        return true;
    if (!m_chunkMode) {
        if (!fitsRead(n)) {
            m_failed = true;
            return false;
        }
        std::memcpy(dest, m_data + m_position, static_cast<size_t>(n));
        m_position += n;
        return true;
    }
    for (int i = 0; i < n; ++i) {
        dest[i] = chunkReadByte();
        if (m_failed)
            return false;
    }
    return true;
}

uint8_t RtmpBuffer::peekByte(int index) const
{
    if (index < 0 || index >= m_capacity)
        return 0;
    return m_data[index];
}

bool RtmpBuffer::writeContinuation()
{
    if (!writable(m_continuationSize)) {
        m_failed = true;
        return false;
    }
    std::memcpy(m_data + m_position, m_continuation, static_cast<size_t>(m_continuationSize));
    m_position += m_continuationSize;
    return true;
}

bool RtmpBuffer::chunkWriteByte(uint8_t b)
{
    if (m_chunkMode && m_bytesInChunk >= m_chunkSize) {
        ++m_continuationCount;
        m_bytesInChunk = 0;
        if (!writeContinuation())
            return false;
    }
    if (!writable(1)) {
        m_failed = true;
        return false;
    }
    m_data[m_position++] = b;
    if (m_chunkMode)
        ++m_bytesInChunk;
    return true;
}

bool RtmpBuffer::writeByte(uint8_t b) { return chunkWriteByte(b); }

bool RtmpBuffer::writeU16(uint32_t v)
{
    if (!writable(2)) {
        m_failed = true;
        return false;
    }
    if (!chunkWriteByte(static_cast<uint8_t>(v >> 8)))
        return false;
    return chunkWriteByte(static_cast<uint8_t>(v));
}

bool RtmpBuffer::writeU24(uint32_t v)
{
    if (!writable(3)) {
        m_failed = true;
        return false;
    }
    for (int shift = 16; shift >= 0; shift -= 8)
        if (!chunkWriteByte(static_cast<uint8_t>(v >> shift)))
            return false;
    return true;
}

bool RtmpBuffer::writeU32(uint32_t v)
{
    if (!writable(4)) {
        m_failed = true;
        return false;
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        if (!chunkWriteByte(static_cast<uint8_t>(v >> shift)))
            return false;
    return true;
}

bool RtmpBuffer::writeDouble(double v)
{
    if (!writable(8)) {
        m_failed = true;
        return false;
    }
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8)
        if (!chunkWriteByte(static_cast<uint8_t>(bits >> shift)))
            return false;
    return true;
}

bool RtmpBuffer::writeBytes(const uint8_t* src, int n)
{
    if (n <= 0)
        return true;
    if (!m_chunkMode) {
        if (!writable(n)) {
            m_failed = true;
            return false;
        }
        std::memcpy(m_data + m_position, src, static_cast<size_t>(n));
        m_position += n;
        return true;
    }
    int remaining = n;
    for (;;) {
        if (m_bytesInChunk >= m_chunkSize) {
            ++m_continuationCount;
            m_bytesInChunk = 0;
            if (!writeContinuation())
                return false;
        }
        const int m = std::min(remaining, m_chunkSize - m_bytesInChunk);
        if (!writable(m)) {
            m_failed = true;
            return false;
        }
        std::memcpy(m_data + m_position, src, static_cast<size_t>(m));
        m_position += m;
        src += m;
        m_bytesInChunk += m;
        remaining -= m;
        if (remaining == 0)
            return true;
    }
}

RtmpBuffer::HeaderEntry* RtmpBuffer::findHeader(int chunkStreamId)
{
    for (HeaderEntry& e : m_headers)
        if (e.used && e.key == chunkStreamId)
            return &e;
    return nullptr;
}

RtmpBuffer::HeaderEntry& RtmpBuffer::storeHeader(const HeaderEntry& fields, int chunkStreamId)
{
    HeaderEntry* entry = findHeader(chunkStreamId);
    if (!entry) {
        for (HeaderEntry& e : m_headers) {
            if (!e.used) {
                entry = &e;
                break;
            }
        }
    }
    if (!entry) {
        logf1("ERROR TO SET RTMP HEADER %d", chunkStreamId);
        entry = &m_headers[0];
        entry->received = 0;
        entry->discarding = false;
    }
    entry->headerType = fields.headerType;
    entry->chunkStreamId = fields.chunkStreamId;
    entry->timeField = fields.timeField;
    entry->length = fields.length;
    entry->typeId = fields.typeId;
    entry->kind = fields.kind;
    entry->streamId = fields.streamId;
    entry->extendedTime = fields.extendedTime;
    entry->absoluteTime = fields.absoluteTime;
    entry->key = chunkStreamId;
    entry->used = true;
    return *entry;
}

RtmpBuffer::HeaderEntry& RtmpBuffer::lookupHeader(int chunkStreamId)
{
    if (HeaderEntry* e = findHeader(chunkStreamId))
        return *e;
    logf1("ERROR TO GET RTMP HEADER %d", chunkStreamId);
    return m_headers[0];
}

void reverseBytes(uint8_t* bytes, int n)
{
    for (int i = 0, j = n - 1; i < j; ++i, --j)
        std::swap(bytes[i], bytes[j]);
}

uint32_t reverseBytes32(uint32_t v)
{
    return ((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) | (v >> 24);
}
