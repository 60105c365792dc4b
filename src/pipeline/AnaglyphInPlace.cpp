#include "pipeline/AnaglyphInPlace.h"

#include "core/DebugLog.h"
#include "core/VideoFrame.h"
#include "video/kernels/ImageAnaglyph.h"

#include <cstdint>

bool makeAnaglyphInPlace(VideoFrame& frame)
{
    const int layout = frame.layout3D;
    if (layout < 1 || layout > 4)
        return false;
    if (frame.pixelFormat != PixelRGB24 && frame.pixelFormat != PixelRGB32)
        return false;
    const int bpp = frame.pixelFormat == PixelRGB32 ? 4 : 3;
    const int extra = bpp - 3;
    const int w = frame.width, h = frame.height, stride = frame.stride;
    if (!frame.data || w <= 0 || h <= 0 || stride < w * bpp
        || static_cast<int64_t>(stride) * h > static_cast<int64_t>(frame.length)) {
        logf4("makeAnaglyphInPlace: picture %dx%d stride %d does not fit its %d bytes", w, h, stride, frame.length);
        return false;
    }
    uint8_t* base = frame.data;
    if (layout == 1 || layout == 3) {
        const int half = w / 2;
        if (half == 0)
            return false;
        const int rowBytes = half * bpp;
        const uint8_t* first = base;
        const uint8_t* second = base + rowBytes;
        const uint8_t* left = layout == 1 ? first : second;
        const uint8_t* right = layout == 1 ? second : first;
        // Row r is written at r x rowBytes, never beyond row r's unread halves.
        if (!kernels::makeAnaglyph(base, extra, rowBytes, left, extra, stride, right, extra, stride, half, h))
            return false;
        frame.width = half;
        frame.stride = rowBytes;
    } else {
        const int half = h / 2;
        if (half == 0)
            return false;
        const uint8_t* first = base;
        const uint8_t* second = base + static_cast<std::ptrdiff_t>(half) * stride;
        // In a bottom-up picture the view on top lies in the later rows.
        const bool topFirst = frame.bottomUp == 0;
        const uint8_t* top = topFirst ? first : second;
        const uint8_t* bottom = topFirst ? second : first;
        const uint8_t* left = layout == 2 ? top : bottom;
        const uint8_t* right = layout == 2 ? bottom : top;
        if (!kernels::makeAnaglyph(base, extra, stride, left, extra, stride, right, extra, stride, w, half))
            return false;
        frame.height = half;
    }
    return true;
}
