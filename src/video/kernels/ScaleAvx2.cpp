// AVX2 form of the scaling filters' passes (the same rounded formulas as the SSE2 passes, 32 bytes
// or eight pixels a step); built for AVX2 and called only when the feature query finds it.
#include "video/kernels/ScaleKernels.h"

#include <immintrin.h>

namespace kernels::scale {
namespace {

inline __m256i loadu(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

template <int Taps>
inline __m256i pass(__m256i a, __m256i b, __m256i c, __m256i d, __m256i w0, __m256i w1)
{
    const __m256i r128 = _mm256_set1_epi16(128);
    if constexpr (Taps == 2) {
        (void)c;
        (void)d;
        const __m256i e = _mm256_add_epi16(_mm256_mullo_epi16(a, w0), _mm256_mullo_epi16(b, w1));
        return _mm256_srli_epi16(_mm256_add_epi16(e, r128), 8);
    } else if constexpr (Taps == 3) {
        (void)d;
        const __m256i e = _mm256_add_epi16(_mm256_mullo_epi16(a, w0), _mm256_mullo_epi16(c, w1));
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_avg_epu16(e, _mm256_slli_epi16(b, 8)), r128), 8);
    } else {
        const __m256i e = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, w0), _mm256_mullo_epi16(d, w1)), 2);
        const __m256i m = _mm256_mullo_epi16(_mm256_add_epi16(b, c), _mm256_set1_epi16(96));
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(e, m), r128), 8);
    }
}

template <int Taps>
int vertical(const uint8_t* const rows[4], int n, int fy, uint8_t* out)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w0 = _mm256_set1_epi16(static_cast<short>(256 - fy));
    const __m256i w1 = _mm256_set1_epi16(static_cast<short>(fy));
    const uint8_t* r0 = rows[0];
    const uint8_t* r1 = rows[1];
    const uint8_t* r2 = Taps > 2 ? rows[2] : r0;
    const uint8_t* r3 = Taps > 3 ? rows[3] : r0;
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i a = loadu(r0 + x), b = loadu(r1 + x);
        const __m256i c = Taps > 2 ? loadu(r2 + x) : zero;
        const __m256i d = Taps > 3 ? loadu(r3 + x) : zero;
        // Unpacking and packing within each 128-bit lane keeps the byte order.
        const __m256i lo = pass<Taps>(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero),
                                      _mm256_unpacklo_epi8(c, zero), _mm256_unpacklo_epi8(d, zero), w0, w1);
        const __m256i hi = pass<Taps>(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero),
                                      _mm256_unpackhi_epi8(c, zero), _mm256_unpackhi_epi8(d, zero), w0, w1);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
    }
    return x;
}

inline __m256i load2x128(const uint8_t* lo, const uint8_t* hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

// Horizontal pass of four 4-byte output pixels: A, B in the low lane and C, D in the high lane of
// the 16-bit result (A in lanes 0..3, B in 4..7 of its 128-bit half).
template <int Taps>
inline __m256i horizontalQuad(const uint8_t* v, const int64_t* pos, const int16_t* weights)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i xac = load2x128(v + 4 * (pos[0] >> 16), v + 4 * (pos[2] >> 16));
    const __m256i xbd = load2x128(v + 4 * (pos[1] >> 16), v + 4 * (pos[3] >> 16));
    const __m256i wac = load2x128(reinterpret_cast<const uint8_t*>(weights + 8 * ((pos[0] >> 8) & 255)),
                                  reinterpret_cast<const uint8_t*>(weights + 8 * ((pos[2] >> 8) & 255)));
    const __m256i wbd = load2x128(reinterpret_cast<const uint8_t*>(weights + 8 * ((pos[1] >> 8) & 255)),
                                  reinterpret_cast<const uint8_t*>(weights + 8 * ((pos[3] >> 8) & 255)));
    const __m256i loAC = _mm256_unpacklo_epi8(xac, zero), hiAC = _mm256_unpackhi_epi8(xac, zero);
    const __m256i loBD = _mm256_unpacklo_epi8(xbd, zero), hiBD = _mm256_unpackhi_epi8(xbd, zero);
    return pass<Taps>(_mm256_unpacklo_epi64(loAC, loBD), _mm256_unpackhi_epi64(loAC, loBD),
                      _mm256_unpacklo_epi64(hiAC, hiBD), _mm256_unpackhi_epi64(hiAC, hiBD),
                      _mm256_unpacklo_epi64(wac, wbd), _mm256_unpackhi_epi64(wac, wbd));
}

template <int Taps>
int horizontal(const uint8_t* v, int64_t pos, int step, int count, uint8_t* d, const int16_t* weights)
{
    int j = 0;
    for (; j + 8 <= count; j += 8, pos += 8 * static_cast<int64_t>(step)) {
        int64_t p[8];
        for (int k = 0; k < 8; ++k) p[k] = pos + k * static_cast<int64_t>(step);
        const __m256i abcd = horizontalQuad<Taps>(v, p, weights);       // A B | C D
        const __m256i efgh = horizontalQuad<Taps>(v, p + 4, weights);   // E F | G H
        const __m256i packed = _mm256_packus_epi16(abcd, efgh);         // A B E F | C D G H
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * j), _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return j;
}

}  // namespace

int horizontalRow32Avx2(int taps, const uint8_t* v, int64_t pos, int step, int count, uint8_t* d, const int16_t* weights)
{
    switch (taps) {
    case 2: return horizontal<2>(v, pos, step, count, d, weights);
    case 3: return horizontal<3>(v, pos, step, count, d, weights);
    case 4: return horizontal<4>(v, pos, step, count, d, weights);
    default: return 0;
    }
}

int verticalPassAvx2(int taps, const uint8_t* const rows[4], int n, int fy, uint8_t* out)
{
    switch (taps) {
    case 2: return vertical<2>(rows, n, fy, out);
    case 3: return vertical<3>(rows, n, fy, out);
    case 4: return vertical<4>(rows, n, fy, out);
    default: return 0;
    }
}

}  // namespace kernels::scale
