#pragma once
// SSE2 forms of the conversion kernels; the entry points of ColorConvert.cpp choose between these
// and the portable forms. Each kernel's width condition is the caller's to meet.
#include <cstdint>

namespace kernels::detail {

// The rests of the YUV -> RGB coefficients once their multiples of 256 are split off (the
// SIMD kernels' exact 16-bit form of the portable sums): blue D, green D, green E, red E.
struct SplitCoefficients {
    short bD, gD, gE, rE;
};
// Standard definition: 516, -100, -208, 409; high definition: 539, -54, -136, 457.
inline constexpr SplitCoefficients kSplitSd{4, -100, 48, -103};
inline constexpr SplitCoefficients kSplitHd{27, -54, 120, -55};

// Unpacks the first n (1..6) pixels of a V210 group to 8-bit Y, Cb, Cr per pixel, reading only
// the words those pixels occupy.
void unpackV210Group(const uint8_t* group, int n, uint8_t* y, uint8_t* u, uint8_t* v);
}  // namespace kernels::detail

namespace kernels::sse2 {

enum class Packed422 { Uyvy, Yuy2 };

// 4:2:2 packed -> RGB, width a multiple of 4. hd picks the high-definition coefficient set.
void packed422ToRgb(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits,
                    int dstPitch, Packed422 layout, bool hd);
// Half width and height, source width a multiple of 4.
void packed422ToRgbHalf(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits,
                        int dstPitch, bool hd);
void v210ToRgb(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch);
// Width a multiple of 8, height at least 2.
void i420ToRgb(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yPitch, int uPitch, int vPitch,
               uint8_t* dst, int width, int height, int dstPitch, int dstBits);

// RGB -> I420. rgb32x4: 4-byte pixels, width a multiple of 4, chroma from rounded averages.
// rgb24x4: the same for 3-byte pixels (each row pair widened to 4-byte pixels first).
// rgbBlocks: 3- or 4-byte pixels, any width, one 2x2 block at a time with truncated means.
void rgb32x4ToI420(const uint8_t* src, int width, int height, bool bottomUp, uint8_t* y, uint8_t* u, uint8_t* v);
void rgb24x4ToI420(const uint8_t* src, int width, int height, bool bottomUp, uint8_t* y, uint8_t* u, uint8_t* v);
void rgbBlocksToI420(const uint8_t* src, int width, int height, int bytesPerPixel, bool bottomUp, uint8_t* y,
                     uint8_t* u, uint8_t* v);

// 4:2:2 packed -> I420 over the first whole 16-pixel steps of a row pair (s1 may be s0 and y1 may
// be y0 for a last single row); returns the pixels done.
int packed422RowPairToI420(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                           int width, Packed422 layout);

// Bytes 0 and 2 exchanged, byte 3 copied; count a multiple of 4 pixels.
void swapRedBlue32(const uint8_t* src, uint8_t* dst, int count);

}  // namespace kernels::sse2
