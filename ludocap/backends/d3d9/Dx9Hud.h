#pragma once
// The HUD on Direct3D 9: the sprite of a widget's image (a texture filled in system memory and
// copied to video memory, a quad of four screen-space vertices and six indices: three device
// objects, each a reference on the device), the text renderer (one texture per font's glyph
// atlas, glyphs drawn as textured quads in the font colour) and the widget way (y down). Every
// device object made or given back moves the agent's count of its references on the device.
#include "ludocap/hud/KRText.h"
#include "ludocap/hud/KRWidget.h"
#include "platform/d3d/d3d9/D3d9.h"

#include <functional>
#include <memory>

// The device the HUD draws on and the count of the agent's references on it.
struct Dx9HudDevice {
    std::function<d3d::IDirect3DDevice9*()> device;
    int32_t* ownReferences = nullptr;
    void count(int delta) const
    {
        if (ownReferences)
            *ownReferences += delta;
    }
};

class KRSprite9 : public KRSprite {
public:
    static constexpr d3d::DWORD kFvf = d3d::D3DFVF_XYZRHW | d3d::D3DFVF_DIFFUSE | d3d::D3DFVF_TEX1;
    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    };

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

class KRText9 : public KRText {
public:
    explicit KRText9(const Dx9HudDevice& device) : m_hud(device) {}
    ~KRText9() override;
    long InitDeviceObjects(d3d::IDirect3DDevice9* device);
    bool CanAutoGenMipmaps() override { return false; }
    void ReleaseDeviceObjects(int& objectCount) override;
    long DrawText(int x, int y, int size, const char* text, int fontId, uint32_t colour, int* lines, int* xEnd,
                  int* yEnd, int indent) override;
    long AddFont(int& id, int size, const char* face, int& objectCount, bool bold) override;

private:
    const Dx9HudDevice& m_hud;
    d3d::IDirect3DDevice9* m_device = nullptr;
    std::vector<d3d::IDirect3DTexture9*> m_textures; // by font id
};

// Makes a default-pool texture of the picture (ARGB rows, width × height) through a
// system-memory one; null on failure.
d3d::IDirect3DTexture9* makeTexture9(d3d::IDirect3DDevice9* device, const uint32_t* pixels, uint32_t width,
                                     uint32_t height, uint32_t rowPixels);

// The Direct3D 9 way of the widgets: y grows downwards, images drawn with KRSprite9.
KRApi dx9WidgetApi(const Dx9HudDevice& device);
