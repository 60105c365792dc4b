// AVX2 row steps of the planar scaler (32 samples a step; the formulas are in ScalePlanarKernels.h).
// Built for AVX2 and called only when the feature query finds it.
#include "video/kernels/ScalePlanarKernels.h"

#include <immintrin.h>

#include <cstring>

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
    // Groups k and k + 1: 16 outputs in 16-bit lanes.
    auto sixteen = [&](int k) {
        const __m256i src = _mm256_inserti128_si256(
            _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.base[k]))),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g.base[k + 1])), 1);
        const __m256i take = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.take[k]));
        const __m256i f = _mm256_load_si256(reinterpret_cast<const __m256i*>(g.weight[k]));
        return blend16(_mm256_shuffle_epi8(src, take), _mm256_shuffle_epi8(src, _mm256_add_epi16(take, one)), f);
    };
    int k = 0;
    for (; k + 4 <= g.groups; k += 4) {
        // The pack interleaves the halves: groups k, k + 2 | k + 1, k + 3.
        const __m256i bytes = _mm256_packus_epi16(sixteen(k), sixteen(k + 2));
        storeu(d + 8 * k, _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    for (; k + 2 <= g.groups; k += 2) {
        const __m256i bytes = _mm256_packus_epi16(sixteen(k), _mm256_setzero_si256());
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

int boxColumnsOfTwoAvx2(const uint16_t* sums, const uint16_t* edges, const uint8_t* wider, const uint32_t half[3],
                        const uint32_t mul[3], int shift, uint8_t* d, int n)
{
    const __m256i halves = _mm256_setr_epi32(static_cast<int>(half[0]), static_cast<int>(half[1]),
                                             static_cast<int>(half[2]), 0, 0, 0, 0, 0);
    const __m256i muls = _mm256_setr_epi32(static_cast<int>(mul[0]), static_cast<int>(mul[1]),
                                           static_cast<int>(mul[2]), 0, 0, 0, 0, 0);
    const __m256i low = _mm256_set1_epi32(0xffff);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    const __m128i by = _mm_cvtsi32_si128(shift);
    const int* base = reinterpret_cast<const int*>(sums);
    int j = 0;
    for (; j + 8 <= n; j += 8) {
        const __m256i at = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(edges + j)));
        const __m256i k = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(wider + j)));
        // Each box's first two sums, then the next two, as pairs of 16-bit halves (index in
        // samples, scale 2 bytes).
        const __m256i first = _mm256_i32gather_epi32(base, at, 2);
        const __m256i next = _mm256_i32gather_epi32(base, _mm256_add_epi32(at, _mm256_set1_epi32(2)), 2);
        __m256i total = _mm256_add_epi32(_mm256_and_si256(first, low), _mm256_srli_epi32(first, 16));
        total = _mm256_add_epi32(total, _mm256_and_si256(_mm256_and_si256(next, low), _mm256_cmpgt_epi32(k, zero)));
        total = _mm256_add_epi32(total, _mm256_and_si256(_mm256_srli_epi32(next, 16), _mm256_cmpgt_epi32(k, one)));
        total = _mm256_add_epi32(total, _mm256_permutevar8x32_epi32(halves, k));
        const __m256i q = _mm256_srl_epi32(_mm256_mullo_epi32(total, _mm256_permutevar8x32_epi32(muls, k)), by);
        const __m256i words = _mm256_packus_epi32(q, q);    // per lane: q0..q3 q0..q3 | q4..q7 q4..q7
        const __m256i bytes = _mm256_packus_epi16(words, words);
        const int lo = _mm_cvtsi128_si32(_mm256_castsi256_si128(bytes));
        const int hi = _mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1));
        std::memcpy(d + j, &lo, 4);
        std::memcpy(d + j + 4, &hi, 4);
    }
    return j;
}

}  // namespace kernels::planar
