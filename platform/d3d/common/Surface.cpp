#include "platform/d3d/common/Surface.h"

#include <algorithm>
#include <cstring>

namespace d3d {

void Surface::allocate(UINT w, UINT h, DXGI_FORMAT f, UINT sampleCount, UINT alignment)
{
    width = w;
    height = h;
    format = f;
    samples = std::max<UINT>(1, sampleCount);
    const UINT align = std::max<UINT>(1, alignment);
    const UINT packed = w * static_cast<UINT>(formatBytes(f));
    pitch = (packed + align - 1) / align * align;
    bytes.assign(static_cast<std::size_t>(pitch) * h, 0);
}

namespace {
void copyRows(Surface& destination, const Surface& source)
{
    const std::size_t row = static_cast<std::size_t>(source.width) * formatBytes(source.format);
    for (UINT y = 0; y < source.height; ++y)
        std::memcpy(destination.row(y), source.row(y), row);
}
} // namespace

bool copySurface(Surface& destination, const Surface& source)
{
    if (&destination == &source || destination.width != source.width || destination.height != source.height
        || formatBytes(destination.format) != formatBytes(source.format) || destination.samples != source.samples)
        return false;
    copyRows(destination, source);
    return true;
}

bool resolveSurface(Surface& destination, const Surface& source, DXGI_FORMAT format)
{
    if (&destination == &source || source.samples <= 1 || destination.samples != 1 || destination.width != source.width
        || destination.height != source.height || formatBytes(format) == 0
        || formatBytes(destination.format) != formatBytes(format) || formatBytes(source.format) != formatBytes(format))
        return false;
    copyRows(destination, source);
    return true;
}

bool updateSurface(Surface& destination, const UINT* box, const void* data, UINT pitch)
{
    const UINT left = box ? box[0] : 0, top = box ? box[1] : 0;
    const UINT right = box ? box[2] : destination.width, bottom = box ? box[3] : destination.height;
    if (!data || left >= right || top >= bottom || right > destination.width || bottom > destination.height)
        return false;
    const std::size_t bpp = static_cast<std::size_t>(formatBytes(destination.format));
    const auto* from = static_cast<const std::uint8_t*>(data);
    for (UINT y = top; y < bottom; ++y)
        std::memcpy(destination.row(y) + left * bpp, from + static_cast<std::size_t>(y - top) * pitch, (right - left) * bpp);
    return true;
}

std::vector<std::uint8_t> rgbaOf(const Surface& surface)
{
    std::vector<std::uint8_t> out;
    if (formatBytes(surface.format) != 4)
        return out;
    out.resize(static_cast<std::size_t>(surface.width) * surface.height * 4);
    const bool bgra = surface.format == DXGI_FORMAT_B8G8R8A8_UNORM;
    for (UINT y = 0; y < surface.height; ++y) {
        const std::uint8_t* p = surface.row(y);
        std::uint8_t* q = out.data() + static_cast<std::size_t>(y) * surface.width * 4;
        for (UINT x = 0; x < surface.width; ++x, p += 4, q += 4) {
            q[0] = bgra ? p[2] : p[0];
            q[1] = p[1];
            q[2] = bgra ? p[0] : p[2];
            q[3] = p[3];
        }
    }
    return out;
}

} // namespace d3d
