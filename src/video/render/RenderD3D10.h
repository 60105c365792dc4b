#pragma once
// The Direct3D 10 back end: an effect compiled at run time from the text below, an off-screen
// render target and a CPU-readable copy of it for the read-back. d3d10.dll and dxgi.dll are
// loaded by name when the renderer starts, so a system without them only loses this back end.
#include "video/effects/RenderBase.h"
#include "video/effects/TextureBase.h"

#include "platform/d3d/common/Modules.h"
#include "platform/d3d/d3d10/D3d10.h"

#include <string>
#include <vector>

class RenderDx10Win : public RenderBase {
public:
    // One vertex as the input layout reads it: position, colour 0..1, texture position.
    struct Vertex {
        float x, y, z;
        float r, g, b, a;
        float u, v;
    };
    static_assert(sizeof(Vertex) == 36);
    static constexpr int kVertices = 6;

    RenderDx10Win();
    ~RenderDx10Win() override;

    TextureBase* CreateTexture() override;
    bool Initialize(int width, int height) override;
    void Shutdown() override;
    bool GetBuffer(uint8_t* destination, bool* bottomUp) override;
    void DrawColored(const float* vertices) override;
    void DrawTexture(const float* vertices, TextureBase* texture) override;
    bool BeginScene(uint8_t* destination) override;
    bool EndScene() override;

    // The effect's source text, compiled as "DrawShader".
    static const char* effectSource();
    // The adapter names found by the last Initialize.
    std::vector<std::string> adapterNames() const;

private:
    struct Adapter {
        d3d::IDXGIAdapter* adapter = nullptr;
        d3d::DXGI_ADAPTER_DESC desc{};
        std::string name;
    };

    bool loadLibraries();
    d3d::HRESULT listAdapters();
    bool createDevice();
    bool createRenderTarget();
    void restoreTargets();
    // Draws the six vertices with the texture technique (textured) or the colour one.
    void draw(bool textured, d3d::ID3D10ShaderResourceView* texture);

    d3d::Module* m_d3d10Module = nullptr;
    d3d::Module* m_dxgiModule = nullptr;
    d3d::PFN_CREATE_DXGI_FACTORY m_createFactory = nullptr;
    d3d::PFN_D3D10_CREATE_EFFECT_FROM_MEMORY m_createEffect = nullptr;
    d3d::PFN_D3D10_COMPILE_EFFECT_FROM_MEMORY m_compileEffect = nullptr;
    d3d::PFN_D3D10_CREATE_DEVICE m_createDevice = nullptr;

    d3d::IDXGIFactory* m_factory = nullptr;
    std::vector<Adapter> m_adapters;

    d3d::ID3D10Device* m_device = nullptr;
    d3d::ID3D10Effect* m_effect = nullptr;
    d3d::ID3D10EffectTechnique* m_renderTexture = nullptr;
    d3d::ID3D10EffectTechnique* m_renderColor = nullptr;
    d3d::ID3D10EffectShaderResourceVariable* m_tex2D = nullptr;
    d3d::ID3D10InputLayout* m_inputLayout = nullptr;
    d3d::ID3D10DepthStencilState* m_depthStencilState = nullptr;
    d3d::ID3D10RasterizerState* m_rasterizerState = nullptr;

    d3d::ID3D10Texture2D* m_renderTargetTexture = nullptr;
    d3d::ID3D10RenderTargetView* m_renderTargetView = nullptr;
    d3d::ID3D10ShaderResourceView* m_renderTargetResource = nullptr;
    d3d::ID3D10Texture2D* m_depthTexture = nullptr;
    d3d::ID3D10DepthStencilView* m_depthStencilView = nullptr;
    d3d::ID3D10Texture2D* m_readableTexture = nullptr;

    d3d::ID3D10RenderTargetView* m_savedRenderTarget = nullptr;
    d3d::ID3D10DepthStencilView* m_savedDepthStencil = nullptr;

    std::vector<Vertex> m_vertices;
    d3d::ID3D10Buffer* m_vertexBuffer = nullptr;
};

class TextureDx10 : public TextureBase {
public:
    ~TextureDx10() override;
    void Release() override;
    bool Create(int width, int height, int bitsPerPixel) override;
    void NewImage(const uint8_t* pixels) override;

    // The device the texture is made on (not owned).
    void setDevice(d3d::ID3D10Device* device) { m_device = device; }
    d3d::ID3D10ShaderResourceView* view() const { return m_view; }
    d3d::ID3D10Texture2D* texture() const { return m_texture; }

private:
    d3d::ID3D10Texture2D* m_texture = nullptr;
    d3d::ID3D10ShaderResourceView* m_view = nullptr;
    d3d::ID3D10Device* m_device = nullptr;
};
