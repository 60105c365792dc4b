// AVX2 row steps of the planar scaler (32 samples a step; the formulas are in ScalePlanarKernels.h).
// Built for AVX2 and called only when the feature query finds it.
#include "video/kernels/ScalePlanarKernels.h"

#include <immintrin.h>

namespace kernels::planar {
namespace {

inline __m256i loadu(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void storeu(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

inline __m256i pairSums(__m256i v) { return _mm256_maddubs_epi16(v, _mm256_set1_epi8(1)); }

}  // namespace

int box2x2RowAvx2(const uint8_t* r0, const uint8_t* r1, uint8_t* d, int n)
{
    const __m256i two = _mm256_set1_epi16(2);
    int j = 0;
    for (; j + 32 <= n; j += 32) {
        const __m256i lo = _mm256_add_epi16(pairSums(loadu(r0 + 2 * j)), pairSums(loadu(r1 + 2 * j)));
        const __m256i hi = _mm256_add_epi16(pairSums(loadu(r0 + 2 * j + 32)), pairSums(loadu(r1 + 2 * j + 32)));
        const __m256i packed = _mm256_packus_epi16(_mm256_srli_epi16(_mm256_add_epi16(lo, two), 2),
                                                   _mm256_srli_epi16(_mm256_add_epi16(hi, two), 2));
        // The pack interleaves the 128-bit halves: lo0 hi0 lo1 hi1.
        storeu(d + j, _mm256_permute4x64_epi64(packed, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    return j;
}

// (a (256 - f) + b f + 128) >> 8 = a + ((b - a) f + 128) >> 8, and with d = b - a the rounded
// high half of (d << 7) f is exactly that second term.
inline __m256i blend16(__m256i a, __m256i b, __m256i f)
{
    return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 7), f));
}

int blendRowsAvx2(const uint8_t* r0, const uint8_t* r1, int f, uint8_t* d, int n)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w = _mm256_set1_epi16(static_cast<short>(f));
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i a = loadu(r0 + x), b = loadu(r1 + x);
        // Unpacking and packing within each 128-bit half keeps the byte order.
        const __m256i lo = blend16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), w);
        const __m256i hi = blend16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), w);
        storeu(d + x, _mm256_packus_epi16(lo, hi));
    }
    return x;
}

int blendColumnsAvx2(const uint8_t* row, int64_t start, int step, uint8_t* d, int n)
{
    // Positions in 32-bit lanes, relative to the row: below 2^31 for rows up to 32767 samples.
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i steps = _mm256_mullo_epi32(lane, _mm256_set1_epi32(step));
    const __m256i advance = _mm256_set1_epi32(8 * step);
    const __m256i low16 = _mm256_set1_epi32(0xffff), r128 = _mm256_set1_epi32(128), c256 = _mm256_set1_epi32(256);
    __m256i pos = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(start)), steps);
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        __m256i out[2];
        for (__m256i& o : out) {
            const __m256i pairs = _mm256_and_si256(
                _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), _mm256_srli_epi32(pos, 16), 1), low16);
            const __m256i f = _mm256_and_si256(_mm256_srli_epi32(pos, 8), _mm256_set1_epi32(255));
            const __m256i a = _mm256_and_si256(pairs, _mm256_set1_epi32(255)), b = _mm256_srli_epi32(pairs, 8);
            o = _mm256_srli_epi32(_mm256_add_epi32(_mm256_add_epi32(_mm256_mullo_epi32(a, _mm256_sub_epi32(c256, f)),
                                                                    _mm256_mullo_epi32(b, f)), r128), 8);
            pos = _mm256_add_epi32(pos, advance);
        }
        // 32-bit lanes to bytes: the packs work per 128-bit half, the permute puts them in order.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(out[0], out[1]), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + j), bytes);
    }
    return j;
}

int blendColumnGroupsAvx2(const uint8_t* row, const ColumnGroups& g, uint8_t* d)
{
    const __m256i one = _mm256_set1_epi16(1);
    int k = 0;
    for (; k + 2 <= g.groups; k += 2) {
        const __m256i src = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.base[k]))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.base[k + 1])), 1);
        const __m256i take = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.take[k]));
        const __m256i f = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.weight[k]));
        const __m256i a = _mm256_shuffle_epi8(src, take);
        const __m256i b = _mm256_shuffle_epi8(src, _mm256_add_epi16(take, one));
        const __m256i bytes = _mm256_packus_epi16(blend16(a, b, f), _mm256_setzero_si256());
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8 * k),
                         _mm256_castsi256_si128(_mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0))));
    }
    return 8 * k;
}

int addRowAvx2(const uint8_t* row, uint16_t* sums, int n)
{
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
        __m256i* s = reinterpret_cast<__m256i*>(sums + x);
        _mm256_storeu_si256(s, _mm256_add_epi16(_mm256_loadu_si256(s), v));
    }
    return x;
}

}  // namespace kernels::planar
