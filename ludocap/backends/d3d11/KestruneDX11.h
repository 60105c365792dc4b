#pragma once
// The Direct3D 11 back end: games that present through a DXGI swap chain of a Direct3D 11
// device. The readback works on the device's immediate context; a device that gives none fails
// the frame ("FAILED GetFrameRing::GetImmediateContext FAILED"). Its HUD (Hud11.h) is drawn into
// a render-target view of the presented back buffer after the frame went to the studio, with
// the agent's own shaders and states; the game's pipeline state is saved before and put back
// after every HUD draw.
#include "ludocap/backends/d3d11/Hud11.h"
#include "ludocap/backends/dxgi/KestruneDXGIHud.h"
#include "platform/d3d/d3d11/D3d11.h"

struct Dx11Calls {
    using Device = d3d::ID3D11Device;
    using Texture = d3d::ID3D11Texture2D;
    using Desc = d3d::D3D11_TEXTURE2D_DESC;
    static constexpr const char* kClass = "CKestruneDX11";
    static constexpr const char* kShort = "DX11";
    static constexpr const char* kDllName = "d3d11.dll";
    static constexpr const d3d::IID& kDeviceIid = d3d::IID_ID3D11Device;
    static constexpr const d3d::IID& kTextureIid = d3d::IID_ID3D11Texture2D;
    static constexpr d3d::D3D11_USAGE kStaging = d3d::D3D11_USAGE_STAGING;
    static constexpr d3d::D3D11_USAGE kDefault = d3d::D3D11_USAGE_DEFAULT;
    static constexpr d3d::UINT kRead = d3d::D3D11_CPU_ACCESS_READ;

    Device* device = nullptr;
    d3d::ID3D11DeviceContext* context = nullptr;
    bool open(Device* d);
    void close() { d3d::release(context); }
    d3d::HRESULT create(const Desc& desc, Texture** texture) { return device->CreateTexture2D(&desc, nullptr, texture); }
    void copy(Texture* to, Texture* from) { context->CopyResource(to, from); }
    void resolve(Texture* to, Texture* from, d3d::DXGI_FORMAT format) { context->ResolveSubresource(to, 0, from, 0, format); }
    d3d::HRESULT map(Texture* t, void** data, d3d::UINT* pitch)
    {
        d3d::D3D11_MAPPED_SUBRESOURCE mapped{};
        const d3d::HRESULT result = context->Map(t, 0, d3d::D3D11_MAP_READ, 0, &mapped);
        *data = mapped.pData;
        *pitch = mapped.RowPitch;
        return result;
    }
    void unmap(Texture* t) { context->Unmap(t, 0); }
};

// The game's pipeline state while the HUD draws, each interface with the reference its Get added.
struct SavedRenderState11 {
    d3d::ID3D11DepthStencilState* depthStencil = nullptr;
    d3d::UINT stencilRef = 0;
    d3d::ID3D11RasterizerState* rasterizer = nullptr;
    d3d::ID3D11BlendState* blend = nullptr;
    float blendFactor[4] = {};
    d3d::UINT sampleMask = 0;
    d3d::ID3D11SamplerState* sampler = nullptr;
    template <class Shader> struct Stage {
        Shader* shader = nullptr;
        d3d::ID3D11ClassInstance* instance = nullptr;
        d3d::UINT instances = 0; // kept at 0: no class instances are fetched or set
    };
    Stage<d3d::ID3D11VertexShader> vertex;
    Stage<d3d::ID3D11HullShader> hull;
    Stage<d3d::ID3D11DomainShader> domain;
    Stage<d3d::ID3D11GeometryShader> geometry;
    Stage<d3d::ID3D11PixelShader> pixel;
    d3d::ID3D11InputLayout* layout = nullptr;
    d3d::D3D11_VIEWPORT viewport{};
    d3d::UINT viewports = 0;
    d3d::ID3D11Buffer* vertexBuffer = nullptr;
    d3d::UINT stride = 0, offset = 0;
    d3d::ID3D11Buffer* indexBuffer = nullptr;
    d3d::UINT indexOffset = 0;
    d3d::DXGI_FORMAT indexFormat = d3d::DXGI_FORMAT_UNKNOWN;
    d3d::ID3D11ShaderResourceView* view = nullptr;
    d3d::D3D11_PRIMITIVE_TOPOLOGY topology = d3d::D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
};

class CKestruneDX11 : public CKestruneDXGIHud<Dx11Calls, KRText11> {
public:
    // The HUD's shaders: kind 0 the textured ones, kind 1 the colour quad's.
    enum ShaderKind : int { TexturedShader = 0, QuadShader = 1 };
    // The colour the interactive HUD dims the game's picture with.
    static constexpr uint32_t kDimColour = 0x88000000u;

    CKestruneDX11();
    ~CKestruneDX11() override;

    void UnhookFunctions() override;
    bool InitFonts() override;
    long DrawIndicator(int state) override;
    long DrawHUD(int state) override;
    GuiManager* GetGuiManager() override { return &m_gui; }

    long CreateVertexShader(int kind);
    long CreatePixelShader(int kind);
    void SaveRenderState(d3d::ID3D11DeviceContext* context);
    void RestoreRenderState(d3d::ID3D11DeviceContext* context);
    void OnSendChatMsg();
    void OnSendTwitterMsg();

    bool mouseInstalled() const { return m_mouse.active(); }
    const SavedRenderState11& savedState() const { return m_saved; }

private:
    long drawFrame(bool hud);
    long drawIndicator(int width, int height);
    long drawInteractiveHud(const HudFrame& frame, int width, int height);
    void handShaders();
    // The device objects, as the back end's release of its objects gives them back: staging
    // copies aside, the shaders and states, then every widget's and the fonts.
    void InvalidateDeviceObjects();

    GuiManager11 m_gui;
    KRColorSprite11 m_colourQuad;
    d3d::ID3D11Device* m_hudDevice = nullptr; // the device the HUD's objects belong to (not held)
    d3d::ID3D11VertexShader* m_vertexShader = nullptr;
    d3d::ID3D11PixelShader* m_pixelShader = nullptr;
    d3d::ID3D11VertexShader* m_quadVertexShader = nullptr;
    d3d::ID3D11PixelShader* m_quadPixelShader = nullptr;
    d3d::ID3D11RasterizerState* m_rasterizerState = nullptr;
    d3d::ID3D11BlendState* m_blendState = nullptr;
    d3d::ID3D11SamplerState* m_samplerState = nullptr;
    SavedRenderState11 m_saved;
};

CKestruneDX11& dx11BackEnd();
