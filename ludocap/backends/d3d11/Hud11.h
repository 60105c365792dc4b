#pragma once
// The HUD on Direct3D 11: the sprite of a widget's image (a texture filled through Map, a unit
// quad of four vertices and six indices, drawn into a viewport set to the texture's rectangle),
// the coloured quad, the text renderer (one quad per glyph into a viewport set to the glyph's
// rectangle), the hand-down of the back end's shaders to the widgets and the HUD manager, and
// the widget way (y down). Sprites, quads and glyphs draw with the vertex and pixel shader they
// were given (the back end's: they own none) on the device's immediate context, and set no
// state but their shaders, their texture, their buffers and the viewport: the back end sets the
// render target, the input layout, the blend, rasterizer and sampler states around the HUD.
#include "ludocap/hud/KRText.h"
#include "ludocap/hud/KRWidget.h"
#include "platform/d3d/d3d11/D3d11.h"

#include <vector>

// The device and swap chain the HUD's objects are made for (neither held), set by the back end
// before it builds or draws.
struct Hud11Target {
    d3d::ID3D11Device* device = nullptr;
    d3d::IDXGISwapChain* swapChain = nullptr;
};
Hud11Target& hud11();

// The Direct3D 11 way of the widgets: y grows downwards, images drawn with KRSprite11.
const KRApi& d3d11WidgetApi();

class KRSprite11 : public KRSprite {
public:
    ~KRSprite11() override { Release(); }
    // For the device of hud11().
    long Create(const KRImage* image) override;
    long Create(d3d::ID3D11Device* device, d3d::ID3D11DeviceContext* context, const KRImage* image);
    // E_FAIL without the device objects or a shader.
    long Draw(int x, int y) override;
    void Release() override;
    bool IsCreated() const override { return m_texture && m_view && m_vertices && m_indices; }
    long SetVertexShader(d3d::ID3D11VertexShader* shader);
    long SetPixelShader(d3d::ID3D11PixelShader* shader);

private:
    d3d::ID3D11Device* m_device = nullptr; // not held
    const KRImage* m_image = nullptr;
    d3d::ID3D11Texture2D* m_texture = nullptr;
    d3d::ID3D11ShaderResourceView* m_view = nullptr;
    d3d::ID3D11Buffer* m_vertices = nullptr;
    d3d::ID3D11Buffer* m_indices = nullptr;
    d3d::ID3D11VertexShader* m_vs = nullptr; // not held
    d3d::ID3D11PixelShader* m_ps = nullptr;  // not held
};

// A plain translucent rectangle of one colour: four vertices of position and colour (28
// bytes), six indices, drawn into a viewport set to the rectangle.
class KRColorSprite11 {
public:
    ~KRColorSprite11() { Release(); }
    long Create(d3d::ID3D11Device* device);
    void SetColor(uint32_t argb) { m_colour = argb; }
    bool IsCreated() const { return m_vertices && m_indices; }
    void Release();
    // E_FAIL when a buffer or a shader is missing.
    long Draw(int left, int top, int width, int height);
    void SetVertexShader(d3d::ID3D11VertexShader* shader) { m_vs = shader; }
    void SetPixelShader(d3d::ID3D11PixelShader* shader) { m_ps = shader; }

private:
    d3d::ID3D11Device* m_device = nullptr; // not held
    d3d::ID3D11Buffer* m_vertices = nullptr;
    d3d::ID3D11Buffer* m_indices = nullptr;
    uint32_t m_colour = 0;
    d3d::ID3D11VertexShader* m_vs = nullptr;
    d3d::ID3D11PixelShader* m_ps = nullptr;
};

class KRText11 : public KRTextViews<d3d::ID3D11ShaderResourceView> {
public:
    ~KRText11() override;
    // E_FAIL for a missing device or swap chain; created once both buffers exist.
    long InitDeviceObjects(d3d::ID3D11Device* device, d3d::IDXGISwapChain* swapChain, int& objectCount);
    void SetVertexShader(d3d::ID3D11VertexShader* shader) { m_vs = shader; }
    void SetPixelShader(d3d::ID3D11PixelShader* shader) { m_ps = shader; }
    bool CanAutoGenMipmaps() override { return false; } // one level per atlas
    void ReleaseDeviceObjects(int& objectCount) override;
    long DrawText(int x, int y, int size, const char* text, int fontId, uint32_t colour, int* lines, int* xEnd, int* yEnd,
                  int indent) override;
    long AddFont(int& id, int size, const char* face, int& objectCount, bool bold) override;

private:
    d3d::ID3D11Device* m_device = nullptr;       // not held
    d3d::IDXGISwapChain* m_swapChain = nullptr;  // not held
    d3d::ID3D11Buffer* m_vertices = nullptr;
    d3d::ID3D11Buffer* m_indices = nullptr;
    d3d::ID3D11VertexShader* m_vs = nullptr; // not held
    d3d::ID3D11PixelShader* m_ps = nullptr;  // not held
};

// The hand-down of the back end's shaders through a widget tree: a widget gives them to its
// sprite (when created; a failure ends the hand-down with it), to each child in order (results
// not looked at) and to its text renderer (when created); an edit box also to its caret, a
// status bar to its five icons, a tab control to its selected tab only.
struct KRWidget11 {
    static long SetVertexShader(KRWidget& widget, d3d::ID3D11VertexShader* shader);
    static long SetPixelShader(KRWidget& widget, d3d::ID3D11PixelShader* shader);
};

// The HUD manager of Direct3D 11: hands the shaders to every registered widget, in order.
class GuiManager11 : public GuiManager {
public:
    void SetVertexShader(d3d::ID3D11VertexShader* shader);
    void SetPixelShader(d3d::ID3D11PixelShader* shader);

private:
    template <class Shader> void handToRegistered(Shader* shader);
};
