#pragma once
// Whole-picture utilities: vertical flip, the fourth byte of 32-bit pixels, 24 -> 32-bit texture
// uploads, the blend deinterlacer and the copy of a picture that another process wrote.
#include <cstddef>
#include <cstdint>

namespace kernels {

// Exchanges row r with row height - 1 - r in place.
void flipRowsVertically(uint8_t* picture, int pitch, int height);

// Sets byte 3 of every pixel of a packed 32-bit picture.
void fillAlphaByte(uint8_t* picture, int width, int height, uint8_t value);

// First and last rows copied; every other row blended with the mean of its neighbours. Bits per
// pixel 8 (one plane of a planar picture), 16, 24, 32, or 20 for V210 rows (whole 16-byte groups
// of six pixels). One pitch serves both pictures.
void deinterlaceBlend(const uint8_t* src, int width, int height, int bitsPerPixel, int pitch, uint8_t* dst);

// 24-bit rows into 32-bit rows; the fourth byte of each pixel takes the next source pixel's
// first byte (the last pixel of a row only its three bytes).
void expandRowsRgb24ToRgb32(const uint8_t* src, int srcPitch, int width, int height, uint8_t* dst, int dstPitch);
// The same for a packed picture taken as one run of pixels.
void expandRgb24ToRgb32(const uint8_t* src, int width, int height, uint8_t* dst);

// memcpy for a whole picture read once from memory another processor wrote (a game's frame file)
// into a buffer that a later stage reads: the source is fetched well ahead of the copy, across
// page boundaries, and the destination is written past the caches, which holds neither picture
// in them. Below kStreamingCopyMinBytes it is memcpy. Any alignment and length.
constexpr std::size_t kStreamingCopyMinBytes = 256 * 1024;
void copyStreaming(void* to, const void* from, std::size_t bytes);

}  // namespace kernels
