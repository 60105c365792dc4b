#include "ludocap/backends/d3d9/Dx9Hud.h"

#include <vector>

using namespace d3d;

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
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    if (FAILED(device->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_DEFAULT, &m_vertices,
                                          nullptr))) {
        Release();
        return KR_E_FAIL;
    }
    ++m_objects;
    if (FAILED(device->CreateIndexBuffer(sizeof indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                         &m_indices, nullptr)) ||
        !fillLegacyBuffer(m_indices, indices, sizeof indices)) {
        Release();
        return KR_E_FAIL;
    }
    ++m_objects;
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

KRApi dx9WidgetApi(const Dx9HudDevice& device)
{
    return legacyWidgetApi<KRSprite9>(device);
}
