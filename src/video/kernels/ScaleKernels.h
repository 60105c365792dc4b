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

// Separable SIMD form: vertical pass into a row buffer, horizontal pass from it (in vectors for 1-
// and 4-byte samples, byte by byte for 3-byte pixels); the AVX2 passes run inside it where allowed.
void filterSse2(const Plane& p, int taps);

// AVX2 vertical pass of the SIMD form over the first whole 32-byte blocks of n bytes of the tap
// rows (rows[taps..3] unused); returns the bytes done (the SSE2 pass does the rest).
int verticalPassAvx2(int taps, const uint8_t* const rows[4], int n, int fy, uint8_t* out);
// AVX2 horizontal pass of whole groups of eight 4-byte output pixels, the SSE2 pass's formulas;
// returns the pixels done.
int horizontalRow32Avx2(int taps, const uint8_t* v, int64_t pos, int step, int count, uint8_t* d);

// A pass over 1-byte samples as one multiply-add: an output's four tap bytes against four 16-bit
// weights, the two halves summed, then rounded and shifted. These are the SIMD passes' formulas
// with their roundings folded in:
//   2 taps: (a w0 + b f + 128) >> 8
//   3 taps: (a w0 + 256 b + c f + 257) >> 9
//   4 taps: (a w0 + 384 b + 384 c + d f + 512) >> 10
// with w0 = 256 - f; every sum fits 32 bits.
template <int Taps>
struct BytePass {
    static constexpr int kMiddle = Taps == 3 ? 256 : 384;
    static constexpr int kRounding = Taps == 2 ? 128 : Taps == 3 ? 257 : 512;
    static constexpr int kShift = Taps == 2 ? 8 : Taps == 3 ? 9 : 10;
};

// Horizontal pass over a row of 1-byte samples, whose taps are readable 4 bytes from each
// output's first tap: output j from taps at (pos + j step) >> 16 with its fraction, the SSE2
// pass's formulas; returns the outputs done.
int horizontalRow8Avx2(int taps, const uint8_t* v, int64_t pos, int step, int count, uint8_t* d);

// The horizontal pass of a strip worked out once for all its rows (its positions are the same on
// every row), up to kMaxGroups groups of eight outputs.
//   1-byte samples: at[g][0] and at[g][1] are where the group's two lanes of four load their 16
//   samples, take[g] the shuffle that takes each output's taps, weight[g] the outputs' weights;
//   whole pairs of groups are planned, and only while four outputs' taps lie within 16 samples.
//   4-byte pixels: at[g][k] is output k's first tap (a byte offset), weight[g] the fractions.
struct ColumnPlan {
    static constexpr int kMaxGroups = 256;
    int groups = 0;
    int32_t at[kMaxGroups][8];
    alignas(32) uint8_t take[kMaxGroups][32];
    alignas(32) int16_t weight[kMaxGroups][2][16];
};
// Fill plan for count outputs at pos + j step; return the outputs it covers.
int planBytesAvx2(int taps, int64_t pos, int step, int count, ColumnPlan& plan);
int planPixelsAvx2(int taps, int64_t pos, int step, int count, ColumnPlan& plan);
// The planned outputs of one row, the bytes of horizontalRow8Avx2 / horizontalRow32Avx2; return
// the outputs made.
int horizontalRow8PlannedAvx2(int taps, const ColumnPlan& plan, const uint8_t* v, uint8_t* d);
int horizontalRow32PlannedAvx2(int taps, const ColumnPlan& plan, const uint8_t* v, uint8_t* d);

}  // namespace kernels::scale
