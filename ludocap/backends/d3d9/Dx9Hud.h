#pragma once
// The HUD on Direct3D 9: the sprite of a widget's image (a texture filled in system memory and
// copied to video memory, a quad of four screen-space vertices and six indices: three device
// objects, each a reference on the device), the text renderer (one texture per font's glyph
// atlas, glyphs drawn as textured quads in the font colour) and the widget way (y down). Every
// device object made or given back moves the agent's count of its references on the device.
#include "ludocap/backends/d3d9/LegacyHud.h"
#include "ludocap/hud/KRWidget.h"
#include "platform/d3d/d3d9/D3d9.h"

#include <functional>
#include <memory>

using Dx9HudDevice = LegacyHudDevice<d3d::IDirect3DDevice9>;

// The Direct3D 9 calls of the shared HUD pieces.
struct Dx9HudApi {
    using Device = d3d::IDirect3DDevice9;
    using Texture = d3d::IDirect3DTexture9;
    static d3d::HRESULT createTexture(Device* device, uint32_t w, uint32_t h, d3d::D3DPOOL pool, Texture** out)
    {
        return device->CreateTexture(w, h, 1, 0, d3d::D3DFMT_A8R8G8B8, pool, out, nullptr);
    }
    static d3d::HRESULT update(Device* device, Texture* from, Texture* to) { return device->UpdateTexture(from, to); }
    static bool targetSize(Device* device, int& width, int& height);
    static void drawTriangles(Device* device, Texture* texture, const LegacyHudVertex* vertices, d3d::UINT triangles)
    {
        device->SetFVF(LegacyHudVertex::kFvf);
        device->SetTexture(0, texture);
        device->DrawPrimitiveUP(d3d::D3DPT_TRIANGLELIST, triangles, vertices, sizeof(LegacyHudVertex));
    }
};
using KRText9 = KRTextLegacy<Dx9HudApi>;

class KRSprite9 : public KRSprite {
public:
    static constexpr d3d::DWORD kFvf = LegacyHudVertex::kFvf;
    using Vertex = LegacyHudVertex;

    explicit KRSprite9(const Dx9HudDevice& device) : m_hud(device) {}
    ~KRSprite9() override { Release(); }
    long Create(const KRImage* image) override;
    long Draw(int x, int y) override;
    void Release() override;
    bool IsCreated() const override { return m_vertices && m_indices && m_texture; }
    int objectCount() const override { return m_objects; }

private:
    const Dx9HudDevice& m_hud;
    const KRImage* m_image = nullptr;
    d3d::IDirect3DDevice9* m_device = nullptr;
    d3d::IDirect3DVertexBuffer9* m_vertices = nullptr;
    d3d::IDirect3DIndexBuffer9* m_indices = nullptr;
    d3d::IDirect3DTexture9* m_texture = nullptr;
    int m_objects = 0;
    int m_lastX = -1, m_lastY = -1;
};

// The Direct3D 9 way of the widgets: y grows downwards, images drawn with KRSprite9.
KRApi dx9WidgetApi(const Dx9HudDevice& device);
