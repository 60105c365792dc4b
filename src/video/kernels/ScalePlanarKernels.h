#pragma once
// Internal: the row steps of the planar scaler in their SIMD forms. Each makes the first whole
// vector steps of a row and returns how many output samples it made; the portable loop of
// ScalePlanar.cpp makes the rest with the same formula, so every form gives the same bytes.
#include <cstdint>

namespace kernels::planar {

// Rounded mean of each 2x2 block of rows r0 and r1: (a + b + c + d + 2) >> 2; n outputs.
int box2x2RowSse2(const uint8_t* r0, const uint8_t* r1, uint8_t* d, int n);
int box2x2RowAvx2(const uint8_t* r0, const uint8_t* r1, uint8_t* d, int n);

// Vertical blend of n samples: (r0 (256 - f) + r1 f + 128) >> 8.
int blendRowsSse2(const uint8_t* r0, const uint8_t* r1, int f, uint8_t* d, int n);
int blendRowsAvx2(const uint8_t* r0, const uint8_t* r1, int f, uint8_t* d, int n);

// Horizontal blend of n outputs from a row whose samples are readable 4 bytes past the last tap:
// output j reads the pair at (pos >> 16) with fraction ((pos >> 8) & 255), pos = start + j step.
int blendColumnsSse2(const uint8_t* row, int64_t start, int step, uint8_t* d, int n);
int blendColumnsAvx2(const uint8_t* row, int64_t start, int step, uint8_t* d, int n);

// The horizontal blend of eight outputs a group from one 16-byte load each: the first tap of
// output k of group g is row[base[g] + take[g][2k]] (take's odd bytes are 0x80, so the shuffle
// gives 16-bit lanes), the second tap the next sample, its fraction weight[g][k]. A group's taps
// lie within 16 samples of its base, which holds while the step is below two samples.
struct ColumnGroups {
    static constexpr int kMaxGroups = 512;
    int groups = 0;
    int32_t base[kMaxGroups];
    alignas(32) uint8_t take[kMaxGroups][16];
    alignas(32) int16_t weight[kMaxGroups][8];
};
// Fills g for the first whole groups of n outputs at start + j step (up to kMaxGroups); returns the
// outputs covered, 0 when the step is too wide.
int columnGroups(int64_t start, int step, int n, ColumnGroups& g);
// Blends the groups of one row into d; returns the outputs made.
int blendColumnGroupsAvx2(const uint8_t* row, const ColumnGroups& g, uint8_t* d);

// Adds n samples of a row to 16-bit column sums.
int addRowSse2(const uint8_t* row, uint16_t* sums, int n);
int addRowAvx2(const uint8_t* row, uint16_t* sums, int n);

// Means of boxes two to four column sums wide: box j starts at sums[edges[j]] and is wider than
// two by wider[j] (0 to 2); its mean is ((sum + half[w]) mul[w]) >> shift, which the caller has
// made exact and inside 32 bits for every sum the box can hold. sums holds two readable samples
// past the last box's start plus its width.
int boxColumnsOfTwoAvx2(const uint16_t* sums, const uint16_t* edges, const uint8_t* wider, const uint32_t half[3],
                        const uint32_t mul[3], int shift, uint8_t* d, int n);

}  // namespace kernels::planar
