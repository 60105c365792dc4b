#include "ludocap/backends/d3d10/Hud10.h"

#include "ludocap/core/AgentLog.h"
#include "platform/d3d/d3d10/ShaderSource.h"

#include <cstring>
#include <dlfcn.h>

using namespace d3d;

namespace {

const char kHudEffectHead[] = R"(Texture2D tex2D;
SamplerState pointSampler
{
    Filter = MIN_MAG_MIP_POINT;
    AddressU = Clamp;
    AddressV = Clamp;
};
BlendState AlphaOver
{
    BlendEnable[0] = TRUE;
    SrcBlend = SRC_ALPHA;
    DestBlend = INV_SRC_ALPHA;
    BlendOp = ADD;
    SrcBlendAlpha = ZERO;
    DestBlendAlpha = ONE;
    BlendOpAlpha = ADD;
    RenderTargetWriteMask[0] = 0x0F;
};
)";
const char kHudEffectTail[] = R"(float4 PS_MODULATE(PS_INPUT input) : SV_Target
{
    return tex2D.Sample(pointSampler, input.Tex) * input.Color;
}
technique10 HudQuad
{
    pass P0
    {
        SetVertexShader(CompileShader(vs_4_0, VS_SIMPLE()));
        SetGeometryShader(NULL);
        SetPixelShader(CompileShader(ps_4_0, PS_MODULATE()));
        SetBlendState(AlphaOver, float4(0.0f, 0.0f, 0.0f, 0.0f), 0xFFFFFFFF);
    }
}
)";

struct Vertex {
    float x, y, z;
    float colour[4];
    float u, v;
};
constexpr UINT kQuadVertices = 6;

} // namespace

Hud10Device& hud10()
{
    static Hud10Device device;
    return device;
}

bool Hud10Device::prepare(ID3D10Device* device, void* d3d10Module)
{
    if (device == m_device && m_effect)
        return true;
    release();
    const auto compile = reinterpret_cast<PFN_D3D10_COMPILE_EFFECT_FROM_MEMORY>(
        d3d10Module ? ::dlsym(d3d10Module, "D3D10CompileEffectFromMemory") : nullptr);
    const auto create = reinterpret_cast<PFN_D3D10_CREATE_EFFECT_FROM_MEMORY>(
        d3d10Module ? ::dlsym(d3d10Module, "D3D10CreateEffectFromMemory") : nullptr);
    if (!device || !compile || !create)
        return false;
    ID3D10Blob* compiled = nullptr;
    ID3D10Blob* errors = nullptr;
    static const std::string source = effectWithVsSimple(kHudEffectHead, kHudEffectTail);
    HRESULT result = compile(source.data(), source.size(), "HudEffect", nullptr, nullptr, 0, 0, &compiled, &errors);
    if (FAILED(result)) {
        Debug_Info("DX10:HUD effect compile FAILED 0x%x %s\r\n", static_cast<unsigned>(result),
                   errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
        d3d::release(errors);
        return false;
    }
    d3d::release(errors);
    result = create(compiled->GetBufferPointer(), compiled->GetBufferSize(), 0, device, nullptr, &m_effect);
    compiled->Release();
    if (FAILED(result)) {
        Debug_Info("DX10:HUD CreateEffectFromMemory FAILED 0x%x\r\n", static_cast<unsigned>(result));
        return false;
    }
    m_device = device;
    m_pass = m_effect->GetTechniqueByName("HudQuad")->GetPassByIndex(0);
    m_texture = m_effect->GetVariableByName("tex2D")->AsShaderResource();
    D3D10_PASS_DESC pass{};
    const D3D10_INPUT_ELEMENT_DESC layout[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D10_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, D3D10_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 28, D3D10_INPUT_PER_VERTEX_DATA, 0},
    };
    const D3D10_BUFFER_DESC vertices{sizeof(Vertex) * kQuadVertices, D3D10_USAGE_DYNAMIC, D3D10_BIND_VERTEX_BUFFER,
                                     D3D10_CPU_ACCESS_WRITE, 0};
    if (!m_pass->IsValid() || !m_texture->IsValid() || FAILED(m_pass->GetDesc(&pass))
        || FAILED(device->CreateInputLayout(layout, 3, pass.pIAInputSignature, pass.IAInputSignatureSize, &m_layout))
        || FAILED(device->CreateBuffer(&vertices, nullptr, &m_vertices))) {
        Debug_Info("DX10:HUD device objects FAILED\r\n");
        release();
        return false;
    }
    return true;
}

void Hud10Device::release()
{
    d3d::release(m_target);
    d3d::release(m_vertices);
    d3d::release(m_layout);
    d3d::release(m_effect);
    m_pass = nullptr;
    m_texture = nullptr;
    m_device = nullptr;
}

bool Hud10Device::begin(IDXGISwapChain* swapChain)
{
    ID3D10Texture2D* back = nullptr;
    if (!m_device || !swapChain || FAILED(swapChain->GetBuffer(0, IID_ID3D10Texture2D, reinterpret_cast<void**>(&back))))
        return false;
    D3D10_TEXTURE2D_DESC desc{};
    back->GetDesc(&desc);
    d3d::release(m_target);
    const HRESULT made = m_device->CreateRenderTargetView(back, nullptr, &m_target);
    back->Release();
    if (FAILED(made))
        return false;
    m_width = static_cast<int>(desc.Width);
    m_height = static_cast<int>(desc.Height);
    m_device->OMGetRenderTargets(1, &m_savedTarget, &m_savedDepth);
    m_device->IAGetInputLayout(&m_savedLayout);
    m_device->IAGetVertexBuffers(0, 1, &m_savedVertices, &m_savedStride, &m_savedOffset);
    m_device->IAGetPrimitiveTopology(&m_savedTopology);
    m_savedViewports = 1;
    m_device->RSGetViewports(&m_savedViewports, &m_savedViewport);

    m_device->OMSetRenderTargets(1, &m_target, nullptr);
    m_device->IASetInputLayout(m_layout);
    const UINT stride = sizeof(Vertex), offset = 0;
    m_device->IASetVertexBuffers(0, 1, &m_vertices, &stride, &offset);
    m_device->IASetPrimitiveTopology(D3D10_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    return true;
}

void Hud10Device::end()
{
    if (!m_device)
        return;
    m_device->OMSetRenderTargets(1, &m_savedTarget, m_savedDepth);
    m_device->IASetInputLayout(m_savedLayout);
    m_device->IASetVertexBuffers(0, 1, &m_savedVertices, &m_savedStride, &m_savedOffset);
    m_device->IASetPrimitiveTopology(m_savedTopology);
    m_device->RSSetViewports(m_savedViewports, m_savedViewports ? &m_savedViewport : nullptr);
    // The view of this frame's back buffer is not kept: a resize must find no reference on it.
    m_texture->SetResource(nullptr);
    m_pass->Apply(0);
    d3d::release(m_target);
    d3d::release(m_savedTarget);
    d3d::release(m_savedDepth);
    d3d::release(m_savedLayout);
    d3d::release(m_savedVertices);
}

long Hud10Device::drawQuad(ID3D10ShaderResourceView* texture, int x, int y, int w, int h, const double uv[4][2],
                           uint32_t argb)
{
    if (!m_device || !texture || w <= 0 || h <= 0)
        return KR_E_FAIL;
    const float c[4] = {((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f,
                        (argb >> 24) / 255.0f};
    auto corner = [&](float px, float py, int k) {
        return Vertex{px, py, 0, {c[0], c[1], c[2], c[3]}, static_cast<float>(uv[k][0]), static_cast<float>(uv[k][1])};
    };
    // Top-left, top-right, bottom-right and top-left, bottom-right, bottom-left; y -1 is the top.
    const Vertex quad[kQuadVertices] = {corner(-1, -1, 0), corner(1, -1, 1), corner(1, 1, 2),
                                        corner(-1, -1, 0), corner(1, 1, 2),  corner(-1, 1, 3)};
    void* data = nullptr;
    if (FAILED(m_vertices->Map(D3D10_MAP_WRITE_DISCARD, 0, &data)))
        return KR_E_FAIL;
    std::memcpy(data, quad, sizeof quad);
    m_vertices->Unmap();
    const D3D10_VIEWPORT viewport{x, y, static_cast<UINT>(w), static_cast<UINT>(h), 0.0f, 1.0f};
    m_device->RSSetViewports(1, &viewport);
    m_texture->SetResource(texture);
    m_pass->Apply(0);
    m_device->Draw(kQuadVertices, 0);
    return KR_OK;
}

HRESULT Hud10Device::makeTexture(UINT w, UINT h, const uint32_t* argb, UINT pitchPixels, ID3D10ShaderResourceView** view)
{
    *view = nullptr;
    if (!m_device || !argb || w == 0 || h == 0)
        return E_INVALIDARG;
    std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            const uint32_t p = argb[static_cast<std::size_t>(y) * pitchPixels + x];
            uint8_t* q = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            q[0] = static_cast<uint8_t>(p >> 16);
            q[1] = static_cast<uint8_t>(p >> 8);
            q[2] = static_cast<uint8_t>(p);
            q[3] = static_cast<uint8_t>(p >> 24);
        }
    const D3D10_TEXTURE2D_DESC desc = texture2DDesc(w, h, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_DEFAULT,
                                                    D3D10_BIND_SHADER_RESOURCE, 0);
    const D3D10_SUBRESOURCE_DATA initial{rgba.data(), w * 4, 0};
    ID3D10Texture2D* texture = nullptr;
    HRESULT result = m_device->CreateTexture2D(&desc, &initial, &texture);
    if (FAILED(result))
        return result;
    result = m_device->CreateShaderResourceView(texture, nullptr, view);
    texture->Release();
    return result;
}

const KRApi& d3d10WidgetApi()
{
    static const KRApi api = [] {
        KRApi a;
        a.ySign = 1;
        a.makeSprite = [] { return std::make_unique<KRSprite10>(); };
        return a;
    }();
    return api;
}

long KRSprite10::Create(const KRImage* image)
{
    Release();
    if (!image || !image->pixels)
        return KR_E_POINTER;
    m_image = image;
    return FAILED(hud10().makeTexture(image->textureWidth, image->textureHeight, image->pixels, image->textureWidth, &m_view))
               ? KR_E_FAIL
               : KR_OK;
}

long KRSprite10::Draw(int x, int y)
{
    if (!m_view || !m_image)
        return KR_E_FAIL;
    const double u = static_cast<double>(m_image->width) / m_image->textureWidth;
    const double v = static_cast<double>(m_image->height) / m_image->textureHeight;
    const double uv[4][2] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
    return hud10().drawQuad(m_view, x, y, static_cast<int>(m_image->width), static_cast<int>(m_image->height), uv,
                            0xFFFFFFFFu);
}

void KRSprite10::Release()
{
    d3d::release(m_view);
}

KRText10::~KRText10()
{
    int ignored = 0;
    ReleaseDeviceObjects(ignored);
}

long KRText10::InitDeviceObjects()
{
    m_created = hud10().device() != nullptr;
    return m_created ? KR_OK : KR_E_FAIL;
}

void KRText10::ReleaseDeviceObjects(int& objectCount)
{
    for (ID3D10ShaderResourceView*& view : m_views)
        if (view) {
            d3d::release(view);
            --objectCount;
        }
    m_views.clear();
    dropFonts();
    m_created = false;
}

long KRText10::AddFont(int& id, int size, const char* face, int& objectCount, bool bold)
{
    if (size <= 0 || !face || !hud10().device())
        return KR_E_FAIL;
    auto atlas = std::make_unique<KRFontAtlas>();
    if (!atlas->Build(static_cast<uint32_t>(size), face, bold))
        return KR_E_FAIL;
    ID3D10ShaderResourceView* view = nullptr;
    if (FAILED(hud10().makeTexture(atlas->atlasWidth, atlas->atlasHeight, atlas->pixels.data(), atlas->atlasWidth, &view)))
        return KR_E_FAIL;
    id = AdoptFont(std::move(atlas));
    if (m_views.size() <= static_cast<std::size_t>(id))
        m_views.resize(static_cast<std::size_t>(id) + 1, nullptr);
    m_views[static_cast<std::size_t>(id)] = view;
    ++objectCount;
    return KR_OK;
}

long KRText10::DrawText(int x, int y, int size, const char* text, int fontId, uint32_t colour, int* lines, int* xEnd,
                        int* yEnd, int indent)
{
    if (!text || !*text || fontId < 0 || static_cast<std::size_t>(fontId) >= m_views.size() || !m_views[fontId])
        return KR_E_FAIL;
    const int height = hud10().height();
    ID3D10ShaderResourceView* view = m_views[static_cast<std::size_t>(fontId)];
    // The layout works with y up: the text's top at y down is height - y up. A clip box's
    // height (counted y down) would bound the layout's y up from the bottom edge, and no text in
    // the upper part of the screen would be drawn: the text stops at the screen's edges, as the
    // OpenGL HUD's wrapped text does.
    const uint32_t clipHeight = m_clip[3];
    m_clip[3] = 0;
    const long laid = LayoutUp(x, height - y, size, text, fontId, hud10().width(), height, lines, xEnd, yEnd, indent,
                               [&](const KRGlyphQuad& q) {
                                   hud10().drawQuad(view, q.x, height - q.y - q.height, q.width, q.height, q.glyph->uv,
                                                    colour);
                               });
    m_clip[3] = clipHeight;
    if (yEnd)
        *yEnd = height - *yEnd;
    return laid;
}
