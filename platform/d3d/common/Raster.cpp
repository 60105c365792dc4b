#include "platform/d3d/common/Raster.h"

#include <algorithm>
#include <cmath>

namespace d3d::raster {

namespace {

constexpr int kSubBits = 8;
constexpr int kSub = 1 << kSubBits;
constexpr int kMaxPolygon = 12;

struct Polygon {
    ClipVertex v[kMaxPolygon];
    int count = 0;
};

// Keeps the part of the polygon where dist(v) >= 0.
template <class Dist> void clipAgainst(const Polygon& in, Polygon& out, int attrCount, Dist dist)
{
    out.count = 0;
    for (int i = 0; i < in.count; ++i) {
        const ClipVertex& p = in.v[i];
        const ClipVertex& q = in.v[(i + 1) % in.count];
        const float dp = dist(p), dq = dist(q);
        if (dp >= 0 && out.count < kMaxPolygon)
            out.v[out.count++] = p;
        if ((dp >= 0) != (dq >= 0) && out.count < kMaxPolygon) {
            const float t = dp / (dp - dq);
            ClipVertex& n = out.v[out.count++];
            for (int k = 0; k < 4; ++k)
                n.pos[k] = p.pos[k] + (q.pos[k] - p.pos[k]) * t;
            for (int k = 0; k < attrCount; ++k)
                n.attr[k] = p.attr[k] + (q.attr[k] - p.attr[k]) * t;
        }
    }
}

// A vertex on the screen: fixed-point position, 1/w and the attributes divided by w.
struct ScreenVertex {
    int64_t x, y;
    float invW;
    float attr[kMaxAttrs];
};

float factor(Factor f, float srcA, float destA)
{
    switch (f) {
    case Factor::Zero:
        return 0.0f;
    case Factor::One:
        return 1.0f;
    case Factor::SrcAlpha:
        return srcA;
    case Factor::InvSrcAlpha:
        return 1.0f - srcA;
    case Factor::DestAlpha:
        return destA;
    case Factor::InvDestAlpha:
        return 1.0f - destA;
    }
    return 0.0f;
}

inline uint8_t toUnorm(float v)
{
    return static_cast<uint8_t>(std::min(std::max(v, 0.0f), 1.0f) * 255.0f + 0.5f);
}

void writePixel(uint8_t* px, const float* src, const Blend& blend)
{
    constexpr float kInv255 = 1.0f / 255.0f;
    float out[4];
    if (blend.enable) {
        const float dest[4] = {px[0] * kInv255, px[1] * kInv255, px[2] * kInv255, px[3] * kInv255};
        const float fs = factor(blend.srcColour, src[3], dest[3]);
        const float fd = factor(blend.destColour, src[3], dest[3]);
        for (int k = 0; k < 3; ++k)
            out[k] = src[k] * fs + dest[k] * fd;
        out[3] = src[3] * factor(blend.srcAlpha, src[3], dest[3]) + dest[3] * factor(blend.destAlpha, src[3], dest[3]);
    } else {
        for (int k = 0; k < 4; ++k)
            out[k] = src[k];
    }
    if (blend.writeMask == 0x0F) {
        for (int k = 0; k < 4; ++k)
            px[k] = toUnorm(out[k]);
        return;
    }
    for (int k = 0; k < 4; ++k)
        if (blend.writeMask & (1 << k))
            px[k] = toUnorm(out[k]);
}

// The first x of the row (from `left`) where an edge value e0 + step (x - left) is not below 0,
// or the last one, by the sign of step.
void limitSpan(int64_t e0, int64_t step, int left, int& from, int& to)
{
    if (step == 0) {
        if (e0 < 0)
            to = from - 1;
        return;
    }
    if (step > 0) {
        // e0 + step * n >= 0  <=>  n >= ceil(-e0 / step)
        const int64_t n = e0 >= 0 ? 0 : (-e0 + step - 1) / step;
        from = static_cast<int>(std::max<int64_t>(from, left + n));
    } else {
        // e0 - |step| * n >= 0  <=>  n <= floor(e0 / |step|)
        if (e0 < 0) {
            to = from - 1;
            return;
        }
        const int64_t n = e0 / -step;
        to = static_cast<int>(std::min<int64_t>(to, left + n));
    }
}

void fillTriangle(const ScreenVertex& a, const ScreenVertex* b, const ScreenVertex* c, int attrCount, int minX, int minY,
                  int maxX, int maxY, const Target& target, const Blend& blend, PixelFn pixel, const void* context)
{
    int64_t area = (b->x - a.x) * (c->y - a.y) - (b->y - a.y) * (c->x - a.x);
    if (area == 0)
        return;
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    const ScreenVertex* v[3] = {&a, b, c};
    int64_t x0 = std::min({a.x, b->x, c->x}), x1 = std::max({a.x, b->x, c->x});
    int64_t y0 = std::min({a.y, b->y, c->y}), y1 = std::max({a.y, b->y, c->y});
    const int left = std::max<int64_t>(minX, (x0 - kSub / 2) >> kSubBits);
    const int right = std::min<int64_t>(maxX, (x1 + kSub / 2) >> kSubBits);
    const int top = std::max<int64_t>(minY, (y0 - kSub / 2) >> kSubBits);
    const int bottom = std::min<int64_t>(maxY, (y1 + kSub / 2) >> kSubBits);
    if (left > right || top > bottom)
        return;

    // Edge i runs from vertex i+1 to vertex i+2 and weighs vertex i.
    int64_t stepX[3], stepY[3], rowStart[3];
    const int64_t px0 = static_cast<int64_t>(left) * kSub + kSub / 2;
    const int64_t py0 = static_cast<int64_t>(top) * kSub + kSub / 2;
    for (int i = 0; i < 3; ++i) {
        const ScreenVertex& p = *v[(i + 1) % 3];
        const ScreenVertex& q = *v[(i + 2) % 3];
        const int64_t dx = q.x - p.x, dy = q.y - p.y;
        // A pixel centre exactly on an edge belongs to the triangle on its top or left side.
        const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
        rowStart[i] = dx * (py0 - p.y) - dy * (px0 - p.x) - (topLeft ? 0 : 1);
        stepX[i] = -dy * kSub;
        stepY[i] = dx * kSub;
    }

    // 1/w and the attributes over w are planes over the screen: value = base + dx x + dy y,
    // taken from the vertices' weights (the edge values over the area).
    const double invArea = 1.0 / static_cast<double>(area);
    auto plane = [&](auto value, float& base, float& ddx, float& ddy) {
        double b0 = 0, bx = 0, by = 0;
        for (int i = 0; i < 3; ++i) {
            const double val = value(*v[i]);
            b0 += static_cast<double>(rowStart[i]) * invArea * val;
            bx += static_cast<double>(stepX[i]) * invArea * val;
            by += static_cast<double>(stepY[i]) * invArea * val;
        }
        base = static_cast<float>(b0);
        ddx = static_cast<float>(bx);
        ddy = static_cast<float>(by);
    };
    float wBase, wDx, wDy;
    plane([](const ScreenVertex& s) { return s.invW; }, wBase, wDx, wDy);
    float aBase[kMaxAttrs], aDx[kMaxAttrs], aDy[kMaxAttrs];
    for (int k = 0; k < attrCount; ++k)
        plane([k](const ScreenVertex& s) { return s.attr[k]; }, aBase[k], aDx[k], aDy[k]);

    float attrs[kMaxAttrs];
    for (int y = top; y <= bottom; ++y) {
        const int row = y - top;
        int from = left, to = right;
        for (int i = 0; i < 3 && from <= to; ++i)
            limitSpan(rowStart[i], stepX[i], left, from, to);
        if (from <= to) {
            uint8_t* line = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
            const int n0 = from - left;
            float invW = wBase + wDy * row + wDx * n0;
            float over[kMaxAttrs];
            for (int k = 0; k < attrCount; ++k)
                over[k] = aBase[k] + aDy[k] * row + aDx[k] * n0;
            for (int x = from; x <= to; ++x) {
                const float w = invW != 0.0f ? 1.0f / invW : 0.0f;
                for (int k = 0; k < attrCount; ++k)
                    attrs[k] = over[k] * w;
                float rgba[4] = {0, 0, 0, 0};
                pixel(context, attrs, rgba);
                writePixel(line + static_cast<std::ptrdiff_t>(x) * 4, rgba, blend);
                invW += wDx;
                for (int k = 0; k < attrCount; ++k)
                    over[k] += aDx[k];
            }
        }
        for (int i = 0; i < 3; ++i)
            rowStart[i] += stepY[i];
    }
}

} // namespace

void drawTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, int attrCount, const Viewport& viewport,
                  const Target& target, const Blend& blend, PixelFn pixel, const void* context)
{
    if (!target.pixels || target.width <= 0 || target.height <= 0 || !pixel || viewport.width <= 0 || viewport.height <= 0)
        return;
    attrCount = std::clamp(attrCount, 0, kMaxAttrs);
    Polygon p, q;
    p.v[0] = a;
    p.v[1] = b;
    p.v[2] = c;
    p.count = 3;
    // The view volume: near and far planes, then the four sides.
    clipAgainst(p, q, attrCount, [](const ClipVertex& v) { return v.pos[2]; });
    clipAgainst(q, p, attrCount, [](const ClipVertex& v) { return v.pos[3] - v.pos[2]; });
    clipAgainst(p, q, attrCount, [](const ClipVertex& v) { return v.pos[3] + v.pos[0]; });
    clipAgainst(q, p, attrCount, [](const ClipVertex& v) { return v.pos[3] - v.pos[0]; });
    clipAgainst(p, q, attrCount, [](const ClipVertex& v) { return v.pos[3] + v.pos[1]; });
    clipAgainst(q, p, attrCount, [](const ClipVertex& v) { return v.pos[3] - v.pos[1]; });
    if (p.count < 3)
        return;

    ScreenVertex s[kMaxPolygon];
    for (int i = 0; i < p.count; ++i) {
        const ClipVertex& v = p.v[i];
        if (!(v.pos[3] > 1e-12f))
            return;
        const float invW = 1.0f / v.pos[3];
        const float sx = viewport.x + (v.pos[0] * invW + 1.0f) * 0.5f * viewport.width;
        const float sy = viewport.y + (1.0f - v.pos[1] * invW) * 0.5f * viewport.height;
        s[i].x = std::llround(static_cast<double>(sx) * kSub);
        s[i].y = std::llround(static_cast<double>(sy) * kSub);
        s[i].invW = invW;
        for (int k = 0; k < attrCount; ++k)
            s[i].attr[k] = v.attr[k] * invW;
    }
    const int minX = std::max(0, static_cast<int>(std::floor(viewport.x)));
    const int minY = std::max(0, static_cast<int>(std::floor(viewport.y)));
    const int maxX = std::min(target.width, static_cast<int>(std::ceil(viewport.x + viewport.width))) - 1;
    const int maxY = std::min(target.height, static_cast<int>(std::ceil(viewport.y + viewport.height))) - 1;
    for (int i = 1; i + 1 < p.count; ++i)
        fillTriangle(s[0], &s[i], &s[i + 1], attrCount, minX, minY, maxX, maxY, target, blend, pixel, context);
}

void sample(const TextureView& texture, const Sampler& sampler, float u, float v, float* rgba)
{
    if (!texture.pixels || texture.width <= 0 || texture.height <= 0) {
        rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0.0f;
        return;
    }
    auto address = [](int i, int size, bool clamp) {
        if (clamp)
            return std::clamp(i, 0, size - 1);
        const int m = i % size;
        return m < 0 ? m + size : m;
    };
    auto texel = [&](int x, int y) {
        return texture.pixels + static_cast<std::ptrdiff_t>(address(y, texture.height, sampler.clampV)) * texture.pitch
               + static_cast<std::ptrdiff_t>(address(x, texture.width, sampler.clampU)) * 4;
    };
    const float x = u * texture.width - 0.5f, y = v * texture.height - 0.5f;
    if (!sampler.linear) {
        const uint8_t* t = texel(static_cast<int>(std::floor(x + 0.5f)), static_cast<int>(std::floor(y + 0.5f)));
        for (int k = 0; k < 4; ++k)
            rgba[k] = t[k] / 255.0f;
        return;
    }
    // Positions in 1/256 texel, weights of 8 bits; the sums stay exact in 32 bits.
    const int xi = static_cast<int>(std::floor(x * 256.0f + 0.5f)), yi = static_cast<int>(std::floor(y * 256.0f + 0.5f));
    const int fx = xi & 255, fy = yi & 255;
    const int x0 = xi >> 8, y0 = yi >> 8;
    const uint8_t* t00 = texel(x0, y0);
    const uint8_t* t10 = texel(x0 + 1, y0);
    const uint8_t* t01 = texel(x0, y0 + 1);
    const uint8_t* t11 = texel(x0 + 1, y0 + 1);
    constexpr float kScale = 1.0f / (65536.0f * 255.0f);
    for (int k = 0; k < 4; ++k) {
        const int top = t00[k] * (256 - fx) + t10[k] * fx;
        const int bottom = t01[k] * (256 - fx) + t11[k] * fx;
        rgba[k] = static_cast<float>(top * (256 - fy) + bottom * fy) * kScale;
    }
}

} // namespace d3d::raster
