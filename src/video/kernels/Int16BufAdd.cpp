#include "video/kernels/Int16BufAdd.h"

#include "video/kernels/CpuFeatures.h"

#include <emmintrin.h>

#include <algorithm>

namespace kernels {
namespace {

// Shift 0, 1 or 2: the sum doubled that many times; a doubled sum is clamped to 0..32767.
template <int Shift>
void add(int16_t* dst, const int16_t* src, int count)
{
    if (!dst || !src || count <= 0) return;
    int i = 0;
    if (simdEnabled()) {
        for (; i + 8 <= count; i += 8) {
            __m128i* d = reinterpret_cast<__m128i*>(dst + i);
            __m128i s = _mm_adds_epi16(_mm_loadu_si128(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
            for (int k = 0; k < Shift; ++k) s = _mm_adds_epi16(s, s);
            if (Shift > 0) s = _mm_max_epi16(s, _mm_setzero_si128());
            _mm_storeu_si128(d, s);
        }
    }
    for (; i < count; ++i) {
        const int v = (dst[i] + src[i]) * (1 << Shift);
        dst[i] = static_cast<int16_t>(Shift == 0 ? std::clamp(v, -32768, 32767) : std::clamp(v, 0, 32767));
    }
}

}  // namespace

void Int16BufAdd(int16_t* dst, const int16_t* src, int count) { add<0>(dst, src, count); }
void Int16BufAdd2(int16_t* dst, const int16_t* src, int count) { add<1>(dst, src, count); }
void Int16BufAdd4(int16_t* dst, const int16_t* src, int count) { add<2>(dst, src, count); }

}  // namespace kernels
