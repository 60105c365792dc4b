#include "video/kernels/ColorConvertSse2.h"

#include "video/kernels/ColorConvertAvx2.h"
#include "video/kernels/CpuFeatures.h"

#include <emmintrin.h>
#include <tmmintrin.h>
#include <xmmintrin.h>

#include <cstring>
#include <vector>

namespace kernels::sse2 {
namespace {

// The portable kernels' sums, exactly, in 16-bit lanes. Each coefficient is split into a multiple
// of 256 and a small rest, 298 = 256 + 42 and for example 516 = 512 + 4, so that with
// floor((256 a + x) / 256) = a + floor(x / 256):
//   B = C + 2 D + ((42 C + bD D + rounding) >> 8)
//   G = C - E + ((42 C + gD D + gE E + rounding) >> 8)
//   R = C + 2 E + ((42 C + rE E + rounding) >> 8)
// where every inner sum stays within 16 signed bits for all 8-bit inputs.
struct Coeffs {
    __m128i rounding, bD, gD, gE, rE;
};

inline Coeffs coeffs(bool hd, int rounding)
{
    const kernels::detail::SplitCoefficients& c = hd ? kernels::detail::kSplitHd : kernels::detail::kSplitSd;
    return {_mm_set1_epi16(static_cast<short>(rounding)), _mm_set1_epi16(c.bD), _mm_set1_epi16(c.gD),
            _mm_set1_epi16(c.gE), _mm_set1_epi16(c.rE)};
}

// y, u, v: eight 16-bit lanes of 8-bit samples (chroma already repeated per pixel). Produces eight
// 4-byte pixels B, G, R, 255.
inline void yuvToBgra(__m128i y, __m128i u, __m128i v, const Coeffs& k, __m128i& lo, __m128i& hi)
{
    const __m128i c = _mm_sub_epi16(y, _mm_set1_epi16(16));
    const __m128i d = _mm_sub_epi16(u, _mm_set1_epi16(128));
    const __m128i e = _mm_sub_epi16(v, _mm_set1_epi16(128));
    const __m128i base = _mm_add_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(42)), k.rounding);
    const __m128i bx = _mm_srai_epi16(_mm_add_epi16(base, _mm_mullo_epi16(d, k.bD)), 8);
    const __m128i gx = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(base, _mm_mullo_epi16(d, k.gD)), _mm_mullo_epi16(e, k.gE)), 8);
    const __m128i rx = _mm_srai_epi16(_mm_add_epi16(base, _mm_mullo_epi16(e, k.rE)), 8);
    const __m128i b = _mm_add_epi16(_mm_add_epi16(c, _mm_add_epi16(d, d)), bx);
    const __m128i g = _mm_add_epi16(_mm_sub_epi16(c, e), gx);
    const __m128i r = _mm_add_epi16(_mm_add_epi16(c, _mm_add_epi16(e, e)), rx);
    const __m128i bg8 = _mm_packus_epi16(b, g);
    const __m128i ra8 = _mm_packus_epi16(r, _mm_set1_epi16(255));
    const __m128i bg = _mm_unpacklo_epi8(bg8, _mm_srli_si128(bg8, 8));
    const __m128i ra = _mm_unpacklo_epi8(ra8, _mm_srli_si128(ra8, 8));
    lo = _mm_unpacklo_epi16(bg, ra);
    hi = _mm_unpackhi_epi16(bg, ra);
}

// Stores the first n (1..8) of eight computed pixels as 4-byte or 3-byte pixels.
inline void storePixels(uint8_t* d, __m128i lo, __m128i hi, int n, int bpp)
{
    if (bpp == 4 && n == 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), hi);
        return;
    }
    if (bpp == 4 && n == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), lo);
        return;
    }
    alignas(16) uint8_t tmp[32];
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(tmp + 16), hi);
    if (bpp == 4) {
        std::memcpy(d, tmp, static_cast<size_t>(4 * n));
        return;
    }
    for (int i = 0; i < n; ++i) std::memcpy(d + 3 * i, tmp + 4 * i, 3);
}

inline __m128i loadu(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i loadl(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i load32(const uint8_t* p)
{
    int v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

// Splits up to eight 4:2:2 pixels (16 source bytes) into Y, U, V 16-bit lanes.
inline void split422(__m128i x, Packed422 layout, __m128i& y, __m128i& u, __m128i& v)
{
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    __m128i uv;
    if (layout == Packed422::Uyvy) {
        y = _mm_srli_epi16(x, 8);
        uv = _mm_and_si128(x, lowBytes);
    } else {
        y = _mm_and_si128(x, lowBytes);
        uv = _mm_srli_epi16(x, 8);
    }
    u = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(uv, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
}

}  // namespace

void packed422ToRgb(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch,
                    Packed422 layout, bool hd)
{
    const Coeffs k = coeffs(hd, 256);
    const int bpp = dstBits / 8;
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * srcPitch;
        uint8_t* d = dst + static_cast<long>(row) * dstPitch;
        int x = 0;
        __m128i y, u, v, lo, hi;
        for (; x + 8 <= width; x += 8) {
            split422(loadu(s + 2 * x), layout, y, u, v);
            yuvToBgra(y, u, v, k, lo, hi);
            storePixels(d + x * bpp, lo, hi, 8, bpp);
        }
        if (x < width) {   // width is a multiple of 4: one group of four is left
            split422(loadl(s + 2 * x), layout, y, u, v);
            yuvToBgra(y, u, v, k, lo, hi);
            storePixels(d + x * bpp, lo, hi, 4, bpp);
        }
    }
}

namespace {

// Eight output pixels from 32 bytes of each of two UYVY rows: rows averaged per byte, then the two
// luma values of each pair, both rounding up.
inline void halfBlock(const uint8_t* s0, const uint8_t* s1, const Coeffs& k, __m128i& lo, __m128i& hi)
{
    const __m128i a = _mm_avg_epu8(loadu(s0), loadu(s1));
    const __m128i b = _mm_avg_epu8(loadu(s0 + 16), loadu(s1 + 16));
    const __m128i low16 = _mm_set1_epi32(0xffff);
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    auto pairLuma = [&](__m128i r) {
        const __m128i y = _mm_srli_epi16(r, 8);
        return _mm_and_si128(_mm_avg_epu16(y, _mm_srli_epi32(y, 16)), low16);
    };
    const __m128i uva = _mm_and_si128(a, lowBytes);
    const __m128i uvb = _mm_and_si128(b, lowBytes);
    const __m128i y = _mm_packs_epi32(pairLuma(a), pairLuma(b));
    const __m128i u = _mm_packs_epi32(_mm_and_si128(uva, low16), _mm_and_si128(uvb, low16));
    const __m128i v = _mm_packs_epi32(_mm_srli_epi32(uva, 16), _mm_srli_epi32(uvb, 16));
    yuvToBgra(y, u, v, k, lo, hi);
}

}  // namespace

void packed422ToRgbHalf(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits,
                        int dstPitch, bool hd)
{
    const Coeffs k = coeffs(hd, 256);
    const int bpp = dstBits / 8;
    const int outW = width / 2;
    const int outH = height / 2;
    for (int row = 0; row < outH; ++row) {
        const uint8_t* s0 = src + static_cast<long>(2 * row) * srcPitch;
        const uint8_t* s1 = s0 + srcPitch;
        uint8_t* d = dst + static_cast<long>(row) * dstPitch;
        int x = 0;
        __m128i lo, hi;
        for (; x + 8 <= outW; x += 8) {
            halfBlock(s0 + 4 * x, s1 + 4 * x, k, lo, hi);
            storePixels(d + x * bpp, lo, hi, 8, bpp);
        }
        if (x < outW) {   // fewer than eight pairs left: run them from zero-padded copies
            const int n = outW - x;
            alignas(16) uint8_t t0[32] = {};
            alignas(16) uint8_t t1[32] = {};
            std::memcpy(t0, s0 + 4 * x, static_cast<size_t>(4 * n));
            std::memcpy(t1, s1 + 4 * x, static_cast<size_t>(4 * n));
            halfBlock(t0, t1, k, lo, hi);
            storePixels(d + x * bpp, lo, hi, n, bpp);
        }
    }
}

namespace {

inline __m128 asPs(__m128i x) { return _mm_castsi128_ps(x); }
inline __m128i asSi(__m128 x) { return _mm_castps_si128(x); }

// 8-bit value of the 10-bit field starting at bit 'shift' of each 32-bit lane.
inline __m128i field(__m128i w, int shift)
{
    return _mm_and_si128(_mm_srl_epi32(w, _mm_cvtsi32_si128(shift + 2)), _mm_set1_epi32(0xff));
}

// Four whole V210 groups (24 pixels, 64 source bytes) to 4-byte pixels. The groups' words are
// transposed so that each lane holds one group; every pixel position of a group then converts in
// parallel across the four groups, and the pixels are transposed back into order.
void v210FourGroups(const uint8_t* s, uint8_t* d, const Coeffs& k)
{
    __m128 w0 = asPs(loadu(s)), w1 = asPs(loadu(s + 16)), w2 = asPs(loadu(s + 32)), w3 = asPs(loadu(s + 48));
    _MM_TRANSPOSE4_PS(w0, w1, w2, w3);   // wN = word N of groups 0..3
    const __m128i a = asSi(w0), b = asSi(w1), c = asSi(w2), e = asSi(w3);
    const __m128i cb0 = field(a, 0), y0 = field(a, 10), cr0 = field(a, 20);
    const __m128i y1 = field(b, 0), cb2 = field(b, 10), y2 = field(b, 20);
    const __m128i cr2 = field(c, 0), y3 = field(c, 10), cb4 = field(c, 20);
    const __m128i y4 = field(e, 0), cr4 = field(e, 10), y5 = field(e, 20);
    __m128i p[6];
    yuvToBgra(_mm_packs_epi32(y0, y1), _mm_packs_epi32(cb0, cb0), _mm_packs_epi32(cr0, cr0), k, p[0], p[1]);
    yuvToBgra(_mm_packs_epi32(y2, y3), _mm_packs_epi32(cb2, cb2), _mm_packs_epi32(cr2, cr2), k, p[2], p[3]);
    yuvToBgra(_mm_packs_epi32(y4, y5), _mm_packs_epi32(cb4, cb4), _mm_packs_epi32(cr4, cr4), k, p[4], p[5]);
    // p[n] holds pixel n of groups 0..3.
    __m128 t0 = asPs(p[0]), t1 = asPs(p[1]), t2 = asPs(p[2]), t3 = asPs(p[3]);
    _MM_TRANSPOSE4_PS(t0, t1, t2, t3);   // tG = pixels 0..3 of group G
    const __m128i tail01 = _mm_unpacklo_epi32(p[4], p[5]);   // pixels 4, 5 of groups 0 and 1
    const __m128i tail23 = _mm_unpackhi_epi32(p[4], p[5]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), asSi(t0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 16), tail01);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 24), asSi(t1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 40), _mm_srli_si128(tail01, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), asSi(t2));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 64), tail23);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 72), asSi(t3));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + 88), _mm_srli_si128(tail23, 8));
}

}  // namespace

void v210ToRgb(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch)
{
    const Coeffs k = coeffs(true, 256);
    const int bpp = dstBits / 8;
    const __m128i zero = _mm_setzero_si128();
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * srcPitch;
        uint8_t* d = dst + static_cast<long>(row) * dstPitch;
        int x = 0;
        if (bpp == 4)
            for (; x + 24 <= width; x += 24) v210FourGroups(s + x / 6 * 16, d + 4 * x, k);
        for (; x < width; x += 6) {
            const int n = width - x < 6 ? width - x : 6;
            alignas(16) uint8_t yb[8] = {}, ub[8] = {}, vb[8] = {};
            kernels::detail::unpackV210Group(s + x / 6 * 16, n, yb, ub, vb);
            __m128i lo, hi;
            yuvToBgra(_mm_unpacklo_epi8(loadl(yb), zero), _mm_unpacklo_epi8(loadl(ub), zero),
                      _mm_unpacklo_epi8(loadl(vb), zero), k, lo, hi);
            storePixels(d + x * bpp, lo, hi, n, bpp);
        }
    }
}

void i420ToRgb(const uint8_t* yp, const uint8_t* up, const uint8_t* vp, int yPitch, int uPitch, int vPitch,
               uint8_t* dst, int width, int height, int dstPitch, int dstBits)
{
    const Coeffs k = coeffs(false, 128);
    const int bpp = dstBits / 8;
    const __m128i zero = _mm_setzero_si128();
    for (int row = 0; row < height; row += 2) {
        // An odd last row pairs with itself.
        const int row1 = row + 1 < height ? row + 1 : row;
        const uint8_t* y0 = yp + static_cast<long>(row) * yPitch;
        const uint8_t* y1 = yp + static_cast<long>(row1) * yPitch;
        // The chroma planes have height / 2 rows: an odd last row reuses the last one.
        const int crow = (row >> 1) < height / 2 ? (row >> 1) : height / 2 - 1;
        const uint8_t* us = up + static_cast<long>(crow) * uPitch;
        const uint8_t* vs = vp + static_cast<long>(crow) * vPitch;
        uint8_t* d0 = dst + static_cast<long>(row) * dstPitch;
        uint8_t* d1 = dst + static_cast<long>(row1) * dstPitch;
        for (int x = 0; x < width; x += 8) {
            const __m128i u8 = load32(us + x / 2);
            const __m128i v8 = load32(vs + x / 2);
            const __m128i u = _mm_unpacklo_epi8(_mm_unpacklo_epi8(u8, u8), zero);
            const __m128i v = _mm_unpacklo_epi8(_mm_unpacklo_epi8(v8, v8), zero);
            __m128i lo, hi;
            yuvToBgra(_mm_unpacklo_epi8(loadl(y0 + x), zero), u, v, k, lo, hi);
            storePixels(d0 + x * bpp, lo, hi, 8, bpp);
            if (row1 != row) {
                yuvToBgra(_mm_unpacklo_epi8(loadl(y1 + x), zero), u, v, k, lo, hi);
                storePixels(d1 + x * bpp, lo, hi, 8, bpp);
            }
        }
    }
}

namespace {

// Eight 4-byte pixels (two registers) to 16-bit B, G, R lanes.
inline void splitBgrx(__m128i p0, __m128i p1, __m128i& b, __m128i& g, __m128i& r)
{
    const __m128i m = _mm_set1_epi32(0xff);
    b = _mm_packs_epi32(_mm_and_si128(p0, m), _mm_and_si128(p1, m));
    g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 8), m), _mm_and_si128(_mm_srli_epi32(p1, 8), m));
    r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, 16), m), _mm_and_si128(_mm_srli_epi32(p1, 16), m));
}

// Y = ((33 R + 64 G + 13 B) >> 7) + 16 in 16-bit lanes.
inline __m128i luma(__m128i p0, __m128i p1)
{
    __m128i b, g, r;
    splitBgrx(p0, p1, b, g, r);
    const __m128i s = _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(33)), _mm_slli_epi16(g, 6)),
                                    _mm_mullo_epi16(b, _mm_set1_epi16(13)));
    return _mm_add_epi16(_mm_srli_epi16(s, 7), _mm_set1_epi16(16));
}

inline uint8_t lumaScalar(const uint8_t* p)
{
    const int y = ((33 * p[2] + 64 * p[1] + 13 * p[0]) >> 7) + 16;
    return static_cast<uint8_t>(y > 255 ? 255 : y);
}

void lumaRow32(const uint8_t* s, uint8_t* y, int width, int x = 0)
{
    for (; x + 16 <= width; x += 16) {
        const __m128i a = luma(loadu(s + 4 * x), loadu(s + 4 * x + 16));
        const __m128i b = luma(loadu(s + 4 * x + 32), loadu(s + 4 * x + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + x), _mm_packus_epi16(a, b));
    }
    for (; x + 4 <= width; x += 4) {
        const __m128i a = luma(loadu(s + 4 * x), _mm_setzero_si128());
        const int v = _mm_cvtsi128_si32(_mm_packus_epi16(a, a));
        std::memcpy(y + x, &v, 4);
    }
}

// U and V of eight blocks from 16-bit block means.
inline void chroma(__m128i blocks0, __m128i blocks1, __m128i& u8, __m128i& v8)
{
    __m128i b, g, r;
    splitBgrx(blocks0, blocks1, b, g, r);
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i u = _mm_sub_epi16(_mm_sub_epi16(_mm_mullo_epi16(b, _mm_set1_epi16(112)), _mm_mullo_epi16(g, _mm_set1_epi16(74))),
                                    _mm_mullo_epi16(r, _mm_set1_epi16(38)));
    const __m128i v = _mm_sub_epi16(_mm_sub_epi16(_mm_mullo_epi16(r, _mm_set1_epi16(112)), _mm_mullo_epi16(g, _mm_set1_epi16(94))),
                                    _mm_mullo_epi16(b, _mm_set1_epi16(18)));
    u8 = _mm_add_epi16(_mm_srai_epi16(u, 8), c128);
    v8 = _mm_add_epi16(_mm_srai_epi16(v, 8), c128);
}

// Two rows averaged per byte, then each pair of columns, rounding up: four block means.
inline __m128i blockMeans(const uint8_t* r0, const uint8_t* r1, const uint8_t* r0b, const uint8_t* r1b)
{
    const __m128 a = _mm_castsi128_ps(_mm_avg_epu8(loadu(r0), loadu(r1)));
    const __m128 b = _mm_castsi128_ps(_mm_avg_epu8(loadu(r0b), loadu(r1b)));
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_avg_epu8(even, odd);
}

// Two rows of 4-byte pixels (width a multiple of 4) to their two luma rows and one chroma row.
void rgb32RowPair(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* ur, uint8_t* vr, int width,
                  bool avx2)
{
    // The AVX2 kernel takes the whole 32-pixel blocks; this one the rest.
    int x = avx2 ? avx2::rgb32RowPairToI420(s0, s1, y0, y1, ur, vr, width) : 0;
    lumaRow32(s0, y0, width, x);
    lumaRow32(s1, y1, width, x);
    __m128i u8, v8;
    for (; x + 16 <= width; x += 16) {
        const uint8_t* a = s0 + 4 * x;
        const uint8_t* b = s1 + 4 * x;
        chroma(blockMeans(a, b, a + 16, b + 16), blockMeans(a + 32, b + 32, a + 48, b + 48), u8, v8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(ur + x / 2), _mm_packus_epi16(u8, u8));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(vr + x / 2), _mm_packus_epi16(v8, v8));
    }
    for (; x + 4 <= width; x += 4) {   // two blocks a step for the rest
        const uint8_t* a = s0 + 4 * x;
        const uint8_t* b = s1 + 4 * x;
        chroma(blockMeans(a, b, a, b), _mm_setzero_si128(), u8, v8);
        const int uu = _mm_cvtsi128_si32(_mm_packus_epi16(u8, u8));
        const int vv = _mm_cvtsi128_si32(_mm_packus_epi16(v8, v8));
        std::memcpy(ur + x / 2, &uu, 2);
        std::memcpy(vr + x / 2, &vv, 2);
    }
}

void rgb32LastRow(const uint8_t* s, uint8_t* yr, int width, bool avx2)
{
    lumaRow32(s, yr, width, avx2 ? avx2::rgb32LumaRow(s, yr, width) : 0);
}

// 3-byte pixels to 4-byte ones (the fourth byte 255), sixteen a step with byte shuffles.
__attribute__((target("ssse3"))) void expandRgb24Ssse3(const uint8_t* s, uint8_t* d, int width)
{
    const __m128i take0 = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xff000000u));
    int x = 0;
    for (; x + 16 <= width; x += 16, s += 48, d += 64) {
        const __m128i a = loadu(s);
        const __m128i b = loadu(s + 16);
        const __m128i c = loadu(s + 32);
        const __m128i p0 = a;                               // pixels 0-3 at bytes 0-11
        const __m128i p1 = _mm_alignr_epi8(b, a, 12);       // pixels 4-7
        const __m128i p2 = _mm_alignr_epi8(c, b, 8);        // pixels 8-11
        const __m128i p3 = _mm_srli_si128(c, 4);            // pixels 12-15
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_shuffle_epi8(p0, take0), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_or_si128(_mm_shuffle_epi8(p1, take0), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_or_si128(_mm_shuffle_epi8(p2, take0), alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), _mm_or_si128(_mm_shuffle_epi8(p3, take0), alpha));
    }
    for (; x < width; ++x, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
    }
}

void expandRgb24(const uint8_t* s, uint8_t* d, int width)
{
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    if (ssse3) {
        expandRgb24Ssse3(s, d, width);
        return;
    }
    for (int x = 0; x < width; ++x, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
    }
}

}  // namespace

void rgb32x4ToI420(const uint8_t* src, int width, int height, bool bottomUp, uint8_t* y, uint8_t* u, uint8_t* v)
{
    const long pitch = static_cast<long>(width) * 4;
    const int cw = width / 2;
    auto rowAt = [&](int r) { return src + (bottomUp ? height - 1 - r : r) * pitch; };
    const bool avx2 = avx2Enabled();
    for (int r = 0; r + 1 < height; r += 2) {
        uint8_t* y0 = y + static_cast<long>(r) * width;
        rgb32RowPair(rowAt(r), rowAt(r + 1), y0, y0 + width, u + static_cast<long>(r / 2) * cw,
                     v + static_cast<long>(r / 2) * cw, width, avx2);
    }
    if (height % 2 != 0)
        rgb32LastRow(rowAt(height - 1), y + static_cast<long>(height - 1) * width, width, avx2);
}

void rgb24x4ToI420(const uint8_t* src, int width, int height, bool bottomUp, uint8_t* y, uint8_t* u, uint8_t* v)
{
    const long pitch = static_cast<long>(width) * 3;
    const int cw = width / 2;
    auto rowAt = [&](int r) { return src + (bottomUp ? height - 1 - r : r) * pitch; };
    const bool avx2 = avx2Enabled();
    // Each row pair is widened to 4-byte pixels in a scratch pair of this thread's and goes
    // through the 4-byte kernels.
    thread_local std::vector<uint8_t> scratch;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    if (scratch.size() < 2 * row)
        scratch.assign(2 * row, 0);
    uint8_t* w0 = scratch.data();
    uint8_t* w1 = w0 + row;
    for (int r = 0; r + 1 < height; r += 2) {
        expandRgb24(rowAt(r), w0, width);
        expandRgb24(rowAt(r + 1), w1, width);
        uint8_t* y0 = y + static_cast<long>(r) * width;
        rgb32RowPair(w0, w1, y0, y0 + width, u + static_cast<long>(r / 2) * cw, v + static_cast<long>(r / 2) * cw,
                     width, avx2);
    }
    if (height % 2 != 0) {
        expandRgb24(rowAt(height - 1), w0, width);
        rgb32LastRow(w0, y + static_cast<long>(height - 1) * width, width, avx2);
    }
}

void rgbBlocksToI420(const uint8_t* src, int width, int height, int bpp, bool bottomUp, uint8_t* y, uint8_t* u,
                     uint8_t* v)
{
    const long pitch = static_cast<long>(width) * bpp;
    const int cw = width / 2;
    auto rowAt = [&](int r) { return src + (bottomUp ? height - 1 - r : r) * pitch; };
    for (int r = 0; r < height; ++r) {
        const uint8_t* s = rowAt(r);
        uint8_t* yr = y + static_cast<long>(r) * width;
        for (int x = 0; x < width; ++x) yr[x] = lumaScalar(s + x * bpp);
    }
    for (int br = 0; br < height / 2; ++br) {
        const uint8_t* s0 = rowAt(2 * br);
        const uint8_t* s1 = rowAt(2 * br + 1);
        for (int bx = 0; bx < cw; ++bx, s0 += 2 * bpp, s1 += 2 * bpp) {
            const int b = (s0[0] + s0[bpp] + s1[0] + s1[bpp]) >> 2;
            const int g = (s0[1] + s0[bpp + 1] + s1[1] + s1[bpp + 1]) >> 2;
            const int rr = (s0[2] + s0[bpp + 2] + s1[2] + s1[bpp + 2]) >> 2;
            u[static_cast<long>(br) * cw + bx] = static_cast<uint8_t>(((112 * b - 74 * g - 38 * rr) >> 8) + 128);
            v[static_cast<long>(br) * cw + bx] = static_cast<uint8_t>(((112 * rr - 94 * g - 18 * b) >> 8) + 128);
        }
    }
}

namespace {

// Sixteen pixels of one 4:2:2 row: luma to y, the eight chroma pairs (U V U V ...) returned.
inline __m128i split422(const uint8_t* s, uint8_t* y, bool yuy2)
{
    const __m128i low = _mm_set1_epi16(0x00ff);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i evens = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
    const __m128i odds = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(y), yuy2 ? evens : odds);
    return yuy2 ? odds : evens;
}

}  // namespace

int packed422RowPairToI420(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                           int width, Packed422 layout)
{
    const bool yuy2 = layout == Packed422::Yuy2;
    const __m128i low = _mm_set1_epi16(0x00ff);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i c0 = split422(s0 + 2 * x, y0 + x, yuy2);
        const __m128i c1 = split422(s1 + 2 * x, y1 + x, yuy2);
        const __m128i uv = _mm_avg_epu8(c0, c1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), _mm_packus_epi16(_mm_and_si128(uv, low), uv));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), _mm_packus_epi16(_mm_srli_epi16(uv, 8), uv));
    }
    return x;
}

void swapRedBlue32(const uint8_t* src, uint8_t* dst, int count)
{
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xff00ff00u));
    const __m128i rb = _mm_set1_epi32(0x00ff00ff);
    for (int i = 0; i < count; i += 4) {
        const __m128i x = loadu(src + 4 * i);
        const __m128i c = _mm_and_si128(x, rb);
        const __m128i swapped = _mm_or_si128(_mm_slli_epi32(c, 16), _mm_srli_epi32(c, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * i), _mm_or_si128(_mm_and_si128(x, keep), swapped));
    }
}

}  // namespace kernels::sse2
