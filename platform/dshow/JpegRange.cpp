#include "platform/dshow/JpegRange.h"

#include <emmintrin.h>

namespace jpegrange {
namespace {

// video = round((scale * full + offset) / 255): luma 16 + full * 219 / 255, chroma
// 128 + (full - 128) * 224 / 255. Every term stays below 2^16.
struct Mapping {
    std::uint16_t scale, offset;
};
constexpr Mapping mappingOf(Plane plane) { return plane == Plane::Luma ? Mapping{219, 16 * 255} : Mapping{224, 31 * 128}; }

// Division by 255 rounded to nearest, exact for every sum here: t = x + 128, (t + (t >> 8)) >> 8.
inline std::uint8_t mapSample(Mapping m, unsigned full)
{
    const unsigned t = m.scale * full + m.offset + 128;
    return std::uint8_t((t + (t >> 8)) >> 8);
}

inline __m128i mapHalf(__m128i samples, __m128i scale, __m128i bias)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(samples, scale), bias);
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

} // namespace

void rowPortable(Plane plane, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* dst, std::size_t n)
{
    const Mapping m = mappingOf(plane);
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = mapSample(m, (unsigned(a[i]) + b[i] + 1) >> 1);
}

void rowSse2(Plane plane, const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* dst, std::size_t n)
{
    const Mapping m = mappingOf(plane);
    const __m128i scale = _mm_set1_epi16(short(m.scale));
    const __m128i bias = _mm_set1_epi16(short(m.offset + 128));
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i mean = _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
        const __m128i lo = mapHalf(_mm_unpacklo_epi8(mean, zero), scale, bias);
        const __m128i hi = mapHalf(_mm_unpackhi_epi8(mean, zero), scale, bias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
    rowPortable(plane, a + i, b + i, dst + i, n - i);
}

void toI420(const Picture& in, int width, int height, std::uint8_t* out, int stride, bool simd)
{
    if (width <= 0 || height <= 0)
        return;
    const auto row = simd ? rowSse2 : rowPortable;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = in.planes[0] + std::ptrdiff_t(in.pitches[0]) * y;
        row(Plane::Luma, src, src, out + std::size_t(stride) * std::size_t(y), std::size_t(width));
    }
    const std::size_t chromaWidth = std::size_t(width + 1) / 2;
    const int chromaHeight = (height + 1) / 2;
    std::uint8_t* dst = out + std::size_t(stride) * std::size_t(height);
    for (int p = 1; p <= 2; ++p)
        for (int y = 0; y < chromaHeight; ++y, dst += chromaWidth) {
            // 4:2:2 has a chroma row per picture row: rows 2y and 2y + 1 (the last one alone
            // when the height is odd) make one.
            const int first = in.chroma422 ? 2 * y : y;
            const int second = in.chroma422 && first + 1 < height ? first + 1 : first;
            const std::uint8_t* a = in.planes[p] + std::ptrdiff_t(in.pitches[p]) * first;
            const std::uint8_t* b = in.planes[p] + std::ptrdiff_t(in.pitches[p]) * second;
            row(Plane::Chroma, a, b, dst, chromaWidth);
        }
}

} // namespace jpegrange
