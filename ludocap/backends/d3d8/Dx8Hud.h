#pragma once
// The HUD on Direct3D 8: the sprite of a widget's image (a texture filled in system memory and
// copied to video memory, and six screen-space vertices, two triangles: two device objects,
// each a reference on the device), the shared text renderer on Direct3D 8 calls and the widget
// way (y down).
#include "ludocap/backends/d3d9/LegacyHud.h"
#include "ludocap/hud/KRWidget.h"
#include "platform/d3d/d3d8/D3d8.h"

using Dx8HudDevice = LegacyHudDevice<d3d::IDirect3DDevice8>;

struct Dx8HudApi {
    using Device = d3d::IDirect3DDevice8;
    using Texture = d3d::IDirect3DTexture8;
    static d3d::HRESULT createTexture(Device* device, uint32_t w, uint32_t h, d3d::D3DPOOL pool, Texture** out)
    {
        return device->CreateTexture(w, h, 1, 0, d3d::D3DFMT_A8R8G8B8, pool, out);
    }
    static d3d::HRESULT update(Device* device, Texture* from, Texture* to) { return device->UpdateTexture(from, to); }
    static bool targetSize(Device* device, int& width, int& height);
    static void drawTriangles(Device* device, Texture* texture, const LegacyHudVertex* vertices, d3d::UINT triangles)
    {
        device->SetVertexShader(LegacyHudVertex::kFvf);
        device->SetTexture(0, texture);
        device->DrawPrimitiveUP(d3d::D3DPT_TRIANGLELIST, triangles, vertices, sizeof(LegacyHudVertex));
    }
};
using KRText8 = KRTextLegacy<Dx8HudApi>;

class KRSprite8 : public KRSprite {
public:
    explicit KRSprite8(const Dx8HudDevice& device) : m_hud(device) {}
    ~KRSprite8() override { Release(); }
    long Create(const KRImage* image) override;
    long Draw(int x, int y) override;
    void Release() override;
    bool IsCreated() const override { return m_vertices && m_texture; }
    int objectCount() const override { return m_objects; }

private:
    const Dx8HudDevice& m_hud;
    const KRImage* m_image = nullptr;
    d3d::IDirect3DDevice8* m_device = nullptr;
    d3d::IDirect3DVertexBuffer8* m_vertices = nullptr;
    d3d::IDirect3DTexture8* m_texture = nullptr;
    int m_objects = 0;
    int m_lastX = -1, m_lastY = -1;
};

KRApi dx8WidgetApi(const Dx8HudDevice& device);
