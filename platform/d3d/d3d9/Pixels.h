#pragma once
// The pixels of a simulated Direct3D 8 or 9 surface and what the devices do with them: colour
// fills, copies, stretches with point or linear filtering, and pre-transformed triangles drawn
// by the common rasteriser (vertex colour, optionally times a texture, optionally blended by
// source alpha). Colours travel as 0xAARRGGBB; a format without alpha reads as opaque.
#include "platform/d3d/d3d9/D3dTypes.h"

#include <vector>

namespace d3d::legacy {

class PixelStore {
public:
    // False (and nothing allocated) for a size of 0 or a format surfaces cannot have.
    bool allocate(int width, int height, D3DFORMAT format);
    uint8_t* row(int y) { return bytes.data() + static_cast<std::size_t>(y) * pitch; }
    const uint8_t* row(int y) const { return bytes.data() + static_cast<std::size_t>(y) * pitch; }
    uint32_t argb(int x, int y) const;
    void setArgb(int x, int y, uint32_t colour);
    // The whole surface when rect is null; false when rect does not lie inside it.
    bool fill(const RECT* rect, uint32_t colour);
    // Copies rect of source to at; false unless both have the same format and it fits.
    bool copyFrom(const PixelStore& source, const RECT& rect, POINT at);
    // Scales rect of source into rect of this surface; false unless both rectangles lie inside.
    bool stretchFrom(const PixelStore& source, const RECT& from, const RECT& to, bool linear);
    // count / 3 triangles of pre-transformed vertices in the layout fvf gives (XYZRHW, then
    // DIFFUSE, then TEX1 as present), stride bytes apart. False for a format without XYZRHW.
    bool drawTriangles(const void* vertices, int count, DWORD fvf, int stride, const PixelStore* texture,
                       bool blend, bool linearFilter);
    RECT whole() const { return {0, 0, width, height}; }
    bool contains(const RECT& rect) const
    {
        return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
               rect.right <= width && rect.bottom <= height;
    }

    int width = 0, height = 0, pitch = 0, bytesPerPixel = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    std::vector<uint8_t> bytes;
};

} // namespace d3d::legacy
