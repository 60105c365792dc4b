// AVX2 form of the scaling filters' passes (the same rounded formulas as the SSE2 passes, 32 bytes
// or eight pixels a step); built for AVX2 and called only when the feature query finds it.
#include "video/kernels/ScaleKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <type_traits>

namespace kernels::scale {
namespace {

inline __m256i loadu(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

template <int Taps>
inline __m256i pass(__m256i a, __m256i b, __m256i c, __m256i d, __m256i w0, __m256i w1)
{
    const __m256i r128 = _mm256_set1_epi16(128);
    if constexpr (Taps == 2) {
        // (a (256 - f) + b f + 128) >> 8 = a + (((b - a) f + 128) >> 8), the rounded high half of
        // ((b - a) << 7) f: w0 is 256 - w1.
        (void)c;
        (void)d;
        (void)w0;
        (void)r128;
        return _mm256_add_epi16(a, _mm256_mulhrs_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 7), w1));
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
    // The three- and four-tap passes with fewer steps, the same values:
    //   3 taps: b << 8 is b unpacked as the high byte of its word;
    //   4 taps: ((X >> 2) + 96 (b + c) + 128) >> 8 = ((X >> 3) + 48 (b + c) + 64) >> 7 with
    //   X = a (256 - f) + d f (the dropped bit of X >> 2 moves the sum by half a step of the
    //   shift by 7, which never reaches the next step), and 48 (b + c) is one byte multiply-add
    //   of the interleaved rows.
    auto threeTap = [&](__m256i a, __m256i bHigh, __m256i c) {
        const __m256i e = _mm256_add_epi16(_mm256_mullo_epi16(a, w0), _mm256_mullo_epi16(c, w1));
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_avg_epu16(e, bHigh), _mm256_set1_epi16(128)), 8);
    };
    auto fourTap = [&](__m256i a, __m256i bc, __m256i d) {
        const __m256i e = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, w0), _mm256_mullo_epi16(d, w1)), 3);
        const __m256i m = _mm256_maddubs_epi16(bc, _mm256_set1_epi8(48));
        return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(e, m), _mm256_set1_epi16(64)), 7);
    };
    int x = 0;
    for (; x + 32 <= n; x += 32) {
        const __m256i a = loadu(r0 + x), b = loadu(r1 + x);
        const __m256i c = Taps > 2 ? loadu(r2 + x) : zero;
        const __m256i d = Taps > 3 ? loadu(r3 + x) : zero;
        // Unpacking and packing within each 128-bit lane keeps the byte order.
        __m256i lo, hi;
        if constexpr (Taps == 3) {
            lo = threeTap(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(zero, b), _mm256_unpacklo_epi8(c, zero));
            hi = threeTap(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(zero, b), _mm256_unpackhi_epi8(c, zero));
        } else if constexpr (Taps == 4) {
            lo = fourTap(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, c), _mm256_unpacklo_epi8(d, zero));
            hi = fourTap(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, c), _mm256_unpackhi_epi8(d, zero));
        } else {
            lo = pass<Taps>(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero), zero, zero, w0, w1);
            hi = pass<Taps>(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero), zero, zero, w0, w1);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
    }
    return x;
}

inline __m256i load2x128(const uint8_t* lo, const uint8_t* hi)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

// The fractions of eight outputs A..H at pos + k step, each repeated over a pixel's four channels:
// A A A A B B B B | E E E E F F F F in ab, C .. D | G .. H in cd.
inline void fractions(int64_t pos, __m256i lanes, __m256i& ab, __m256i& cd)
{
    const __m256i rel = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(pos & 0xffff)), lanes);
    const __m256i f = _mm256_and_si256(_mm256_srli_epi32(rel, 8), _mm256_set1_epi32(255));
    const __m256i f2 = _mm256_or_si256(f, _mm256_slli_epi32(f, 16));
    ab = _mm256_unpacklo_epi32(f2, f2);
    cd = _mm256_unpackhi_epi32(f2, f2);
}

// Three or four taps: each output's 16 bytes from the padded row, outputs x and y in the low lane,
// z and w in the high lane; the 16-bit taps of the four outputs in the order x y | z w.
template <int Taps>
inline __m256i horizontalFour(const uint8_t* x, const uint8_t* y, const uint8_t* z, const uint8_t* w, __m256i w1)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i xz = load2x128(x, z);
    const __m256i yw = load2x128(y, w);
    // Taps 0, 1 and taps 2, 3 of the four outputs side by side (x y | z w), then widened.
    const __m256i first = _mm256_unpacklo_epi32(xz, yw), second = _mm256_unpackhi_epi32(xz, yw);
    return pass<Taps>(_mm256_unpacklo_epi8(first, zero), _mm256_unpackhi_epi8(first, zero),
                      _mm256_unpacklo_epi8(second, zero), Taps > 3 ? _mm256_unpackhi_epi8(second, zero) : zero,
                      _mm256_sub_epi16(_mm256_set1_epi16(256), w1), w1);
}

// Eight 4-byte outputs A..H from their first taps' byte offsets in the row and their fractions
// (ab, cd as fractions() gives them), in order.
//
// Two taps need only the 8 bytes of each output's pixel pair. For eight outputs A..H the pairs go
// to two registers, A B | E F and C D | G H, whose 16-bit forms give the taps of four outputs
// each, in the order of the fractions; the pack puts A..H back in order.
template <int Taps>
inline __m256i eightPixels(const uint8_t* v, const int32_t at[8], __m256i ab, __m256i cd)
{
    if constexpr (Taps == 2) {
        const __m256i zero = _mm256_setzero_si256(), c256 = _mm256_set1_epi16(256);
        auto pairs = [v](int32_t a, int32_t b) {
            const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + a));
            return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(lo), reinterpret_cast<const double*>(v + b)));
        };
        auto blend = [&](__m256i px, __m256i w1) {
            // A0 A1 B0 B1 | E0 E1 F0 F1 to A0 B0 A1 B1 | E0 F0 E1 F1: taps 0 and taps 1 widened.
            const __m256i t = _mm256_shuffle_epi32(px, _MM_SHUFFLE(3, 1, 2, 0));
            return pass<2>(_mm256_unpacklo_epi8(t, zero), _mm256_unpackhi_epi8(t, zero), zero, zero,
                           _mm256_sub_epi16(c256, w1), w1);
        };
        const __m256i abef = _mm256_inserti128_si256(_mm256_castsi128_si256(pairs(at[0], at[1])), pairs(at[4], at[5]), 1);
        const __m256i cdgh = _mm256_inserti128_si256(_mm256_castsi128_si256(pairs(at[2], at[3])), pairs(at[6], at[7]), 1);
        return _mm256_packus_epi16(blend(abef, ab), blend(cdgh, cd));
    } else {
        const __m256i abef = horizontalFour<Taps>(v + at[0], v + at[1], v + at[4], v + at[5], ab);
        const __m256i cdgh = horizontalFour<Taps>(v + at[2], v + at[3], v + at[6], v + at[7], cd);
        return _mm256_packus_epi16(abef, cdgh);   // A..D | E..H
    }
}

template <int Taps>
int horizontal(const uint8_t* v, int64_t pos, int step, int count, uint8_t* d)
{
    const __m256i lanes = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
    int j = 0;
    for (; j + 8 <= count; j += 8, pos += 8 * static_cast<int64_t>(step)) {
        int32_t at[8];
        for (int k = 0; k < 8; ++k) at[k] = static_cast<int32_t>(4 * ((pos + k * static_cast<int64_t>(step)) >> 16));
        __m256i ab, cd;
        fractions(pos, lanes, ab, cd);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * j), eightPixels<Taps>(v, at, ab, cd));
    }
    return j;
}

inline void keepWeights(ColumnPlan& plan, int g, __m256i a, __m256i b)
{
    _mm256_store_si256(reinterpret_cast<__m256i*>(plan.weight[g][0]), a);
    _mm256_store_si256(reinterpret_cast<__m256i*>(plan.weight[g][1]), b);
}

inline __m256i keptWeights(const ColumnPlan& plan, int g, int k)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(plan.weight[g][k]));
}

template <int Taps>
int planPixels(int64_t pos, int step, int count, ColumnPlan& plan)
{
    const __m256i lanes = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
    const int groups = std::min(count / 8, ColumnPlan::kMaxGroups);
    for (int g = 0; g < groups; ++g) {
        const int64_t p = pos + 8 * static_cast<int64_t>(g) * step;
        for (int k = 0; k < 8; ++k) plan.at[g][k] = static_cast<int32_t>(4 * ((p + k * static_cast<int64_t>(step)) >> 16));
        __m256i ab, cd;
        fractions(p, lanes, ab, cd);
        keepWeights(plan, g, ab, cd);
    }
    plan.groups = groups;
    return 8 * groups;
}

template <int Taps>
int plannedPixels(const ColumnPlan& plan, const uint8_t* v, uint8_t* d)
{
    for (int g = 0; g < plan.groups; ++g)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32 * g),
                            eightPixels<Taps>(v, plan.at[g], keptWeights(plan, g, 0), keptWeights(plan, g, 1)));
    return 8 * plan.groups;
}

// The byte pass on eight outputs of 1-byte samples: each output's four tap bytes in a 32-bit lane,
// widened to words and multiplied against its four weights, the halves summed in order by the
// horizontal add.

// The madd weights of eight outputs from their fractions: outputs 0, 1 | 4, 5 and 2, 3 | 6, 7.
template <int Taps>
inline void byteWeights(__m256i f, __m256i& first, __m256i& second)
{
    constexpr int middle = BytePass<Taps>::kMiddle;
    const __m256i w0 = _mm256_sub_epi32(_mm256_set1_epi32(256), f);
    __m256i lo, hi;   // weights of taps 0, 1 and of taps 2, 3
    if constexpr (Taps == 2) {
        lo = _mm256_or_si256(w0, _mm256_slli_epi32(f, 16));
        hi = _mm256_setzero_si256();
    } else if constexpr (Taps == 3) {
        lo = _mm256_or_si256(w0, _mm256_set1_epi32(256 << 16));
        hi = f;
    } else {
        lo = _mm256_or_si256(w0, _mm256_set1_epi32(middle << 16));
        hi = _mm256_or_si256(_mm256_slli_epi32(f, 16), _mm256_set1_epi32(middle));
    }
    first = _mm256_unpacklo_epi32(lo, hi);
    second = _mm256_unpackhi_epi32(lo, hi);
}

// The eight outputs of tap bytes t as 32-bit lanes in order.
template <int Taps>
inline __m256i byteResults(__m256i t, __m256i first, __m256i second)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i s0 = _mm256_madd_epi16(_mm256_unpacklo_epi8(t, zero), first);
    const __m256i s1 = _mm256_madd_epi16(_mm256_unpackhi_epi8(t, zero), second);
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_hadd_epi32(s0, s1), _mm256_set1_epi32(BytePass<Taps>::kRounding)),
                             BytePass<Taps>::kShift);
}

// The shuffle that takes each lane's four outputs' taps out of 16 samples loaded from its first
// output's tap, from the outputs' tap indexes.
inline __m256i byteTake(__m256i at)
{
    const __m256i firstByte = _mm256_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12, 0, 0, 0, 0, 4, 4, 4, 4,
                                               8, 8, 8, 8, 12, 12, 12, 12);
    const __m256i within = _mm256_sub_epi32(at, _mm256_shuffle_epi32(at, 0));
    return _mm256_add_epi8(_mm256_shuffle_epi8(within, firstByte), _mm256_set1_epi32(0x03020100));
}

// Sixteen results (outputs 0..7 in a, 8..15 in b) stored as bytes in order.
inline void storeSixteen(__m256i a, __m256i b, uint8_t* d)
{
    // Words 0..3, 8..11 | 4..7, 12..15, then bytes; the permute puts the four runs in order.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_setzero_si256());
    const __m256i ordered = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm256_castsi256_si128(ordered));
}

// Sixteen outputs a step. While four outputs' taps lie within 16 samples (steps up to four samples)
// each lane shuffles its taps out of one 16-byte load; wider steps gather them.
template <int Taps, bool Gather>
int horizontalBytes(const uint8_t* v, int64_t pos, int step, int count, uint8_t* d)
{
    const __m256i lanes = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
    // Eight outputs from the positions of the first relative to the row, pos & 0xffff on.
    auto eight = [&](const uint8_t* base, int64_t p) {
        const __m256i rel = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(p & 0xffff)), lanes);
        const __m256i at = _mm256_srli_epi32(rel, 16);
        __m256i t;
        if constexpr (Gather) {
            t = _mm256_i32gather_epi32(reinterpret_cast<const int*>(base), at, 1);
        } else {
            const int64_t fourth = p + 4 * static_cast<int64_t>(step);
            t = _mm256_shuffle_epi8(load2x128(base, base + ((fourth >> 16) - (p >> 16))), byteTake(at));
        }
        __m256i first, second;
        byteWeights<Taps>(_mm256_and_si256(_mm256_srli_epi32(rel, 8), _mm256_set1_epi32(255)), first, second);
        return byteResults<Taps>(t, first, second);
    };
    int j = 0;
    for (; j + 16 <= count; j += 16, pos += 16 * static_cast<int64_t>(step)) {
        const int64_t second = pos + 8 * static_cast<int64_t>(step);
        storeSixteen(eight(v + (pos >> 16), pos), eight(v + (second >> 16), second), d + j);
    }
    return j;
}

template <int Taps>
int horizontalBytes(const uint8_t* v, int64_t pos, int step, int count, uint8_t* d)
{
    return step <= (4 << 16) ? horizontalBytes<Taps, false>(v, pos, step, count, d)
                             : horizontalBytes<Taps, true>(v, pos, step, count, d);
}

template <int Taps>
int planBytes(int64_t pos, int step, int count, ColumnPlan& plan)
{
    plan.groups = 0;
    if (step > (4 << 16)) return 0;
    const __m256i lanes = _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(step));
    const int groups = std::min(count / 16 * 2, ColumnPlan::kMaxGroups);
    for (int g = 0; g < groups; ++g) {
        const int64_t p = pos + 8 * static_cast<int64_t>(g) * step;
        const __m256i rel = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(p & 0xffff)), lanes);
        plan.at[g][0] = static_cast<int32_t>(p >> 16);
        plan.at[g][1] = static_cast<int32_t>((p + 4 * static_cast<int64_t>(step)) >> 16);
        _mm256_store_si256(reinterpret_cast<__m256i*>(plan.take[g]), byteTake(_mm256_srli_epi32(rel, 16)));
        __m256i first, second;
        byteWeights<Taps>(_mm256_and_si256(_mm256_srli_epi32(rel, 8), _mm256_set1_epi32(255)), first, second);
        keepWeights(plan, g, first, second);
    }
    plan.groups = groups;
    return 8 * groups;
}

template <int Taps>
int planned(const ColumnPlan& plan, const uint8_t* v, uint8_t* d)
{
    auto eight = [&](int g) {
        const __m256i t = _mm256_shuffle_epi8(load2x128(v + plan.at[g][0], v + plan.at[g][1]),
                                              _mm256_load_si256(reinterpret_cast<const __m256i*>(plan.take[g])));
        return byteResults<Taps>(t, keptWeights(plan, g, 0), keptWeights(plan, g, 1));
    };
    for (int g = 0; g + 1 < plan.groups; g += 2) storeSixteen(eight(g), eight(g + 1), d + 8 * g);
    return 8 * plan.groups;
}

}  // namespace

namespace {

// Calls f with the tap count as a constant (2, 3 or 4); other counts do nothing and give 0.
template <typename F>
int withTaps(int taps, F f)
{
    switch (taps) {
    case 2: return f(std::integral_constant<int, 2>{});
    case 3: return f(std::integral_constant<int, 3>{});
    case 4: return f(std::integral_constant<int, 4>{});
    default: return 0;
    }
}

}  // namespace

int horizontalRow8Avx2(int taps, const uint8_t* v, int64_t pos, int step, int count, uint8_t* d)
{
    return withTaps(taps, [&](auto t) { return horizontalBytes<t()>(v, pos, step, count, d); });
}

int planBytesAvx2(int taps, int64_t pos, int step, int count, ColumnPlan& plan)
{
    plan.groups = 0;
    return withTaps(taps, [&](auto t) { return planBytes<t()>(pos, step, count, plan); });
}

int horizontalRow8PlannedAvx2(int taps, const ColumnPlan& plan, const uint8_t* v, uint8_t* d)
{
    return withTaps(taps, [&](auto t) { return planned<t()>(plan, v, d); });
}

int planPixelsAvx2(int taps, int64_t pos, int step, int count, ColumnPlan& plan)
{
    plan.groups = 0;
    return withTaps(taps, [&](auto t) { return planPixels<t()>(pos, step, count, plan); });
}

int horizontalRow32PlannedAvx2(int taps, const ColumnPlan& plan, const uint8_t* v, uint8_t* d)
{
    return withTaps(taps, [&](auto t) { return plannedPixels<t()>(plan, v, d); });
}

int horizontalRow32Avx2(int taps, const uint8_t* v, int64_t pos, int step, int count, uint8_t* d)
{
    return withTaps(taps, [&](auto t) { return horizontal<t()>(v, pos, step, count, d); });
}

int verticalPassAvx2(int taps, const uint8_t* const rows[4], int n, int fy, uint8_t* out)
{
    return withTaps(taps, [&](auto t) { return vertical<t()>(rows, n, fy, out); });
}

}  // namespace kernels::scale
