#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The accumulation buffer of a paced capture: packets are appended (or silence where a packet
// has no data), one sample frame is repeated or dropped per packet while a drift correction
// is pending, and the gathered bytes are taken once per period. It only grows, by doubling,
// and always keeps room for one more sample frame behind the data.
//
// packetBytes, when given, is the size of a device packet: a sound server that hands over its
// data in smaller pieces than a device period gets one correction step per packetBytes of data,
// not one per piece (a loaded machine reads in many small pieces, and a step for each of them
// sped the sound up by a percent and more while the drift was corrected).
class CaptureBuffer {
public:
    CaptureBuffer(size_t initialBytes, int blockAlign, size_t packetBytes = 0);

    // data null: bytes of silence.
    void append(const void* data, size_t bytes);
    // One correction step: negative repeats the last sample frame, positive drops it.
    void correct(int& correction);

    const uint8_t* data() const { return m_data.data(); }
    size_t fill() const { return m_fill; }
    size_t capacity() const { return m_data.size(); }
    void clear() { m_fill = 0; }

private:
    std::vector<uint8_t> m_data;
    size_t m_fill = 0;
    size_t m_blockAlign;
    size_t m_margin;
    size_t m_packetBytes;
    size_t m_sinceStep = 0; // bytes appended since the last correction step
};
