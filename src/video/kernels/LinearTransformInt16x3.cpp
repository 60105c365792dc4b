#include "video/kernels/LinearTransformInt16x3.h"

#include "video/kernels/CpuFeatures.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace kernels {

LinearTransformInt16x3::LinearTransformInt16x3(const double matrix[9]) : m_coeffs{}
{
    for (int k = 0; k < 9; ++k) {
        const double x = matrix[k] == matrix[k] ? matrix[k] : 0.0;
        m_coeffs[k] = static_cast<int16_t>(std::clamp(std::lround(std::clamp(x, -4.0, 4.0) * 16384.0), -32768L, 32767L));
    }
}

void LinearTransformInt16x3::transform(int16_t* triples, int count) const
{
    if (!triples || count <= 0) return;
    if (simdEnabled())
        transformSse2(triples, count);
    else
        transformPortable(triples, count);
}

void LinearTransformInt16x3::transformPortable(int16_t* triples, int count) const
{
    for (int t = 0; t < count; ++t, triples += 3) {
        const int in[3] = {triples[0], triples[1], triples[2]};
        for (int j = 0; j < 3; ++j) {
            const int sum = in[0] * m_coeffs[3 * j] + in[1] * m_coeffs[3 * j + 1] + in[2] * m_coeffs[3 * j + 2];
            triples[j] = static_cast<int16_t>(std::clamp(sum / 65536, -32768, 32767));
        }
    }
}

void LinearTransformInt16x3::transformSse2(int16_t* triples, int count) const
{
    // Eight triples a step, split into channel vectors; each output is the sum of the three
    // products' high halves with signed 16-bit saturation.
    const int whole = count & ~7;
    for (int t = 0; t < whole; t += 8, triples += 24) {
        alignas(16) int16_t ch[3][8];
        for (int k = 0; k < 8; ++k)
            for (int c = 0; c < 3; ++c) ch[c][k] = triples[3 * k + c];
        const __m128i in[3] = {_mm_load_si128(reinterpret_cast<const __m128i*>(ch[0])),
                               _mm_load_si128(reinterpret_cast<const __m128i*>(ch[1])),
                               _mm_load_si128(reinterpret_cast<const __m128i*>(ch[2]))};
        alignas(16) int16_t out[3][8];
        for (int j = 0; j < 3; ++j) {
            __m128i s = _mm_adds_epi16(_mm_mulhi_epi16(in[0], _mm_set1_epi16(m_coeffs[3 * j])),
                                       _mm_mulhi_epi16(in[1], _mm_set1_epi16(m_coeffs[3 * j + 1])));
            s = _mm_adds_epi16(s, _mm_mulhi_epi16(in[2], _mm_set1_epi16(m_coeffs[3 * j + 2])));
            _mm_store_si128(reinterpret_cast<__m128i*>(out[j]), s);
        }
        for (int k = 0; k < 8; ++k)
            for (int c = 0; c < 3; ++c) triples[3 * k + c] = out[c][k];
    }
    transformPortable(triples, count - whole);
}

}  // namespace kernels
