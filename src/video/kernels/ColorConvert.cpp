#include "video/kernels/ColorConvert.h"

#include "video/kernels/ColorConvertAvx2.h"
#include "video/kernels/ColorConvertSse2.h"
#include "video/kernels/CpuFeatures.h"

#include <algorithm>
#include <cstring>

namespace kernels {
namespace {

// Portable YUV -> RGB: each channel is clamp((sum + rounding) >> 8) with C = Y - 16, D = U - 128,
// E = V - 128.
struct YuvCoeffs {
    int ub;   // D weight of blue
    int ug;   // D weight of green (subtracted)
    int vg;   // E weight of green (subtracted)
    int vr;   // E weight of red
    int rounding;
};

constexpr YuvCoeffs kSdPlanar{516, 100, 208, 409, 128};
constexpr YuvCoeffs kSdPacked{516, 100, 208, 409, 256};
constexpr YuvCoeffs kHdPacked{539, 54, 136, 457, 256};

inline uint8_t clampByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Writes B, G, R to out[0..2] (or R, G, B when rgbOrder); byte 3 of a 4-byte pixel is left.
inline void yuvPixel(int y, int u, int v, const YuvCoeffs& k, uint8_t* out, bool rgbOrder = false)
{
    const int c = 298 * (y - 16) + k.rounding;
    const int d = u - 128;
    const int e = v - 128;
    const uint8_t b = clampByte((c + k.ub * d) >> 8);
    const uint8_t g = clampByte((c - k.ug * d - k.vg * e) >> 8);
    const uint8_t r = clampByte((c + k.vr * e) >> 8);
    out[0] = rgbOrder ? r : b;
    out[1] = g;
    out[2] = rgbOrder ? b : r;
}

bool validBits(int bits) { return bits == 24 || bits == 32; }

// One row of 4:2:2 pairs; positions of Y0, U, Y1, V in a 4-byte group. An odd width converts the
// first pixel of the last group.
void packed422Row(const uint8_t* s, uint8_t* d, int width, int bpp, int y0, int u, int y1, int v, const YuvCoeffs& k)
{
    int x = 0;
    for (; x + 1 < width; x += 2, s += 4) {
        yuvPixel(s[y0], s[u], s[v], k, d);
        yuvPixel(s[y1], s[u], s[v], k, d + bpp);
        d += 2 * bpp;
    }
    if (x < width) yuvPixel(s[y0], s[u], s[v], k, d);
}

void packed422Portable(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits,
                       int dstPitch, sse2::Packed422 layout, const YuvCoeffs& k)
{
    const int bpp = dstBits / 8;
    const bool uyvy = layout == sse2::Packed422::Uyvy;
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * srcPitch;
        uint8_t* d = dst + static_cast<long>(row) * dstPitch;
        if (uyvy)
            packed422Row(s, d, width, bpp, 1, 0, 3, 2, k);
        else
            packed422Row(s, d, width, bpp, 0, 1, 2, 3, k);
    }
}

// Half size, UYVY byte layout: each output pixel is a 2x2 block (one pair, two rows).
void uyvyHalfPortable(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits,
                      int dstPitch, const YuvCoeffs& k)
{
    const int bpp = dstBits / 8;
    const int outW = width / 2;
    const int outH = height / 2;
    for (int row = 0; row < outH; ++row) {
        const uint8_t* s0 = src + static_cast<long>(2 * row) * srcPitch;
        const uint8_t* s1 = s0 + srcPitch;
        uint8_t* d = dst + static_cast<long>(row) * dstPitch;
        for (int x = 0; x < outW; ++x, s0 += 4, s1 += 4, d += bpp) {
            const int y = (s0[1] + s0[3] + s1[1] + s1[3]) >> 2;
            const int u = (s0[0] + s1[0]) >> 1;
            const int v = (s0[2] + s1[2]) >> 1;
            yuvPixel(y, u, v, k, d);
        }
    }
}

inline int v210Sample(uint32_t word, int index) { return static_cast<int>((word >> (10 * index)) & 0x3ffu) >> 2; }

inline uint32_t loadWord(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

namespace detail {

void unpackV210Group(const uint8_t* g, int n, uint8_t* y, uint8_t* u, uint8_t* v)
{
    static constexpr int kWordsFor[7] = {0, 1, 2, 3, 3, 4, 4};
    uint32_t w[4] = {0, 0, 0, 0};
    for (int i = 0; i < kWordsFor[n]; ++i) w[i] = loadWord(g + 4 * i);
    const int cb[3] = {v210Sample(w[0], 0), v210Sample(w[1], 1), v210Sample(w[2], 2)};
    const int cr[3] = {v210Sample(w[0], 2), v210Sample(w[2], 0), v210Sample(w[3], 1)};
    const int luma[6] = {v210Sample(w[0], 1), v210Sample(w[1], 0), v210Sample(w[1], 2),
                         v210Sample(w[2], 1), v210Sample(w[3], 0), v210Sample(w[3], 2)};
    for (int i = 0; i < n; ++i) {
        y[i] = static_cast<uint8_t>(luma[i]);
        u[i] = static_cast<uint8_t>(cb[i / 2]);
        v[i] = static_cast<uint8_t>(cr[i / 2]);
    }
}

}  // namespace detail

namespace {

void v210Portable(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch)
{
    const int bpp = dstBits / 8;
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * srcPitch;
        uint8_t* d = dst + static_cast<long>(row) * dstPitch;
        for (int x = 0; x < width; x += 6, s += 16) {
            const int n = std::min(6, width - x);
            uint8_t y[6], u[6], v[6];
            detail::unpackV210Group(s, n, y, u, v);
            for (int i = 0; i < n; ++i, d += bpp) yuvPixel(y[i], u[i], v[i], kHdPacked, d);
        }
    }
}

// Portable I420 -> RGB. The chroma planes are (width / 2) x (height / 2); the last column and row of
// an odd-sized picture reuse the last chroma sample; without any chroma the picture is grey.
void i420Portable(const uint8_t* yp, const uint8_t* up, const uint8_t* vp, int yPitch, int uPitch, int vPitch,
                  uint8_t* dst, int width, int height, int dstPitch, int bpp, bool rgbOrder)
{
    const int cw = width / 2;
    const int ch = height / 2;
    for (int row = 0; row < height; ++row) {
        const uint8_t* ys = yp + static_cast<long>(row) * yPitch;
        uint8_t* d = dst + static_cast<long>(row) * dstPitch;
        if (cw == 0 || ch == 0) {
            for (int x = 0; x < width; ++x, d += bpp) yuvPixel(ys[x], 128, 128, kSdPlanar, d, rgbOrder);
            continue;
        }
        const int crow = std::min(row >> 1, ch - 1);
        const uint8_t* us = up + static_cast<long>(crow) * uPitch;
        const uint8_t* vs = vp + static_cast<long>(crow) * vPitch;
        int x = 0;
        for (; x + 1 < width && (x >> 1) < cw; x += 2) {
            const int u = us[x >> 1];
            const int v = vs[x >> 1];
            yuvPixel(ys[x], u, v, kSdPlanar, d, rgbOrder);
            yuvPixel(ys[x + 1], u, v, kSdPlanar, d + bpp, rgbOrder);
            d += 2 * bpp;
        }
        for (; x < width; ++x, d += bpp) yuvPixel(ys[x], us[cw - 1], vs[cw - 1], kSdPlanar, d, rgbOrder);
    }
}

// Portable RGB -> I420: Y per pixel without rounding term; chroma from the truncated means of each
// whole 2x2 block.
void rgbToI420Portable(const uint8_t* src, long pitch, int width, int height, int bpp, bool bottomUp, uint8_t* yp,
                       int yPitch, uint8_t* up, int uPitch, uint8_t* vp, int vPitch)
{
    auto rowAt = [&](int r) { return src + (bottomUp ? height - 1 - r : r) * pitch; };
    for (int r = 0; r < height; ++r) {
        const uint8_t* s = rowAt(r);
        uint8_t* y = yp + static_cast<long>(r) * yPitch;
        for (int x = 0; x < width; ++x, s += bpp) y[x] = static_cast<uint8_t>((66 * s[2] + 129 * s[1] + 25 * s[0] + 4096) >> 8);
    }
    for (int br = 0; br < height / 2; ++br) {
        const uint8_t* s0 = rowAt(2 * br);
        const uint8_t* s1 = rowAt(2 * br + 1);
        uint8_t* u = up + static_cast<long>(br) * uPitch;
        uint8_t* v = vp + static_cast<long>(br) * vPitch;
        for (int bx = 0; bx < width / 2; ++bx, s0 += 2 * bpp, s1 += 2 * bpp) {
            const int b = (s0[0] + s0[bpp] + s1[0] + s1[bpp]) >> 2;
            const int g = (s0[1] + s0[bpp + 1] + s1[1] + s1[bpp + 1]) >> 2;
            const int rr = (s0[2] + s0[bpp + 2] + s1[2] + s1[bpp + 2]) >> 2;
            u[bx] = static_cast<uint8_t>((112 * b - 74 * g - 38 * rr + 32768) >> 8);
            v[bx] = static_cast<uint8_t>((112 * rr - 94 * g - 18 * b + 32768) >> 8);
        }
    }
}

void swapRedBlueRun(const uint8_t* src, uint8_t* dst, long count, int bpp)
{
    for (long i = 0; i < count; ++i, src += bpp, dst += bpp) {
        const uint8_t b = src[0];
        dst[1] = src[1];
        dst[0] = src[2];
        dst[2] = b;
    }
}

}  // namespace

void convertArgb32ToRgb32(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width, int height)
{
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * srcPitch;
        uint8_t* d = dst + static_cast<long>(row) * dstPitch;
        for (int x = 0; x < width; ++x) {
            uint32_t p;
            std::memcpy(&p, s + 4 * x, 4);
            p = __builtin_bswap32(p);
            std::memcpy(d + 4 * x, &p, 4);
        }
    }
}

void convertBgr32ToRgb32(const uint8_t* src, uint8_t* dst, int width, int height, int pitch, int bits)
{
    if (!validBits(bits) || width <= 0 || height <= 0) return;
    const int bpp = bits / 8;
    const bool simd = bits == 32 && simdEnabled() && width % 4 == 0;
    for (int row = 0; row < height; ++row) {
        const uint8_t* s = src + static_cast<long>(row) * pitch;
        uint8_t* d = dst + static_cast<long>(row) * pitch;
        if (simd)
            sse2::swapRedBlue32(s, d, width);
        else
            swapRedBlueRun(s, d, width, bpp);
    }
}

void convertI420ToRgb32(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yPitch, int uPitch, int vPitch,
                        uint8_t* dst, int width, int height, int dstPitch, int dstBits)
{
    if (!validBits(dstBits) || width <= 0 || height <= 0) return;
    if (dstBits == 32 && avx2Enabled() && width % 16 == 0 && height >= 2)
        avx2::i420ToRgb32(y, u, v, yPitch, uPitch, vPitch, dst, width, height, dstPitch);
    else if (simdEnabled() && width % 8 == 0 && height >= 2)
        sse2::i420ToRgb(y, u, v, yPitch, uPitch, vPitch, dst, width, height, dstPitch, dstBits);
    else
        i420Portable(y, u, v, yPitch, uPitch, vPitch, dst, width, height, dstPitch, dstBits / 8, false);
}

namespace {

void convertPacked(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch,
                   sse2::Packed422 layout, bool hd)
{
    if (!validBits(dstBits) || width <= 0 || height <= 0) return;
    if (dstBits == 32 && avx2Enabled() && width % 16 == 0)
        avx2::packed422ToRgb32(src, width, height, srcPitch, dst, dstPitch, layout, hd);
    else if (simdEnabled() && width % 4 == 0)
        sse2::packed422ToRgb(src, width, height, srcPitch, dst, dstBits, dstPitch, layout, hd);
    else
        packed422Portable(src, width, height, srcPitch, dst, dstBits, dstPitch, layout, hd ? kHdPacked : kSdPacked);
}

void convertPackedHalf(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits,
                       int dstPitch, bool hd)
{
    if (!validBits(dstBits) || width < 2 || height < 2) return;
    if (simdEnabled() && width % 4 == 0)
        sse2::packed422ToRgbHalf(src, width, height, srcPitch, dst, dstBits, dstPitch, hd);
    else
        uyvyHalfPortable(src, width, height, srcPitch, dst, dstBits, dstPitch, hd ? kHdPacked : kSdPacked);
}

}  // namespace

void convertUyvyToRgb32(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch)
{
    convertPacked(src, width, height, srcPitch, dst, dstBits, dstPitch, sse2::Packed422::Uyvy, false);
}

void convertUyvyToRgb32Half(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits,
                            int dstPitch)
{
    convertPackedHalf(src, width, height, srcPitch, dst, dstBits, dstPitch, false);
}

void convertHdycToRgb32(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch)
{
    convertPacked(src, width, height, srcPitch, dst, dstBits, dstPitch, sse2::Packed422::Uyvy, true);
}

void convertHdycToRgb32Half(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits,
                            int dstPitch)
{
    convertPackedHalf(src, width, height, srcPitch, dst, dstBits, dstPitch, true);
}

void convertYuy2ToRgb32(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch)
{
    convertPacked(src, width, height, srcPitch, dst, dstBits, dstPitch, sse2::Packed422::Yuy2, false);
}

void convertV210ToRgb32(const uint8_t* src, int width, int height, int srcPitch, uint8_t* dst, int dstBits, int dstPitch)
{
    if (!validBits(dstBits) || width <= 0 || height <= 0) return;
    if (simdEnabled())
        sse2::v210ToRgb(src, width, height, srcPitch, dst, dstBits, dstPitch);
    else
        v210Portable(src, width, height, srcPitch, dst, dstBits, dstPitch);
}

namespace {

// The rest of a row pair from pixel x on (x even); s1 may be s0 and y1 may be y0.
void packed422RowPairTail(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v,
                          int x, int width, bool yuy2)
{
    const int yAt = yuy2 ? 0 : 1, uAt = yuy2 ? 1 : 0, vAt = yuy2 ? 3 : 2;
    for (; x < width; x += 2) {
        const uint8_t* a = s0 + 2 * x;
        const uint8_t* b = s1 + 2 * x;
        y0[x] = a[yAt];
        y1[x] = b[yAt];
        if (x + 1 < width) {
            y0[x + 1] = a[yAt + 2];
            y1[x + 1] = b[yAt + 2];
        }
        u[x / 2] = static_cast<uint8_t>((a[uAt] + b[uAt] + 1) >> 1);
        v[x / 2] = static_cast<uint8_t>((a[vAt] + b[vAt] + 1) >> 1);
    }
}

void packed422ToI420(const uint8_t* src, int srcPitch, uint8_t* y, int yPitch, uint8_t* u, int uPitch, uint8_t* v,
                     int vPitch, int width, int height, sse2::Packed422 layout)
{
    if (!src || !y || !u || !v || width <= 0 || height <= 0) return;
    const bool sse2 = simdEnabled(), avx2 = avx2Enabled();
    for (int row = 0; row < height; row += 2) {
        const uint8_t* s0 = src + static_cast<long>(row) * srcPitch;
        const bool pair = row + 1 < height;
        const uint8_t* s1 = pair ? s0 + srcPitch : s0;
        uint8_t* y0 = y + static_cast<long>(row) * yPitch;
        uint8_t* y1 = pair ? y0 + yPitch : y0;
        uint8_t* ur = u + static_cast<long>(row / 2) * uPitch;
        uint8_t* vr = v + static_cast<long>(row / 2) * vPitch;
        int x = avx2 ? avx2::packed422RowPairToI420(s0, s1, y0, y1, ur, vr, width, layout) : 0;
        if (sse2) x += sse2::packed422RowPairToI420(s0 + 2 * x, s1 + 2 * x, y0 + x, y1 + x, ur + x / 2, vr + x / 2, width - x, layout);
        packed422RowPairTail(s0, s1, y0, y1, ur, vr, x, width, layout == sse2::Packed422::Yuy2);
    }
}

}  // namespace

void convertUyvyToI420(const uint8_t* src, int srcPitch, uint8_t* y, int yPitch, uint8_t* u, int uPitch, uint8_t* v,
                       int vPitch, int width, int height)
{
    packed422ToI420(src, srcPitch, y, yPitch, u, uPitch, v, vPitch, width, height, sse2::Packed422::Uyvy);
}

void convertYuy2ToI420(const uint8_t* src, int srcPitch, uint8_t* y, int yPitch, uint8_t* u, int uPitch, uint8_t* v,
                       int vPitch, int width, int height)
{
    packed422ToI420(src, srcPitch, y, yPitch, u, uPitch, v, vPitch, width, height, sse2::Packed422::Yuy2);
}

void convertRgbToI420Flip(const uint8_t* src, uint8_t* dst, int width, int height, int bits, bool bottomUp)
{
    if (!validBits(bits) || width <= 0 || height <= 0) return;
    const long area = static_cast<long>(width) * height;
    uint8_t* y = dst;
    uint8_t* u = dst + area;
    uint8_t* v = u + area / 4;
    const int bpp = bits / 8;
    if (!simdEnabled())
        rgbToI420Portable(src, static_cast<long>(width) * bpp, width, height, bpp, bottomUp, y, width, u, width / 2, v, width / 2);
    else if (bits == 32 && width % 4 == 0)
        sse2::rgb32x4ToI420(src, width, height, bottomUp, y, u, v);
    else if (bits == 24 && width % 4 == 0)
        sse2::rgb24x4ToI420(src, width, height, bottomUp, y, u, v);
    else
        sse2::rgbBlocksToI420(src, width, height, bpp, bottomUp, y, u, v);
}

void convertBgr24ToI420(const uint8_t* src, int srcWidth, uint8_t* y, int yPitch, uint8_t* u, int uPitch, uint8_t* v,
                        int vPitch, int width, int height)
{
    if (width <= 0 || height <= 0 || srcWidth < width) return;
    rgbToI420Portable(src, static_cast<long>(srcWidth) * 3, width, height, 3, false, y, yPitch, u, uPitch, v, vPitch);
}

void convertBgr32ToI420(const uint8_t* src, int srcWidth, uint8_t* y, int yPitch, uint8_t* u, int uPitch, uint8_t* v,
                        int vPitch, int width, int height)
{
    if (width <= 0 || height <= 0 || srcWidth < width) return;
    rgbToI420Portable(src, static_cast<long>(srcWidth) * 4, width, height, 4, false, y, yPitch, u, uPitch, v, vPitch);
}

void convertBgr24ToI420BottomUp(const uint8_t* src, int srcWidth, uint8_t* y, int yPitch, uint8_t* u, int uPitch,
                                uint8_t* v, int vPitch, int width, int height)
{
    if (width <= 0 || height <= 0 || srcWidth < width) return;
    rgbToI420Portable(src, static_cast<long>(srcWidth) * 3, width, height, 3, true, y, yPitch, u, uPitch, v, vPitch);
}

void convertBgr32ToI420BottomUp(const uint8_t* src, int srcWidth, uint8_t* y, int yPitch, uint8_t* u, int uPitch,
                                uint8_t* v, int vPitch, int width, int height)
{
    if (width <= 0 || height <= 0 || srcWidth < width) return;
    rgbToI420Portable(src, static_cast<long>(srcWidth) * 4, width, height, 4, true, y, yPitch, u, uPitch, v, vPitch);
}

void convertI420ToRgb24(const uint8_t* y, const uint8_t* u, const uint8_t* v, int yPitch, int uPitch, int vPitch,
                        uint8_t* dst, int width, int height, int dstPitch)
{
    if (width <= 0 || height <= 0) return;
    i420Portable(y, u, v, yPitch, uPitch, vPitch, dst, width, height, dstPitch, 3, true);
}

void swapRedBlueRows(uint8_t* buffer, int width, int height, int pitch, int bits)
{
    if (!validBits(bits) || width <= 0 || height <= 0) return;
    const int bpp = bits / 8;
    if (pitch == 0 || pitch == width * bpp) {
        const long count = static_cast<long>(width) * height;
        if (bits == 32 && simdEnabled() && width % 4 == 0 && count <= 0x7fffffffL)
            sse2::swapRedBlue32(buffer, buffer, static_cast<int>(count));
        else
            swapRedBlueRun(buffer, buffer, count, bpp);
        return;
    }
    for (int row = 0; row < height; ++row) swapRedBlueRun(buffer + static_cast<long>(row) * pitch, buffer + static_cast<long>(row) * pitch, width, bpp);
}

void expandRgb24ToRgb32InPlace(uint8_t* buffer, int width, int height)
{
    if (!buffer || width <= 0 || height <= 0) return;
    const long count = static_cast<long>(width) * height;
    // From the last pixel backwards, so no source pixel is overwritten before it is read. Byte 3
    // takes the byte that followed the source pixel (the last pixel has none: it gets 0).
    for (long i = count - 1; i >= 0; --i) {
        const uint8_t* s = buffer + 3 * i;
        const uint8_t next = i + 1 < count ? s[3] : 0;
        uint8_t px[4] = {s[0], s[1], s[2], next};
        std::memcpy(buffer + 4 * i, px, 4);
    }
}

void packRgb32ToRgb24(const uint8_t* src, int width, int height, uint8_t* dst)
{
    if (!src || !dst || width <= 0 || height <= 0) return;
    const long count = static_cast<long>(width) * height;
    for (long i = 0; i < count; ++i) std::memcpy(dst + 3 * i, src + 4 * i, 3);
}

}  // namespace kernels
