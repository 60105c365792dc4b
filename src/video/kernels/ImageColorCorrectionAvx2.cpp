#include "video/kernels/ImageColorCorrectionAvx2.h"

#include <immintrin.h>

namespace kernels::avx2 {

int correctBgra32Row(uint8_t* row, int pixels, const int16_t (*vectors)[8])
{
    const __m256i v0 = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(vectors[0])));
    const __m256i v1 = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(vectors[1])));
    const __m256i v2 = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(vectors[2])));
    const __m256i zero = _mm256_setzero_si256();
    auto half = [&](__m256i c) {
        c = _mm256_srli_epi16(c, 1);   // c << 7 from c << 8
        const __m256i r1 = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, _MM_SHUFFLE(3, 0, 2, 1)), _MM_SHUFFLE(3, 0, 2, 1));
        const __m256i r2 = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(c, _MM_SHUFFLE(3, 1, 0, 2)), _MM_SHUFFLE(3, 1, 0, 2));
        __m256i s = _mm256_adds_epi16(_mm256_mulhi_epi16(c, v0), _mm256_mulhi_epi16(r1, v1));
        s = _mm256_adds_epi16(s, _mm256_mulhi_epi16(r2, v2));
        return _mm256_srai_epi16(s, 3);
    };
    int i = 0;
    for (; i + 8 <= pixels; i += 8) {
        __m256i* p = reinterpret_cast<__m256i*>(row + 4 * i);
        const __m256i px = _mm256_loadu_si256(p);
        // Unpacking and packing within each 128-bit lane keeps the pixel order.
        _mm256_storeu_si256(p, _mm256_packus_epi16(half(_mm256_unpacklo_epi8(zero, px)), half(_mm256_unpackhi_epi8(zero, px))));
    }
    return i;
}

}  // namespace kernels::avx2
