#include "ludocap/backends/d3d11/KestruneDX11.h"

#include "ludocap/agent/DIWrapper.h"
#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/agent/KeyboardHook.h"

#include <limits>

using namespace d3d;

namespace {

// The HUD's shaders, as the agent carries them: the textured pair draws every widget image,
// the pointer and the glyphs (the texture at slot 0 times the vertex colour), the quad pair the
// plain coloured rectangle. Positions arrive in clip space.
const std::string kTexturedVertexCode = shaderBytecode("VS_PASS");
const std::string kTexturedPixelCode = shaderBytecode("PS_MODULATE");
const std::string kQuadVertexCode = shaderBytecode("VS_PASS_COLOR");
const std::string kQuadPixelCode = shaderBytecode("PS_COPY_COLOR");

const D3D11_INPUT_ELEMENT_DESC kLayout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 28, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

} // namespace

bool Dx11Calls::open(Device* d)
{
    device = d;
    device->GetImmediateContext(&context);
    if (!context)
        Debug_Info("FAILED GetFrameRing::GetImmediateContext FAILED\r\n");
    return context != nullptr;
}

CKestruneDX11& dx11BackEnd()
{
    static CKestruneDX11 backEnd;
    return backEnd;
}

CKestruneDX11::CKestruneDX11()
{
    m_panels = std::make_unique<HudPanels>(d3d11WidgetApi(), *m_text, m_fonts, m_gui,
                                           agentHudSeams([this](const std::string&, bool twitter) {
                                               if (twitter)
                                                   OnSendTwitterMsg();
                                               else
                                                   OnSendChatMsg();
                                           }));
    m_panels->setLists(&m_channel.chatList(), &m_channel.twitterList());
    m_colourQuad.SetColor(kDimColour);
    registerBackEnd(GRAPHX_DX11, this);
}

CKestruneDX11::~CKestruneDX11()
{
    registerBackEnd(GRAPHX_DX11, nullptr);
    InvalidateDeviceObjects();
}

bool CKestruneDX11::InitFonts()
{
    if (m_text->IsCreated())
        return true;
    if (!m_pDevice || !m_pSwapChain || KRFailed(m_text->InitDeviceObjects(m_pDevice, m_pSwapChain, m_objectCount)))
        return false;
    addHudFonts(*m_text, m_fonts, m_objectCount, "CKestruneDX11::InitFonts");
    return true;
}

void CKestruneDX11::InvalidateDeviceObjects()
{
    ReleaseFonts();
    release(m_vertexShader);
    release(m_pixelShader);
    release(m_quadVertexShader);
    release(m_quadPixelShader);
    release(m_rasterizerState);
    release(m_blendState);
    release(m_samplerState);
    m_panels->ReleaseAll();
    m_colourQuad.Release();
    m_hudDevice = nullptr;
}

void CKestruneDX11::UnhookFunctions()
{
    m_mouse.leave(*m_panels);
    InvalidateDeviceObjects();
    CKestruneDXGIApi<Dx11Calls>::UnhookFunctions();
}

long CKestruneDX11::CreateVertexShader(int kind)
{
    if (!m_pDevice) {
        Debug_Info("CKestruneDX11::CreateVertexShader null device\r\n");
        return E_NOINTERFACE;
    }
    if (kind != TexturedShader && kind != QuadShader)
        return E_NOINTERFACE;
    const std::string& code = kind == TexturedShader ? kTexturedVertexCode : kQuadVertexCode;
    ID3D11VertexShader*& shader = kind == TexturedShader ? m_vertexShader : m_quadVertexShader;
    release(shader);
    const HRESULT result = m_pDevice->CreateVertexShader(code.data(), code.size(), nullptr, &shader);
    if (FAILED(result))
        Debug_Info(kind == TexturedShader ? "CKestruneDX11::CreateVertexShader FAILED 0x%x\r\n"
                                          : "CKestruneDX11::CreateQuadVertexShader FAILED 0x%x\r\n",
                   static_cast<unsigned>(result));
    return result;
}

long CKestruneDX11::CreatePixelShader(int kind)
{
    if (!m_pDevice) {
        Debug_Info("CKestruneDX11::CreatePixelShader null device\r\n");
        return E_NOINTERFACE;
    }
    if (kind != TexturedShader && kind != QuadShader)
        return E_NOINTERFACE;
    const std::string& code = kind == TexturedShader ? kTexturedPixelCode : kQuadPixelCode;
    ID3D11PixelShader*& shader = kind == TexturedShader ? m_pixelShader : m_quadPixelShader;
    release(shader);
    const HRESULT result = m_pDevice->CreatePixelShader(code.data(), code.size(), nullptr, &shader);
    if (FAILED(result))
        Debug_Info(kind == TexturedShader ? "CKestruneDX11::CreatePixelShader FAILED 0x%x\r\n"
                                          : "CKestruneDX11::CreateQuadPixelShader FAILED 0x%x\r\n",
                   static_cast<unsigned>(result));
    return result;
}

void CKestruneDX11::SaveRenderState(ID3D11DeviceContext* context)
{
    if (!context)
        return;
    SavedRenderState11& s = m_saved;
    s.viewports = 1;
    context->RSGetViewports(&s.viewports, &s.viewport);
    context->IAGetVertexBuffers(0, 1, &s.vertexBuffer, &s.stride, &s.offset);
    context->IAGetIndexBuffer(&s.indexBuffer, &s.indexFormat, &s.indexOffset);
    context->IAGetPrimitiveTopology(&s.topology);
    context->PSGetShaderResources(0, 1, &s.view);
    context->OMGetDepthStencilState(&s.depthStencil, &s.stencilRef);
    context->RSGetState(&s.rasterizer);
    context->OMGetBlendState(&s.blend, s.blendFactor, &s.sampleMask);
    context->PSGetSamplers(0, 1, &s.sampler);
    // A count of 0 in: no class instances are fetched.
    s.vertex.instances = s.hull.instances = s.domain.instances = s.geometry.instances = s.pixel.instances = 0;
    context->VSGetShader(&s.vertex.shader, nullptr, &s.vertex.instances);
    context->HSGetShader(&s.hull.shader, nullptr, &s.hull.instances);
    context->DSGetShader(&s.domain.shader, nullptr, &s.domain.instances);
    context->GSGetShader(&s.geometry.shader, nullptr, &s.geometry.instances);
    context->PSGetShader(&s.pixel.shader, nullptr, &s.pixel.instances);
    context->IAGetInputLayout(&s.layout);
}

void CKestruneDX11::RestoreRenderState(ID3D11DeviceContext* context)
{
    if (!context)
        return;
    SavedRenderState11& s = m_saved;
    context->RSSetViewports(s.viewports, s.viewports ? &s.viewport : nullptr);
    context->IASetVertexBuffers(0, 1, &s.vertexBuffer, &s.stride, &s.offset);
    context->IASetIndexBuffer(s.indexBuffer, s.indexFormat, s.indexOffset);
    context->IASetPrimitiveTopology(s.topology);
    release(s.vertexBuffer);
    release(s.indexBuffer);
    context->PSSetShaderResources(0, 1, &s.view);
    release(s.view);
    context->OMSetDepthStencilState(s.depthStencil, s.stencilRef);
    context->RSSetState(s.rasterizer);
    context->OMSetBlendState(s.blend, s.blendFactor, s.sampleMask);
    context->PSSetSamplers(0, 1, &s.sampler);
    release(s.depthStencil);
    s.stencilRef = 0;
    release(s.rasterizer);
    release(s.blend);
    s.sampleMask = 0;
    release(s.sampler);
    auto put = [&](auto& stage, auto set) {
        (context->*set)(stage.shader, stage.instances ? &stage.instance : nullptr, stage.instances);
        release(stage.shader);
        release(stage.instance);
        stage.instances = 0;
    };
    put(s.vertex, &ID3D11DeviceContext::VSSetShader);
    put(s.hull, &ID3D11DeviceContext::HSSetShader);
    put(s.domain, &ID3D11DeviceContext::DSSetShader);
    put(s.geometry, &ID3D11DeviceContext::GSSetShader);
    put(s.pixel, &ID3D11DeviceContext::PSSetShader);
    context->IASetInputLayout(s.layout);
    release(s.layout);
}

void CKestruneDX11::OnSendChatMsg()
{
    // An empty text sends nothing and keeps the typed buffer; a sent one (whether or not the
    // studio listens) clears it.
    ludocap::sendTypedBuffer(false);
}

void CKestruneDX11::OnSendTwitterMsg()
{
    ludocap::sendTypedBuffer(true);
}

void CKestruneDX11::handShaders()
{
    for (const auto& widget : m_panels->widgets())
        KRWidget11::SetVertexShader(*widget, m_vertexShader), KRWidget11::SetPixelShader(*widget, m_pixelShader);
    m_gui.SetVertexShader(m_vertexShader);
    m_gui.SetPixelShader(m_pixelShader);
    m_text->SetVertexShader(m_vertexShader);
    m_text->SetPixelShader(m_pixelShader);
}

long CKestruneDX11::DrawIndicator(int)
{
    return drawFrame(false);
}

long CKestruneDX11::DrawHUD(int)
{
    return drawFrame(true);
}

long CKestruneDX11::drawFrame(bool hud)
{
    if (!m_pDevice) {
        Debug_Info("CKestruneDX11::DrawIndicator null device\r\n");
        return E_FAIL;
    }
    if (!m_pSwapChain) {
        Debug_Info("CKestruneDX11::DrawIndicator null swap chain\r\n");
        return E_FAIL;
    }
    if (m_hudDevice && m_hudDevice != m_pDevice) {
        // Another device: what was made on the last one is not valid here.
        m_mouse.leave(*m_panels);
        InvalidateDeviceObjects();
    }
    m_hudDevice = m_pDevice;
    hud11() = {m_pDevice, m_pSwapChain};
    UpdateIconPositions(m_positionCode);
    InitFonts();

    // The HUD objects not built yet.
    HudFrame frame = hudFrame();
    long built = KR_OK;
    if (hud) {
        built = m_panels->RestoreHUDDeviceObjects(frame);
        if (!KRFailed(built))
            built = m_panels->RestoreChatPanelDeviceObjects(frame);
        if (!KRFailed(built) && !m_colourQuad.IsCreated())
            built = m_colourQuad.Create(m_pDevice);
        if (!KRFailed(built))
            diWrapper().AddListener(&m_gui, [this](int x, int y) { return m_gui.OnClick(x, y); });
    } else {
        built = m_panels->RestoreIndicatorDeviceObjects(frame);
    }
    if (m_positionCode == IconTopLeftNoInteractive) {
        if (!hud)
            return E_FAIL;
        leaveAtHiddenPosition();
        return built;
    }
    if (KRFailed(built))
        return built;

    long result = S_OK;
    if (!m_vertexShader && FAILED(result = CreateVertexShader(TexturedShader)))
        return result;
    if (!m_pixelShader && FAILED(result = CreatePixelShader(TexturedShader)))
        return result;

    ID3D11DeviceContext* context = nullptr;
    m_pDevice->GetImmediateContext(&context);
    if (!context) {
        Debug_Info("CKestruneDX11::DrawIndicator null device context\r\n");
        return E_FAIL;
    }
    ID3D11Texture2D* back = nullptr;
    result = m_pSwapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&back));
    if (FAILED(result)) {
        Debug_Info("CKestruneDX11::DrawIndicator get backbuffer error 0x%x\r\n", static_cast<unsigned>(result));
        context->Release();
        return result;
    }
    D3D11_TEXTURE2D_DESC desc{};
    back->GetDesc(&desc);
    ID3D11RenderTargetView* target = nullptr;
    result = m_pDevice->CreateRenderTargetView(back, nullptr, &target);
    if (FAILED(result)) {
        Debug_Info("CKestruneDX11::DrawIndicator CreateRenderTargetView error 0x%x\r\n", static_cast<unsigned>(result));
        context->Release();
        back->Release();
        return result;
    }

    SaveRenderState(context);
    // Every render target of the game is kept, not only the first: the HUD binds one alone.
    ID3D11RenderTargetView* gameTargets[D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT] = {};
    ID3D11DepthStencilView* gameDepth = nullptr;
    context->OMGetRenderTargets(D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, gameTargets, &gameDepth);
    context->OMSetRenderTargets(1, &target, nullptr);
    context->OMSetDepthStencilState(nullptr, 0);

    if (!m_rasterizerState) {
        const D3D11_RASTERIZER_DESC rd{D3D11_FILL_SOLID, D3D11_CULL_NONE, 0, 0, 0.0f, 0.0f, 1, 0, 1, 0};
        if (HRESULT made = m_pDevice->CreateRasterizerState(&rd, &m_rasterizerState); FAILED(made))
            Debug_Info("CKestruneDX11::DrawIndicator CreateRasterizeState FAILED 0x%x\r\n", static_cast<unsigned>(made));
    }
    if (!m_blendState) {
        D3D11_BLEND_DESC bd{};
        bd.RenderTarget[0] = {1, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD,
                              D3D11_BLEND_ZERO, D3D11_BLEND_ZERO, D3D11_BLEND_OP_ADD, D3D11_COLOR_WRITE_ENABLE_ALL};
        if (HRESULT made = m_pDevice->CreateBlendState(&bd, &m_blendState); FAILED(made))
            Debug_Info("CKestruneDX11::DrawIndicator CreateBlendState FAILED 0x%x\r\n", static_cast<unsigned>(made));
    }
    if (!m_samplerState) {
        const D3D11_SAMPLER_DESC sd{D3D11_FILTER_MIN_MAG_MIP_LINEAR,
                                    D3D11_TEXTURE_ADDRESS_CLAMP,
                                    D3D11_TEXTURE_ADDRESS_CLAMP,
                                    D3D11_TEXTURE_ADDRESS_CLAMP,
                                    0.0f,
                                    1,
                                    D3D11_COMPARISON_ALWAYS,
                                    {0, 0, 0, 0},
                                    0.0f,
                                    std::numeric_limits<float>::max()};
        if (HRESULT made = m_pDevice->CreateSamplerState(&sd, &m_samplerState); FAILED(made))
            Debug_Info("CKestruneDX11::DrawIndicator CreateSamplerState FAILED 0x%x\r\n", static_cast<unsigned>(made));
    }
    if (m_rasterizerState)
        context->RSSetState(m_rasterizerState);
    if (m_blendState) {
        const float factor[4] = {0, 0, 0, 0};
        context->OMSetBlendState(m_blendState, factor, 0xFFFFFFFFu);
    }
    ID3D11InputLayout* layout = nullptr;
    if (HRESULT made = m_pDevice->CreateInputLayout(kLayout, 3, kTexturedVertexCode.data(), kTexturedVertexCode.size(),
                                                    &layout);
        FAILED(made))
        Debug_Info("CKestruneDX11::DrawIndicator CreateInputLayout FAILED 0x%x", static_cast<unsigned>(made));
    if (m_samplerState)
        context->PSSetSamplers(0, 1, &m_samplerState);
    context->IASetInputLayout(layout);

    handShaders();
    const int width = static_cast<int>(desc.Width), height = static_cast<int>(desc.Height);
    if (!hud)
        result = drawIndicator(width, height);
    else if (g_Proc.isInteractiveAllowed())
        result = drawInteractiveHud(frame, width, height);
    else {
        drawPlainHud(frame);
        result = S_OK;
    }

    release(layout);
    release(target);
    context->OMSetRenderTargets(D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT, gameTargets, gameDepth);
    for (ID3D11RenderTargetView*& kept : gameTargets)
        release(kept);
    release(gameDepth);
    RestoreRenderState(context);
    back->Release();
    context->Release();
    return result;
}

long CKestruneDX11::drawIndicator(int width, int height)
{
    // Leaving interactive mode here gives the mouse back; the system cursor was never hidden.
    if (g_Proc.isInteractiveAllowed())
        m_mouse.leave(*m_panels);
    drawIndicatorOf(*this, *m_panels, width, height);
    return S_OK;
}

long CKestruneDX11::drawInteractiveHud(const HudFrame& frame, int width, int height)
{
    const bool interactive = sg_Dll->GetInteractiveMode();
    if (interactive) {
        long made = S_OK;
        if (!m_quadVertexShader && FAILED(made = CreateVertexShader(QuadShader)))
            return made;
        if (!m_quadPixelShader && FAILED(made = CreatePixelShader(QuadShader)))
            return made;
        m_colourQuad.SetVertexShader(m_quadVertexShader);
        m_colourQuad.SetPixelShader(m_quadPixelShader);
        m_colourQuad.Draw(0, 0, width, height);
    }
    drawInteractivePanels(frame, interactive);
    return S_OK;
}
