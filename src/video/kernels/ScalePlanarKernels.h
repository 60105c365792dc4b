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

// Adds n samples of a row to 16-bit column sums.
int addRowSse2(const uint8_t* row, uint16_t* sums, int n);
int addRowAvx2(const uint8_t* row, uint16_t* sums, int n);

}  // namespace kernels::planar
