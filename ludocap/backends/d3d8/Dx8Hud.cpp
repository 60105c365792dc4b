#include "ludocap/backends/d3d8/Dx8Hud.h"

#include <cstring>

using namespace d3d;

bool Dx8HudApi::targetSize(IDirect3DDevice8* device, int& width, int& height)
{
    IDirect3DSurface8* target = nullptr;
    if (FAILED(device->GetRenderTarget(&target)) || !target)
        return false;
    D3DSURFACE_DESC8 desc {};
    target->GetDesc(&desc);
    release(target);
    width = static_cast<int>(desc.Width);
    height = static_cast<int>(desc.Height);
    return true;
}

long KRSprite8::Create(const KRImage* image)
{
    IDirect3DDevice8* device = m_hud.device ? m_hud.device() : nullptr;
    if (!device)
        return KR_E_POINTER;
    Release();
    if (!image || !image->pixels)
        return KR_E_INVALIDARG;
    m_device = device;
    m_image = image;
    m_texture = makeLegacyTexture<Dx8HudApi>(device, image->pixels, image->textureWidth, image->textureHeight,
                                             image->textureWidth);
    if (!m_texture)
        return KR_E_FAIL;
    if (FAILED(device->CreateVertexBuffer(6 * sizeof(LegacyHudVertex), D3DUSAGE_WRITEONLY, LegacyHudVertex::kFvf,
                                          D3DPOOL_DEFAULT, &m_vertices))) {
        release(m_texture);
        return KR_E_FAIL;
    }
    m_objects = 2;
    m_hud.count(m_objects);
    m_lastX = m_lastY = -1;
    return KR_OK;
}

long KRSprite8::Draw(int x, int y)
{
    if (!IsCreated())
        return KR_E_FAIL;
    if (x != m_lastX || y != m_lastY) {
        const float l = float(x), t = float(y), r = float(x + int(m_image->textureWidth)),
                    b = float(y + int(m_image->textureHeight));
        const LegacyHudVertex quad[6] = {{l, b, 1, 1, 0xFFFFFFFFu, 0, 1}, {l, t, 1, 1, 0xFFFFFFFFu, 0, 0},
                                         {r, b, 1, 1, 0xFFFFFFFFu, 1, 1}, {r, b, 1, 1, 0xFFFFFFFFu, 1, 1},
                                         {l, t, 1, 1, 0xFFFFFFFFu, 0, 0}, {r, t, 1, 1, 0xFFFFFFFFu, 1, 0}};
        void* data = nullptr;
        if (FAILED(m_vertices->Lock(0, sizeof quad, &data, 0)))
            return KR_E_FAIL;
        std::memcpy(data, quad, sizeof quad);
        m_vertices->Unlock();
        m_lastX = x;
        m_lastY = y;
    }
    m_device->SetStreamSource(0, m_vertices, sizeof(LegacyHudVertex));
    m_device->SetTexture(0, m_texture);
    m_device->SetVertexShader(LegacyHudVertex::kFvf);
    m_device->SetPixelShader(0);
    return m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2);
}

void KRSprite8::Release()
{
    if (m_objects > 0)
        m_hud.count(-m_objects);
    release(m_texture);
    release(m_vertices);
    m_objects = 0;
    m_lastX = m_lastY = -1;
}

KRApi dx8WidgetApi(const Dx8HudDevice& device)
{
    return legacyWidgetApi<KRSprite8>(device);
}
