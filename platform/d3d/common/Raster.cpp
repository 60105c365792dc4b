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

uint8_t toUnorm(float v)
{
    v = std::clamp(v, 0.0f, 1.0f);
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

void writePixel(uint8_t* px, const float* src, const Blend& blend)
{
    float out[4];
    if (blend.enable) {
        const float dest[4] = {px[0] / 255.0f, px[1] / 255.0f, px[2] / 255.0f, px[3] / 255.0f};
        const float fs = factor(blend.srcColour, src[3], dest[3]);
        const float fd = factor(blend.destColour, src[3], dest[3]);
        for (int k = 0; k < 3; ++k)
            out[k] = src[k] * fs + dest[k] * fd;
        out[3] = src[3] * factor(blend.srcAlpha, src[3], dest[3]) + dest[3] * factor(blend.destAlpha, src[3], dest[3]);
    } else {
        for (int k = 0; k < 4; ++k)
            out[k] = src[k];
    }
    for (int k = 0; k < 4; ++k)
        if (blend.writeMask & (1 << k))
            px[k] = toUnorm(out[k]);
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
    const float invArea = 1.0f / static_cast<float>(area);
    float attrs[kMaxAttrs];
    for (int y = top; y <= bottom; ++y) {
        int64_t e[3] = {rowStart[0], rowStart[1], rowStart[2]};
        uint8_t* row = target.pixels + static_cast<std::ptrdiff_t>(y) * target.pitch;
        for (int x = left; x <= right; ++x) {
            if ((e[0] | e[1] | e[2]) >= 0) {
                // The weights come from the edge values; the one-unit bias of the edges that do not
                // own their pixels is far below a pixel's worth.
                float w[3];
                for (int i = 0; i < 3; ++i)
                    w[i] = static_cast<float>(e[i]) * invArea;
                const float sum = w[0] + w[1] + w[2];
                for (int i = 0; i < 3; ++i)
                    w[i] /= sum;
                const float invW = w[0] * v[0]->invW + w[1] * v[1]->invW + w[2] * v[2]->invW;
                const float wScale = invW != 0.0f ? 1.0f / invW : 0.0f;
                for (int k = 0; k < attrCount; ++k)
                    attrs[k] = (w[0] * v[0]->attr[k] + w[1] * v[1]->attr[k] + w[2] * v[2]->attr[k]) * wScale;
                float rgba[4] = {0, 0, 0, 0};
                pixel(context, attrs, rgba);
                writePixel(row + static_cast<std::ptrdiff_t>(x) * 4, rgba, blend);
            }
            for (int i = 0; i < 3; ++i)
                e[i] += stepX[i];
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
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const float fx = x - fx0, fy = y - fy0;
    const int x0 = static_cast<int>(fx0), y0 = static_cast<int>(fy0);
    const uint8_t* t00 = texel(x0, y0);
    const uint8_t* t10 = texel(x0 + 1, y0);
    const uint8_t* t01 = texel(x0, y0 + 1);
    const uint8_t* t11 = texel(x0 + 1, y0 + 1);
    for (int k = 0; k < 4; ++k) {
        const float top = t00[k] + (t10[k] - t00[k]) * fx;
        const float bottom = t01[k] + (t11[k] - t01[k]) * fx;
        rgba[k] = (top + (bottom - top) * fy) / 255.0f;
    }
}

} // namespace d3d::raster
