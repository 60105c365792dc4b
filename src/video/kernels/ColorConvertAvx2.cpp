#include "video/kernels/ColorConvertAvx2.h"

#include <immintrin.h>

namespace kernels::avx2 {
namespace {

// The SSE2 kernels' split-coefficient sums on sixteen 16-bit lanes (see ColorConvertSse2.cpp).
struct Coeffs {
    __m256i rounding, bD, gD, gE, rE;
};

inline Coeffs coeffs(bool hd, int rounding)
{
    const kernels::detail::SplitCoefficients& c = hd ? kernels::detail::kSplitHd : kernels::detail::kSplitSd;
    return {_mm256_set1_epi16(static_cast<short>(rounding)), _mm256_set1_epi16(c.bD), _mm256_set1_epi16(c.gD),
            _mm256_set1_epi16(c.gE), _mm256_set1_epi16(c.rE)};
}

// Sixteen pixels in order from y, u, v lanes in order; stores 64 bytes.
inline void yuvToBgra(__m256i y, __m256i u, __m256i v, const Coeffs& k, uint8_t* d)
{
    const __m256i c = _mm256_sub_epi16(y, _mm256_set1_epi16(16));
    const __m256i dd = _mm256_sub_epi16(u, _mm256_set1_epi16(128));
    const __m256i e = _mm256_sub_epi16(v, _mm256_set1_epi16(128));
    const __m256i base = _mm256_add_epi16(_mm256_mullo_epi16(c, _mm256_set1_epi16(42)), k.rounding);
    const __m256i bx = _mm256_srai_epi16(_mm256_add_epi16(base, _mm256_mullo_epi16(dd, k.bD)), 8);
    const __m256i gx = _mm256_srai_epi16(
        _mm256_add_epi16(_mm256_add_epi16(base, _mm256_mullo_epi16(dd, k.gD)), _mm256_mullo_epi16(e, k.gE)), 8);
    const __m256i rx = _mm256_srai_epi16(_mm256_add_epi16(base, _mm256_mullo_epi16(e, k.rE)), 8);
    const __m256i b = _mm256_add_epi16(_mm256_add_epi16(c, _mm256_add_epi16(dd, dd)), bx);
    const __m256i g = _mm256_add_epi16(_mm256_sub_epi16(c, e), gx);
    const __m256i r = _mm256_add_epi16(_mm256_add_epi16(c, _mm256_add_epi16(e, e)), rx);
    // Within each 128-bit lane: B/G and R/A bytes interleaved, then pixels 0..3 and 4..7 of the lane.
    const __m256i bg8 = _mm256_packus_epi16(b, g);
    const __m256i ra8 = _mm256_packus_epi16(r, _mm256_set1_epi16(255));
    const __m256i bg = _mm256_unpacklo_epi8(bg8, _mm256_srli_si256(bg8, 8));
    const __m256i ra = _mm256_unpacklo_epi8(ra8, _mm256_srli_si256(ra8, 8));
    const __m256i lo = _mm256_unpacklo_epi16(bg, ra);   // pixels 0..3 | 8..11
    const __m256i hi = _mm256_unpackhi_epi16(bg, ra);   // pixels 4..7 | 12..15
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
}

inline __m256i loadu(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m128i loadu128(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i loadl(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

void packed422ToRgb32(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstPitch,
                      sse2::Packed422 layout, bool hd)
{
    const Coeffs k = coeffs(hd, 256);
    const __m256i lowBytes = _mm256_set1_epi16(0x00ff);
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * srcPitch;
        uint8_t* d = dst + static_cast<long>(row) * dstPitch;
        for (int x = 0; x < width; x += 16) {
            const __m256i px = loadu(s + 2 * x);
            __m256i y, uv;
            if (layout == sse2::Packed422::Uyvy) {
                y = _mm256_srli_epi16(px, 8);
                uv = _mm256_and_si256(px, lowBytes);
            } else {
                y = _mm256_and_si256(px, lowBytes);
                uv = _mm256_srli_epi16(px, 8);
            }
            const __m256i u = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(uv, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
            const __m256i v = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(uv, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
            yuvToBgra(y, u, v, k, d + 4 * x);
        }
    }
}

void i420ToRgb32(const uint8_t* yp, const uint8_t* up, const uint8_t* vp, int yPitch, int uPitch, int vPitch,
                 uint8_t* dst, int width, int height, int dstPitch)
{
    const Coeffs k = coeffs(false, 128);
    for (int row = 0; row < height; row += 2) {
        const int row1 = row + 1 < height ? row + 1 : row;
        const int crow = (row >> 1) < height / 2 ? (row >> 1) : height / 2 - 1;
        const uint8_t* y0 = yp + static_cast<long>(row) * yPitch;
        const uint8_t* y1 = yp + static_cast<long>(row1) * yPitch;
        const uint8_t* us = up + static_cast<long>(crow) * uPitch;
        const uint8_t* vs = vp + static_cast<long>(crow) * vPitch;
        uint8_t* d0 = dst + static_cast<long>(row) * dstPitch;
        uint8_t* d1 = dst + static_cast<long>(row1) * dstPitch;
        for (int x = 0; x < width; x += 16) {
            const __m128i u8 = loadl(us + x / 2);
            const __m128i v8 = loadl(vs + x / 2);
            const __m256i u = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(u8, u8));
            const __m256i v = _mm256_cvtepu8_epi16(_mm_unpacklo_epi8(v8, v8));
            yuvToBgra(_mm256_cvtepu8_epi16(loadu128(y0 + x)), u, v, k, d0 + 4 * x);
            if (row1 != row) yuvToBgra(_mm256_cvtepu8_epi16(loadu128(y1 + x)), u, v, k, d1 + 4 * x);
        }
    }
}

}  // namespace kernels::avx2
