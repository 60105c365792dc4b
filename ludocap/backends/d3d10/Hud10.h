#pragma once
// The HUD on Direct3D 10: one effect of the agent's own (a textured, coloured quad blended over
// the frame), the sprite of a widget's image, the text renderer (one quad per glyph into a
// viewport set to the glyph's rectangle), and the drawing context that targets the presented
// back buffer and puts the game's device state back after every HUD draw.
#include "ludocap/hud/KRText.h"
#include "ludocap/hud/KRWidget.h"
#include "platform/d3d/d3d10/D3d10.h"

#include <vector>

class Hud10Device {
public:
    ~Hud10Device() { release(); }

    // The device objects, made once per device (the effect through d3d10.dll's entry points);
    // false when they cannot be made.
    bool prepare(d3d::ID3D10Device* device, void* d3d10Module);
    void release();
    d3d::ID3D10Device* device() const { return m_device; }

    // Around one HUD draw: the swap chain's back buffer as the target, the game's render
    // targets, viewport, input layout, topology and vertex buffer saved, then put back.
    bool begin(d3d::IDXGISwapChain* swapChain);
    void end();
    int width() const { return m_width; }
    int height() const { return m_height; }

    // A quad of texture at (x, y) (top-left, y down) of w x h, texture corners uv (top-left,
    // top-right, bottom-right, bottom-left), times the ARGB colour.
    long drawQuad(d3d::ID3D10ShaderResourceView* texture, int x, int y, int w, int h, const double uv[4][2], uint32_t argb);
    // A texture (and its view) of ARGB pixels, rows pitchPixels apart.
    d3d::HRESULT makeTexture(d3d::UINT w, d3d::UINT h, const uint32_t* argb, d3d::UINT pitchPixels,
                             d3d::ID3D10ShaderResourceView** view);

private:
    d3d::ID3D10Device* m_device = nullptr; // not held
    d3d::ID3D10Effect* m_effect = nullptr;
    d3d::ID3D10EffectPass* m_pass = nullptr;
    d3d::ID3D10EffectShaderResourceVariable* m_texture = nullptr;
    d3d::ID3D10InputLayout* m_layout = nullptr;
    d3d::ID3D10Buffer* m_vertices = nullptr;
    d3d::ID3D10RenderTargetView* m_target = nullptr;
    int m_width = 0, m_height = 0;
    // The game's state while the HUD draws.
    d3d::ID3D10RenderTargetView* m_savedTarget = nullptr;
    d3d::ID3D10DepthStencilView* m_savedDepth = nullptr;
    d3d::ID3D10InputLayout* m_savedLayout = nullptr;
    d3d::ID3D10Buffer* m_savedVertices = nullptr;
    d3d::UINT m_savedStride = 0, m_savedOffset = 0;
    d3d::D3D10_PRIMITIVE_TOPOLOGY m_savedTopology = d3d::D3D10_PRIMITIVE_TOPOLOGY_UNDEFINED;
    d3d::D3D10_VIEWPORT m_savedViewport{};
    d3d::UINT m_savedViewports = 0;
};

Hud10Device& hud10();

// The Direct3D 10 way of the widgets: y grows downwards, images drawn with KRSprite10.
const KRApi& d3d10WidgetApi();

class KRSprite10 : public KRSprite {
public:
    ~KRSprite10() override { Release(); }
    long Create(const KRImage* image) override;
    long Draw(int x, int y) override;
    void Release() override;
    bool IsCreated() const override { return m_view != nullptr; }

private:
    const KRImage* m_image = nullptr;
    d3d::ID3D10ShaderResourceView* m_view = nullptr;
};

// A plain translucent rectangle (the dimmer over the game while the HUD is interactive): the
// HUD's quad over one white texel, so that what is drawn is the colour alone.
class KRColorSprite10 {
public:
    ~KRColorSprite10() { Release(); }
    long Create();
    void SetColor(uint32_t argb) { m_colour = argb; }
    uint32_t colour() const { return m_colour; }
    bool IsCreated() const { return m_view != nullptr; }
    void Release();
    long Draw(int left, int top, int width, int height);

private:
    d3d::ID3D10ShaderResourceView* m_view = nullptr;
    uint32_t m_colour = 0x55555555u;
};

class KRText10 : public KRTextViews<d3d::ID3D10ShaderResourceView> {
public:
    ~KRText10() override;
    long InitDeviceObjects();
    bool CanAutoGenMipmaps() override { return false; }
    void ReleaseDeviceObjects(int& objectCount) override;
    long DrawText(int x, int y, int size, const char* text, int fontId, uint32_t colour, int* lines, int* xEnd, int* yEnd,
                  int indent) override;
    long AddFont(int& id, int size, const char* face, int& objectCount, bool bold) override;
};
