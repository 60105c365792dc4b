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
                         const void* vertices, UINT stride)
{
    if (const HRESULT f = injectedFault(step); FAILED(f))
        return f;
    if (!m_inScene || !vertices || type != D3DPT_TRIANGLELIST || !(states.fvf() & D3DFVF_XYZRHW))
        return D3DERR_INVALIDCALL;
    target.drawTriangles(vertices, int(primitives * 3), states.fvf(), int(stride), states.texture(), states.blending(),
                         states.linear());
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

HRESULT DrawState::set(const StateEntry& entry)
{
    if (!m_recording) {
        write(entry);
        return S_OK;
    }
    const auto it = std::find(m_recorded.begin(), m_recorded.end(), entry);
    if (it == m_recorded.end())
        m_recorded.push_back(entry);
    else
        *it = entry;
    return S_OK;
}

DWORD DrawState::renderState(DWORD state) const
{
    for (const auto& [key, value] : m_renderStates)
        if (key == state)
            return value;
    return 0;
}

bool DrawState::blending() const
{
    constexpr DWORD alphaBlendEnable = 27, srcBlend = 19, destBlend = 20, srcAlpha = 5, invSrcAlpha = 6;
    return renderState(alphaBlendEnable) != 0 && renderState(srcBlend) == srcAlpha &&
           renderState(destBlend) == invSrcAlpha;
}

void DrawState::read(StateEntry& e) const
{
    switch (e.kind) {
    case StateEntry::Render:
        e.value = renderState(e.index);
        break;
    case StateEntry::Sampler:
    case StateEntry::TextureStage:
        if (e.index == kMinFilterSampler || e.index == kMinFilterStage)
            e.value = m_minFilter;
        break;
    case StateEntry::Texture:
        e.object = m_textureObject;
        e.pixels = m_texture;
        break;
    case StateEntry::Stream:
        e.object = m_streamObject;
        e.bytes = m_stream;
        e.offset = m_streamOffset;
        e.stride = m_streamStride;
        break;
    case StateEntry::Indices:
        e.object = m_indicesObject;
        e.bytes = m_indices;
        break;
    case StateEntry::Fvf:
        e.value = m_fvf;
        break;
    case StateEntry::Transform:
    case StateEntry::Shader:
        break;
    }
}

void DrawState::write(const StateEntry& e)
{
    switch (e.kind) {
    case StateEntry::Render:
        for (auto& [key, value] : m_renderStates)
            if (key == e.index) {
                value = e.value;
                return;
            }
        m_renderStates.emplace_back(e.index, e.value);
        break;
    case StateEntry::Sampler:
    case StateEntry::TextureStage:
        if (e.index == kMinFilterSampler || e.index == kMinFilterStage)
            m_minFilter = e.value;
        break;
    case StateEntry::Texture:
        m_textureObject = e.object;
        m_texture = e.object ? e.pixels : nullptr;
        break;
    case StateEntry::Stream:
        m_streamObject = e.object;
        m_stream = e.object ? e.bytes : nullptr;
        m_streamOffset = e.offset;
        m_streamStride = e.stride;
        break;
    case StateEntry::Indices:
        m_indicesObject = e.object;
        m_indices = e.object ? e.bytes : nullptr;
        break;
    case StateEntry::Fvf:
        m_fvf = e.value;
        break;
    case StateEntry::Transform:
    case StateEntry::Shader:
        break;
    }
}

bool DrawState::beginRecording()
{
    if (m_recording)
        return false;
    m_recording = true;
    m_recorded.clear();
    return true;
}

bool DrawState::endRecording(std::vector<StateEntry>& recorded)
{
    if (!m_recording)
        return false;
    m_recording = false;
    recorded = std::move(m_recorded);
    m_recorded.clear();
    return true;
}

void DrawState::forget(const void* object)
{
    if (m_textureObject == object)
        m_textureObject = nullptr, m_texture = nullptr;
    if (m_streamObject == object)
        m_streamObject = nullptr, m_stream = nullptr;
    if (m_indicesObject == object)
        m_indicesObject = nullptr, m_indices = nullptr;
    auto clear = [object](std::vector<StateEntry>& entries) {
        for (StateEntry& e : entries)
            if (e.object == object)
                e.object = nullptr, e.pixels = nullptr, e.bytes = nullptr;
    };
    clear(m_recorded);
    for (std::vector<StateEntry>* block : m_blocks)
        clear(*block);
}

void DrawState::removeBlock(std::vector<StateEntry>* block)
{
    m_blocks.erase(std::remove(m_blocks.begin(), m_blocks.end(), block), m_blocks.end());
}

} // namespace d3d::legacy
