#include "ludocap/backends/d3d9/Dx9Hud.h"

#include <cstring>
#include <vector>

using namespace d3d;

bool Dx9HudApi::targetSize(IDirect3DDevice9* device, int& width, int& height)
{
    IDirect3DSurface9* target = nullptr;
    if (FAILED(device->GetRenderTarget(0, &target)) || !target)
        return false;
    D3DSURFACE_DESC desc {};
    target->GetDesc(&desc);
    release(target);
    width = static_cast<int>(desc.Width);
    height = static_cast<int>(desc.Height);
    return true;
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
    void* data = nullptr;
    if (FAILED(device->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_DEFAULT, &m_vertices,
                                          nullptr))) {
        Release();
        return KR_E_FAIL;
    }
    ++m_objects;
    if (FAILED(device->CreateIndexBuffer(sizeof indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                         &m_indices, nullptr)) ||
        FAILED(m_indices->Lock(0, sizeof indices, &data, 0))) {
        Release();
        return KR_E_FAIL;
    }
    ++m_objects;
    std::memcpy(data, indices, sizeof indices);
    m_indices->Unlock();
    m_hud.count(m_objects);
    m_lastX = m_lastY = -1;
    return KR_OK;
}

long KRSprite9::Draw(int x, int y)
{
    if (!IsCreated())
        return KR_E_FAIL;
    if (x != m_lastX || y != m_lastY) {
        const float l = float(x), t = float(y), r = float(x + int(m_image->textureWidth)),
                    b = float(y + int(m_image->textureHeight));
        const Vertex quad[4] = {{l, b, 1, 1, 0xFFFFFFFFu, 0, 1}, {l, t, 1, 1, 0xFFFFFFFFu, 0, 0},
                                {r, b, 1, 1, 0xFFFFFFFFu, 1, 1}, {r, t, 1, 1, 0xFFFFFFFFu, 1, 0}};
        void* data = nullptr;
        if (FAILED(m_vertices->Lock(0, sizeof quad, &data, 0)))
            return KR_E_FAIL;
        std::memcpy(data, quad, sizeof quad);
        m_vertices->Unlock();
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
