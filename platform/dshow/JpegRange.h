#pragma once
// A JPEG picture's samples are full range (0..255); the I420 the graph hands on is video range
// (luma 16..235, chroma 16..240). These turn one into the other, rounded to nearest, each in a
// portable and an SSE2 form that give the same bytes.
#include <cstddef>
#include <cstdint>

namespace jpegrange {

enum class Plane { Luma, Chroma };

// dst[i] = the video-range value of the mean of a[i] and b[i] (rounded up, as a box filter of
// two rows does); b == a for a plain row.
void rowPortable(Plane plane, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* dst, std::size_t n);
void rowSse2(Plane plane, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* dst, std::size_t n);

// A decoded full-range picture, 4:2:0 or 4:2:2 (chroma as many rows as luma, each pair of rows
// averaged), into a video-range I420 picture: planes back to back, luma rows `stride` bytes
// apart, chroma rows (width + 1) / 2 bytes long and apart.
struct Picture {
    const std::uint8_t* planes[3];
    int pitches[3];
    bool chroma422;
};
void toI420(const Picture& in, int width, int height, std::uint8_t* out, int stride, bool simd = true);

} // namespace jpegrange
