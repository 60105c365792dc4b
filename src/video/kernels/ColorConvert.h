#pragma once
// Colour-space conversion kernels: every captured layout to RGB32/RGB24, RGB to planar I420, I420
// back to RGB, byte-order swaps, 24 <-> 32-bit widening. Plain functions on caller-owned buffers;
// pitches are bytes from one row to the next. "bits" is 24 or 32; any other value does nothing.
#include <cstdint>

namespace kernels {

void convertArgb32ToRgb32(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width, int height);
void convertBgr32ToRgb32(const uint8_t* src, uint8_t* dst, int width, int height, int pitch, int bits);

void convertI420ToRgb32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yPitch, int uPitch, int vPitch,
                        uint8_t* dst, int width, int height, int dstPitch, int dstBits);

void convertUyvyToRgb32(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch);
void convertUyvyToRgb32Half(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch);
void convertHdycToRgb32(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch);
void convertHdycToRgb32Half(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch);
void convertYuy2ToRgb32(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch);
void convertV210ToRgb32(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch);

// Packed 4:2:2 -> I420 with no colour arithmetic: luma is copied and each chroma sample is the
// rounded mean of the samples of a row pair, (a + b + 1) >> 1 (an odd last row keeps its own).
// The chroma planes are (width + 1) / 2 x (height + 1) / 2.
void convertUyvyToI420(const uint8_t* src, int srcPitch, uint8_t* y, int yPitch, uint8_t* u, int uPitch, uint8_t* v,
                       int vPitch, int width, int height);
void convertYuy2ToI420(const uint8_t* src, int srcPitch, uint8_t* y, int yPitch, uint8_t* u, int uPitch, uint8_t* v,
                       int vPitch, int width, int height);

// RGB24/RGB32 -> I420 in one buffer: Y (pitch width), then U and V (pitch width / 2). The output
// is top-down; bottomUp says the source's first row in memory is the picture's bottom row.
void convertRgbToI420Flip(const uint8_t* src, uint8_t* dst, int width, int height, int bits, bool bottomUp);

// Portable RGB -> I420 on packed sources (pitch srcWidth * 3 or * 4).
void convertBgr24ToI420(const uint8_t* src, int srcWidth, uint8_t* y, int yPitch, uint8_t* u, int uPitch,
                        uint8_t* v, int vPitch, int width, int height);
void convertBgr32ToI420(const uint8_t* src, int srcWidth, uint8_t* y, int yPitch, uint8_t* u, int uPitch,
                        uint8_t* v, int vPitch, int width, int height);
void convertBgr24ToI420BottomUp(const uint8_t* src, int srcWidth, uint8_t* y, int yPitch, uint8_t* u, int uPitch,
                                uint8_t* v, int vPitch, int width, int height);
void convertBgr32ToI420BottomUp(const uint8_t* src, int srcWidth, uint8_t* y, int yPitch, uint8_t* u, int uPitch,
                                uint8_t* v, int vPitch, int width, int height);

// I420 -> 3 bytes a pixel in the order R, G, B (the JPEG frame dump).
void convertI420ToRgb24(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yPitch, int uPitch, int vPitch,
                        uint8_t* dst, int width, int height, int dstPitch);

// Exchanges bytes 0 and 2 of every pixel in place; pitch 0 means packed.
void swapRedBlueRows(uint8_t* buffer, int width, int height, int pitch, int bits);

// Packed 3-byte pixels to packed 4-byte pixels in place; the buffer holds width * height * 4 bytes.
void expandRgb24ToRgb32InPlace(uint8_t* buffer, int width, int height);
void packRgb32ToRgb24(const uint8_t* src, int width, int height, uint8_t* dst);

}  // namespace kernels
