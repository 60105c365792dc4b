#include "ludocap/backends/d3d9/Dx9Hud.h"

#include <vector>

using namespace d3d;

namespace {

// The vertex buffer of a four-corner quad (vertexSize bytes a corner, format fvf) and its six
// indices, both in video memory; objects counts each made whole (the index buffer once filled).
// False when one cannot be made.
bool makeQuadBuffers(IDirect3DDevice9* device, UINT vertexSize, DWORD fvf, IDirect3DVertexBuffer9*& vertices,
                     IDirect3DIndexBuffer9*& indices, int& objects)
{
    const uint16_t order[6] = {0, 1, 2, 2, 1, 3};
    if (FAILED(device->CreateVertexBuffer(4 * vertexSize, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_DEFAULT, &vertices, nullptr)))
        return false;
    ++objects;
    if (FAILED(device->CreateIndexBuffer(sizeof order, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indices,
                                         nullptr)) ||
        !fillLegacyBuffer(indices, order, sizeof order))
        return false;
    ++objects;
    return true;
}

} // namespace

bool Dx9HudApi::targetSize(IDirect3DDevice9* device, int& width, int& height)
{
    IDirect3DSurface9* target = nullptr;
    return SUCCEEDED(device->GetRenderTarget(0, &target)) && renderTargetSize(target, width, height);
}

long KRSprite9::Create(const KRImage* image)
{
    IDirect3DDevice9* device = m_hud.device ? m_hud.device() : nullptr;
    if (!device)
        return KR_E_INVALIDARG;
    Release();
    if (!image || !image->pixels)
        return KR_E_INVALIDARG;
    m_device = device;
    m_image = image;
    m_texture = makeLegacyTexture<Dx9HudApi>(device, image->pixels, image->textureWidth, image->textureHeight,
                                            image->textureWidth);
    if (!m_texture)
        return KR_E_FAIL;
    ++m_objects;
    if (!makeQuadBuffers(device, sizeof(Vertex), kFvf, m_vertices, m_indices, m_objects)) {
        Release();
        return KR_E_FAIL;
    }
    m_hud.count(m_objects);
    m_lastX = m_lastY = -1;
    return KR_OK;
}

long KRSprite9::Draw(int x, int y)
{
    if (!IsCreated())
        return KR_E_FAIL;
    if (x != m_lastX || y != m_lastY) {
        const LegacyHudQuad q = legacyHudQuad(x, y, m_image->textureWidth, m_image->textureHeight);
        const Vertex quad[4] = {q.bottomLeft, q.topLeft, q.bottomRight, q.topRight};
        if (!fillLegacyBuffer(m_vertices, quad, sizeof quad))
            return KR_E_FAIL;
        m_lastX = x;
        m_lastY = y;
    }
    m_device->SetFVF(kFvf);
    m_device->SetStreamSource(0, m_vertices, 0, sizeof(Vertex));
    m_device->SetIndices(m_indices);
    m_device->SetTexture(0, m_texture);
    return m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
}

void KRSprite9::Release()
{
    int released = 0;
    for (IUnknown** object : {reinterpret_cast<IUnknown**>(&m_texture), reinterpret_cast<IUnknown**>(&m_indices),
                                 reinterpret_cast<IUnknown**>(&m_vertices)})
        if (*object) {
            release(*object);
            ++released;
        }
    // Only a whole sprite was counted; a part made by a failed Create was not.
    if (released > 0 && released == m_objects && m_objects == 3)
        m_hud.count(-released);
    m_objects = 0;
    m_lastX = m_lastY = -1;
}

long KRColorSprite9::Create(IDirect3DDevice9* device)
{
    if (!device)
        return KR_E_INVALIDARG;
    Release();
    m_device = device;
    if (!makeQuadBuffers(device, sizeof(Vertex), kFvf, m_vertices, m_indices, m_objects)) {
        Release();
        return KR_E_FAIL;
    }
    m_hud.count(m_objects);
    return KR_OK;
}

void KRColorSprite9::Release()
{
    int released = 0;
    for (IUnknown** object : {reinterpret_cast<IUnknown**>(&m_indices), reinterpret_cast<IUnknown**>(&m_vertices)})
        if (*object) {
            release(*object);
            ++released;
        }
    // Only a whole quad was counted.
    if (released == 2 && m_objects == 2)
        m_hud.count(-released);
    m_objects = 0;
    m_left = m_top = m_width = m_height = -1;
}

long KRColorSprite9::Draw(int left, int top, int width, int height)
{
    if (!IsCreated())
        return KR_E_FAIL;
    if (left != m_left || top != m_top || width != m_width || height != m_height) {
        const float l = float(left), t = float(top), r = float(left + width), b = float(top + height);
        const Vertex quad[4] = {{l, b, 1, 1, m_colour}, {l, t, 1, 1, m_colour}, {r, b, 1, 1, m_colour},
                                {r, t, 1, 1, m_colour}};
        if (!fillLegacyBuffer(m_vertices, quad, sizeof quad))
            return KR_E_FAIL;
        m_left = left;
        m_top = top;
        m_width = width;
        m_height = height;
    }
    // Its own vertex format: the HUD's states are for textured vertices.
    m_device->SetFVF(kFvf);
    m_device->SetStreamSource(0, m_vertices, 0, sizeof(Vertex));
    m_device->SetIndices(m_indices);
    return m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
}

KRApi dx9WidgetApi(const Dx9HudDevice& device)
{
    return legacyWidgetApi<KRSprite9>(device);
}
