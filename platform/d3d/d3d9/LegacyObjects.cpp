#include "platform/d3d/d3d9/LegacyObjects.h"

#include <algorithm>

namespace d3d::legacy {

HRESULT DeviceCore::clear(PixelStore& pixels, DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour)
{
    if (!(flags & D3DCLEAR_TARGET))
        return S_OK;
    const RECT view {LONG(m_viewport.X), LONG(m_viewport.Y), LONG(m_viewport.X + m_viewport.Width),
                     LONG(m_viewport.Y + m_viewport.Height)};
    auto clipped = [&](RECT r) {
        r.left = std::max({r.left, view.left, LONG(0)});
        r.top = std::max({r.top, view.top, LONG(0)});
        r.right = std::min({r.right, view.right, LONG(pixels.width)});
        r.bottom = std::min({r.bottom, view.bottom, LONG(pixels.height)});
        if (r.left < r.right && r.top < r.bottom)
            pixels.fill(&r, colour);
    };
    if (count == 0 || !rects)
        clipped(view);
    for (DWORD i = 0; rects && i < count; ++i)
        clipped(rects[i]);
    return S_OK;
}

HRESULT DeviceCore::draw(const char* step, PixelStore& target, D3DPRIMITIVETYPE type, UINT primitives,
                         const void* vertices, UINT stride, const PixelStore* texture, bool blend, bool linear)
{
    if (const HRESULT f = injectedFault(step); FAILED(f))
        return f;
    if (!m_inScene || !vertices || type != D3DPT_TRIANGLELIST || !(m_fvf & D3DFVF_XYZRHW))
        return D3DERR_INVALIDCALL;
    target.drawTriangles(vertices, int(primitives * 3), m_fvf, int(stride), texture, blend, linear);
    return S_OK;
}

HRESULT DeviceCore::setViewport(const D3DVIEWPORT* viewport)
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    m_viewport = *viewport;
    return S_OK;
}

HRESULT DeviceCore::getViewport(D3DVIEWPORT* viewport) const
{
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = m_viewport;
    return S_OK;
}

HRESULT DeviceCore::show(const char* step, const PixelStore& backBuffer)
{
    if (const HRESULT f = injectedFault(step); FAILED(f))
        return f;
    if (m_inScene)
        return D3DERR_INVALIDCALL;
    m_front = backBuffer;
    ++m_presents;
    return S_OK;
}

bool DeviceCore::shown(ShownPicture& picture) const
{
    if (m_presents == 0)
        return false;
    picture = {m_front.width, m_front.height, m_front.pitch, m_front.format, m_front.bytes.data()};
    return true;
}

} // namespace d3d::legacy
