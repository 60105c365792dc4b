#pragma once
// What a simulated device's window shows, for the agent's tests: its pixels, counts of pixels
// that pass a test, and the picture saved beside the build for a look.
#include "platform/d3d/d3d9/D3dTypes.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

inline uint32_t shownPixel(const d3d::ShownPicture& shown, int x, int y)
{
    uint32_t v;
    std::memcpy(&v, shown.pixels + static_cast<std::size_t>(shown.pitch) * y + 4 * x, 4);
    return v & 0xFFFFFFu;
}

template <class Test> int countPixels(const d3d::ShownPicture& shown, int left, int top, int w, int h, Test test)
{
    int n = 0;
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x)
            n += test(shownPixel(shown, x, y));
    return n;
}

inline void saveShown(const d3d::ShownPicture& shown, const std::string& name)
{
    const std::string folder = std::string(STREVIX_BINARY_DIR) + "/tests/ludocap/d3d9/shots/";
    std::filesystem::create_directories(folder);
    std::ofstream out(folder + name + ".ppm", std::ios::binary);
    out << "P6\n" << shown.width << " " << shown.height << "\n255\n";
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            const uint32_t c = shownPixel(shown, x, y);
            const char rgb[3] = {char(c >> 16), char(c >> 8), char(c)};
            out.write(rgb, 3);
        }
}
