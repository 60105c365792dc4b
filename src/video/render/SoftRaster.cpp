#include "video/render/SoftRaster.h"

#include "video/kernels/CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace softraster {
namespace {

// A vertex during set-up: screen x, y, depth, texture u, v, colour, alpha, then u/z, v/z, 1/z.
struct Rv {
    float f[12];
    float& x() { return f[0]; }
    float& y() { return f[1]; }
    float& z() { return f[2]; }
};
enum { X, Y, Z, U, V, C0, C1, C2, A, UZ, VZ, IZ };

Rv lerp(const Rv& a, const Rv& b, float t)
{
    Rv r;
    for (int i = 0; i < 12; ++i)
        r.f[i] = a.f[i] + (b.f[i] - a.f[i]) * t;
    return r;
}

constexpr int kMaxPolygon = 12;

// Keeps the part of a convex polygon where sign x (coordinate axis - bound) >= 0.
int clipPolygon(const Rv* in, int n, Rv* out, int axis, float bound, bool keepAbove)
{
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Rv& a = in[i];
        const Rv& b = in[(i + 1) % n];
        const float da = keepAbove ? a.f[axis] - bound : bound - a.f[axis];
        const float db = keepAbove ? b.f[axis] - bound : bound - b.f[axis];
        if (da >= 0 && m < kMaxPolygon)
            out[m++] = a;
        if ((da >= 0) != (db >= 0) && m < kMaxPolygon) {
            Rv cut = lerp(a, b, da / (da - db));
            cut.f[axis] = bound; // exactly on the bound
            out[m++] = cut;
        }
    }
    return m;
}

float fraction(float v)
{
    return v - std::trunc(v);
}

void chooseSpan(Context* ctx, const Rv& a, const Rv& b, const Rv& c)
{
    auto white = [](const Rv& v) { return v.f[C0] == 1.0f && v.f[C1] == 1.0f && v.f[C2] == 1.0f; };
    auto sameColour = [](const Rv& p, const Rv& q) {
        return p.f[C0] == q.f[C0] && p.f[C1] == q.f[C1] && p.f[C2] == q.f[C2];
    };
    const int colour = (white(a) && white(b) && white(c)) ? 0 : (sameColour(a, b) && sameColour(b, c)) ? 1 : 2;
    const int alpha = (a.f[A] == 1.0f && b.f[A] == 1.0f && c.f[A] == 1.0f) ? 0
                      : (a.f[A] == b.f[A] && b.f[A] == c.f[A])             ? 1
                                                                           : 2;
    int texture = 0;
    if (ctx->texture.pixels) {
        const float spread = std::fabs(a.f[Z] - c.f[Z]) + std::fabs(a.f[Z] - b.f[Z]) + std::fabs(b.f[Z] - c.f[Z]);
        texture = spread < 10.0f ? 1 : 2;
    }
    ctx->current = ctx->spans[spanSlot(colour, alpha, texture)];
}

SpanAttrs attrsOf(const float* f)
{
    SpanAttrs s;
    s.u = f[U];
    s.v = f[V];
    s.c0 = f[C0];
    s.c1 = f[C1];
    s.c2 = f[C2];
    s.a = f[A];
    s.uz = f[UZ];
    s.vz = f[VZ];
    s.iz = f[IZ];
    return s;
}

// Edge attributes where the edge from a to b crosses y.
void edgeAt(const Rv& a, const Rv& b, float y, float* out)
{
    const float dy = b.f[Y] - a.f[Y];
    const float t = dy != 0.0f ? (y - a.f[Y]) / dy : 0.0f;
    for (int i = 0; i < 12; ++i)
        out[i] = a.f[i] + (b.f[i] - a.f[i]) * t;
}

void fill(Context* ctx, Rv a, Rv b, Rv c)
{
    chooseSpan(ctx, a, b, c);
    if (!ctx->current)
        return;
    if (b.f[Y] < a.f[Y])
        std::swap(a, b);
    if (c.f[Y] < a.f[Y])
        std::swap(a, c);
    if (c.f[Y] < b.f[Y])
        std::swap(b, c);
    const int firstRow = static_cast<int>(std::trunc(a.f[Y]));
    const int endRow = std::min(static_cast<int>(std::trunc(c.f[Y])), ctx->yLimit);
    const float xMin = static_cast<float>(ctx->viewportX), xMax = static_cast<float>(ctx->xLimit);
    float longEdge[12], shortEdge[12];
    for (int row = std::max(firstRow, 0); row < endRow; ++row) {
        // Row r takes the edges where they cross y = r + 1.
        const float y = static_cast<float>(row) + 1.0f;
        edgeAt(a, c, y, longEdge);
        if (y <= b.f[Y])
            edgeAt(a, b, y, shortEdge);
        else
            edgeAt(b, c, y, shortEdge);
        const float* left = longEdge;
        const float* right = shortEdge;
        if (left[X] > right[X])
            std::swap(left, right);
        const float xl = std::clamp(left[X], xMin, xMax), xr = std::clamp(right[X], xMin, xMax);
        const int first = static_cast<int>(std::trunc(xl));
        const int count = static_cast<int>(std::trunc(xr)) - first;
        if (count <= 0)
            continue;
        const float width = xr - xl;
        SpanAttrs start = attrsOf(left);
        SpanAttrs step;
        if (width != 0.0f) {
            const SpanAttrs r = attrsOf(right);
            step.u = (r.u - start.u) / width;
            step.v = (r.v - start.v) / width;
            step.c0 = (r.c0 - start.c0) / width;
            step.c1 = (r.c1 - start.c1) / width;
            step.c2 = (r.c2 - start.c2) / width;
            step.a = (r.a - start.a) / width;
            step.uz = (r.uz - start.uz) / width;
            step.vz = (r.vz - start.vz) / width;
            step.iz = (r.iz - start.iz) / width;
        }
        const float advance = 1.0f - fraction(xl);
        start.u += step.u * advance;
        start.v += step.v * advance;
        start.c0 += step.c0 * advance;
        start.c1 += step.c1 * advance;
        start.c2 += step.c2 * advance;
        start.a += step.a * advance;
        start.uz += step.uz * advance;
        start.vz += step.vz * advance;
        start.iz += step.iz * advance;
        uint8_t* pixel = ctx->colour + static_cast<std::ptrdiff_t>(row) * ctx->rowBytes + static_cast<std::ptrdiff_t>(first) * 4;
        ctx->current(ctx, &start, &step, count, pixel);
    }
}

void screenClipAndFill(Context* ctx, const Rv& a, const Rv& b, const Rv& c)
{
    const int vx = ctx->viewportX, vy = ctx->viewportY, xl = ctx->xLimit, yl = ctx->yLimit;
    int tx[3], ty[3];
    const Rv* v[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        tx[i] = static_cast<int>(std::trunc(v[i]->f[X]));
        ty[i] = static_cast<int>(std::trunc(v[i]->f[Y]));
    }
    auto all = [](const int* t, auto pred) { return pred(t[0]) && pred(t[1]) && pred(t[2]); };
    if (all(tx, [&](int x) { return x < vx; }) || all(ty, [&](int y) { return y < vy; })
        || all(tx, [&](int x) { return x > xl; }) || all(ty, [&](int y) { return y > yl; }))
        return;
    if (all(tx, [&](int x) { return x >= vx && x <= xl; }) && all(ty, [&](int y) { return y >= vy && y <= yl; })) {
        fill(ctx, a, b, c);
        return;
    }
    Rv buf1[kMaxPolygon] = {a, b, c};
    Rv buf2[kMaxPolygon];
    Rv* in = buf1;
    Rv* out = buf2;
    int n = 3;
    struct Cut {
        int axis;
        float bound;
        bool keepAbove;
    };
    const Cut cuts[4] = {{Y, static_cast<float>(vy), true},
                         {Y, static_cast<float>(yl), false},
                         {X, static_cast<float>(vx), true},
                         {X, static_cast<float>(xl), false}};
    for (const Cut& cut : cuts) {
        bool outside = false;
        for (int i = 0; i < n; ++i)
            outside |= cut.keepAbove ? in[i].f[cut.axis] < cut.bound : in[i].f[cut.axis] > cut.bound;
        if (!outside)
            continue;
        n = clipPolygon(in, n, out, cut.axis, cut.bound, cut.keepAbove);
        std::swap(in, out);
        if (n < 3)
            return;
    }
    for (int i = 1; i + 1 < n; ++i)
        fill(ctx, in[0], in[i], in[i + 1]);
}

void projectAndFill(Context* ctx, Rv a, Rv b, Rv c)
{
    const float* p = ctx->projection;
    for (Rv* v : {&a, &b, &c}) {
        const float zEye = std::max(v->f[Z], 1e-6f);
        const float xp = v->f[X] / zEye, yp = v->f[Y] / zEye;
        const float sx = p[0] * xp + p[4] * yp + p[8] * zEye + p[12];
        const float sy = p[1] * xp + p[5] * yp + p[9] * zEye + p[13];
        const float depth = p[2] * xp + p[6] * yp + p[10] * zEye + p[14];
        v->f[X] = sx;
        v->f[Y] = sy;
        v->f[Z] = depth;
        const float iz = depth != 0.0f ? 1.0f / depth : 0.0f;
        v->f[IZ] = iz;
        v->f[UZ] = v->f[U] * iz;
        v->f[VZ] = v->f[V] * iz;
    }
    screenClipAndFill(ctx, a, b, c);
}

void rebuildProjection(Context* ctx)
{
    float* m = ctx->projection;
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    const float w = static_cast<float>(ctx->viewportWidth), h = static_cast<float>(ctx->viewportHeight);
    m[0] = w / std::max(ctx->right - ctx->left, 0.001f);
    m[5] = h / std::max(ctx->top - ctx->bottom, 0.001f);
    m[10] = ctx->farDistance - ctx->nearDistance;
    m[12] = w * 0.5f;
    m[13] = h * 0.5f;
    m[14] = ctx->nearDistance;
}

std::array<float, 16> identity()
{
    std::array<float, 16> m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

} // namespace

Context* create(int width, int height)
{
    auto* ctx = new Context;
    ctx->width = std::max(width, 0);
    ctx->height = std::max(height, 0);
    ctx->rowBytes = ctx->width * 4;
    ctx->colourBytes = static_cast<std::size_t>(ctx->rowBytes) * static_cast<std::size_t>(ctx->height);
    ctx->ownBuffer.assign(ctx->colourBytes, 0);
    ctx->colour = ctx->ownBuffer.data();
    ctx->stack.reserve(8);
    ctx->stack.push_back(identity());
    const auto id = identity();
    std::copy(id.begin(), id.end(), ctx->projection);
    setViewport(ctx, 0, 0, 1, 1);
    // The identity projection stands until a frustum is set.
    std::copy(id.begin(), id.end(), ctx->projection);
    fillSpanTable(ctx);
    return ctx;
}

void free(Context* ctx)
{
    delete ctx;
}

void setClearValue(Context* ctx, uint32_t value)
{
    ctx->clearValue = value;
}

void clear(Context* ctx)
{
    if (!ctx->colour)
        return;
    const std::size_t pixels = ctx->colourBytes / 4;
    for (std::size_t i = 0; i < pixels; ++i)
        std::memcpy(ctx->colour + i * 4, &ctx->clearValue, 4);
}

void setColourBuffer(Context* ctx, uint8_t* pixels)
{
    ctx->colour = pixels ? pixels : ctx->ownBuffer.data();
}

void setViewport(Context* ctx, int x, int y, int width, int height)
{
    x = std::max(x, 0);
    y = std::max(y, 0);
    width = std::max(width, 0);
    height = std::max(height, 0);
    ctx->viewportX = x;
    ctx->viewportY = y;
    ctx->viewportWidth = width;
    ctx->viewportHeight = height;
    ctx->xLimit = std::min(x + width, ctx->width);
    ctx->yLimit = std::min(y + height, ctx->height);
    rebuildProjection(ctx);
}

void setFrustum(Context* ctx, float left, float right, float bottom, float top, float nearDistance, float farDistance)
{
    ctx->left = left;
    ctx->right = right;
    ctx->bottom = bottom;
    ctx->top = top;
    ctx->nearDistance = nearDistance;
    ctx->farDistance = farDistance;
    rebuildProjection(ctx);
}

void pushMatrix(Context* ctx)
{
    ctx->stack.push_back(ctx->stack.back());
    ++ctx->depth;
}

void translate(Context* ctx, float x, float y, float z)
{
    auto& m = ctx->stack.back();
    m[12] += x;
    m[13] += y;
    m[14] += z;
}

void popMatrix(Context* ctx)
{
    if (ctx->stack.size() > 1) {
        ctx->stack.pop_back();
        --ctx->depth;
    }
}

void bindTexture(Context* ctx, const uint8_t* pixels, int width, int height, int pitch, int bits)
{
    Texture t;
    if (pixels && width > 0 && height > 0) {
        t.pixels = pixels;
        t.width = width;
        t.height = height;
        t.pitch = pitch;
        t.bits = bits;
        t.widthLess1 = static_cast<float>(width - 1);
        t.heightLess1 = static_cast<float>(height - 1);
        t.texelBytes = 4;
        t.pitch16 = static_cast<int16_t>(std::min(width * 4, 32767));
    }
    ctx->texture = t;
}

void drawTriangle(Context* ctx, const Vertex& va, const Vertex& vb, const Vertex& vc)
{
    const auto& m = ctx->stack.back();
    Rv v[3];
    const Vertex* in[3] = {&va, &vb, &vc};
    for (int i = 0; i < 3; ++i) {
        const Vertex& s = *in[i];
        v[i].f[X] = m[0] * s.x + m[4] * s.y + m[8] * s.z + m[12];
        v[i].f[Y] = m[1] * s.x + m[5] * s.y + m[9] * s.z + m[13];
        v[i].f[Z] = m[2] * s.x + m[6] * s.y + m[10] * s.z + m[14];
        v[i].f[U] = s.u;
        v[i].f[V] = s.v;
        v[i].f[C0] = s.c0;
        v[i].f[C1] = s.c1;
        v[i].f[C2] = s.c2;
        v[i].f[A] = s.a;
        v[i].f[UZ] = v[i].f[VZ] = v[i].f[IZ] = 0.0f;
    }
    const float nearZ = ctx->nearDistance;
    int behind = 0;
    for (const Rv& r : v)
        behind += r.f[Z] < nearZ ? 1 : 0;
    if (behind == 3)
        return;
    if (ctx->cullBackFaces && behind == 0) {
        const float x0 = v[0].f[X] / v[0].f[Z], y0 = v[0].f[Y] / v[0].f[Z];
        const float x1 = v[1].f[X] / v[1].f[Z], y1 = v[1].f[Y] / v[1].f[Z];
        const float x2 = v[2].f[X] / v[2].f[Z], y2 = v[2].f[Y] / v[2].f[Z];
        if ((x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0) < 0.0f)
            return;
    }
    if (behind == 0) {
        projectAndFill(ctx, v[0], v[1], v[2]);
        return;
    }
    Rv cut[kMaxPolygon];
    const int n = clipPolygon(v, 3, cut, Z, nearZ, true);
    for (int i = 1; i + 1 < n; ++i)
        projectAndFill(ctx, cut[0], cut[i], cut[i + 1]);
}

void fillSpanTable(Context* ctx)
{
    const bool sse2 = kernels::simdEnabled();
    for (int slot = 0; slot < kSpanSlots; ++slot) {
        SpanFn simd = sse2 ? sse2Span(slot) : nullptr;
        ctx->spans[slot] = simd ? simd : portableSpan(slot);
    }
    ctx->current = ctx->spans[0];
}

} // namespace softraster
