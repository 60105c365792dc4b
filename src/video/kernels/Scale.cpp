#include "video/kernels/Scale.h"

#include "video/kernels/CpuFeatures.h"
#include "video/kernels/Drawing.h"
#include "video/kernels/ScaleKernels.h"

#include <algorithm>
#include <cstring>

namespace kernels {
namespace scale {

int stepFor(int rectSize, int dstSize, int taps)
{
    return static_cast<int>((static_cast<int64_t>(rectSize - (taps - 1)) << 16) / dstSize);
}

void nearest(const Plane& p)
{
    const int stepX = stepFor(p.rectWidth, p.dstWidth, 1);
    const int stepY = stepFor(p.rectHeight, p.dstHeight, 1);
    for (int i = 0; i < p.dstHeight; ++i) {
        const uint8_t* s = p.src + static_cast<long>((static_cast<int64_t>(i) * stepY) >> 16) * p.srcPitch;
        uint8_t* d = p.dst + static_cast<long>(i) * p.dstPitch;
        int64_t pos = 0;
        switch (p.bpp) {
        case 4:
            for (int j = 0; j < p.dstWidth; ++j, pos += stepX) std::memcpy(d + 4 * j, s + 4 * (pos >> 16), 4);
            break;
        case 3:
            for (int j = 0; j < p.dstWidth; ++j, pos += stepX) std::memcpy(d + 3 * j, s + 3 * (pos >> 16), 3);
            break;
        default:
            for (int j = 0; j < p.dstWidth; ++j, pos += stepX) d[j] = s[pos >> 16];
            break;
        }
    }
}

namespace {

// Colour channels a filter computes: all of a 1- or 3-byte pixel, bytes 0 to 2 of a 4-byte one.
inline int channels(int bpp) { return bpp == 4 ? 3 : bpp; }

void bilinear(const Plane& p)
{
    const int stepX = stepFor(p.rectWidth, p.dstWidth, 2);
    const int stepY = stepFor(p.rectHeight, p.dstHeight, 2);
    const int bpp = p.bpp;
    const int nc = channels(bpp);
    for (int i = 0; i < p.dstHeight; ++i) {
        const int64_t py = static_cast<int64_t>(i) * stepY;
        const int fy = static_cast<int>((py >> 8) & 255);
        const uint8_t* r0 = p.src + static_cast<long>(py >> 16) * p.srcPitch;
        const uint8_t* r1 = r0 + p.srcPitch;
        uint8_t* d = p.dst + static_cast<long>(i) * p.dstPitch;
        for (int j = 0; j < p.dstWidth; ++j, d += bpp) {
            const int64_t px = static_cast<int64_t>(j) * stepX;
            const int fx = static_cast<int>((px >> 8) & 255);
            const long x0 = (px >> 16) * bpp;
            const int wTL = (256 - fx) * (256 - fy), wTR = fx * (256 - fy), wBL = (256 - fx) * fy, wBR = fx * fy;
            for (int c = 0; c < nc; ++c) {
                const uint32_t v = static_cast<uint32_t>(r0[x0 + c] * wTL + r0[x0 + bpp + c] * wTR +
                                                         r1[x0 + c] * wBL + r1[x0 + bpp + c] * wBR);
                d[c] = static_cast<uint8_t>(v >> 16);
            }
        }
    }
}

void threeTap(const Plane& p)
{
    const int stepX = stepFor(p.rectWidth, p.dstWidth, 3);
    const int stepY = stepFor(p.rectHeight, p.dstHeight, 3);
    const int bpp = p.bpp;
    const int nc = channels(bpp);
    for (int i = 0; i < p.dstHeight; ++i) {
        const int64_t py = static_cast<int64_t>(i) * stepY;
        const int fy = static_cast<int>((py >> 8) & 255);
        const int wy[3] = {256 - fy, 256, fy};
        const uint8_t* r0 = p.src + static_cast<long>(py >> 16) * p.srcPitch;
        uint8_t* d = p.dst + static_cast<long>(i) * p.dstPitch;
        for (int j = 0; j < p.dstWidth; ++j, d += bpp) {
            const int64_t px = static_cast<int64_t>(j) * stepX;
            const int fx = static_cast<int>((px >> 8) & 255);
            const int wx[3] = {256 - fx, 256, fx};
            const long x0 = (px >> 16) * bpp;
            for (int c = 0; c < nc; ++c) {
                uint32_t sum = 0;
                for (int r = 0; r < 3; ++r) {
                    const uint8_t* s = r0 + static_cast<long>(r) * p.srcPitch + x0 + c;
                    sum += static_cast<uint32_t>(wy[r] * (s[0] * wx[0] + s[bpp] * wx[1] + s[2 * bpp] * wx[2]));
                }
                d[c] = static_cast<uint8_t>(sum >> 18);
            }
        }
    }
}

}  // namespace

// The four-tap weights sum to 256 in each direction and each pass rounds, so flat areas keep
// their value exactly.
uint8_t fourTapPass(int p0, int p1, int p2, int p3, int f)
{
    const int v = ((p0 * (256 - f) + p3 * f) >> 2) + (p1 + p2) * 96;
    return static_cast<uint8_t>((v + 128) >> 8);
}

namespace {

void fourTap(const Plane& p)
{
    const int stepX = stepFor(p.rectWidth, p.dstWidth, 4);
    const int stepY = stepFor(p.rectHeight, p.dstHeight, 4);
    const int bpp = p.bpp;
    const int nc = channels(bpp);
    const long sp = p.srcPitch;
    for (int i = 0; i < p.dstHeight; ++i) {
        const int64_t py = static_cast<int64_t>(i) * stepY;
        const int fy = static_cast<int>((py >> 8) & 255);
        const uint8_t* r0 = p.src + static_cast<long>(py >> 16) * sp;
        uint8_t* d = p.dst + static_cast<long>(i) * p.dstPitch;
        for (int j = 0; j < p.dstWidth; ++j, d += bpp) {
            const int64_t px = static_cast<int64_t>(j) * stepX;
            const int fx = static_cast<int>((px >> 8) & 255);
            const long x0 = (px >> 16) * bpp;
            for (int c = 0; c < nc; ++c) {
                uint8_t col[4];
                for (int k = 0; k < 4; ++k) {
                    const uint8_t* s = r0 + x0 + k * bpp + c;
                    col[k] = fourTapPass(s[0], s[sp], s[2 * sp], s[3 * sp], fy);
                }
                d[c] = fourTapPass(col[0], col[1], col[2], col[3], fx);
            }
        }
    }
}

}  // namespace

void filterPortable(const Plane& p, int taps)
{
    switch (taps) {
    case 2: bilinear(p); break;
    case 3: threeTap(p); break;
    case 4: fourTap(p); break;
    default: nearest(p); break;
    }
}

}  // namespace scale

namespace {

int tapsOf(ScaleFilter f)
{
    switch (f) {
    case ScaleFilter::Bilinear: return 2;
    case ScaleFilter::ThreeTap: return 3;
    case ScaleFilter::FourTap: return 4;
    default: return 1;
    }
}

// One plane with one filter; a rectangle too small for the filter's taps falls back to nearest.
void runPlane(const scale::Plane& p, ScaleFilter filter, bool simd)
{
    if (p.rectWidth <= 0 || p.rectHeight <= 0 || p.dstWidth <= 0 || p.dstHeight <= 0) return;
    const int taps = tapsOf(filter);
    if (taps == 1 || p.rectWidth < taps || p.rectHeight < taps) {
        scale::nearest(p);
        return;
    }
    if (simd)
        scale::filterSse2(p, taps);
    else
        scale::filterPortable(p, taps);
}

bool rectInside(int srcWidth, int srcHeight, int x, int y, int w, int h)
{
    return x >= 0 && y >= 0 && w > 0 && h > 0 && w <= srcWidth - x && h <= srcHeight - y;
}

void scaleWith(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, int rx, int ry, int rw, int rh,
               uint8_t* dst, int dw, int dh, int dstPitch, int bits, ScaleFilter filter)
{
    if (filter == ScaleFilter::None || !src || !dst || dw <= 0 || dh <= 0) return;
    if (!rectInside(srcWidth, srcHeight, rx, ry, rw, rh)) return;
    if (bits == 24 || bits == 32) {
        const int bpp = bits / 8;
        const scale::Plane p{src + static_cast<long>(ry) * srcPitch + static_cast<long>(rx) * bpp, srcPitch, rw, rh, dst,
                             dw, dh, dstPitch, bpp};
        runPlane(p, filter, simdEnabled());
        return;
    }
    if (bits != 12) return;
    // Planar 4:2:0: luma with the rectangle, chroma with its halves, each a plane of 1-byte samples.
    const bool simd = simdEnabled();
    const scale::Plane luma{src + static_cast<long>(ry) * srcPitch + rx, srcPitch, rw, rh, dst, dw, dh, dstPitch, 1};
    runPlane(luma, filter, simd);
    const int scp = srcPitch / 2, dcp = dstPitch / 2;
    const uint8_t* su = src + static_cast<long>(srcPitch) * srcHeight;
    const uint8_t* sv = su + static_cast<long>(scp) * (srcHeight / 2);
    uint8_t* du = dst + static_cast<long>(dstPitch) * dh;
    uint8_t* dv = du + static_cast<long>(dcp) * (dh / 2);
    const long off = static_cast<long>(ry / 2) * scp + rx / 2;
    if (filter == ScaleFilter::Nearest) {
        // Each 2x2 luma block takes one chroma sample at half its luma position.
        const int stepX = scale::stepFor(rw, dw, 1), stepY = scale::stepFor(rh, dh, 1);
        const int maxCx = std::max(srcWidth / 2 - 1 - rx / 2, 0), maxCy = std::max(srcHeight / 2 - 1 - ry / 2, 0);
        if (srcWidth / 2 == 0 || srcHeight / 2 == 0) return;
        for (int ci = 0; ci < dh / 2; ++ci) {
            const long cy = std::min<long>((static_cast<int64_t>(2 * ci) * stepY) >> 17, maxCy);
            for (int cj = 0; cj < dw / 2; ++cj) {
                const long cx = std::min<long>((static_cast<int64_t>(2 * cj) * stepX) >> 17, maxCx);
                du[static_cast<long>(ci) * dcp + cj] = su[off + cy * scp + cx];
                dv[static_cast<long>(ci) * dcp + cj] = sv[off + cy * scp + cx];
            }
        }
        return;
    }
    const scale::Plane pu{su + off, scp, rw / 2, rh / 2, du, dw / 2, dh / 2, dcp, 1};
    const scale::Plane pv{sv + off, scp, rw / 2, rh / 2, dv, dw / 2, dh / 2, dcp, 1};
    runPlane(pu, filter, simd);
    runPlane(pv, filter, simd);
}

}  // namespace

ScaleFilter chooseScaleFilter(int rectWidth, int rectHeight, int dstWidth, int dstHeight, int flags)
{
    if (rectWidth <= 0 || rectHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) return ScaleFilter::None;
    if ((flags & (kScaleAllowEnlarging | kScaleAllowReducing)) == 0) return ScaleFilter::Nearest;
    if (dstWidth > rectWidth && dstHeight > rectHeight)
        return (flags & kScaleAllowEnlarging) ? ScaleFilter::Bilinear : ScaleFilter::Nearest;
    if (!(flags & kScaleAllowReducing)) return ScaleFilter::Nearest;
    if (dstWidth > rectWidth / 2 && dstHeight > rectHeight / 2) return ScaleFilter::ThreeTap;
    return ScaleFilter::FourTap;
}

void scaleRect(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, int rectX, int rectY, int rectWidth,
               int rectHeight, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch, int bits, int flags)
{
    scaleWith(src, srcWidth, srcHeight, srcPitch, rectX, rectY, rectWidth, rectHeight, dst, dstWidth, dstHeight,
              dstPitch, bits, chooseScaleFilter(rectWidth, rectHeight, dstWidth, dstHeight, flags));
}

void scaleRectNearest(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, int rectX, int rectY,
                      int rectWidth, int rectHeight, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch, int bits)
{
    scaleWith(src, srcWidth, srcHeight, srcPitch, rectX, rectY, rectWidth, rectHeight, dst, dstWidth, dstHeight,
              dstPitch, bits, ScaleFilter::Nearest);
}

void scaleNearestRgb24(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, int rectX, int rectY,
                       int rectWidth, int rectHeight, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch)
{
    scaleWith(src, srcWidth, srcHeight, srcPitch, rectX, rectY, rectWidth, rectHeight, dst, dstWidth, dstHeight,
              dstPitch, 24, ScaleFilter::Nearest);
}

void scaleNearestRgb32(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, int rectX, int rectY,
                       int rectWidth, int rectHeight, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch)
{
    scaleWith(src, srcWidth, srcHeight, srcPitch, rectX, rectY, rectWidth, rectHeight, dst, dstWidth, dstHeight,
              dstPitch, 32, ScaleFilter::Nearest);
}

bool keepAspectArea(int rectWidth, int rectHeight, int dstWidth, int dstHeight, double aspectNumerator,
                    double aspectDenominator, PictureArea& area)
{
    area = PictureArea{0, 0, dstWidth, dstHeight};
    if (dstWidth <= 0 || dstHeight <= 0 || rectWidth <= 0 || rectHeight <= 0) return false;
    if (!(aspectDenominator != 0.0) || !(aspectNumerator > 0.0) || !(aspectNumerator / aspectDenominator > 0.0)) return false;
    const double tolerance = static_cast<double>(0.02f);
    const double aspect = aspectNumerator / aspectDenominator;
    const double sx = static_cast<double>(rectWidth) / dstWidth;
    const double sy = aspect * rectHeight / dstHeight;
    if (sx - tolerance > sy) {   // wider than the destination: letterbox
        const double f = aspect * rectHeight / sx;
        const int pictureHeight = f < dstHeight ? static_cast<int>(f) : dstHeight;
        if (pictureHeight < dstHeight) {
            area.y = (dstHeight - pictureHeight) / 2;
            area.height = pictureHeight;
        }
    } else if (sx < sy - tolerance) {   // taller: pillarbox
        const double n = rectWidth / (static_cast<double>(rectHeight) / dstHeight) / aspect;
        const int pictureWidth = n < dstWidth ? static_cast<int>(n) : dstWidth;
        if (pictureWidth < dstWidth) {
            area.x = (dstWidth - pictureWidth) / 2;
            area.width = pictureWidth;
        }
    }
    return true;
}

void scaleFrameKeepingAspect(const uint8_t* src, int srcWidth, int srcHeight, int srcPitch, int rectX, int rectY,
                             int rectWidth, int rectHeight, uint8_t* dst, int dstWidth, int dstHeight, int dstPitch,
                             int bits, double aspectNumerator, double aspectDenominator, int flags, uint8_t barRed,
                             uint8_t barGreen, uint8_t barBlue)
{
    PictureArea area;
    if (!dst || !keepAspectArea(rectWidth, rectHeight, dstWidth, dstHeight, aspectNumerator, aspectDenominator, area))
        return;
    if (bits != 24 && bits != 32) {
        // A planar picture has no packed rows to move the picture area within: stretch.
        scaleRect(src, srcWidth, srcHeight, srcPitch, rectX, rectY, rectWidth, rectHeight, dst, dstWidth, dstHeight,
                  dstPitch, bits, flags);
        return;
    }
    const int bpp = bits / 8;
    auto bar = [&](int x, int y, int w, int h) {
        if (bits == 32)
            fillRect32(dst, dstWidth, dstHeight, dstPitch, x, y, w, h, barRed, barGreen, barBlue, 255);
        else
            fillRect24(dst, dstWidth, dstHeight, dstPitch, x, y, w, h, barRed, barGreen, barBlue);
    };
    if (area.height < dstHeight) {
        bar(0, 0, dstWidth, area.y);
        bar(0, area.y + area.height, dstWidth, dstHeight - area.y - area.height);
    } else if (area.width < dstWidth) {
        bar(0, 0, area.x, dstHeight);
        bar(area.x + area.width, 0, dstWidth - area.x - area.width, dstHeight);
    }
    uint8_t* picture = dst + static_cast<long>(area.y) * dstPitch + static_cast<long>(area.x) * bpp;
    if (area.width > 0 && area.height > 0)
        scaleRect(src, srcWidth, srcHeight, srcPitch, rectX, rectY, rectWidth, rectHeight, picture, area.width,
                  area.height, dstPitch, bits, flags);
}

}  // namespace kernels
