#pragma once
// The pixels of a simulated 2D texture: rows of width pixels, pitch bytes apart. A multisampled
// texture keeps one value per pixel (its samples all alike), so resolving it is a copy; copying
// between textures of different sample counts is refused, as the real libraries refuse it.
#include "platform/d3d/dxgi/Dxgi.h"

#include <cstdint>
#include <vector>

namespace d3d {

struct Surface {
    UINT width = 0;
    UINT height = 0;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    UINT samples = 1;
    UINT pitch = 0;
    std::vector<std::uint8_t> bytes;

    // Zeroed pixels, each row rounded up to alignment bytes.
    void allocate(UINT w, UINT h, DXGI_FORMAT f, UINT sampleCount, UINT alignment);
    std::uint8_t* row(UINT y) { return bytes.data() + static_cast<std::size_t>(y) * pitch; }
    const std::uint8_t* row(UINT y) const { return bytes.data() + static_cast<std::size_t>(y) * pitch; }
};

// Same size, same bytes per pixel and same sample count: the whole picture is copied.
bool copySurface(Surface& destination, const Surface& source);
// Multisampled source into a single-sampled destination of its size and of format.
bool resolveSurface(Surface& destination, const Surface& source, DXGI_FORMAT format);
// Rows of the box (left, top) to (right, bottom), from data pitch bytes apart; a null box is
// the whole surface. False, with nothing written, for a box outside the surface.
bool updateSurface(Surface& destination, const UINT* box, const void* data, UINT pitch);
// The picture as packed R, G, B, A bytes (a B8G8R8A8 surface is reordered).
std::vector<std::uint8_t> rgbaOf(const Surface& surface);

} // namespace d3d
