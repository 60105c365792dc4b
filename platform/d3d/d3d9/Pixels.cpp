#include "platform/d3d/d3d9/Pixels.h"

#include "platform/d3d/common/Raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace d3d {

int surfaceFormatBytes(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
        return 2;
    default:
        return 0;
    }
}

namespace legacy {

namespace {

// 5 or 6 bits widened to 8 the way hardware does, by repeating the top bits.
uint32_t widen5(uint32_t v) { return (v << 3) | (v >> 2); }
uint32_t widen6(uint32_t v) { return (v << 2) | (v >> 4); }

uint32_t readPixel(D3DFORMAT format, const uint8_t* p)
{
    switch (format) {
    case D3DFMT_R8G8B8:
        return 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    case D3DFMT_A8R8G8B8: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case D3DFMT_X8R8G8B8: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v | 0xFF000000u;
    }
    case D3DFMT_R5G6B5: {
        const uint32_t v = p[0] | (uint32_t(p[1]) << 8);
        return 0xFF000000u | (widen5(v >> 11) << 16) | (widen6((v >> 5) & 0x3F) << 8) | widen5(v & 0x1F);
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        const uint32_t v = p[0] | (uint32_t(p[1]) << 8);
        const uint32_t alpha = format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 0xFF000000u : 0;
        return alpha | (widen5((v >> 10) & 0x1F) << 16) | (widen5((v >> 5) & 0x1F) << 8) | widen5(v & 0x1F);
    }
    default:
        return 0;
    }
}

void writePixel(D3DFORMAT format, uint8_t* p, uint32_t c)
{
    const uint32_t r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
    switch (format) {
    case D3DFMT_R8G8B8:
        p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r);
        return;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        std::memcpy(p, &c, 4);
        return;
    case D3DFMT_R5G6B5: {
        const uint32_t v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
        return;
    }
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        const uint32_t a = format == D3DFMT_X1R5G5B5 || (c >> 31) ? 0x8000u : 0;
        const uint32_t v = a | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8);
        return;
    }
    default:
        return;
    }
}

struct DrawContext {
    const raster::TextureView* texture;
    raster::Sampler sampler;
    bool diffuse;
    int uvAt;
};

// Colour channels in the target's memory order (blue, green, red, alpha).
void shade(const void* context, const float* attrs, float* rgba)
{
    const auto& c = *static_cast<const DrawContext*>(context);
    for (int i = 0; i < 4; ++i)
        rgba[i] = c.diffuse ? attrs[i] : 1.0f;
    if (c.texture) {
        float texel[4];
        raster::sample(*c.texture, c.sampler, attrs[c.uvAt], attrs[c.uvAt + 1], texel);
        for (int i = 0; i < 4; ++i)
            rgba[i] *= texel[i];
    }
}

} // namespace

bool PixelStore::allocate(int w, int h, D3DFORMAT f)
{
    const int bpp = surfaceFormatBytes(f);
    if (w <= 0 || h <= 0 || bpp == 0)
        return false;
    width = w;
    height = h;
    format = f;
    bytesPerPixel = bpp;
    pitch = (w * bpp + 3) / 4 * 4;
    bytes.assign(static_cast<std::size_t>(pitch) * h, 0);
    return true;
}

uint32_t PixelStore::argb(int x, int y) const { return readPixel(format, row(y) + x * bytesPerPixel); }

void PixelStore::setArgb(int x, int y, uint32_t colour) { writePixel(format, row(y) + x * bytesPerPixel, colour); }

bool PixelStore::fill(const RECT* rect, uint32_t colour)
{
    const RECT r = rect ? *rect : whole();
    if (!contains(r))
        return false;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            setArgb(x, y, colour);
    return true;
}

bool PixelStore::copyFrom(const PixelStore& source, const RECT& rect, POINT at)
{
    const RECT to {at.x, at.y, at.x + rect.right - rect.left, at.y + rect.bottom - rect.top};
    if (source.format != format || !source.contains(rect) || !contains(to))
        return false;
    const std::size_t bytesPerRow = static_cast<std::size_t>(rect.right - rect.left) * bytesPerPixel;
    for (int y = rect.top; y < rect.bottom; ++y)
        std::memmove(row(to.top + y - rect.top) + to.left * bytesPerPixel, source.row(y) + rect.left * bytesPerPixel,
                     bytesPerRow);
    return true;
}

bool PixelStore::stretchFrom(const PixelStore& source, const RECT& from, const RECT& to, bool linear)
{
    if (!source.contains(from) || !contains(to))
        return false;
    const float sx = float(from.right - from.left) / float(to.right - to.left);
    const float sy = float(from.bottom - from.top) / float(to.bottom - to.top);
    for (int y = to.top; y < to.bottom; ++y) {
        const float v = from.top + (y - to.top + 0.5f) * sy - 0.5f;
        for (int x = to.left; x < to.right; ++x) {
            const float u = from.left + (x - to.left + 0.5f) * sx - 0.5f;
            if (!linear) {
                const int px = std::clamp(static_cast<int>(std::floor(u + 0.5f)), int(from.left), int(from.right) - 1);
                const int py = std::clamp(static_cast<int>(std::floor(v + 0.5f)), int(from.top), int(from.bottom) - 1);
                setArgb(x, y, source.argb(px, py));
                continue;
            }
            const int x0 = std::clamp(static_cast<int>(std::floor(u)), int(from.left), int(from.right) - 1);
            const int y0 = std::clamp(static_cast<int>(std::floor(v)), int(from.top), int(from.bottom) - 1);
            const int x1 = std::min(x0 + 1, int(from.right) - 1), y1 = std::min(y0 + 1, int(from.bottom) - 1);
            const float fx = std::clamp(u - x0, 0.0f, 1.0f), fy = std::clamp(v - y0, 0.0f, 1.0f);
            const uint32_t c00 = source.argb(x0, y0), c10 = source.argb(x1, y0), c01 = source.argb(x0, y1),
                           c11 = source.argb(x1, y1);
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                auto ch = [shift](uint32_t c) { return float((c >> shift) & 0xFF); };
                const float top = ch(c00) + (ch(c10) - ch(c00)) * fx, bottom = ch(c01) + (ch(c11) - ch(c01)) * fx;
                out |= uint32_t(top + (bottom - top) * fy + 0.5f) << shift;
            }
            setArgb(x, y, out);
        }
    }
    return true;
}

bool PixelStore::drawTriangles(const void* vertices, int count, DWORD fvf, int stride, const PixelStore* texture,
                               bool blend, bool linearFilter)
{
    if (!(fvf & D3DFVF_XYZRHW) || !vertices || count < 3)
        return false;
    // The rasteriser draws four 8-bit channels: other formats are drawn through a copy.
    const bool direct = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8;
    PixelStore scratch;
    PixelStore* target = this;
    if (!direct) {
        scratch.allocate(width, height, D3DFMT_A8R8G8B8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                scratch.setArgb(x, y, argb(x, y));
        target = &scratch;
    }
    PixelStore textureCopy;
    const PixelStore* tex = texture;
    if (tex && tex->format != D3DFMT_A8R8G8B8) {
        textureCopy.allocate(tex->width, tex->height, D3DFMT_A8R8G8B8);
        for (int y = 0; y < tex->height; ++y)
            for (int x = 0; x < tex->width; ++x)
                textureCopy.setArgb(x, y, tex->argb(x, y));
        tex = &textureCopy;
    }
    raster::TextureView view;
    if (tex)
        view = {tex->bytes.data(), tex->width, tex->height, tex->pitch};
    const bool diffuse = fvf & D3DFVF_DIFFUSE;
    const bool textured = tex && (fvf & D3DFVF_TEX1);
    DrawContext context {textured ? &view : nullptr, {linearFilter, true, true}, diffuse, diffuse ? 4 : 0};
    const int attrCount = (diffuse ? 4 : 0) + (fvf & D3DFVF_TEX1 ? 2 : 0);
    raster::Target out {target->bytes.data(), width, height, target->pitch};
    raster::Viewport viewport {0, 0, float(width), float(height)};
    raster::Blend blending;
    if (blend) {
        blending.enable = true;
        blending.srcColour = blending.srcAlpha = raster::Factor::SrcAlpha;
        blending.destColour = blending.destAlpha = raster::Factor::InvSrcAlpha;
    }
    const auto* base = static_cast<const uint8_t*>(vertices);
    auto vertex = [&](int i) {
        const uint8_t* v = base + static_cast<std::size_t>(i) * stride;
        float xyzw[4];
        std::memcpy(xyzw, v, sizeof xyzw);
        raster::ClipVertex c {};
        // Pixel centres lie on whole coordinates here, half a pixel before the rasteriser's.
        const float x = xyzw[0] + 0.5f, y = xyzw[1] + 0.5f;
        const float w = xyzw[3] != 0.0f ? 1.0f / xyzw[3] : 1.0f;
        c.pos[0] = (x / width * 2.0f - 1.0f) * w;
        c.pos[1] = (1.0f - y / height * 2.0f) * w;
        c.pos[2] = std::clamp(xyzw[2], 0.0f, 1.0f) * w;
        c.pos[3] = w;
        int at = 16, a = 0;
        if (diffuse) {
            uint32_t colour;
            std::memcpy(&colour, v + at, 4);
            for (int k = 0; k < 4; ++k)
                c.attr[a++] = float((colour >> (8 * k)) & 0xFF) / 255.0f;
            at += 4;
        }
        if (fvf & D3DFVF_TEX1) {
            std::memcpy(&c.attr[a], v + at, 8);
            a += 2;
        }
        return c;
    };
    for (int i = 0; i + 2 < count; i += 3)
        raster::drawTriangle(vertex(i), vertex(i + 1), vertex(i + 2), attrCount, viewport, out, blending, &shade,
                             &context);
    if (!direct)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                setArgb(x, y, scratch.argb(x, y));
    return true;
}

} // namespace legacy
} // namespace d3d
