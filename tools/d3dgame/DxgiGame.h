#pragma once
// The Direct3D 10 and 11 games' moving picture: every pixel of frame n tells its place and n
// (the red of pixel (x, y) is 3x + n, its green 5y, its blue 200 - n, each modulo 256), so a
// captured frame can be told apart, checked whole and seen to be the right way up.
#include "platform/d3d/dxgi/Dxgi.h"

#include <cstdint>
#include <vector>

namespace dxgi_game {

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

} // namespace dxgi_game
