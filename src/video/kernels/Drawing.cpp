#include "video/kernels/Drawing.h"

#include "video/kernels/BuiltinFont.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kernels {
namespace {

// v / 255 for v in 0..65025, exact at every multiple of 255.
inline int div255(int v) { return (v + (v >> 8) + 1) >> 8; }

// A rectangle clipped to the picture; skipX/skipY are the columns and rows cut off on the left
// and top (the image routines skip those of the image).
struct Clip {
    int x, y, w, h, skipX, skipY;
    bool empty() const { return w <= 0 || h <= 0; }
};

Clip clipRect(int width, int height, int x, int y, int w, int h)
{
    int64_t cx = x, cy = y, cw = w, ch = h, sx = 0, sy = 0;
    if (cx < 0) {
        cw += cx;
        sx = -cx;
        cx = 0;
    }
    if (cy < 0) {
        ch += cy;
        sy = -cy;
        cy = 0;
    }
    if (cx + cw > width) cw = width - cx;
    if (cy + ch > height) ch = height - cy;
    if (cw <= 0 || ch <= 0) return {0, 0, 0, 0, 0, 0};
    return {static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(cw), static_cast<int>(ch),
            static_cast<int>(sx), static_cast<int>(sy)};
}

void fillRect(uint8_t* picture, int width, int height, int pitch, int x, int y, int w, int h, const uint8_t* pixel,
              int bpp)
{
    if (!picture) return;
    const Clip c = clipRect(width, height, x, y, w, h);
    if (c.empty()) return;
    uint8_t* first = picture + static_cast<long>(c.y) * pitch + static_cast<long>(c.x) * bpp;
    for (int i = 0; i < c.w; ++i) std::memcpy(first + i * bpp, pixel, static_cast<size_t>(bpp));
    const size_t rowBytes = static_cast<size_t>(c.w) * bpp;
    for (int r = 1; r < c.h; ++r) std::memcpy(first + static_cast<long>(r) * pitch, first, rowBytes);
}

}  // namespace

void fillRect32(uint8_t* picture, int width, int height, int pitch, int x, int y, int w, int h, uint8_t red,
                uint8_t green, uint8_t blue, uint8_t alpha)
{
    const uint8_t px[4] = {blue, green, red, alpha};
    fillRect(picture, width, height, pitch, x, y, w, h, px, 4);
}

void fillRect24(uint8_t* picture, int width, int height, int pitch, int x, int y, int w, int h, uint8_t red,
                uint8_t green, uint8_t blue)
{
    const uint8_t px[3] = {blue, green, red};
    fillRect(picture, width, height, pitch, x, y, w, h, px, 3);
}

void drawLine32(uint8_t* picture, int width, int height, int x0, int y0, int x1, int y1, uint32_t colour)
{
    if (!picture || width <= 0 || height <= 0) return;
    const uint8_t px[3] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                           static_cast<uint8_t>(colour >> 16)};
    auto plot = [&](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        std::memcpy(picture + (y * width + x) * 4, px, 3);
    };
    const int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
    if (std::llabs(dx) > std::llabs(dy)) {
        const int64_t xs = dx > 0 ? x0 : x1, xe = dx > 0 ? x1 : x0;
        const int64_t ys = dx > 0 ? y0 : y1, ye = dx > 0 ? y1 : y0;
        const int64_t step = ((ye - ys) * 65536) / (xe - xs);
        int64_t pos = ys * 65536;
        for (int64_t x = xs; x < xe; ++x, pos += step) plot(x, pos >> 16);
    } else if (dy != 0) {
        const int64_t ys = dy > 0 ? y0 : y1, ye = dy > 0 ? y1 : y0;
        const int64_t xs = dy > 0 ? x0 : x1, xe = dy > 0 ? x1 : x0;
        const int64_t step = ((xe - xs) * 65536) / (ye - ys);
        int64_t pos = xs * 65536;
        for (int64_t y = ys; y < ye; ++y, pos += step) plot(pos >> 16, y);
    }
}

int drawText32(uint8_t* picture, int width, int height, int bytesPerPixel, const char* text, int length, int x, int y,
               uint32_t ink, uint32_t background, bool topDown)
{
    if (!picture || !text || width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4)) return 0;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    const long rowBytes = static_cast<long>(width) * bytesPerPixel;
    const int inkA = static_cast<int>(ink >> 24), bgA = static_cast<int>(background >> 24);
    const int inkC[3] = {static_cast<int>(ink & 255) * inkA, static_cast<int>((ink >> 8) & 255) * inkA,
                         static_cast<int>((ink >> 16) & 255) * inkA};
    const int bgC[3] = {static_cast<int>(background & 255) * bgA, static_cast<int>((background >> 8) & 255) * bgA,
                        static_cast<int>((background >> 16) & 255) * bgA};
    int64_t penX = x;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t* glyph = kBuiltinFont[static_cast<unsigned char>(text[i])];
        const int advance = static_cast<int>(glyph[0]);
        for (int j = 0; j < 16; ++j) {
            const int64_t row = static_cast<int64_t>(y) + j;
            if (row < 0 || row >= height) continue;
            const uint32_t mask = glyph[1 + (topDown ? 15 - j : j)];
            uint8_t* line = picture + row * rowBytes;
            for (int k = 0; k < advance; ++k) {
                const int64_t col = penX + k;
                if (col < 0 || col >= width) continue;
                const bool on = (mask >> k) & 1u;
                const int* c = on ? inkC : bgC;
                const int keep = 255 - (on ? inkA : bgA);
                uint8_t* p = line + col * bytesPerPixel;
                for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>(div255(c[ch] + p[ch] * keep));
            }
        }
        penX += advance;
    }
    return static_cast<int>(n);
}

void blendRectColor(uint8_t* picture, int width, int height, int pitch, int extraBytes, int x, int y, int w, int h,
                    uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    if (!picture || extraBytes < 0 || extraBytes > 1) return;
    const Clip c = clipRect(width, height, x, y, w, h);
    if (c.empty()) return;
    const int bpp = 3 + extraBytes;
    const int colour[3] = {div255(alpha * blue), div255(alpha * green), div255(alpha * red)};
    const int keep = 255 - alpha;
    for (int r = 0; r < c.h; ++r) {
        uint8_t* p = picture + static_cast<long>(c.y + r) * pitch + static_cast<long>(c.x) * bpp;
        for (int i = 0; i < c.w; ++i, p += bpp)
            for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>(colour[ch] + div255(keep * p[ch]));
    }
}

void copyClippedRect32(uint8_t* picture, int width, int height, int pitch, const uint8_t* image, int imageWidth,
                       int imageHeight, int imagePitch, int x, int y)
{
    if (!picture || !image) return;
    const Clip c = clipRect(width, height, x, y, imageWidth, imageHeight);
    if (c.empty()) return;
    for (int r = 0; r < c.h; ++r) {
        uint8_t* d = picture + static_cast<long>(c.y + r) * pitch + static_cast<long>(c.x) * 4;
        const uint8_t* s = image + static_cast<long>(c.skipY + r) * imagePitch + static_cast<long>(c.skipX) * 4;
        for (int i = 0; i < c.w; ++i, d += 4, s += 4) {
            const int a = s[3];
            for (int ch = 0; ch < 3; ++ch) d[ch] = static_cast<uint8_t>(div255(a * (s[ch] - d[ch]) + 255 * d[ch]));
        }
    }
}

void copyRect32(uint8_t* picture, int width, int height, int pitch, const uint8_t* image, int imageWidth,
                int imageHeight, int imagePitch, int x, int y)
{
    if (!picture || !image) return;
    const Clip c = clipRect(width, height, x, y, imageWidth, imageHeight);
    if (c.empty()) return;
    for (int r = 0; r < c.h; ++r)
        std::memmove(picture + static_cast<long>(c.y + r) * pitch + static_cast<long>(c.x) * 4,
                     image + static_cast<long>(c.skipY + r) * imagePitch + static_cast<long>(c.skipX) * 4,
                     static_cast<size_t>(c.w) * 4);
}

std::vector<uint8_t> lostSignalPicture(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    std::vector<uint8_t> picture(std::size_t(width) * 3 * std::size_t(height), 0);
    const char* text = "Lost Signal";
    int textWidth = 0;
    for (const char* c = text; *c; ++c)
        textWidth += builtinFontAdvance(static_cast<unsigned char>(*c));
    const int x = (width - textWidth) / 2, y = (height - 16) / 2;
    drawText32(picture.data(), width, height, 3, text, -1, x + 1, y + 1, 0xff000000u, 0u, true);
    drawText32(picture.data(), width, height, 3, text, -1, x, y, 0xffffffffu, 0u, true);
    return picture;
}

}  // namespace kernels
