// SSE2 form of the scaling filters. Each output row first filters the source rows vertically into
// a row buffer (16 bytes a step, the same weights for the whole row), then each output pixel is
// filtered horizontally from that buffer. Both passes round, and the weights of each pass sum to
// a power of two, so flat areas keep their value exactly.
#include "video/kernels/ScaleKernels.h"

#include "video/kernels/CpuFeatures.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kernels::scale {

namespace {

constexpr int kRowBufferBytes = 16384;
constexpr int kRowPadding = 32;

inline __m128i loadu(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// One pass on 16-bit lanes of 8-bit samples a, b, c, d (the taps in order) with fraction f:
//   2 taps: (a (256 - f) + b f + 128) >> 8
//   3 taps: (avg(a (256 - f) + c f, b << 8) + 128) >> 8
//   4 taps: (((a (256 - f) + d f) >> 2) + (b + c) 96 + 128) >> 8
// Every intermediate fits 16 unsigned bits.
template <int Taps>
inline __m128i pass(__m128i a, __m128i b, __m128i c, __m128i d, __m128i w0, __m128i w1)
{
    const __m128i r128 = _mm_set1_epi16(128);
    if constexpr (Taps == 2) {
        (void)c;
        (void)d;
        const __m128i e = _mm_add_epi16(_mm_mullo_epi16(a, w0), _mm_mullo_epi16(b, w1));
        return _mm_srli_epi16(_mm_add_epi16(e, r128), 8);
    } else if constexpr (Taps == 3) {
        (void)d;
        const __m128i e = _mm_add_epi16(_mm_mullo_epi16(a, w0), _mm_mullo_epi16(c, w1));
        return _mm_srli_epi16(_mm_add_epi16(_mm_avg_epu16(e, _mm_slli_epi16(b, 8)), r128), 8);
    } else {
        const __m128i e = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, w0), _mm_mullo_epi16(d, w1)), 2);
        const __m128i m = _mm_mullo_epi16(_mm_add_epi16(b, c), _mm_set1_epi16(96));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(e, m), r128), 8);
    }
}

template <int Taps>
inline int passScalar(int a, int b, int c, int d, int f)
{
    if constexpr (Taps == 2) {
        return (a * (256 - f) + b * f + 128) >> 8;
    } else if constexpr (Taps == 3) {
        const int e = a * (256 - f) + c * f;
        return (((e + (b << 8) + 1) >> 1) + 128) >> 8;
    } else {
        return fourTapPass(a, b, c, d, f);
    }
}

// Vertical pass over n bytes of the tap rows from byte x on into out.
template <int Taps>
void verticalPass(const uint8_t* const rows[4], int x, int n, int fy, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i w0 = _mm_set1_epi16(static_cast<short>(256 - fy));
    const __m128i w1 = _mm_set1_epi16(static_cast<short>(fy));
    const uint8_t* r0 = rows[0];
    const uint8_t* r1 = rows[1];
    const uint8_t* r2 = Taps > 2 ? rows[2] : r0;
    const uint8_t* r3 = Taps > 3 ? rows[3] : r0;
    for (; x + 16 <= n; x += 16) {
        const __m128i a = loadu(r0 + x), b = loadu(r1 + x);
        const __m128i c = Taps > 2 ? loadu(r2 + x) : zero;
        const __m128i d = Taps > 3 ? loadu(r3 + x) : zero;
        const __m128i lo = pass<Taps>(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero),
                                      _mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero), w0, w1);
        const __m128i hi = pass<Taps>(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero),
                                      _mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero), w0, w1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(lo, hi));
    }
    for (; x < n; ++x)
        out[x] = static_cast<uint8_t>(passScalar<Taps>(r0[x], r1[x], Taps > 2 ? r2[x] : 0, Taps > 3 ? r3[x] : 0, fy));
}

// Per fraction f the two edge weights of a pass, (256 - f) in the low four lanes and f in the
// high four.
struct alignas(16) EdgeWeights {
    int16_t lanes[8];
};

const EdgeWeights* edgeWeights()
{
    static const std::array<EdgeWeights, 256> table = [] {
        std::array<EdgeWeights, 256> t{};
        for (int f = 0; f < 256; ++f)
            for (int k = 0; k < 4; ++k) {
                t[f].lanes[k] = static_cast<int16_t>(256 - f);
                t[f].lanes[4 + k] = static_cast<int16_t>(f);
            }
        return t;
    }();
    return table.data();
}

// Horizontal pass of two 4-byte output pixels at positions pa and pb of the buffered row: the
// first pixel's channels in 16-bit lanes 0..3 of the result, the second's in lanes 4..7.
template <int Taps>
inline __m128i horizontalPair(const uint8_t* v, int64_t pa, int64_t pb, const EdgeWeights* weights)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i xa = loadu(v + 4 * (pa >> 16)), xb = loadu(v + 4 * (pb >> 16));   // taps 0..3, padded buffer
    // Taps 0, 1 and taps 2, 3 of the two outputs side by side, then widened.
    const __m128i first = _mm_unpacklo_epi32(xa, xb), second = _mm_unpackhi_epi32(xa, xb);
    const __m128i wa = _mm_load_si128(reinterpret_cast<const __m128i*>(weights[(pa >> 8) & 255].lanes));
    const __m128i wb = _mm_load_si128(reinterpret_cast<const __m128i*>(weights[(pb >> 8) & 255].lanes));
    return pass<Taps>(_mm_unpacklo_epi8(first, zero), _mm_unpackhi_epi8(first, zero), _mm_unpacklo_epi8(second, zero),
                      Taps > 3 ? _mm_unpackhi_epi8(second, zero) : zero, _mm_unpacklo_epi64(wa, wb),
                      _mm_unpackhi_epi64(wa, wb));
}

template <int Taps>
void horizontalRow32(const uint8_t* v, int64_t pos, int step, int count, uint8_t* d, bool avx2, const ColumnPlan& plan)
{
    const EdgeWeights* weights = edgeWeights();
    int j = avx2 && plan.groups > 0 ? horizontalRow32PlannedAvx2(Taps, plan, v, d) : 0;
    if (avx2) j += horizontalRow32Avx2(Taps, v, pos + static_cast<int64_t>(j) * step, step, count - j, d + 4 * j);
    pos += static_cast<int64_t>(j) * step;
    for (; j + 4 <= count; j += 4, pos += 4 * static_cast<int64_t>(step)) {
        const __m128i ab = horizontalPair<Taps>(v, pos, pos + step, weights);
        const __m128i cd = horizontalPair<Taps>(v, pos + 2 * step, pos + 3 * step, weights);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 4 * j), _mm_packus_epi16(ab, cd));
    }
    if (j < count) {   // one to three pixels left
        const int n = count - j;
        const __m128i ab = horizontalPair<Taps>(v, pos, n > 1 ? pos + step : pos, weights);
        const __m128i cd = horizontalPair<Taps>(v, n > 2 ? pos + 2 * step : pos, pos, weights);
        alignas(16) uint8_t out[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(ab, cd));
        std::memcpy(d + 4 * j, out, static_cast<size_t>(4 * n));
    }
}

// Four outputs at pos + k step from 1-byte samples, their bytes in the low four bytes of the result.
template <int Taps>
inline __m128i horizontalFourBytes(const uint8_t* v, int64_t pos, int step)
{
    const __m128i zero = _mm_setzero_si128();
    int32_t taps[4], lo[4], hi[4];
    for (int k = 0; k < 4; ++k) {
        const int64_t p = pos + k * static_cast<int64_t>(step);
        std::memcpy(&taps[k], v + (p >> 16), 4);
        const int f = static_cast<int>((p >> 8) & 255);
        // Weights of taps 0, 1 in the low word pair and 2, 3 in the high one.
        if constexpr (Taps == 2) {
            lo[k] = (f << 16) | (256 - f);
            hi[k] = 0;
        } else if constexpr (Taps == 3) {
            lo[k] = (256 << 16) | (256 - f);
            hi[k] = f;
        } else {
            lo[k] = (BytePass<Taps>::kMiddle << 16) | (256 - f);
            hi[k] = (f << 16) | BytePass<Taps>::kMiddle;
        }
    }
    const __m128i t = _mm_setr_epi32(taps[0], taps[1], taps[2], taps[3]);
    const __m128i wl = _mm_setr_epi32(lo[0], lo[1], lo[2], lo[3]);
    const __m128i wh = _mm_setr_epi32(hi[0], hi[1], hi[2], hi[3]);
    const __m128i s01 = _mm_madd_epi16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi32(wl, wh));   // outputs 0, 1 halves
    const __m128i s23 = _mm_madd_epi16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi32(wl, wh));   // outputs 2, 3
    const __m128 a = _mm_castsi128_ps(s01), b = _mm_castsi128_ps(s23);
    const __m128i sums = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))),
                                       _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))));
    const __m128i out = _mm_srli_epi32(_mm_add_epi32(sums, _mm_set1_epi32(BytePass<Taps>::kRounding)), BytePass<Taps>::kShift);
    const __m128i words = _mm_packs_epi32(out, out);
    return _mm_packus_epi16(words, words);
}

// The AVX2 pass takes what a strip's plan covers, then whole sixteens, the SSE2 pass fours.
template <int Taps>
void horizontalRow8(const uint8_t* v, int64_t pos, int step, int count, uint8_t* d, bool avx2, const ColumnPlan& plan)
{
    int j = avx2 && plan.groups > 0 ? horizontalRow8PlannedAvx2(Taps, plan, v, d) : 0;
    if (avx2) j += horizontalRow8Avx2(Taps, v, pos + static_cast<int64_t>(j) * step, step, count - j, d + j);
    pos += static_cast<int64_t>(j) * step;
    for (; j + 4 <= count; j += 4, pos += 4 * static_cast<int64_t>(step)) {
        const int32_t four = _mm_cvtsi128_si32(horizontalFourBytes<Taps>(v, pos, step));
        std::memcpy(d + j, &four, 4);
    }
    for (; j < count; ++j, pos += step) {
        const uint8_t* s = v + (pos >> 16);
        d[j] = static_cast<uint8_t>(passScalar<Taps>(s[0], s[1], Taps > 2 ? s[2] : 0, Taps > 3 ? s[3] : 0,
                                                     static_cast<int>((pos >> 8) & 255)));
    }
}

template <int Taps>
void horizontalRowBytes(const uint8_t* v, int bpp, int64_t pos, int step, int count, uint8_t* d)
{
    for (int j = 0; j < count; ++j, pos += step, d += bpp) {
        const uint8_t* s = v + bpp * (pos >> 16);
        const int f = static_cast<int>((pos >> 8) & 255);
        for (int c = 0; c < bpp; ++c)
            d[c] = static_cast<uint8_t>(passScalar<Taps>(s[c], s[bpp + c], Taps > 2 ? s[2 * bpp + c] : 0,
                                                         Taps > 3 ? s[3 * bpp + c] : 0, f));
    }
}

template <int Taps>
void verticalRows(const uint8_t* const rows[4], int n, int fy, uint8_t* out, bool avx2)
{
    const int done = avx2 ? verticalPassAvx2(Taps, rows, n, fy, out) : 0;
    verticalPass<Taps>(rows, done, n, fy, out);
}

// Columns first for pictures whose rows grow: each source row is filtered across once into one of
// four kept rows (row y in slot y % 4), which the output rows between them filter down. The
// four-tap filter keeps rows first, the order of its portable form, whose bytes it gives.
constexpr int kKeptBytes = 8192;

template <int Taps>
void filter(const Plane& p)
{
    alignas(16) uint8_t row[kRowBufferBytes + kRowPadding];
    std::memset(row + kRowBufferBytes, 0, kRowPadding);
    const int bpp = p.bpp;
    const int stepX = stepFor(p.rectWidth, p.dstWidth, Taps);
    const int stepY = stepFor(p.rectHeight, p.dstHeight, Taps);
    const int bufferPixels = kRowBufferBytes / bpp;
    const bool avx2 = avx2Enabled();
    const bool growing = Taps < 4 && p.dstHeight > p.rectHeight;
    alignas(16) uint8_t kept[4][kKeptBytes];
    // Output columns in strips whose source span fits the row buffer (and, growing, whose
    // filtered rows fit the kept rows).
    const int64_t spanPerColumn = stepX > 0 ? stepX : 1;
    int stripColumns = static_cast<int>(std::min<int64_t>(
        p.dstWidth, std::max<int64_t>(1, (static_cast<int64_t>(bufferPixels - Taps - 1) << 16) / spanPerColumn)));
    if (growing) stripColumns = std::min(stripColumns, kKeptBytes / bpp);
    ColumnPlan plan;   // of the current strip
    auto across = [&](int64_t relPos, int count, uint8_t* d) {
        if (bpp == 4)
            horizontalRow32<Taps>(row, relPos, stepX, count, d, avx2, plan);
        else if (bpp == 1)
            horizontalRow8<Taps>(row, relPos, stepX, count, d, avx2, plan);
        else
            horizontalRowBytes<Taps>(row, bpp, relPos, stepX, count, d);
    };
    for (int j0 = 0; j0 < p.dstWidth; j0 += stripColumns) {
        const int count = std::min(stripColumns, p.dstWidth - j0);
        const int64_t firstPos = static_cast<int64_t>(j0) * stepX;
        const int firstColumn = static_cast<int>(firstPos >> 16);
        const int lastColumn = static_cast<int>((static_cast<int64_t>(j0 + count - 1) * stepX) >> 16) + Taps - 1;
        const int spanBytes = (std::min(lastColumn, p.rectWidth - 1) - firstColumn + 1) * bpp;
        // Positions relative to the strip's first column.
        const int64_t relPos = firstPos - (static_cast<int64_t>(firstColumn) << 16);
        const uint8_t* strip = p.src + static_cast<long>(firstColumn) * bpp;
        if (avx2 && bpp == 1) planBytesAvx2(Taps, relPos, stepX, count, plan);
        if (avx2 && bpp == 4) planPixelsAvx2(Taps, relPos, stepX, count, plan);
        int keptRow[4] = {-1, -1, -1, -1};
        for (int i = 0; i < p.dstHeight; ++i) {
            const int64_t py = static_cast<int64_t>(i) * stepY;
            const int y0 = static_cast<int>(py >> 16);
            const int fy = static_cast<int>((py >> 8) & 255);
            uint8_t* d = p.dst + static_cast<long>(i) * p.dstPitch + static_cast<long>(j0) * bpp;
            const uint8_t* rows[4];
            if (growing) {
                for (int t = 0; t < Taps; ++t) {
                    const int y = y0 + t;
                    if (keptRow[y & 3] != y) {
                        std::memcpy(row, strip + static_cast<long>(y) * p.srcPitch, static_cast<size_t>(spanBytes));
                        std::memset(row + spanBytes, 0, kRowPadding);
                        across(relPos, count, kept[y & 3]);
                        keptRow[y & 3] = y;
                    }
                    rows[t] = kept[y & 3];
                }
                verticalRows<Taps>(rows, count * bpp, fy, d, avx2);
                continue;
            }
            for (int t = 0; t < Taps; ++t) rows[t] = strip + static_cast<long>(y0 + t) * p.srcPitch;
            verticalRows<Taps>(rows, spanBytes, fy, row, avx2);
            std::memset(row + spanBytes, 0, kRowPadding);
            across(relPos, count, d);
        }
    }
}

}  // namespace

void filterSse2(const Plane& p, int taps)
{
    switch (taps) {
    case 2: filter<2>(p); break;
    case 3: filter<3>(p); break;
    case 4: filter<4>(p); break;
    default: nearest(p); break;
    }
}

}  // namespace kernels::scale
