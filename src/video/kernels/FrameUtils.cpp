#include "video/kernels/FrameUtils.h"

#include "video/kernels/CpuFeatures.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace kernels {
namespace {

inline __m128i loadu(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i loadl(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// avg(avg(above, below), row) with avg rounding up, 16 then 8 bytes a step; n a multiple of 8.
void blendRowSse2(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out, long n)
{
    long i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_avg_epu8(_mm_avg_epu8(loadu(above + i), loadu(below + i)), loadu(row + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    if (i < n) {
        const __m128i v = _mm_avg_epu8(_mm_avg_epu8(loadl(above + i), loadl(below + i)), loadl(row + i));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), v);
    }
}

// (row + ((above + below) >> 1)) >> 1 per byte; with skipFourth, byte 3 of each 4-byte pixel is left.
void blendRowPortable(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out, long n,
                      bool skipFourth)
{
    for (long i = 0; i < n; ++i) {
        if (skipFourth && (i & 3) == 3) continue;
        out[i] = static_cast<uint8_t>((row[i] + ((above[i] + below[i]) >> 1)) >> 1);
    }
}

// The same blend on each 10-bit sample of 32-bit words (bits 30-31 are kept from the row).
inline uint32_t blendWord210(uint32_t a, uint32_t r, uint32_t b)
{
    uint32_t out = r & 0xc0000000u;
    for (int k = 0; k < 3; ++k) {
        const uint32_t m = 0x3ffu << (10 * k);
        const uint32_t mean = (((a & m) + (b & m)) >> 1) & m;
        out |= (((r & m) + mean) >> 1) & m;
    }
    return out;
}

void blendRow210Portable(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out, long n)
{
    for (long i = 0; i + 4 <= n; i += 4) {
        uint32_t a, r, b;
        std::memcpy(&a, above + i, 4);
        std::memcpy(&r, row + i, 4);
        std::memcpy(&b, below + i, 4);
        const uint32_t v = blendWord210(a, r, b);
        std::memcpy(out + i, &v, 4);
    }
}

void blendRow210Sse2(const uint8_t* above, const uint8_t* row, const uint8_t* below, uint8_t* out, long n)
{
    long i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = loadu(above + i), r = loadu(row + i), b = loadu(below + i);
        __m128i v = _mm_and_si128(r, _mm_set1_epi32(static_cast<int>(0xc0000000u)));
        for (int k = 0; k < 3; ++k) {
            const __m128i m = _mm_set1_epi32(0x3ff << (10 * k));
            const __m128i mean = _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(_mm_and_si128(a, m), _mm_and_si128(b, m)), 1), m);
            v = _mm_or_si128(v, _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(_mm_and_si128(r, m), mean), 1), m));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    blendRow210Portable(above + i, row + i, below + i, out + i, n - i);
}

}  // namespace

void flipRowsVertically(uint8_t* picture, int pitch, int height)
{
    if (!picture || pitch <= 0 || height < 2) return;
    uint8_t tmp[1024];
    for (int r = 0; r < height / 2; ++r) {
        uint8_t* a = picture + static_cast<long>(r) * pitch;
        uint8_t* b = picture + static_cast<long>(height - 1 - r) * pitch;
        for (int off = 0; off < pitch; off += static_cast<int>(sizeof tmp)) {
            const size_t n = std::min<size_t>(sizeof tmp, static_cast<size_t>(pitch - off));
            std::memcpy(tmp, a + off, n);
            std::memcpy(a + off, b + off, n);
            std::memcpy(b + off, tmp, n);
        }
    }
}

void fillAlphaByte(uint8_t* picture, int width, int height, uint8_t value)
{
    if (!picture || width <= 0 || height <= 0) return;
    const long count = static_cast<long>(width) * height;
    for (long i = 0; i < count; ++i) picture[4 * i + 3] = value;
}

void deinterlaceBlend(const uint8_t* src, int width, int height, int bitsPerPixel, int pitch, uint8_t* dst)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    long rowBytes;
    if (bitsPerPixel == 20)
        rowBytes = static_cast<long>((width + 5) / 6) * 16;
    else if (bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32)
        rowBytes = static_cast<long>(width) * bitsPerPixel / 8;
    else
        return;
    if (rowBytes > pitch) return;
    std::memcpy(dst, src, static_cast<size_t>(rowBytes));
    if (height == 1) return;
    const long last = static_cast<long>(height - 1) * pitch;
    std::memcpy(dst + last, src + last, static_cast<size_t>(rowBytes));
    const bool simd = simdEnabled();
    for (int r = 1; r + 1 < height; ++r) {
        const uint8_t* row = src + static_cast<long>(r) * pitch;
        uint8_t* out = dst + static_cast<long>(r) * pitch;
        if (bitsPerPixel == 20) {
            if (simd)
                blendRow210Sse2(row - pitch, row, row + pitch, out, rowBytes);
            else
                blendRow210Portable(row - pitch, row, row + pitch, out, rowBytes);
        } else if (simd && rowBytes % 8 == 0) {
            blendRowSse2(row - pitch, row, row + pitch, out, rowBytes);
        } else {
            blendRowPortable(row - pitch, row, row + pitch, out, rowBytes, bitsPerPixel == 32);
        }
    }
}

namespace {

void expandRun(const uint8_t* s, long count, uint8_t* d)
{
    for (long i = 0; i + 1 < count; ++i) std::memcpy(d + 4 * i, s + 3 * i, 4);
    if (count > 0) std::memcpy(d + 4 * (count - 1), s + 3 * (count - 1), 3);
}

}  // namespace

void expandRowsRgb24ToRgb32(const uint8_t* src, int srcPitch, int width, int height, uint8_t* dst, int dstPitch)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    for (int r = 0; r < height; ++r)
        expandRun(src + static_cast<long>(r) * srcPitch, width, dst + static_cast<long>(r) * dstPitch);
}

void expandRgb24ToRgb32(const uint8_t* src, int width, int height, uint8_t* dst)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    expandRun(src, static_cast<long>(width) * height, dst);
}

namespace {
// How far ahead of the copy the source is fetched: a few pages, so that the lines of each page
// are on their way before the copy reaches it (the processor's own prefetcher stops at the end of
// a page, and the frame file's pages are small ones).
constexpr std::size_t kFetchAhead = 8192;
}  // namespace

void copyStreaming(void* to, const void* from, std::size_t bytes)
{
    if (bytes < kStreamingCopyMinBytes) {
        if (bytes)
            std::memcpy(to, from, bytes);
        return;
    }
    auto* d = static_cast<uint8_t*>(to);
    const auto* s = static_cast<const uint8_t*>(from);
    // Streaming stores go to whole 16-byte units of the destination: the head up to the first.
    const std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(d) & 15)) & 15;
    std::memcpy(d, s, head);
    d += head;
    s += head;
    bytes -= head;
    const std::size_t body = bytes & ~std::size_t(63);
    for (std::size_t i = 0; i < body; i += 64) {
        if (i + kFetchAhead < bytes)
            _mm_prefetch(reinterpret_cast<const char*>(s + i + kFetchAhead), _MM_HINT_T0);
        const __m128i a = loadu(s + i), b = loadu(s + i + 16), c = loadu(s + i + 32), e = loadu(s + i + 48);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), a);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
        _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 48), e);
    }
    // The streamed bytes are in memory before whatever hands the picture to another thread.
    _mm_sfence();
    std::memcpy(d + body, s + body, bytes - body);
}

}  // namespace kernels
