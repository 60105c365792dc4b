#include "video/kernels/ColorConvertAvx2.h"

#include <immintrin.h>

namespace kernels::avx2 {
namespace {

inline __m256i loadu(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline __m128i loadl(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// The faster arithmetic of the YUV -> RGB32 kernels, 6 fractional bits in 16-bit lanes: with
// C = Y - 16, D = U - 128 and E = V - 128 each channel is (74.5 C + a D + b E + rounding) >> 6,
// the portable coefficients divided by 4 (rounded where they are not whole) and the portable
// rounding term divided by 4, saturated to 0..255. 74.5 C comes from the high half of
// (Y * 257) * 18998. Within a step of the portable bytes for every sample of both coefficient
// sets and both rounding terms.
//
// The chroma terms are one byte multiply-add each: the weights as unsigned bytes against the
// pixel's (D, E) pair as signed bytes, green's weights positive and its term subtracted.
struct FastCoeffs {
    __m256i b, g, r;   // (D, E) weight byte pairs of each channel
    __m256i lumaBias;  // 74.5 x 16 less the rounding term
};

inline __m256i weights(int d, int e) { return _mm256_set1_epi16(static_cast<short>((e << 8) | d)); }

inline FastCoeffs fastCoeffs(bool hd, int rounding)
{
    // Standard definition 516, 100, 208, 409; high definition 539, 54, 136, 457 (quartered).
    const __m256i bias = _mm256_set1_epi16(static_cast<short>(74 * 16 + 8 - rounding / 4));
    return hd ? FastCoeffs{weights(135, 0), weights(14, 34), weights(0, 114), bias}
              : FastCoeffs{weights(129, 0), weights(25, 52), weights(0, 102), bias};
}

// The three chroma terms of sixteen pixels from their (U, V) byte pairs.
struct ChromaTerms {
    __m256i b, g, r;
};

inline ChromaTerms chromaTerms(__m256i uvPairs, const FastCoeffs& k)
{
    const __m256i de = _mm256_xor_si256(uvPairs, _mm256_set1_epi8(static_cast<char>(0x80)));   // D, E as signed bytes
    return {_mm256_maddubs_epi16(k.b, de), _mm256_maddubs_epi16(k.g, de), _mm256_maddubs_epi16(k.r, de)};
}

// Sixteen pixels from yy (each luma sample in both bytes of its 16-bit lane) and their chroma
// terms, ordered pixels 0..3, 8..11 | 4..7, 12..15; stores 64 bytes in pixel order.
inline void toBgraFast(__m256i yy, const ChromaTerms& c, const FastCoeffs& k, uint8_t* d)
{
    const __m256i t = _mm256_sub_epi16(_mm256_mulhi_epu16(yy, _mm256_set1_epi16(18998)), k.lumaBias);
    const __m256i b = _mm256_srai_epi16(_mm256_adds_epi16(t, c.b), 6);
    const __m256i g = _mm256_srai_epi16(_mm256_subs_epi16(t, c.g), 6);
    const __m256i r = _mm256_srai_epi16(_mm256_adds_epi16(t, c.r), 6);
    // The packs saturate to 0..255: B and R bytes, G and 255 bytes, then interleaved to B G, R A.
    const __m256i br = _mm256_packus_epi16(b, r);
    const __m256i ga = _mm256_packus_epi16(g, _mm256_set1_epi16(255));
    const __m256i bg = _mm256_unpacklo_epi8(br, ga), ra = _mm256_unpackhi_epi8(br, ga);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_unpacklo_epi16(bg, ra));        // pixels 0..3 | 4..7
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 32), _mm256_unpackhi_epi16(bg, ra));   // pixels 8..11 | 12..15
}

template <bool Uyvy>
void packedRowsToBgra(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstPitch, bool hd)
{
    const FastCoeffs k = fastCoeffs(hd, 256);
    // Within each lane of four pairs: each luma byte into both bytes of its 16-bit lane, and each
    // pair's U, V bytes into the lanes of both its pixels.
    const __m256i yy = Uyvy ? _mm256_setr_epi8(1, 1, 3, 3, 5, 5, 7, 7, 9, 9, 11, 11, 13, 13, 15, 15, 1, 1, 3, 3, 5, 5, 7, 7,
                                               9, 9, 11, 11, 13, 13, 15, 15)
                            : _mm256_setr_epi8(0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 0, 0, 2, 2, 4, 4, 6, 6,
                                               8, 8, 10, 10, 12, 12, 14, 14);
    const __m256i uv = Uyvy ? _mm256_setr_epi8(0, 2, 0, 2, 4, 6, 4, 6, 8, 10, 8, 10, 12, 14, 12, 14, 0, 2, 0, 2, 4, 6, 4, 6,
                                               8, 10, 8, 10, 12, 14, 12, 14)
                            : _mm256_setr_epi8(1, 3, 1, 3, 5, 7, 5, 7, 9, 11, 9, 11, 13, 15, 13, 15, 1, 3, 1, 3, 5, 7, 5, 7,
                                               9, 11, 9, 11, 13, 15, 13, 15);
    auto sixteen = [&](const uint8_t* s, uint8_t* d) {
        // Quarters 0, 2 | 1, 3, so that the stores need no lane crossing.
        const __m256i px = _mm256_permute4x64_epi64(loadu(s), _MM_SHUFFLE(3, 1, 2, 0));
        toBgraFast(_mm256_shuffle_epi8(px, yy), chromaTerms(_mm256_shuffle_epi8(px, uv), k), k, d);
    };
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * srcPitch;
        uint8_t* d = dst + static_cast<long>(row) * dstPitch;
        int x = 0;
        for (; x + 32 <= width; x += 32) {
            sixteen(s + 2 * x, d + 4 * x);
            sixteen(s + 2 * x + 32, d + 4 * x + 64);
        }
        if (x < width) sixteen(s + 2 * x, d + 4 * x);
    }
}

}  // namespace

void packed422ToRgb32(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstPitch,
                      sse2::Packed422 layout, bool hd)
{
    if (layout == sse2::Packed422::Uyvy)
        packedRowsToBgra<true>(src, width, height, srcPitch, dst, dstPitch, hd);
    else
        packedRowsToBgra<false>(src, width, height, srcPitch, dst, dstPitch, hd);
}

namespace {

// Thirty-two pixels of one 4:2:2 row: luma to y, the sixteen chroma pairs returned in order.
inline __m256i split422(const uint8_t* s, uint8_t* y, bool yuy2)
{
    const __m256i low = _mm256_set1_epi16(0x00ff);
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32));
    // The packs work per 128-bit half; the permute puts the quarters back in order.
    const __m256i evens = _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_and_si256(a, low), _mm256_and_si256(b, low)),
                                                   _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i odds = _mm256_permute4x64_epi64(_mm256_packus_epi16(_mm256_srli_epi16(a, 8), _mm256_srli_epi16(b, 8)),
                                                  _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(y), yuy2 ? evens : odds);
    return yuy2 ? odds : evens;
}

inline __m128i packLanes(__m256i words)
{
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), _MM_SHUFFLE(3, 1, 2, 0));
    return _mm256_castsi256_si128(bytes);
}

}  // namespace

int packed422RowPairToI420(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                           int width, sse2::Packed422 layout)
{
    const bool yuy2 = layout == sse2::Packed422::Yuy2;
    const __m256i low = _mm256_set1_epi16(0x00ff);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i c0 = split422(s0 + 2 * x, y0 + x, yuy2);
        const __m256i c1 = split422(s1 + 2 * x, y1 + x, yuy2);
        const __m256i uv = _mm256_avg_epu8(c0, c1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2), packLanes(_mm256_and_si256(uv, low)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2), packLanes(_mm256_srli_epi16(uv, 8)));
    }
    return x;
}

void i420ToRgb32(const uint8_t* yp, const uint8_t* up, const uint8_t* vp, int yPitch, int uPitch, int vPitch,
                 uint8_t* dst, int width, int height, int dstPitch)
{
    const FastCoeffs k = fastCoeffs(false, 128);
    // Sixteen pixels in the order 0..3, 8..11 | 4..7, 12..15: their luma bytes doubled into 16-bit
    // lanes, and their U, V pairs (pairs 0, 0, 1, 1, 4, 4, 5, 5 | 2, 2, 3, 3, 6, 6, 7, 7).
    const __m256i yy = _mm256_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, 8, 8, 9, 9, 10, 10, 11, 11, 4, 4, 5, 5, 6, 6, 7, 7, 12, 12,
                                        13, 13, 14, 14, 15, 15);
    const __m256i uv = _mm256_setr_epi8(0, 1, 0, 1, 2, 3, 2, 3, 8, 9, 8, 9, 10, 11, 10, 11, 4, 5, 4, 5, 6, 7, 6, 7, 12, 13,
                                        12, 13, 14, 15, 14, 15);
    auto luma = [&](const uint8_t* p) {
        return _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))), yy);
    };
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
            // One set of chroma terms serves both rows of the pair.
            const __m128i pairs = _mm_unpacklo_epi8(loadl(us + x / 2), loadl(vs + x / 2));
            const ChromaTerms c = chromaTerms(_mm256_shuffle_epi8(_mm256_broadcastsi128_si256(pairs), uv), k);
            toBgraFast(luma(y0 + x), c, k, d0 + 4 * x);
            if (row1 != row) toBgraFast(luma(y1 + x), c, k, d1 + 4 * x);
        }
    }
}

}  // namespace kernels::avx2

namespace kernels::avx2 {
namespace {

// Weighted sums w0 B + w1 G + w2 R of eight 4-byte pixels of each of two registers, as 16-bit
// lanes in the order p0 pixels 0..3, p1 pixels 0..3 | p0 pixels 4..7, p1 pixels 4..7. The
// byte products are summed in pairs (B, G) and (R, X) and then the pairs, all exactly: no partial
// sum leaves 16 signed bits for the weights used here.
inline __m256i weighted(__m256i p0, __m256i p1, __m256i weights)
{
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i s0 = _mm256_madd_epi16(_mm256_maddubs_epi16(p0, weights), ones);
    const __m256i s1 = _mm256_madd_epi16(_mm256_maddubs_epi16(p1, weights), ones);
    return _mm256_packs_epi32(s0, s1);
}

inline __m256i bgrx(int b, int g, int r)
{
    return _mm256_set1_epi32(static_cast<int>(static_cast<uint8_t>(b) | static_cast<uint8_t>(g) << 8 |
                                              static_cast<uint32_t>(static_cast<uint8_t>(r)) << 16));
}

// Y = ((33 R + 64 G + 13 B) >> 7) + 16.
inline __m256i luma(__m256i p0, __m256i p1)
{
    return _mm256_add_epi16(_mm256_srli_epi16(weighted(p0, p1, bgrx(13, 64, 33)), 7), _mm256_set1_epi16(16));
}

// 32 luma bytes of 32 pixels, in order.
inline __m256i luma32(const uint8_t* s)
{
    const __m256i a = luma(loadu(s), loadu(s + 32));
    const __m256i b = luma(loadu(s + 64), loadu(s + 96));
    return _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

// Block means of 8 pixels of two rows a step: [blocks 0 1 4 5 | 2 3 6 7] of the 16 pixels at s0, s1.
inline __m256i blockMeans(const uint8_t* s0, const uint8_t* s1)
{
    const __m256 a = _mm256_castsi256_ps(_mm256_avg_epu8(loadu(s0), loadu(s1)));
    const __m256 b = _mm256_castsi256_ps(_mm256_avg_epu8(loadu(s0 + 32), loadu(s1 + 32)));
    const __m256i even = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i odd = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm256_avg_epu8(even, odd);
}

// 16 chroma bytes, in block order, from the 16-bit values of blocks [0 1 4 5 8 9 12 13 | 2 3 6 7 10 11 14 15].
inline __m128i orderChroma(__m256i c16)
{
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(c16, c16), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i low = _mm256_castsi256_si128(packed);
    return _mm_unpacklo_epi16(low, _mm_srli_si128(low, 8));
}

}  // namespace

int rgb32LumaRow(const uint8_t* src, uint8_t* y, int width)
{
    int x = 0;
    for (; x + 32 <= width; x += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(y + x), luma32(src + 4 * x));
    return x;
}

int rgb32RowPairToI420(const uint8_t* row0, const uint8_t* row1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                       int width)
{
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const uint8_t* a = row0 + 4 * x;
        const uint8_t* b = row1 + 4 * x;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y0 + x), luma32(a));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(y1 + x), luma32(b));
        const __m256i m0 = blockMeans(a, b), m1 = blockMeans(a + 64, b + 64);
        const __m256i c128 = _mm256_set1_epi16(128);
        const __m256i uu = weighted(m0, m1, bgrx(112, -74, -38));   // 112 B - 74 G - 38 R
        const __m256i vv = weighted(m0, m1, bgrx(-18, -94, 112));   // 112 R - 94 G - 18 B
        _mm_storeu_si128(reinterpret_cast<__m128i*>(u + x / 2), orderChroma(_mm256_add_epi16(_mm256_srai_epi16(uu, 8), c128)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(v + x / 2), orderChroma(_mm256_add_epi16(_mm256_srai_epi16(vv, 8), c128)));
    }
    return x;
}

}  // namespace kernels::avx2
