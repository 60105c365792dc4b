#pragma once

#include <cstdint>
#include <vector>

// The byte buffer under the RTMP client: big-endian reads and writes, the chunking of message
// bodies on output (a continuation header after every chunk-size bytes), and the table of the
// last chunk header seen on each inbound chunk stream together with the partly received message
// of that chunk stream (RTMP lets chunks of different chunk streams interleave).
//
// Error form of the buffer: a failed read or write sets the sticky failed() flag, which stays
// set until clearFailed() or reset(), so a caller may run a whole sequence and check once. The
// reads then answer 0; the writers and readBytes answer true on success and false on failure
// (nothing of a failed write is written past the capacity).
class RtmpBuffer {
public:
    static constexpr int kHeaderSlots = 50;
    static constexpr int kMaxContinuationHeader = 8;

    // The last chunk header of one chunk stream and its message in reassembly.
    struct HeaderEntry {
        int32_t headerType = 0;
        int32_t chunkStreamId = 0;
        uint32_t timeField = 0;   // as read: absolute for type 0, else a delta
        int32_t length = 0;
        uint8_t typeId = 255;
        int32_t kind = 0;
        uint32_t streamId = 0;
        int32_t key = 0;
        bool used = false;
        bool extendedTime = false; // the header carried an extended time stamp
        int64_t absoluteTime = 0;
        // Reassembly of the message now arriving on this chunk stream.
        int32_t received = 0;      // body bytes received so far; 0: no message in progress
        bool discarding = false;   // the message is too large to keep; its bytes are dropped
        std::vector<uint8_t> body;
    };

    RtmpBuffer();
    explicit RtmpBuffer(int capacity);
    ~RtmpBuffer();
    RtmpBuffer(const RtmpBuffer&) = delete;
    RtmpBuffer& operator=(const RtmpBuffer&) = delete;

    // A read-only view over bytes that the caller keeps alive (a reassembled message body).
    // Every write through the view fails (and sets failed()); the caller's bytes never change.
    static void makeView(RtmpBuffer& view, const uint8_t* data, int length);
    bool isView() const { return m_view; }

    void reset();
    void allocate(int capacity);
    void release();
    void clear() { m_position = 0; m_length = 0; }
    void compact();
    void grow(int n);
    void reserve(int n);

    uint8_t* data() { return m_data; }
    const uint8_t* data() const { return m_data; }
    int position() const { return m_position; }
    void setPosition(int p) { m_position = p; }
    int capacity() const { return m_capacity; }
    int length() const { return m_length; }
    void setLength(int n) { m_length = n; }
    int remaining() const { return m_length > m_position ? m_length - m_position : 0; }
    bool failed() const { return m_failed; }
    void clearFailed() { m_failed = false; }
    int chunkSize() const { return m_chunkSize; }
    void setChunkSize(int n) { m_chunkSize = n; }
    int continuationByte() const { return m_continuation[0]; }
    void setContinuationByte(int b);
    // The whole continuation header (a type-3 basic header, plus the extended time stamp when
    // the message carries one); at most kMaxContinuationHeader bytes.
    void setContinuationHeader(const uint8_t* bytes, int n);
    int continuationHeaderSize() const { return m_continuationSize; }
    int continuationCount() const { return m_continuationCount; }
    bool chunking() const { return m_chunkMode; }

    void beginChunking();
    void endChunking() { m_chunkMode = false; }

    uint8_t readByte();
    uint32_t readU16();
    uint32_t readU24();
    uint32_t readU32();
    double readDouble();
    bool readBytes(uint8_t* dest, int n);
    uint8_t peekByte(int index) const;

    bool writeByte(uint8_t b);
    bool writeU16(uint32_t v);
    bool writeU24(uint32_t v);
    bool writeU32(uint32_t v);
    bool writeDouble(double v);
    bool writeBytes(const uint8_t* src, int n);

    // Header table of the inbound chunk streams.
    HeaderEntry& storeHeader(const HeaderEntry& fields, int chunkStreamId);
    HeaderEntry& lookupHeader(int chunkStreamId);
    // The entry of a chunk stream, or nullptr when none is stored.
    HeaderEntry* findHeader(int chunkStreamId);
    const HeaderEntry& headerSlot(int index) const { return m_headers[index]; }

private:
    bool fitsRead(int n) const;
    // Room for n more bytes in a buffer that may be written (never a view).
    bool writable(int n) const { return !m_view && m_position + n <= m_capacity; }
    uint8_t chunkReadByte();
    bool chunkWriteByte(uint8_t b);
    bool writeContinuation();

    uint8_t* m_data = nullptr;
    bool m_owned = true;
    bool m_view = false;
    int32_t m_position = 0;
    int32_t m_capacity = 0;
    int32_t m_length = 0;
    bool m_failed = false;
    bool m_chunkMode = false;
    int32_t m_bytesInChunk = 0;
    int32_t m_continuationCount = 0;
    uint8_t m_continuation[kMaxContinuationHeader] = {0xC3};
    int32_t m_continuationSize = 1;
    int32_t m_chunkSize = 128;
    HeaderEntry m_headers[kHeaderSlots];
};

// Reverses n bytes in place.
void reverseBytes(uint8_t* bytes, int n);
// The value with its four bytes reversed.
uint32_t reverseBytes32(uint32_t v);
