#pragma once
// Internal: one plane of packed pixels (1, 3 or 4 bytes) scaled by one filter, in both forms.
#include <cstdint>

namespace kernels::scale {

struct Plane {
    const uint8_t* src;   // the rectangle's top-left pixel
    int srcPitch;
    int rectWidth, rectHeight;
    uint8_t* dst;
    int dstWidth, dstHeight, dstPitch;
    int bpp;
};

// Filter taps: 2 bilinear, 3 three-tap, 4 four-tap.
int stepFor(int rectSize, int dstSize, int taps);

// One four-tap pass over taps p0..p3 with fraction f (weights (256 - f) / 4, 96, 96, f / 4).
uint8_t fourTapPass(int p0, int p1, int p2, int p3, int f);

void nearest(const Plane& p);
void filterPortable(const Plane& p, int taps);

// Separable SSE2 form: vertical pass into a row buffer, horizontal pass from it.
void filterSse2(const Plane& p, int taps);

// AVX2 vertical pass of the SIMD form over the first whole 32-byte blocks of n bytes of the tap
// rows (rows[taps..3] unused); returns the bytes done (the SSE2 pass does the rest).
int verticalPassAvx2(int taps, const uint8_t* const rows[4], int n, int fy, uint8_t* out);
// AVX2 horizontal pass of whole groups of eight 4-byte output pixels, the SSE2 pass's formulas;
// returns the pixels done.
int horizontalRow32Avx2(int taps, const uint8_t* v, int64_t pos, int step, int count, uint8_t* d);

// Horizontal pass over a row of 1-byte samples, whose taps are readable 4 bytes from each
// output's first tap: output j from taps at (pos + j step) >> 16 with its fraction, the SSE2
// pass's formulas; returns the outputs done.
int horizontalRow8Avx2(int taps, const uint8_t* v, int64_t pos, int step, int count, uint8_t* d);

}  // namespace kernels::scale
