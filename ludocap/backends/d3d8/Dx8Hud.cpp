#include "ludocap/backends/d3d8/Dx8Hud.h"

using namespace d3d;

bool Dx8HudApi::targetSize(IDirect3DDevice8* device, int& width, int& height)
{
    IDirect3DSurface8* target = nullptr;
    return SUCCEEDED(device->GetRenderTarget(&target)) && renderTargetSize(target, width, height);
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
        const LegacyHudQuad q = legacyHudQuad(x, y, m_image->textureWidth, m_image->textureHeight);
        // Two triangles of their own: no index buffer on this device.
        const LegacyHudVertex quad[6] = {q.bottomLeft, q.topLeft, q.bottomRight, q.bottomRight, q.topLeft, q.topRight};
        if (!fillLegacyBuffer(m_vertices, quad, sizeof quad))
            return KR_E_FAIL;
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
