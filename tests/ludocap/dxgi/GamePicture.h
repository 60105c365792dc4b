#pragma once
// The simulated games' moving picture: every pixel of frame n tells its place and n (the top-left
// pixel's red is n modulo 256), so a captured frame can be told apart and checked whole.
#include "platform/d3d/dxgi/Dxgi.h"

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

// A file beside the test program (in the build folder), whatever folder the test runs in.
inline std::string besideTestProgram(const std::string& name)
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
    const std::size_t slash = path.find_last_of('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + name;
}

inline void gamePixel(d3d::UINT x, d3d::UINT y, int n, uint8_t rgb[3])
{
    rgb[0] = static_cast<uint8_t>(x * 3 + n);
    rgb[1] = static_cast<uint8_t>(y * 5);
    rgb[2] = static_cast<uint8_t>(200 - n);
}

// Frame n in the byte order of format (R, G, B, A or B, G, R, A), rows packed.
inline std::vector<uint8_t> gamePicture(d3d::UINT w, d3d::UINT h, int n, d3d::DXGI_FORMAT format)
{
    std::vector<uint8_t> bytes(static_cast<std::size_t>(w) * h * 4);
    const bool bgra = format == d3d::DXGI_FORMAT_B8G8R8A8_UNORM;
    for (d3d::UINT y = 0; y < h; ++y)
        for (d3d::UINT x = 0; x < w; ++x) {
            uint8_t rgb[3];
            gamePixel(x, y, n, rgb);
            uint8_t* p = &bytes[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = bgra ? rgb[2] : rgb[0];
            p[1] = rgb[1];
            p[2] = bgra ? rgb[0] : rgb[2];
            p[3] = 255;
        }
    return bytes;
}

// Pixels of a frame of the handoff (bottom row first, B, G, R, rows stride bytes apart, width x
// height) that differ from frame n of a w x h game; black where the game has no pixels.
inline int pictureMismatches(const uint8_t* view, int width, int height, int stride, d3d::UINT w, d3d::UINT h, int n)
{
    if (!view)
        return -1;
    int wrong = 0;
    for (int r = 0; r < height; ++r)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = view + static_cast<std::size_t>(r) * stride + x * 3;
            const d3d::UINT y = static_cast<d3d::UINT>(height - 1 - r);
            uint8_t rgb[3] = {0, 0, 0};
            if (static_cast<d3d::UINT>(x) < w && y < h)
                gamePixel(static_cast<d3d::UINT>(x), y, n, rgb);
            if (p[0] != rgb[2] || p[1] != rgb[1] || p[2] != rgb[0])
                ++wrong;
        }
    return wrong;
}
