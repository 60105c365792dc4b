#include "video/render/RenderD3D10.h"

#include "core/DebugLog.h"
#include "core/Log.h"
#include "platform/d3d/d3d10/ShaderSource.h"
#include "video/kernels/FrameUtils.h"

#include <algorithm>
#include <cstring>

using namespace d3d;

namespace {

const char kEffectHead[] = R"(Texture2D tex2D;
SamplerState linearSampler
{
    Filter = MIN_MAG_MIP_LINEAR;
    AddressU = Clamp;
    AddressV = Clamp;
};
BlendState SrcAlphaBlendingAdd
{
    BlendEnable[0] = TRUE;
    SrcBlend = SRC_ALPHA;
    DestBlend = INV_SRC_ALPHA;
    BlendOp = ADD;
    SrcBlendAlpha = ZERO;
    DestBlendAlpha = ZERO;
    BlendOpAlpha = ADD;
    RenderTargetWriteMask[0] = 0x0F;
};
)";
const char kEffectTail[] = R"(float4 PS_COPY(PS_INPUT input) : SV_Target
{
    float4 c = tex2D.Sample(linearSampler, input.Tex);
    c.a = 1.0f;
    return c * input.Color;
}
float4 PS_COPY_COLOR(PS_INPUT input) : SV_Target
{
    return input.Color;
}
technique10 RenderTexture
{
    pass P0
    {
        SetVertexShader(CompileShader(vs_4_0, VS_SIMPLE()));
        SetGeometryShader(NULL);
        SetPixelShader(CompileShader(ps_4_0, PS_COPY()));
        SetBlendState(SrcAlphaBlendingAdd, float4(0.0f, 0.0f, 0.0f, 0.0f), 0xFFFFFFFF);
    }
}
technique10 RenderColor
{
    pass P0
    {
        SetVertexShader(CompileShader(vs_4_0, VS_SIMPLE()));
        SetGeometryShader(NULL);
        SetPixelShader(CompileShader(ps_4_0, PS_COPY_COLOR()));
        SetBlendState(SrcAlphaBlendingAdd, float4(0.0f, 0.0f, 0.0f, 0.0f), 0xFFFFFFFF);
    }
}
)";

unsigned code(HRESULT result)
{
    return static_cast<unsigned>(result);
}

// The adapter's UTF-16 description as UTF-8.
std::string narrow(const WCHAR* text, std::size_t size)
{
    std::string out;
    for (std::size_t i = 0; i < size && text[i]; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

D3D10_TEXTURE2D_DESC textureDesc(int width, int height, DXGI_FORMAT format, D3D10_USAGE usage, UINT bind, UINT cpu)
{
    return texture2DDesc(static_cast<UINT>(width), static_cast<UINT>(height), format, usage, bind, cpu);
}

} // namespace

RenderDx10Win::RenderDx10Win()
{
    m_kind = KindDx10;
}

RenderDx10Win::~RenderDx10Win()
{
    RenderDx10Win::Shutdown();
}

const char* RenderDx10Win::effectSource()
{
    static const std::string source = effectWithVsSimple(kEffectHead, kEffectTail);
    return source.c_str();
}

std::vector<std::string> RenderDx10Win::adapterNames() const
{
    std::vector<std::string> names;
    for (const Adapter& a : m_adapters)
        names.push_back(a.name);
    return names;
}

bool RenderDx10Win::Initialize(int width, int height)
{
    Shutdown();
    RenderBase::Initialize(width, height);
    if (!loadLibraries()) {
        log("DX10 not supported");
        return false;
    }
    IDXGIFactory* factory = nullptr;
    const HRESULT made = m_createFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(made) || !factory) {
        logf1("DX10: Error creating IID_IDXGIFactory %.x", code(FAILED(made) ? made : E_FAIL));
        return false;
    }
    m_factory = factory;
    const HRESULT listed = listAdapters();
    if (FAILED(listed)) {
        logf1("DX10: GetAdaptersList Error %.x", code(listed));
        return false;
    }
    if (!createDevice()) {
        log("DX10: Error Initializing Dx10");
        return false;
    }
    if (!createRenderTarget()) {
        log("DX10: Error Initializing RenderTarget");
        return false;
    }
    m_vertices.assign(kVertices, Vertex{});
    return true;
}

bool RenderDx10Win::loadLibraries()
{
    m_d3d10Module = d3d::LoadLibrary("d3d10.dll");
    m_dxgiModule = d3d::LoadLibrary("dxgi.dll");
    if (!m_d3d10Module || !m_dxgiModule)
        return false;
    m_createFactory = reinterpret_cast<PFN_CREATE_DXGI_FACTORY>(d3d::GetProcAddress(m_dxgiModule, "CreateDXGIFactory"));
    if (!m_createFactory)
        log("D3D10: can't find CreateDXGIFactory method");
    m_createEffect = reinterpret_cast<PFN_D3D10_CREATE_EFFECT_FROM_MEMORY>(
        d3d::GetProcAddress(m_d3d10Module, "D3D10CreateEffectFromMemory"));
    if (!m_createEffect)
        log("D3D10: can't find D3D10CreateEffectFromMemory method");
    m_compileEffect = reinterpret_cast<PFN_D3D10_COMPILE_EFFECT_FROM_MEMORY>(
        d3d::GetProcAddress(m_d3d10Module, "D3D10CompileEffectFromMemory"));
    if (!m_compileEffect)
        log("D3D10: can't find D3D10CompileEffectFromMemory method");
    m_createDevice = reinterpret_cast<PFN_D3D10_CREATE_DEVICE>(d3d::GetProcAddress(m_d3d10Module, "D3D10CreateDevice"));
    if (!m_createDevice)
        log("D3D10: can't find D3D10CreateDevice method");
    return m_createFactory && m_createEffect && m_compileEffect && m_createDevice;
}

HRESULT RenderDx10Win::listAdapters()
{
    for (UINT index = 0;; ++index) {
        IDXGIAdapter* adapter = nullptr;
        const HRESULT found = m_factory->EnumAdapters(index, &adapter);
        if (found == DXGI_ERROR_NOT_FOUND)
            break;
        if (FAILED(found) || !adapter)
            return FAILED(found) ? found : E_FAIL;
        Adapter entry;
        entry.adapter = adapter;
        const HRESULT described = adapter->GetDesc(&entry.desc);
        if (FAILED(described)) {
            adapter->Release();
            return described;
        }
        entry.name = narrow(entry.desc.Description, sizeof(entry.desc.Description) / sizeof(WCHAR));
        logf2("   %d : %s", static_cast<int>(index), entry.name);
        m_adapters.push_back(std::move(entry));
    }
    return m_adapters.empty() ? E_FAIL : S_OK;
}

bool RenderDx10Win::createDevice()
{
    const Adapter& adapter = m_adapters[std::clamp<std::size_t>(0, 0, m_adapters.size() - 1)];
    logf1("DX10: Initialize device for %s", adapter.name);
    HRESULT result = m_createDevice(adapter.adapter, D3D10_DRIVER_TYPE_HARDWARE, nullptr, 0, D3D10_SDK_VERSION, &m_device);
    if (FAILED(result) || !m_device) {
        logf1("D3D10: Can't create D3D10 device %.x", code(FAILED(result) ? result : E_FAIL));
        return false;
    }
    m_maxTextureWidth = static_cast<int>(D3D10_REQ_TEXTURE2D_U_OR_V_DIMENSION);
    m_maxTextureHeight = static_cast<int>(D3D10_REQ_TEXTURE2D_U_OR_V_DIMENSION);

    ID3D10Blob* compiled = nullptr;
    ID3D10Blob* errors = nullptr;
    result = m_compileEffect(effectSource(), std::strlen(effectSource()), "DrawShader", nullptr, nullptr, D3D10_SHADER_ENABLE_STRICTNESS,
                             0, &compiled, &errors);
    if (FAILED(result) || !compiled) {
        std::string text;
        if (errors)
            text.assign(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
        logf2("D3D10: error compiling shader %.x [%s]", code(FAILED(result) ? result : E_FAIL), text);
        release(errors);
        release(compiled);
        return false;
    }
    release(errors);
    result = m_createEffect(compiled->GetBufferPointer(), compiled->GetBufferSize(), 0, m_device, nullptr, &m_effect);
    release(compiled);
    if (FAILED(result) || !m_effect) {
        logf1("D3D10: error creating shader %.x", code(FAILED(result) ? result : E_FAIL));
        return false;
    }
    m_renderTexture = m_effect->GetTechniqueByName("RenderTexture");
    m_renderColor = m_effect->GetTechniqueByName("RenderColor");
    m_tex2D = m_effect->GetVariableByName("tex2D")->AsShaderResource();

    // Without the input layout nothing could be drawn: that fails the start, so the effect
    // stage moves on to the next back end instead of sending empty pictures.
    D3D10_PASS_DESC pass{};
    result = m_renderTexture->GetPassByIndex(0)->GetDesc(&pass);
    if (FAILED(result)) {
        logf1("D3D10: error getting effect desc %.x", code(result));
        return false;
    }
    const D3D10_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D10_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, D3D10_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 28, D3D10_INPUT_PER_VERTEX_DATA, 0},
    };
    result = m_device->CreateInputLayout(layout, 3, pass.pIAInputSignature, pass.IAInputSignatureSize, &m_inputLayout);
    if (FAILED(result)) {
        logf1("D3D10: error creating input layout %.x", code(result));
        return false;
    }

    D3D10_DEPTH_STENCIL_DESC depth{};
    depth.DepthEnable = false;
    depth.DepthWriteMask = D3D10_DEPTH_WRITE_MASK_ALL;
    depth.DepthFunc = D3D10_COMPARISON_LESS_EQUAL;
    depth.StencilEnable = false;
    depth.StencilReadMask = 0xFF;
    depth.StencilWriteMask = 0xFF;
    depth.FrontFace = {D3D10_STENCIL_OP_KEEP, D3D10_STENCIL_OP_INCR, D3D10_STENCIL_OP_KEEP, D3D10_COMPARISON_ALWAYS};
    depth.BackFace = {D3D10_STENCIL_OP_KEEP, D3D10_STENCIL_OP_DECR, D3D10_STENCIL_OP_KEEP, D3D10_COMPARISON_ALWAYS};
    if (SUCCEEDED(m_device->CreateDepthStencilState(&depth, &m_depthStencilState)))
        m_device->OMSetDepthStencilState(m_depthStencilState, 1);

    D3D10_RASTERIZER_DESC raster{};
    raster.FillMode = D3D10_FILL_SOLID;
    raster.CullMode = D3D10_CULL_NONE;
    raster.FrontCounterClockwise = true;
    raster.DepthClipEnable = true;
    result = m_device->CreateRasterizerState(&raster, &m_rasterizerState);
    if (FAILED(result))
        logf1("D3D10: error creating Rasterizer State %.x", code(result));
    else
        m_device->RSSetState(m_rasterizerState);
    return true;
}

bool RenderDx10Win::createRenderTarget()
{
    D3D10_TEXTURE2D_DESC desc = textureDesc(m_width, m_height, DXGI_FORMAT_D16_UNORM, D3D10_USAGE_DEFAULT,
                                            D3D10_BIND_DEPTH_STENCIL, 0);
    HRESULT result = m_device->CreateTexture2D(&desc, nullptr, &m_depthTexture);
    if (FAILED(result)) {
        logf1("D3D10: Creating depth texture fail %x", code(result));
        return false;
    }
    D3D10_DEPTH_STENCIL_VIEW_DESC depthView{DXGI_FORMAT_D16_UNORM, D3D10_DIMENSION_TEXTURE2D, 0};
    result = m_device->CreateDepthStencilView(m_depthTexture, &depthView, &m_depthStencilView);
    if (FAILED(result)) {
        logf1("D3D10: Creating depth buffer fail %x", code(result));
        return false;
    }
    desc = textureDesc(m_width, m_height, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_DEFAULT,
                       D3D10_BIND_RENDER_TARGET | D3D10_BIND_SHADER_RESOURCE, 0);
    result = m_device->CreateTexture2D(&desc, nullptr, &m_renderTargetTexture);
    if (FAILED(result)) {
        logf1("D3D10: Could not create the render target D3DX10 texture hr=(%X)", code(result));
        return false;
    }
    desc = textureDesc(m_width, m_height, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_STAGING, 0, D3D10_CPU_ACCESS_READ);
    result = m_device->CreateTexture2D(&desc, nullptr, &m_readableTexture);
    if (FAILED(result)) {
        logf1("D3D10: Could not create readable D3DX10 texture hr=(%X)", code(result));
        return false;
    }
    D3D10_RENDER_TARGET_VIEW_DESC targetView{DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_DIMENSION_TEXTURE2D, 0};
    result = m_device->CreateRenderTargetView(m_renderTargetTexture, &targetView, &m_renderTargetView);
    if (FAILED(result)) {
        logf1("D3D10: CreateRenderTargetView fail hr=(%X)", code(result));
        return false;
    }
    D3D10_SHADER_RESOURCE_VIEW_DESC resourceView{DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_DIMENSION_TEXTURE2D, 0, 1};
    result = m_device->CreateShaderResourceView(m_renderTargetTexture, &resourceView, &m_renderTargetResource);
    if (FAILED(result)) {
        logf1("D3D10: ShaderResourceView fail hr=(%X)", code(result));
        return false;
    }
    return true;
}

void RenderDx10Win::restoreTargets()
{
    if (m_device && m_savedRenderTarget && m_savedDepthStencil)
        m_device->OMSetRenderTargets(1, &m_savedRenderTarget, m_savedDepthStencil);
    release(m_savedRenderTarget);
    release(m_savedDepthStencil);
}

bool RenderDx10Win::BeginScene(uint8_t*)
{
    if (!m_device)
        return false;
    restoreTargets();
    m_device->OMGetRenderTargets(1, &m_savedRenderTarget, &m_savedDepthStencil);
    if (m_renderTargetView && m_depthStencilView) {
        ID3D10ShaderResourceView* none[4] = {nullptr, nullptr, nullptr, nullptr};
        m_device->PSSetShaderResources(0, 4, none);
        m_device->OMSetRenderTargets(1, &m_renderTargetView, m_depthStencilView);
    }
    m_device->IASetInputLayout(m_inputLayout);
    const D3D10_VIEWPORT viewport{0, 0, static_cast<UINT>(m_width), static_cast<UINT>(m_height), 0.0f, 1.0f};
    m_device->RSSetViewports(1, &viewport);
    if (m_renderTargetView) {
        const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
        m_device->ClearRenderTargetView(m_renderTargetView, green);
    }
    return true;
}

bool RenderDx10Win::EndScene()
{
    restoreTargets();
    return false;
}

void RenderDx10Win::DrawTexture(const float* q, TextureBase* texture)
{
    if (!m_device || !q || m_vertices.size() != kVertices)
        return;
    const float r = m_color[0] / 255.0f, g = m_color[1] / 255.0f, b = m_color[2] / 255.0f, a = m_color[3] / 255.0f;
    static constexpr int kCorners[kVertices] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < kVertices; ++i) {
        const float* p = q + kCorners[i] * 5;
        m_vertices[static_cast<std::size_t>(i)] = {p[0], p[1], p[2], r, g, b, a, p[3], p[4]};
    }
    auto* dx = dynamic_cast<TextureDx10*>(texture);
    // A texture that could not be made is drawn as an empty one.
    draw(true, dx ? dx->view() : nullptr);
}

void RenderDx10Win::DrawColored(const float* q)
{
    if (!m_device || !q || m_vertices.size() != kVertices)
        return;
    static constexpr int kCorners[kVertices] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < kVertices; ++i) {
        const float* p = q + kCorners[i] * 7;
        m_vertices[static_cast<std::size_t>(i)] = {p[0], p[1], p[2], p[3], p[4], p[5], p[6], 0.0f, 0.0f};
    }
    draw(false, nullptr);
}

void RenderDx10Win::draw(bool textured, ID3D10ShaderResourceView* texture)
{
    release(m_vertexBuffer);
    D3D10_BUFFER_DESC desc{};
    desc.ByteWidth = static_cast<UINT>(sizeof(Vertex) * kVertices);
    desc.Usage = D3D10_USAGE_DEFAULT;
    desc.BindFlags = D3D10_BIND_VERTEX_BUFFER;
    const D3D10_SUBRESOURCE_DATA data{m_vertices.data(), 0, 0};
    const HRESULT result = m_device->CreateBuffer(&desc, &data, &m_vertexBuffer);
    if (FAILED(result)) {
        logf1("D3D10: Create vertex buffer error %X", code(result));
        return;
    }
    m_tex2D->SetResource(texture);
    ID3D10Buffer* previous = nullptr;
    UINT previousStride = 0, previousOffset = 0;
    m_device->IAGetVertexBuffers(0, 1, &previous, &previousStride, &previousOffset);
    const UINT stride = sizeof(Vertex), offset = 0;
    m_device->IASetVertexBuffers(0, 1, &m_vertexBuffer, &stride, &offset);
    ID3D10EffectTechnique* technique = textured ? m_renderTexture : m_renderColor;
    technique->GetPassByIndex(0)->Apply(0);
    m_device->IASetPrimitiveTopology(D3D10_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    m_device->Draw(kVertices, 0);
    m_tex2D->SetResource(nullptr);
    m_device->IASetVertexBuffers(0, 1, &previous, &previousStride, &previousOffset);
    release(previous);
}

bool RenderDx10Win::GetBuffer(uint8_t* destination, bool* bottomUp)
{
    if (!m_renderTargetTexture || !m_readableTexture || !destination)
        return false;
    m_device->CopyResource(m_readableTexture, m_renderTargetTexture);
    D3D10_MAPPED_TEXTURE2D mapped{};
    const HRESULT result = m_readableTexture->Map(0, D3D10_MAP_READ, 0, &mapped);
    if (FAILED(result) || !mapped.pData || !mapped.RowPitch) {
        if (SUCCEEDED(result))
            m_readableTexture->Unmap(0);
        log("D3D10: Can't map texture");
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 4;
    const std::size_t copy = std::min<std::size_t>(rowBytes, mapped.RowPitch);
    const auto* source = static_cast<const uint8_t*>(mapped.pData);
    for (int y = 0; y < m_height; ++y)
        std::memcpy(destination + static_cast<std::size_t>(y) * rowBytes, source + static_cast<std::size_t>(y) * mapped.RowPitch,
                    copy);
    m_readableTexture->Unmap(0);
    if (bottomUp)
        *bottomUp = true;
    return true;
}

TextureBase* RenderDx10Win::CreateTexture()
{
    auto* texture = new TextureDx10();
    setUpTexture(texture);
    if (!m_device)
        log("D3D10: Texture allocating ERROR. No D3D10 device yet");
    texture->setDevice(m_device);
    return texture;
}

void RenderDx10Win::Shutdown()
{
    restoreTargets();
    release(m_renderTargetResource);
    release(m_renderTargetView);
    release(m_depthStencilView);
    release(m_readableTexture);
    release(m_renderTargetTexture);
    release(m_depthTexture);
    m_vertices.clear();
    release(m_vertexBuffer);
    release(m_depthStencilState);
    m_renderTexture = nullptr;
    m_renderColor = nullptr;
    m_tex2D = nullptr;
    release(m_inputLayout);
    release(m_effect);
    release(m_rasterizerState);
    release(m_device);
    for (Adapter& a : m_adapters)
        release(a.adapter);
    m_adapters.clear();
    release(m_factory);
    d3d::FreeLibrary(m_dxgiModule);
    d3d::FreeLibrary(m_d3d10Module);
    m_dxgiModule = nullptr;
    m_d3d10Module = nullptr;
    m_createFactory = nullptr;
    m_createEffect = nullptr;
    m_compileEffect = nullptr;
    m_createDevice = nullptr;
}

// ---- TextureDx10 ------------------------------------------------------------------------------

TextureDx10::~TextureDx10()
{
    TextureDx10::Release();
}

void TextureDx10::Release()
{
    release(m_view);
    release(m_texture);
    m_device = nullptr;
}

bool TextureDx10::Create(int width, int height, int bitsPerPixel)
{
    TextureBase::Create(width, height, bitsPerPixel);
    release(m_view);
    release(m_texture);
    if (bitsPerPixel != 32 && bitsPerPixel != 24)
        return false;
    if (!m_device)
        return false;
    const D3D10_TEXTURE2D_DESC desc = textureDesc(m_textureWidth, m_textureHeight, DXGI_FORMAT_R8G8B8A8_UNORM,
                                                  D3D10_USAGE_DYNAMIC, D3D10_BIND_SHADER_RESOURCE, D3D10_CPU_ACCESS_WRITE);
    HRESULT result = m_device->CreateTexture2D(&desc, nullptr, &m_texture);
    if (FAILED(result)) {
        logf1("D3D10: Could not create the D3DX10 texture hr=(%X)", code(result));
        return false;
    }
    D3D10_SHADER_RESOURCE_VIEW_DESC view{DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_DIMENSION_TEXTURE2D, 0, 1};
    result = m_device->CreateShaderResourceView(m_texture, &view, &m_view);
    if (FAILED(result))
        logf1("D3D10: Could not create the ShaderResourceView hr=(%X)", code(result));
    return true;
}

void TextureDx10::NewImage(const uint8_t* pixels)
{
    if (!m_texture || !pixels)
        return;
    D3D10_MAPPED_TEXTURE2D mapped{};
    const HRESULT result = m_texture->Map(0, D3D10_MAP_WRITE_DISCARD, 0, &mapped);
    if (FAILED(result) || !mapped.pData || !mapped.RowPitch) {
        if (SUCCEEDED(result))
            m_texture->Unmap(0);
        log("D3D10: Can't map texture");
        return;
    }
    auto* rows = static_cast<uint8_t*>(mapped.pData);
    if (m_bits == 32) {
        const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 4;
        const std::size_t copy = std::min<std::size_t>(rowBytes, mapped.RowPitch);
        for (int y = 0; y < m_height; ++y)
            std::memcpy(rows + static_cast<std::size_t>(y) * mapped.RowPitch, pixels + static_cast<std::size_t>(y) * rowBytes,
                        copy);
    } else if (m_bits == 24) {
        kernels::expandRowsRgb24ToRgb32(pixels, m_width * 3, m_width, m_height, rows, static_cast<int>(mapped.RowPitch));
    }
    // The picture's last column and row once more beside it, so that linear filtering at the
    // right and bottom edges does not reach into the unused part of the texture.
    const std::size_t pitch = mapped.RowPitch;
    const bool column = m_width < m_textureWidth && static_cast<std::size_t>(m_width + 1) * 4 <= pitch;
    if (column)
        for (int y = 0; y < m_height; ++y) {
            uint8_t* row = rows + static_cast<std::size_t>(y) * pitch;
            std::memcpy(row + static_cast<std::size_t>(m_width) * 4, row + static_cast<std::size_t>(m_width - 1) * 4, 4);
        }
    if (m_height < m_textureHeight)
        std::memcpy(rows + static_cast<std::size_t>(m_height) * pitch, rows + static_cast<std::size_t>(m_height - 1) * pitch,
                    std::min<std::size_t>(static_cast<std::size_t>(m_width + (column ? 1 : 0)) * 4, pitch));
    m_texture->Unmap(0);
}
