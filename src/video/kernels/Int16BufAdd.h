#pragma once
// Saturating element-wise additions over signed 16-bit buffers of count values.
#include <cstdint>

namespace kernels {

void Int16BufAdd(int16_t* dst, const int16_t* src, int count);    // dst = sat16(dst + src)
void Int16BufAdd2(int16_t* dst, const int16_t* src, int count);   // dst = clamp(2 (dst + src), 0, 32767)
void Int16BufAdd4(int16_t* dst, const int16_t* src, int count);   // dst = clamp(4 (dst + src), 0, 32767)

}  // namespace kernels
