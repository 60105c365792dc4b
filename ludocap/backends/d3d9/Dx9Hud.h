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

// A plain translucent rectangle (the dimmer over the game while the HUD is interactive): four
// coloured pre-transformed vertices and six indices, two device objects, each a reference on the
// device. The vertices are written again only when the rectangle changes.
class KRColorSprite9 {
public:
    static constexpr d3d::DWORD kFvf = d3d::D3DFVF_XYZRHW | d3d::D3DFVF_DIFFUSE;
    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;
    };
    static_assert(sizeof(Vertex) == 20);

    explicit KRColorSprite9(const Dx9HudDevice& device) : m_hud(device) {}
    ~KRColorSprite9() { Release(); }
    KRColorSprite9(const KRColorSprite9&) = delete;
    KRColorSprite9& operator=(const KRColorSprite9&) = delete;

    long Create(d3d::IDirect3DDevice9* device);
    void SetColor(uint32_t argb) { m_colour = argb; m_left = m_top = m_width = m_height = -1; }
    uint32_t colour() const { return m_colour; }
    bool IsCreated() const { return m_vertices && m_indices; }
    void Release();
    // Untextured, over (left, top) width × height, in the device's current blending.
    long Draw(int left, int top, int width, int height);

private:
    const Dx9HudDevice& m_hud;
    d3d::IDirect3DDevice9* m_device = nullptr;
    d3d::IDirect3DVertexBuffer9* m_vertices = nullptr;
    d3d::IDirect3DIndexBuffer9* m_indices = nullptr;
    int m_objects = 0;
    int m_left = -1, m_top = -1, m_width = -1, m_height = -1;
    uint32_t m_colour = 0x55555555u;
};

// The Direct3D 9 way of the widgets: y grows downwards, images drawn with KRSprite9.
KRApi dx9WidgetApi(const Dx9HudDevice& device);
