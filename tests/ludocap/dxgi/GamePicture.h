#pragma once
// The simulated games' moving picture (tools/d3dgame/DxgiGame.h) as the agent's tests check it.
#include "tools/d3dgame/DxgiGame.h"

#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

using dxgi_game::gamePicture;
using dxgi_game::gamePixel;

// A file beside the test program (in the build folder), whatever folder the test runs in.
inline std::string besideTestProgram(const std::string& name)
{
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
    const std::size_t slash = path.find_last_of('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + name;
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
