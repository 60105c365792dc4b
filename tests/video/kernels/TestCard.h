#pragma once
// A generated test card with smooth content (ramps and slow waves inside the legal video range),
// so that filters and chroma siting of different libraries agree closely.
#include <cmath>
#include <cstring>
#include <cstdint>
#include <vector>

namespace kernels::test {

inline uint8_t cardY(int x, int y, int w, int h)
{
    return static_cast<uint8_t>(16 + (219 * x / (w - 1) + 40 * std::sin(6.2831853 * y / h) + 40) * 219 / 299);
}
inline uint8_t cardU(int x, int y, int w, int h)
{
    return static_cast<uint8_t>(128 + 100 * std::sin(6.2831853 * (x + 2 * y) / (w + h)));
}
inline uint8_t cardV(int x, int y, int w, int h)
{
    return static_cast<uint8_t>(128 + 100 * std::cos(6.2831853 * (2 * x - y) / (w + h)));
}

// 4:2:2 packed, UYVY (U, Y0, V, Y1) or YUY2 (Y0, U, Y1, V), pitch width * 2.
inline std::vector<uint8_t> makePacked422Card(int w, int h, bool uyvy)
{
    std::vector<uint8_t> p(static_cast<size_t>(w) * 2 * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 2) {
            uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * 2];
            const uint8_t u = cardU(x, y, w, h), v = cardV(x, y, w, h);
            const uint8_t y0 = cardY(x, y, w, h), y1 = cardY(x + 1, y, w, h);
            if (uyvy) {
                q[0] = u, q[1] = y0, q[2] = v, q[3] = y1;
            } else {
                q[0] = y0, q[1] = u, q[2] = y1, q[3] = v;
            }
        }
    return p;
}

// I420 in one buffer: Y (pitch w), U and V (pitch w / 2).
inline std::vector<uint8_t> makeI420Card(int w, int h)
{
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 3 / 2);
    uint8_t* u = p.data() + static_cast<size_t>(w) * h;
    uint8_t* v = u + static_cast<size_t>(w / 2) * (h / 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p[static_cast<size_t>(y) * w + x] = cardY(x, y, w, h);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < w / 2; ++x) {
            u[static_cast<size_t>(y) * (w / 2) + x] = cardU(2 * x, 2 * y, w, h);
            v[static_cast<size_t>(y) * (w / 2) + x] = cardV(2 * x, 2 * y, w, h);
        }
    return p;
}

// V210: six pixels in four little-endian words, rows of whole groups.
inline std::vector<uint8_t> makeV210Card(int w, int h, int& pitch)
{
    pitch = (w + 47) / 48 * 128;
    std::vector<uint8_t> p(static_cast<size_t>(pitch) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int g = 0; g * 6 < w; ++g) {
            uint32_t s[12];
            for (int i = 0; i < 6; ++i) s[2 * i + 1] = cardY(6 * g + i, y, w, h) * 4u;
            for (int m = 0; m < 3; ++m) {
                s[4 * m] = cardU(6 * g + 2 * m, y, w, h) * 4u;
                s[4 * m + 2] = cardV(6 * g + 2 * m, y, w, h) * 4u;
            }
            for (int k = 0; k < 4; ++k) {
                const uint32_t word = s[3 * k] | s[3 * k + 1] << 10 | s[3 * k + 2] << 20;
                std::memcpy(&p[static_cast<size_t>(y) * pitch + 16 * g + 4 * k], &word, 4);
            }
        }
    return p;
}

// B, G, R (, X) pixels: red ramps across, green down, blue a slow wave.
inline std::vector<uint8_t> makeRgbCard(int w, int h, int bpp)
{
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * bpp);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = &p[(static_cast<size_t>(y) * w + x) * bpp];
            q[0] = static_cast<uint8_t>(128 + 100 * std::sin(6.2831853 * (x + y) / (w + h)));
            q[1] = static_cast<uint8_t>(20 + 215 * y / (h - 1));
            q[2] = static_cast<uint8_t>(10 + 235 * x / (w - 1));
            if (bpp == 4) q[3] = 255;
        }
    return p;
}

}  // namespace kernels::test
