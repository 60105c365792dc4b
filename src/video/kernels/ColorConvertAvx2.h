#pragma once
// AVX2 forms of the hottest YUV -> RGB32 conversions (ColorConvertAvx2.cpp is built for AVX2 and
// only called when the processor has it). The packed 4:2:2 and the I420 kernels use faster
// arithmetic, within a step of the SSE2 and portable bytes.
#include <cstdint>

#include "video/kernels/ColorConvertSse2.h"

namespace kernels::avx2 {

// 4:2:2 packed -> 4-byte pixels, width a multiple of 16, with the faster arithmetic.
void packed422ToRgb32(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstPitch,
                      sse2::Packed422 layout, bool hd);
// 4:2:2 packed -> I420 over the first whole 32-pixel steps of a row pair, as the SSE2 kernel.
int packed422RowPairToI420(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                           int width, sse2::Packed422 layout);
// I420 -> 4-byte pixels, width a multiple of 16, height at least 2, with the faster arithmetic.
void i420ToRgb32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yPitch, int uPitch, int vPitch,
                 uint8_t* dst, int width, int height, int dstPitch);

}  // namespace kernels::avx2

namespace kernels::avx2 {

// RGB32 -> I420 over the first whole 32-pixel blocks of a row (pair), with the SSE2 kernel's
// formulas (rounded block means); return the pixels done, the SSE2 kernel does the rest.
int rgb32LumaRow(const uint8_t* src, uint8_t* y, int width);
int rgb32RowPairToI420(const uint8_t* row0, const uint8_t* row1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                       int width);

}  // namespace kernels::avx2
