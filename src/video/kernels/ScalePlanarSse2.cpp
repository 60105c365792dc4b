// SSE2 row steps of the planar scaler (16 samples a step; the formulas are in ScalePlanarKernels.h).
#include "video/kernels/ScalePlanarKernels.h"

#include <emmintrin.h>

namespace kernels::planar {
namespace {

inline __m128i loadu(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void storeu(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Sums of the byte pairs of 16 bytes in eight 16-bit lanes.
inline __m128i pairSums(__m128i v)
{
    const __m128i low = _mm_set1_epi16(0x00ff);
    return _mm_add_epi16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8));
}

}  // namespace

int box2x2RowSse2(const uint8_t* r0, const uint8_t* r1, uint8_t* d, int n)
{
    const __m128i two = _mm_set1_epi16(2);
    int j = 0;
    for (; j + 16 <= n; j += 16) {
        const __m128i lo = _mm_add_epi16(pairSums(loadu(r0 + 2 * j)), pairSums(loadu(r1 + 2 * j)));
        const __m128i hi = _mm_add_epi16(pairSums(loadu(r0 + 2 * j + 16)), pairSums(loadu(r1 + 2 * j + 16)));
        storeu(d + j, _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(lo, two), 2), _mm_srli_epi16(_mm_add_epi16(hi, two), 2)));
    }
    return j;
}

int blendRowsSse2(const uint8_t* r0, const uint8_t* r1, int f, uint8_t* d, int n)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i w0 = _mm_set1_epi16(static_cast<short>(256 - f)), w1 = _mm_set1_epi16(static_cast<short>(f));
    const __m128i r128 = _mm_set1_epi16(128);
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i a = loadu(r0 + x), b = loadu(r1 + x);
        // a (256 - f) + b f + 128 stays below 65536: the lanes are unsigned.
        const __m128i lo = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), w0),
                                                       _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), w1)), r128);
        const __m128i hi = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), w0),
                                                       _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), w1)), r128);
        storeu(d + x, _mm_packus_epi16(_mm_srli_epi16(lo, 8), _mm_srli_epi16(hi, 8)));
    }
    return x;
}

namespace {

inline int pairAt(const uint8_t* row, int64_t pos)
{
    const uint8_t* p = row + (pos >> 16);
    return p[0] | p[1] << 8;
}

// Eight outputs from eight gathered sample pairs (first tap in the low byte of each lane).
inline __m128i blendPairs(__m128i pairs, __m128i f)
{
    const __m128i a = _mm_and_si128(pairs, _mm_set1_epi16(0x00ff)), b = _mm_srli_epi16(pairs, 8);
    const __m128i w0 = _mm_sub_epi16(_mm_set1_epi16(256), f);
    const __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, w0), _mm_mullo_epi16(b, f)), _mm_set1_epi16(128));
    return _mm_srli_epi16(s, 8);
}

inline __m128i eight(const uint8_t* row, int64_t pos, int step, __m128i& f)
{
    int p[8], fr[8];
    for (int k = 0; k < 8; ++k, pos += step) {
        p[k] = pairAt(row, pos);
        fr[k] = static_cast<int>((pos >> 8) & 255);
    }
    f = _mm_setr_epi16(static_cast<short>(fr[0]), static_cast<short>(fr[1]), static_cast<short>(fr[2]),
                       static_cast<short>(fr[3]), static_cast<short>(fr[4]), static_cast<short>(fr[5]),
                       static_cast<short>(fr[6]), static_cast<short>(fr[7]));
    return _mm_setr_epi16(static_cast<short>(p[0]), static_cast<short>(p[1]), static_cast<short>(p[2]),
                          static_cast<short>(p[3]), static_cast<short>(p[4]), static_cast<short>(p[5]),
                          static_cast<short>(p[6]), static_cast<short>(p[7]));
}

}  // namespace

int blendColumnsSse2(const uint8_t* row, int64_t start, int step, uint8_t* d, int n)
{
    int j = 0;
    int64_t pos = start;
    for (; j + 16 <= n; j += 16, pos += 16 * static_cast<int64_t>(step)) {
        __m128i f0, f1;
        const __m128i p0 = eight(row, pos, step, f0);
        const __m128i p1 = eight(row, pos + 8 * static_cast<int64_t>(step), step, f1);
        storeu(d + j, _mm_packus_epi16(blendPairs(p0, f0), blendPairs(p1, f1)));
    }
    return j;
}

int addRowSse2(const uint8_t* row, uint16_t* sums, int n)
{
    const __m128i zero = _mm_setzero_si128();
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m128i v = loadu(row + x);
        __m128i* s = reinterpret_cast<__m128i*>(sums + x);
        _mm_storeu_si128(s, _mm_add_epi16(_mm_loadu_si128(s), _mm_unpacklo_epi8(v, zero)));
        _mm_storeu_si128(s + 1, _mm_add_epi16(_mm_loadu_si128(s + 1), _mm_unpackhi_epi8(v, zero)));
    }
    return x;
}

}  // namespace kernels::planar
