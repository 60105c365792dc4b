#include "ludocap/backends/d3d11/Hud11.h"

#include "ludocap/hud/KRQuad.h"
#include "ludocap/hud/KRWidgets.h"

#include <cstring>
#include <type_traits>

using namespace d3d;

namespace {

// The unit quad: bottom-left, top-left, bottom-right, top-right, the texture the right way up.
constexpr KRQuadVertex kUnitQuad[4] = {{-1, -1, 1, {1, 1, 1, 1}, 0, 1},
                                       {-1, 1, 1, {1, 1, 1, 1}, 0, 0},
                                       {1, -1, 1, {1, 1, 1, 1}, 1, 1},
                                       {1, 1, 1, {1, 1, 1, 1}, 1, 0}};
constexpr uint32_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};
constexpr UINT kStride = sizeof(KRQuadVertex);

HRESULT makeBuffer(ID3D11Device* device, UINT bytes, D3D11_USAGE usage, UINT bind, const void* initial, ID3D11Buffer** buffer)
{
    const D3D11_BUFFER_DESC desc{bytes, usage, bind, usage == D3D11_USAGE_DYNAMIC ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u, 0, 0};
    const D3D11_SUBRESOURCE_DATA data{initial, 0, 0};
    return device->CreateBuffer(&desc, initial ? &data : nullptr, buffer);
}

HRESULT makeQuadIndices(ID3D11Device* device, ID3D11Buffer** buffer)
{
    return makeBuffer(device, sizeof kQuadIndices, D3D11_USAGE_DEFAULT, D3D11_BIND_INDEX_BUFFER, kQuadIndices, buffer);
}

// Binds the shaders (hull, domain and geometry cleared), the view of slot 0, the quad's buffers
// and the viewport, and draws the six indices.
void drawQuad(ID3D11DeviceContext* context, ID3D11VertexShader* vs, ID3D11PixelShader* ps, ID3D11ShaderResourceView* view,
              ID3D11Buffer* vertices, UINT stride, ID3D11Buffer* indices, const D3D11_VIEWPORT& viewport)
{
    context->VSSetShader(vs, nullptr, 0);
    context->HSSetShader(nullptr, nullptr, 0);
    context->DSSetShader(nullptr, nullptr, 0);
    context->GSSetShader(nullptr, nullptr, 0);
    context->PSSetShader(ps, nullptr, 0);
    if (view)
        context->PSSetShaderResources(0, 1, &view);
    const UINT offset = 0;
    context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
    context->IASetIndexBuffer(indices, DXGI_FORMAT_R32_UINT, 0);
    context->RSSetViewports(1, &viewport);
    context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context->DrawIndexed(6, 0, 0);
}

// A texture of the HUD's ARGB pixels (R, G, B, A bytes) that shaders read, and its view.
HRESULT makeTexture(ID3D11Device* device, ID3D11DeviceContext* context, UINT w, UINT h, const uint32_t* argb,
                    UINT pitchPixels, bool dynamic, ID3D11Texture2D** texture, ID3D11ShaderResourceView** view)
{
    *texture = nullptr;
    *view = nullptr;
    if (!device || !context || !argb || w == 0 || h == 0)
        return E_INVALIDARG;
    const D3D11_TEXTURE2D_DESC desc{w,
                                    h,
                                    1,
                                    1,
                                    DXGI_FORMAT_R8G8B8A8_UNORM,
                                    {1, 0},
                                    dynamic ? D3D11_USAGE_DYNAMIC : D3D11_USAGE_DEFAULT,
                                    D3D11_BIND_SHADER_RESOURCE,
                                    dynamic ? UINT(D3D11_CPU_ACCESS_WRITE) : 0u,
                                    0};
    HRESULT result = device->CreateTexture2D(&desc, nullptr, texture);
    if (FAILED(result))
        return result;
    if (dynamic) {
        // Row by row into the mapped rows, red and blue swapped.
        D3D11_MAPPED_SUBRESOURCE mapped{};
        result = context->Map(*texture, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped);
        if (SUCCEEDED(result)) {
            krArgbToRgba(argb, w, h, pitchPixels, static_cast<uint8_t*>(mapped.pData), mapped.RowPitch);
            context->Unmap(*texture, 0);
        }
    } else {
        std::vector<uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
        krArgbToRgba(argb, w, h, pitchPixels, rgba.data(), static_cast<std::size_t>(w) * 4);
        context->UpdateSubresource(*texture, 0, nullptr, rgba.data(), w * 4, 0);
    }
    if (SUCCEEDED(result))
        result = device->CreateShaderResourceView(*texture, nullptr, view);
    if (FAILED(result))
        release(*texture);
    return result;
}

} // namespace

Hud11Target& hud11()
{
    static Hud11Target target;
    return target;
}

const KRApi& d3d11WidgetApi()
{
    return yDownWidgetApi<KRSprite11>();
}

// ---- the sprite ------------------------------------------------------------------------------

long KRSprite11::Create(const KRImage* image)
{
    ID3D11Device* device = hud11().device;
    ID3D11DeviceContext* context = nullptr;
    if (device)
        device->GetImmediateContext(&context);
    const long result = Create(device, context, image);
    release(context);
    return result;
}

long KRSprite11::Create(ID3D11Device* device, ID3D11DeviceContext* context, const KRImage* image)
{
    Release();
    if (!device || !context || !image || !image->pixels)
        return KR_E_INVALIDARG;
    m_device = device;
    m_image = image;
    HRESULT result = makeTexture(device, context, image->textureWidth, image->textureHeight, image->pixels,
                                 image->textureWidth, true, &m_texture, &m_view);
    if (SUCCEEDED(result))
        result = makeBuffer(device, sizeof kUnitQuad, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, kUnitQuad, &m_vertices);
    if (SUCCEEDED(result))
        result = makeQuadIndices(device, &m_indices);
    if (FAILED(result))
        Release();
    return result;
}

long KRSprite11::Draw(int x, int y)
{
    if (!IsCreated() || !m_vs || !m_ps)
        return KR_E_FAIL;
    ID3D11DeviceContext* context = nullptr;
    m_device->GetImmediateContext(&context);
    if (!context)
        return KR_E_FAIL;
    // The whole texture: its transparent margin covers what the content does not.
    const D3D11_VIEWPORT viewport{static_cast<float>(x), static_cast<float>(y), static_cast<float>(m_image->textureWidth),
                                  static_cast<float>(m_image->textureHeight), 0.0f, 1.0f};
    drawQuad(context, m_vs, m_ps, m_view, m_vertices, kStride, m_indices, viewport);
    context->Release();
    return KR_OK;
}

void KRSprite11::Release()
{
    release(m_view);
    release(m_texture);
    release(m_vertices);
    release(m_indices);
}

long KRSprite11::SetVertexShader(ID3D11VertexShader* shader)
{
    if (!shader)
        return KR_E_INVALIDARG;
    m_vs = shader;
    return KR_OK;
}

long KRSprite11::SetPixelShader(ID3D11PixelShader* shader)
{
    if (!shader)
        return KR_E_INVALIDARG;
    m_ps = shader;
    return KR_OK;
}

// ---- the coloured quad -----------------------------------------------------------------------

namespace {
struct ColourVertex {
    float x, y, z;
    float colour[4];
};
static_assert(sizeof(ColourVertex) == 28);
} // namespace

long KRColorSprite11::Create(ID3D11Device* device)
{
    Release();
    if (!device)
        return KR_E_INVALIDARG;
    m_device = device;
    ColourVertex quad[4];
    for (int i = 0; i < 4; ++i) {
        quad[i] = {kUnitQuad[i].x, kUnitQuad[i].y, kUnitQuad[i].z, {}};
        krColourFloats(m_colour, quad[i].colour);
    }
    HRESULT result = makeBuffer(device, sizeof quad, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, quad, &m_vertices);
    if (SUCCEEDED(result))
        result = makeQuadIndices(device, &m_indices);
    if (FAILED(result))
        Release();
    return result;
}

void KRColorSprite11::Release()
{
    release(m_vertices);
    release(m_indices);
}

long KRColorSprite11::Draw(int left, int top, int width, int height)
{
    if (!IsCreated() || !m_vs || !m_ps)
        return KR_E_FAIL;
    ID3D11DeviceContext* context = nullptr;
    m_device->GetImmediateContext(&context);
    if (!context)
        return KR_E_FAIL;
    const D3D11_VIEWPORT viewport{static_cast<float>(left), static_cast<float>(top), static_cast<float>(width),
                                  static_cast<float>(height), 0.0f, 1.0f};
    drawQuad(context, m_vs, m_ps, nullptr, m_vertices, sizeof(ColourVertex), m_indices, viewport);
    context->Release();
    return KR_OK;
}

// ---- the text renderer -----------------------------------------------------------------------

KRText11::~KRText11()
{
    int ignored = 0;
    ReleaseDeviceObjects(ignored);
}

long KRText11::InitDeviceObjects(ID3D11Device* device, IDXGISwapChain* swapChain, int&)
{
    if (!device || !swapChain)
        return KR_E_FAIL;
    m_device = device;
    m_swapChain = swapChain;
    HRESULT result = S_OK;
    if (!m_vertices)
        result = makeBuffer(device, sizeof kUnitQuad, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, kUnitQuad, &m_vertices);
    if (SUCCEEDED(result) && !m_indices)
        result = makeQuadIndices(device, &m_indices);
    m_created = m_vertices && m_indices;
    return result;
}

void KRText11::ReleaseDeviceObjects(int& objectCount)
{
    release(m_vertices);
    release(m_indices);
    releaseViews(objectCount);
    m_created = false;
}

long KRText11::AddFont(int& id, int size, const char* face, int& objectCount, bool bold)
{
    if (!m_device)
        return KR_E_FAIL;
    return addViewFont(id, size, face, objectCount, bold, [this](const KRFontAtlas& atlas, ID3D11ShaderResourceView** view) {
        ID3D11DeviceContext* context = nullptr;
        m_device->GetImmediateContext(&context);
        if (!context)
            return false;
        ID3D11Texture2D* texture = nullptr;
        const HRESULT made = makeTexture(m_device, context, atlas.atlasWidth, atlas.atlasHeight, atlas.pixels.data(),
                                         atlas.atlasWidth, false, &texture, view);
        context->Release();
        release(texture); // the view holds it
        return SUCCEEDED(made);
    });
}

long KRText11::DrawText(int x, int y, int size, const char* text, int fontId, uint32_t colour, int* lines, int* xEnd,
                        int* yEnd, int indent)
{
    if (!text || !*text || !m_device || !m_swapChain || !m_vertices || !m_indices)
        return KR_E_FAIL;
    if (lines)
        *lines = 1;
    ID3D11ShaderResourceView* view = viewOf(fontId);
    if (!view)
        return KR_E_FAIL;
    ID3D11Texture2D* back = nullptr;
    HRESULT result = m_swapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&back));
    if (FAILED(result))
        return result;
    D3D11_TEXTURE2D_DESC desc{};
    back->GetDesc(&desc);
    ID3D11DeviceContext* context = nullptr;
    m_device->GetImmediateContext(&context);
    if (!context) {
        back->Release();
        return KR_E_FAIL;
    }
    float c[4];
    krColourFloats(colour, c);
    HRESULT mapFailure = S_OK;
    const long laid = LayoutDown(
        x, y, size, text, fontId, static_cast<int>(desc.Width), static_cast<int>(desc.Height), lines, xEnd, yEnd, indent,
        [&](const KRGlyphQuad& q) {
            if (FAILED(mapFailure))
                return;
            D3D11_MAPPED_SUBRESOURCE mapped{};
            if (FAILED(mapFailure = context->Map(m_vertices, 0, D3D11_MAP_WRITE_DISCARD, 0, &mapped)))
                return;
            KRQuadVertex quad[4];
            std::memcpy(quad, kUnitQuad, sizeof quad);
            // The glyph's corners: top-left, top-right, bottom-right, bottom-left.
            const int corner[4] = {3, 0, 2, 1};
            for (int i = 0; i < 4; ++i) {
                std::memcpy(quad[i].colour, c, sizeof c);
                quad[i].u = static_cast<float>(q.glyph->uv[corner[i]][0]);
                quad[i].v = static_cast<float>(q.glyph->uv[corner[i]][1]);
            }
            std::memcpy(mapped.pData, quad, sizeof quad);
            context->Unmap(m_vertices, 0);
            const D3D11_VIEWPORT viewport{static_cast<float>(q.x), static_cast<float>(q.y), static_cast<float>(q.width),
                                          static_cast<float>(q.height), 0.0f, 1.0f};
            drawQuad(context, m_vs, m_ps, view, m_vertices, kStride, m_indices, viewport);
            context->Flush();
        });
    context->Release();
    back->Release();
    return FAILED(mapFailure) ? mapFailure : laid;
}

// ---- the shaders' hand-down ------------------------------------------------------------------

namespace {

template <class Shader, class Give> long handDown(KRWidget& widget, Shader* shader, Give give)
{
    if (!shader)
        return KR_E_INVALIDARG;
    if (auto* control = dynamic_cast<KRTabControl*>(&widget)) {
        for (KRTab* tab : control->tabs())
            if (tab && tab->GetIndex() == control->GetIndex())
                handDown(*tab, shader, give);
        return KR_OK;
    }
    auto* x = dynamic_cast<KRWidgetX*>(&widget);
    if (x && dynamic_cast<KRTab*>(&widget) == nullptr) {
        auto* sprite = dynamic_cast<KRSprite11*>(x->sprite());
        if (sprite && sprite->IsCreated())
            if (const long given = give.sprite(*sprite, shader); KRFailed(given))
                return given;
        if (auto* text = dynamic_cast<KRText11*>(x->textRenderer()); text && text->IsCreated())
            give.text(*text, shader);
    }
    for (const auto& entry : widget.children())
        if (entry->child)
            handDown(*entry->child, shader, give);
    if (auto* edit = dynamic_cast<KREdit*>(&widget))
        handDown(edit->caret(), shader, give);
    if (auto* bar = dynamic_cast<KRStatusInfoBarWidget*>(&widget))
        for (int i = 0; i < KRStatusInfoBarWidget::kStatusCount; ++i)
            handDown(bar->icon(i), shader, give);
    return KR_OK;
}

struct GiveVertex {
    long sprite(KRSprite11& s, ID3D11VertexShader* v) const { return s.SetVertexShader(v); }
    void text(KRText11& t, ID3D11VertexShader* v) const { t.SetVertexShader(v); }
};
struct GivePixel {
    long sprite(KRSprite11& s, ID3D11PixelShader* p) const { return s.SetPixelShader(p); }
    void text(KRText11& t, ID3D11PixelShader* p) const { t.SetPixelShader(p); }
};

} // namespace

long KRWidget11::SetVertexShader(KRWidget& widget, ID3D11VertexShader* shader)
{
    return handDown(widget, shader, GiveVertex{});
}

long KRWidget11::SetPixelShader(KRWidget& widget, ID3D11PixelShader* shader)
{
    return handDown(widget, shader, GivePixel{});
}

template <class Shader> void GuiManager11::handToRegistered(Shader* shader)
{
    if (!shader)
        return;
    for (const auto& entry : m_entries)
        if (entry->widget) {
            if constexpr (std::is_same_v<Shader, ID3D11VertexShader>)
                KRWidget11::SetVertexShader(*entry->widget, shader);
            else
                KRWidget11::SetPixelShader(*entry->widget, shader);
        }
}

void GuiManager11::SetVertexShader(ID3D11VertexShader* shader)
{
    handToRegistered(shader);
}

void GuiManager11::SetPixelShader(ID3D11PixelShader* shader)
{
    handToRegistered(shader);
}
