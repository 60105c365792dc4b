// The simulated Direct3D 11 device, its resources, views, shaders and states, and its immediate
// context with the pipeline it draws through.
#include "platform/d3d/d3d11/D3d11.h"

#include "platform/d3d/common/Faults.h"
#include "platform/d3d/common/Shaders.h"
#include "platform/d3d/common/Surface.h"
#include "platform/d3d/dxgi/DeviceAndSwapChain.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace d3d {

// The device's parts have a namespace of their own: the Direct3D 10 device's parts have the
// same names, and a unity batch may compile both devices in one unit.
namespace d3d11_impl {
namespace {

// Rows of the device's textures start 64 bytes apart at least, as a driver's would.
constexpr UINT kPitchAlignment = 64;

template <class Interface> using Child = ChildOf<ID3D11Device, Interface>;

class Texture2D final : public Child<ID3D11Texture2D> {
public:
    Texture2D(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc) : ChildOf(device), m_desc(desc)
    {
        m_surface.allocate(desc.Width, desc.Height, desc.Format, desc.SampleDesc.Count, kPitchAlignment);
    }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return answer(riid, object, IID_ID3D11Texture2D, IID_ID3D11Resource) ? S_OK : E_NOINTERFACE;
    }
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override
    {
        if (dimension)
            *dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    }
    void GetDesc(D3D11_TEXTURE2D_DESC* desc) override
    {
        if (desc)
            *desc = m_desc;
    }
    const D3D11_TEXTURE2D_DESC& desc() const { return m_desc; }
    Surface& surface() { return m_surface; }
    bool mapped = false;

private:
    D3D11_TEXTURE2D_DESC m_desc;
    Surface m_surface;
};

class Buffer final : public Child<ID3D11Buffer> {
public:
    Buffer(ID3D11Device* device, const D3D11_BUFFER_DESC& desc) : ChildOf(device), m_desc(desc), m_bytes(desc.ByteWidth, 0)
    {
    }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return answer(riid, object, IID_ID3D11Resource) ? S_OK : E_NOINTERFACE;
    }
    void GetType(D3D11_RESOURCE_DIMENSION* dimension) override
    {
        if (dimension)
            *dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
    }
    void GetDesc(D3D11_BUFFER_DESC* desc) override
    {
        if (desc)
            *desc = m_desc;
    }
    const D3D11_BUFFER_DESC& desc() const { return m_desc; }
    std::vector<uint8_t>& bytes() { return m_bytes; }
    bool mapped = false;

private:
    D3D11_BUFFER_DESC m_desc;
    std::vector<uint8_t> m_bytes;
};

Texture2D* textureOf(ID3D11Resource* resource)
{
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
    if (resource)
        resource->GetType(&dimension);
    return dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D ? static_cast<Texture2D*>(resource) : nullptr;
}

Buffer* bufferOf(ID3D11Resource* resource)
{
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_TEXTURE2D;
    if (resource)
        resource->GetType(&dimension);
    return dimension == D3D11_RESOURCE_DIMENSION_BUFFER ? static_cast<Buffer*>(resource) : nullptr;
}

template <class Interface> using View = ViewOf<ID3D11Device, Interface, Texture2D, ID3D11Resource>;
using RenderTargetView = View<ID3D11RenderTargetView>;
using DepthStencilView = View<ID3D11DepthStencilView>;
using ShaderResourceView = View<ID3D11ShaderResourceView>;

class InputLayout final : public Child<ID3D11InputLayout> {
public:
    InputLayout(ID3D11Device* device, std::vector<shaders::LayoutElement> elements)
        : ChildOf(device), m_elements(std::move(elements))
    {
    }
    const std::vector<shaders::LayoutElement>& elements() const { return m_elements; }

private:
    std::vector<shaders::LayoutElement> m_elements;
};

// A shader of any stage: the library function its bytecode names.
template <class Interface> class Shader final : public Child<Interface> {
public:
    Shader(ID3D11Device* device, const shaders::ShaderFunction* function) : Child<Interface>(device), m_function(function) {}
    const shaders::ShaderFunction* function() const { return m_function; }

private:
    const shaders::ShaderFunction* m_function;
};
using VertexShader = Shader<ID3D11VertexShader>;
using PixelShader = Shader<ID3D11PixelShader>;

template <class Interface, class Desc> class State final : public Child<Interface> {
public:
    State(ID3D11Device* device, const Desc& desc) : Child<Interface>(device), m_desc(desc) {}
    void GetDesc(Desc* desc) override
    {
        if (desc)
            *desc = m_desc;
    }
    const Desc& desc() const { return m_desc; }

private:
    Desc m_desc;
};
using RasterizerState = State<ID3D11RasterizerState, D3D11_RASTERIZER_DESC>;
using BlendState = State<ID3D11BlendState, D3D11_BLEND_DESC>;
using SamplerState = State<ID3D11SamplerState, D3D11_SAMPLER_DESC>;
using DepthStencilState = State<ID3D11DepthStencilState, D3D11_DEPTH_STENCIL_DESC>;

// The library function a bytecode names ("DXBC" then the name), or null.
const shaders::ShaderFunction* functionOf(const void* bytecode, SIZE_T length)
{
    const auto* bytes = static_cast<const char*>(bytecode);
    if (!bytes || length < 5 || std::memcmp(bytes, "DXBC", 4) != 0)
        return nullptr;
    const std::string name(bytes + 4, std::find(bytes + 4, bytes + length, '\0'));
    return shaders::findShaderFunction(name);
}

raster::Factor factorOf(D3D11_BLEND blend)
{
    switch (blend) {
    case D3D11_BLEND_ZERO:
        return raster::Factor::Zero;
    case D3D11_BLEND_SRC_ALPHA:
        return raster::Factor::SrcAlpha;
    case D3D11_BLEND_INV_SRC_ALPHA:
        return raster::Factor::InvSrcAlpha;
    case D3D11_BLEND_DEST_ALPHA:
        return raster::Factor::DestAlpha;
    case D3D11_BLEND_INV_DEST_ALPHA:
        return raster::Factor::InvDestAlpha;
    default:
        return raster::Factor::One;
    }
}

bool knownFactor(D3D11_BLEND blend)
{
    return blend == D3D11_BLEND_ZERO || blend == D3D11_BLEND_ONE || blend == D3D11_BLEND_SRC_ALPHA
        || blend == D3D11_BLEND_INV_SRC_ALPHA || blend == D3D11_BLEND_DEST_ALPHA || blend == D3D11_BLEND_INV_DEST_ALPHA;
}

bool colourFormat(DXGI_FORMAT f)
{
    return f == DXGI_FORMAT_R8G8B8A8_UNORM || f == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || f == DXGI_FORMAT_B8G8R8A8_UNORM;
}

// What a draw's pixels need: the pixel function with its texture and sampler, and whether the
// target keeps blue first (the function answers red first).
struct DrawPixels {
    shaders::PixelContext context;
    raster::PixelFn function = nullptr;
    bool blueFirst = false;
};

void drawPixel(const void* context, const float* attrs, float* rgba)
{
    const auto* draw = static_cast<const DrawPixels*>(context);
    draw->function(&draw->context, attrs, rgba);
    if (draw->blueFirst)
        std::swap(rgba[0], rgba[2]);
}

constexpr UINT kSlots = 16;
constexpr UINT kTargets = D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT;

class Context final : public Child<ID3D11DeviceContext> {
public:
    explicit Context(ID3D11Device* device) : ChildOf(device) {}
    ~Context() override
    {
        release(m_layout);
        for (UINT i = 0; i < kSlots; ++i) {
            release(m_vertexBuffers[i]);
            release(m_views[i]);
            release(m_samplers[i]);
        }
        release(m_indexBuffer);
        release(m_vs);
        release(m_hs);
        release(m_ds);
        release(m_gs);
        release(m_ps);
        release(m_rasterizer);
        for (UINT i = 0; i < kTargets; ++i)
            release(m_targets[i]);
        release(m_depth);
        release(m_blend);
        release(m_depthState);
    }

    void CopyResource(ID3D11Resource* destination, ID3D11Resource* source) override
    {
        Texture2D* dst = textureOf(destination);
        Texture2D* src = textureOf(source);
        if (dst && src && !dst->mapped)
            copySurface(dst->surface(), src->surface());
    }
    void ResolveSubresource(ID3D11Resource* destination, UINT destinationSubresource, ID3D11Resource* source,
                            UINT sourceSubresource, DXGI_FORMAT format) override
    {
        Texture2D* dst = textureOf(destination);
        Texture2D* src = textureOf(source);
        if (dst && src && destinationSubresource == 0 && sourceSubresource == 0 && !dst->mapped)
            resolveSurface(dst->surface(), src->surface(), format);
    }
    HRESULT Map(ID3D11Resource* resource, UINT subresource, D3D11_MAP mapType, UINT, D3D11_MAPPED_SUBRESOURCE* mapped) override
    {
        if (!mapped)
            return E_INVALIDARG;
        *mapped = D3D11_MAPPED_SUBRESOURCE{nullptr, 0, 0};
        if (HRESULT f = injectedFault("ID3D11DeviceContext::Map"); FAILED(f))
            return f;
        const bool read = mapType == D3D11_MAP_READ || mapType == D3D11_MAP_READ_WRITE;
        const bool write = mapType != D3D11_MAP_READ;
        auto allowed = [&](const UINT access, D3D11_USAGE usage) {
            if ((read && !(access & D3D11_CPU_ACCESS_READ)) || (write && !(access & D3D11_CPU_ACCESS_WRITE)))
                return false;
            // A dynamic resource is written with discard; a staging one may be mapped any way.
            return usage != D3D11_USAGE_DYNAMIC || mapType == D3D11_MAP_WRITE_DISCARD;
        };
        if (Buffer* b = bufferOf(resource)) {
            if (subresource != 0 || b->mapped || !allowed(b->desc().CPUAccessFlags, b->desc().Usage))
                return E_INVALIDARG;
            b->mapped = true;
            mapped->pData = b->bytes().data();
            mapped->RowPitch = mapped->DepthPitch = static_cast<UINT>(b->bytes().size());
            return S_OK;
        }
        Texture2D* t = textureOf(resource);
        if (!t || subresource != 0 || t->mapped || !allowed(t->desc().CPUAccessFlags, t->desc().Usage))
            return E_INVALIDARG;
        t->mapped = true;
        mapped->pData = t->surface().bytes.data();
        mapped->RowPitch = t->surface().pitch;
        mapped->DepthPitch = static_cast<UINT>(t->surface().bytes.size());
        return S_OK;
    }
    void Unmap(ID3D11Resource* resource, UINT) override
    {
        if (Texture2D* t = textureOf(resource))
            t->mapped = false;
        else if (Buffer* b = bufferOf(resource))
            b->mapped = false;
    }
    void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data,
                           UINT rowPitch, UINT) override
    {
        if (Buffer* b = bufferOf(destination)) {
            if (subresource == 0 && data && b->desc().Usage == D3D11_USAGE_DEFAULT && !box)
                std::memcpy(b->bytes().data(), data, b->bytes().size());
            return;
        }
        Texture2D* dst = textureOf(destination);
        if (!dst || subresource != 0 || dst->desc().Usage != D3D11_USAGE_DEFAULT || dst->mapped)
            return;
        const UINT edges[4] = {box ? box->left : 0, box ? box->top : 0, box ? box->right : 0, box ? box->bottom : 0};
        updateSurface(dst->surface(), box ? edges : nullptr, data, rowPitch);
    }
    void Flush() override {}

    void IASetInputLayout(ID3D11InputLayout* layout) override { hold(m_layout, layout); }
    void IAGetInputLayout(ID3D11InputLayout** layout) override { handOut(m_layout, layout); }
    void IASetVertexBuffers(UINT slot, UINT count, ID3D11Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override
    {
        for (UINT i = 0; i < count && slot + i < kSlots; ++i) {
            hold(m_vertexBuffers[slot + i], buffers ? buffers[i] : nullptr);
            m_strides[slot + i] = strides ? strides[i] : 0;
            m_offsets[slot + i] = offsets ? offsets[i] : 0;
        }
    }
    void IAGetVertexBuffers(UINT slot, UINT count, ID3D11Buffer** buffers, UINT* strides, UINT* offsets) override
    {
        for (UINT i = 0; i < count; ++i) {
            const bool inRange = slot + i < kSlots;
            if (buffers)
                handOut(inRange ? m_vertexBuffers[slot + i] : nullptr, &buffers[i]);
            if (strides)
                strides[i] = inRange ? m_strides[slot + i] : 0;
            if (offsets)
                offsets[i] = inRange ? m_offsets[slot + i] : 0;
        }
    }
    void IASetIndexBuffer(ID3D11Buffer* buffer, DXGI_FORMAT format, UINT offset) override
    {
        hold(m_indexBuffer, buffer);
        m_indexFormat = format;
        m_indexOffset = offset;
    }
    void IAGetIndexBuffer(ID3D11Buffer** buffer, DXGI_FORMAT* format, UINT* offset) override
    {
        handOut(m_indexBuffer, buffer);
        if (format)
            *format = m_indexFormat;
        if (offset)
            *offset = m_indexOffset;
    }
    void IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY topology) override { m_topology = topology; }
    void IAGetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY* topology) override
    {
        if (topology)
            *topology = m_topology;
    }

    void VSSetShader(ID3D11VertexShader* shader, ID3D11ClassInstance* const*, UINT) override { hold(m_vs, shader); }
    void VSGetShader(ID3D11VertexShader** shader, ID3D11ClassInstance** instances, UINT* count) override
    {
        getShader(m_vs, shader, instances, count);
    }
    void HSSetShader(ID3D11HullShader* shader, ID3D11ClassInstance* const*, UINT) override { hold(m_hs, shader); }
    void HSGetShader(ID3D11HullShader** shader, ID3D11ClassInstance** instances, UINT* count) override
    {
        getShader(m_hs, shader, instances, count);
    }
    void DSSetShader(ID3D11DomainShader* shader, ID3D11ClassInstance* const*, UINT) override { hold(m_ds, shader); }
    void DSGetShader(ID3D11DomainShader** shader, ID3D11ClassInstance** instances, UINT* count) override
    {
        getShader(m_ds, shader, instances, count);
    }
    void GSSetShader(ID3D11GeometryShader* shader, ID3D11ClassInstance* const*, UINT) override { hold(m_gs, shader); }
    void GSGetShader(ID3D11GeometryShader** shader, ID3D11ClassInstance** instances, UINT* count) override
    {
        getShader(m_gs, shader, instances, count);
    }
    void PSSetShader(ID3D11PixelShader* shader, ID3D11ClassInstance* const*, UINT) override { hold(m_ps, shader); }
    void PSGetShader(ID3D11PixelShader** shader, ID3D11ClassInstance** instances, UINT* count) override
    {
        getShader(m_ps, shader, instances, count);
    }
    void PSSetShaderResources(UINT slot, UINT count, ID3D11ShaderResourceView* const* views) override
    {
        for (UINT i = 0; i < count && slot + i < kSlots; ++i)
            hold(m_views[slot + i], views ? views[i] : nullptr);
    }
    void PSGetShaderResources(UINT slot, UINT count, ID3D11ShaderResourceView** views) override
    {
        for (UINT i = 0; views && i < count; ++i)
            handOut(slot + i < kSlots ? m_views[slot + i] : nullptr, &views[i]);
    }
    void PSSetSamplers(UINT slot, UINT count, ID3D11SamplerState* const* samplers) override
    {
        for (UINT i = 0; i < count && slot + i < kSlots; ++i)
            hold(m_samplers[slot + i], samplers ? samplers[i] : nullptr);
    }
    void PSGetSamplers(UINT slot, UINT count, ID3D11SamplerState** samplers) override
    {
        for (UINT i = 0; samplers && i < count; ++i)
            handOut(slot + i < kSlots ? m_samplers[slot + i] : nullptr, &samplers[i]);
    }
    void RSSetState(ID3D11RasterizerState* state) override { hold(m_rasterizer, state); }
    void RSGetState(ID3D11RasterizerState** state) override { handOut(m_rasterizer, state); }
    void RSSetViewports(UINT count, const D3D11_VIEWPORT* viewports) override
    {
        m_viewportCount = viewports ? std::min(count, kSlots) : 0;
        for (UINT i = 0; i < m_viewportCount; ++i)
            m_viewports[i] = viewports[i];
    }
    void RSGetViewports(UINT* count, D3D11_VIEWPORT* viewports) override
    {
        if (!count)
            return;
        if (viewports)
            for (UINT i = 0; i < std::min(*count, m_viewportCount); ++i)
                viewports[i] = m_viewports[i];
        *count = m_viewportCount;
    }
    void OMSetRenderTargets(UINT count, ID3D11RenderTargetView* const* views, ID3D11DepthStencilView* depth) override
    {
        for (UINT i = 0; i < kTargets; ++i)
            hold(m_targets[i], views && i < count ? views[i] : nullptr);
        hold(m_depth, depth);
    }
    void OMGetRenderTargets(UINT count, ID3D11RenderTargetView** views, ID3D11DepthStencilView** depth) override
    {
        for (UINT i = 0; views && i < count; ++i)
            handOut(i < kTargets ? m_targets[i] : nullptr, &views[i]);
        handOut(m_depth, depth);
    }
    void OMSetBlendState(ID3D11BlendState* state, const float factor[4], UINT sampleMask) override
    {
        hold(m_blend, state);
        for (int k = 0; k < 4; ++k)
            m_blendFactor[k] = factor ? factor[k] : 1.0f;
        m_sampleMask = sampleMask;
    }
    void OMGetBlendState(ID3D11BlendState** state, float factor[4], UINT* sampleMask) override
    {
        handOut(m_blend, state);
        if (factor)
            std::copy(m_blendFactor, m_blendFactor + 4, factor);
        if (sampleMask)
            *sampleMask = m_sampleMask;
    }
    void OMSetDepthStencilState(ID3D11DepthStencilState* state, UINT stencilRef) override
    {
        hold(m_depthState, state);
        m_stencilRef = stencilRef;
    }
    void OMGetDepthStencilState(ID3D11DepthStencilState** state, UINT* stencilRef) override
    {
        handOut(m_depthState, state);
        if (stencilRef)
            *stencilRef = m_stencilRef;
    }
    void ClearRenderTargetView(ID3D11RenderTargetView* view, const float colour[4]) override
    {
        auto* rtv = static_cast<RenderTargetView*>(view);
        if (!rtv || !colour)
            return;
        Surface& s = rtv->texture()->surface();
        uint8_t value[4];
        for (int k = 0; k < 4; ++k)
            value[k] = static_cast<uint8_t>(std::clamp(colour[k], 0.0f, 1.0f) * 255.0f + 0.5f);
        if (s.format == DXGI_FORMAT_B8G8R8A8_UNORM)
            std::swap(value[0], value[2]);
        for (UINT y = 0; y < s.height; ++y)
            for (UINT x = 0; x < s.width; ++x)
                std::memcpy(s.row(y) + x * 4, value, 4);
    }
    void Draw(UINT vertexCount, UINT startVertex) override
    {
        draw(vertexCount, [&](UINT i, UINT& vertex) {
            vertex = startVertex + i;
            return true;
        });
    }
    void DrawIndexed(UINT indexCount, UINT startIndex, int baseVertex) override
    {
        auto* indices = static_cast<Buffer*>(m_indexBuffer);
        const UINT size = m_indexFormat == DXGI_FORMAT_R32_UINT ? 4 : m_indexFormat == DXGI_FORMAT_R16_UINT ? 2 : 0;
        if (!indices || size == 0)
            return;
        const std::vector<uint8_t>& bytes = indices->bytes();
        draw(indexCount, [&](UINT i, UINT& vertex) {
            const std::size_t at = m_indexOffset + static_cast<std::size_t>(startIndex + i) * size;
            if (at + size > bytes.size())
                return false;
            uint32_t index = 0;
            if (size == 4)
                std::memcpy(&index, &bytes[at], 4);
            else
                index = static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8;
            const long long v = static_cast<long long>(index) + baseVertex;
            if (v < 0)
                return false;
            vertex = static_cast<UINT>(v);
            return true;
        });
    }
    void GenerateMips(ID3D11ShaderResourceView*) override {} // every texture here has one level

private:
    template <class S> static void getShader(S* bound, S** shader, ID3D11ClassInstance**, UINT* count)
    {
        handOut(bound, shader);
        if (count)
            *count = 0;
    }

    // Triangles of the vertices that vertexAt gives for 0..count-1 (false ends the draw).
    template <class VertexAt> void draw(UINT count, VertexAt vertexAt)
    {
        auto* rtv = static_cast<RenderTargetView*>(m_targets[0]);
        auto* layout = static_cast<InputLayout*>(m_layout);
        auto* vertices = static_cast<Buffer*>(m_vertexBuffers[0]);
        const auto* vs = m_vs ? static_cast<VertexShader*>(m_vs)->function() : nullptr;
        const auto* ps = m_ps ? static_cast<PixelShader*>(m_ps)->function() : nullptr;
        if (FAILED(injectedFault("ID3D11DeviceContext::Draw")) || m_topology != D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST || !rtv
            || !layout || !vertices || m_viewportCount == 0 || !vs || !ps)
            return;
        Surface& target = rtv->texture()->surface();
        const raster::Target rt{target.bytes.data(), static_cast<int>(target.width), static_cast<int>(target.height),
                                static_cast<int>(target.pitch)};
        const D3D11_VIEWPORT& v = m_viewports[0];
        const raster::Viewport vp{v.TopLeftX, v.TopLeftY, v.Width, v.Height};
        DrawPixels pixels;
        pixels.function = ps->pixelProgram;
        pixels.blueFirst = target.format == DXGI_FORMAT_B8G8R8A8_UNORM;
        if (auto* sampler = static_cast<SamplerState*>(m_samplers[0])) {
            pixels.context.sampler.linear = sampler->desc().Filter != D3D11_FILTER_MIN_MAG_MIP_POINT;
            pixels.context.sampler.clampU = sampler->desc().AddressU != D3D11_TEXTURE_ADDRESS_WRAP;
            pixels.context.sampler.clampV = sampler->desc().AddressV != D3D11_TEXTURE_ADDRESS_WRAP;
        }
        if (auto* srv = static_cast<ShaderResourceView*>(m_views[0])) {
            Surface& t = srv->texture()->surface();
            pixels.context.texture = {t.bytes.data(), static_cast<int>(t.width), static_cast<int>(t.height),
                                      static_cast<int>(t.pitch)};
        }
        raster::Blend blend;
        if (auto* state = static_cast<BlendState*>(m_blend)) {
            const D3D11_RENDER_TARGET_BLEND_DESC& b = state->desc().RenderTarget[0];
            blend.enable = b.BlendEnable != 0;
            blend.srcColour = factorOf(b.SrcBlend);
            blend.destColour = factorOf(b.DestBlend);
            blend.srcAlpha = factorOf(b.SrcBlendAlpha);
            blend.destAlpha = factorOf(b.DestBlendAlpha);
            blend.writeMask = b.RenderTargetWriteMask & 0x0F;
        }
        const std::vector<uint8_t>& bytes = vertices->bytes();
        for (UINT first = 0; first + 3 <= count; first += 3) {
            raster::ClipVertex corner[3];
            for (UINT i = 0; i < 3; ++i) {
                UINT vertex = 0;
                shaders::VertexInput in;
                // A vertex past the end of the buffer, or an index past the index buffer's end, ends the draw.
                if (!vertexAt(first + i, vertex)
                    || !shaders::fetchVertex(bytes, m_offsets[0] + static_cast<std::size_t>(vertex) * m_strides[0],
                                             layout->elements(), &vs->inputSemantics, in))
                    return;
                vs->vertexProgram(in, corner[i]);
            }
            raster::drawTriangle(corner[0], corner[1], corner[2], shaders::kVertexAttrs, vp, rt, blend, drawPixel, &pixels);
        }
    }

    ID3D11InputLayout* m_layout = nullptr;
    ID3D11Buffer* m_vertexBuffers[kSlots] = {};
    UINT m_strides[kSlots] = {};
    UINT m_offsets[kSlots] = {};
    ID3D11Buffer* m_indexBuffer = nullptr;
    DXGI_FORMAT m_indexFormat = DXGI_FORMAT_UNKNOWN;
    UINT m_indexOffset = 0;
    D3D11_PRIMITIVE_TOPOLOGY m_topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
    ID3D11VertexShader* m_vs = nullptr;
    ID3D11HullShader* m_hs = nullptr;
    ID3D11DomainShader* m_ds = nullptr;
    ID3D11GeometryShader* m_gs = nullptr;
    ID3D11PixelShader* m_ps = nullptr;
    ID3D11ShaderResourceView* m_views[kSlots] = {};
    ID3D11SamplerState* m_samplers[kSlots] = {};
    ID3D11RasterizerState* m_rasterizer = nullptr;
    D3D11_VIEWPORT m_viewports[kSlots] = {};
    UINT m_viewportCount = 0;
    ID3D11RenderTargetView* m_targets[kTargets] = {};
    ID3D11DepthStencilView* m_depth = nullptr;
    ID3D11BlendState* m_blend = nullptr;
    float m_blendFactor[4] = {1, 1, 1, 1};
    UINT m_sampleMask = 0xFFFFFFFFu;
    ID3D11DepthStencilState* m_depthState = nullptr;
    UINT m_stencilRef = 0;
};

bool validTexture(const D3D11_TEXTURE2D_DESC& d)
{
    if (d.Width == 0 || d.Height == 0 || d.Width > 16384 || d.Height > 16384 || d.MipLevels != 1 || d.ArraySize != 1
        || d.SampleDesc.Count == 0 || formatBytes(d.Format) == 0)
        return false;
    if (d.SampleDesc.Count > 1 && (d.Usage != D3D11_USAGE_DEFAULT || !(d.BindFlags & D3D11_BIND_RENDER_TARGET)))
        return false;
    const bool depth = d.Format == DXGI_FORMAT_D16_UNORM;
    if (depth != ((d.BindFlags & D3D11_BIND_DEPTH_STENCIL) != 0))
        return false;
    if ((d.BindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE)) && !colourFormat(d.Format))
        return false;
    switch (d.Usage) {
    case D3D11_USAGE_DEFAULT:
        return d.CPUAccessFlags == 0;
    case D3D11_USAGE_DYNAMIC:
        return d.CPUAccessFlags == D3D11_CPU_ACCESS_WRITE && !(d.BindFlags & (D3D11_BIND_RENDER_TARGET | D3D11_BIND_DEPTH_STENCIL));
    case D3D11_USAGE_STAGING:
        return d.BindFlags == 0 && d.CPUAccessFlags != 0;
    default:
        return false;
    }
}

bool validBuffer(const D3D11_BUFFER_DESC& d, const D3D11_SUBRESOURCE_DATA* initial)
{
    if (d.ByteWidth == 0)
        return false;
    switch (d.Usage) {
    case D3D11_USAGE_DEFAULT:
        return d.CPUAccessFlags == 0;
    case D3D11_USAGE_IMMUTABLE:
        return d.CPUAccessFlags == 0 && initial && initial->pSysMem;
    case D3D11_USAGE_DYNAMIC:
        return d.CPUAccessFlags == D3D11_CPU_ACCESS_WRITE && d.BindFlags != 0;
    case D3D11_USAGE_STAGING:
        return d.BindFlags == 0 && d.CPUAccessFlags != 0;
    }
    return false;
}

class BackBuffers final : public SwapChainHost {
public:
    explicit BackBuffers(ID3D11Device* device) : m_device(device) {}
    HRESULT CreateBackBuffer(const DXGI_MODE_DESC& mode, const DXGI_SAMPLE_DESC& samples, IUnknown** texture) override
    {
        const D3D11_TEXTURE2D_DESC desc{mode.Width, mode.Height, 1, 1, mode.Format, samples, D3D11_USAGE_DEFAULT,
                                        D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
        *texture = nullptr;
        ID3D11Texture2D* made = nullptr;
        if (HRESULT result = m_device->CreateTexture2D(&desc, nullptr, &made); FAILED(result))
            return result;
        *texture = made;
        return S_OK;
    }
    const Surface* SurfaceOf(IUnknown* texture) override
    {
        return texture ? &static_cast<Texture2D*>(static_cast<ID3D11Texture2D*>(texture))->surface() : nullptr;
    }

private:
    ID3D11Device* m_device;
};

class Device final : public RefCounted<ID3D11Device> {
public:
    Device() : m_context(new Context(this)), m_host(this) {}
    ~Device() override { release(m_context); }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object && riid == IID_SwapChainHost) {
            *object = static_cast<SwapChainHost*>(&m_host);
            return S_OK;
        }
        return answer(riid, object, IID_ID3D11Device) ? S_OK : E_NOINTERFACE;
    }
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial,
                            ID3D11Texture2D** texture) override
    {
        if (!desc || !texture)
            return E_INVALIDARG;
        *texture = nullptr;
        if (HRESULT f = injectedFault("ID3D11Device::CreateTexture2D"); FAILED(f))
            return f;
        if (!validTexture(*desc))
            return E_INVALIDARG;
        auto* t = new Texture2D(this, *desc);
        if (initial && initial->pSysMem && desc->SampleDesc.Count == 1)
            updateSurface(t->surface(), nullptr, initial->pSysMem, initial->SysMemPitch);
        *texture = t;
        return S_OK;
    }
    void GetImmediateContext(ID3D11DeviceContext** context) override
    {
        if (!context)
            return;
        *context = nullptr;
        if (FAILED(injectedFault("ID3D11Device::GetImmediateContext")))
            return;
        m_context->AddRef();
        *context = m_context;
    }
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return D3D_FEATURE_LEVEL_11_0; }

    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* desc, const D3D11_SUBRESOURCE_DATA* initial, ID3D11Buffer** buffer) override
    {
        if (!desc || !buffer)
            return E_INVALIDARG;
        *buffer = nullptr;
        if (HRESULT f = injectedFault("ID3D11Device::CreateBuffer"); FAILED(f))
            return f;
        if (!validBuffer(*desc, initial))
            return E_INVALIDARG;
        auto* b = new Buffer(this, *desc);
        if (initial && initial->pSysMem)
            std::memcpy(b->bytes().data(), initial->pSysMem, desc->ByteWidth);
        *buffer = b;
        return S_OK;
    }
    HRESULT CreateRenderTargetView(ID3D11Resource* resource, const D3D11_RENDER_TARGET_VIEW_DESC*,
                                   ID3D11RenderTargetView** view) override
    {
        return makeView<RenderTargetView>("ID3D11Device::CreateRenderTargetView", resource, D3D11_BIND_RENDER_TARGET, view);
    }
    HRESULT CreateDepthStencilView(ID3D11Resource* resource, const D3D11_DEPTH_STENCIL_VIEW_DESC*,
                                   ID3D11DepthStencilView** view) override
    {
        return makeView<DepthStencilView>("ID3D11Device::CreateDepthStencilView", resource, D3D11_BIND_DEPTH_STENCIL, view);
    }
    HRESULT CreateShaderResourceView(ID3D11Resource* resource, const D3D11_SHADER_RESOURCE_VIEW_DESC*,
                                     ID3D11ShaderResourceView** view) override
    {
        return makeView<ShaderResourceView>("ID3D11Device::CreateShaderResourceView", resource, D3D11_BIND_SHADER_RESOURCE,
                                            view);
    }
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* elements, UINT count, const void* bytecode, SIZE_T length,
                              ID3D11InputLayout** layout) override
    {
        if (!layout || (!elements && count))
            return E_INVALIDARG;
        *layout = nullptr;
        if (HRESULT f = injectedFault("ID3D11Device::CreateInputLayout"); FAILED(f))
            return f;
        const shaders::ShaderFunction* vertex = functionOf(bytecode, length);
        if (!vertex || !vertex->vertex)
            return E_INVALIDARG;
        std::vector<shaders::LayoutElement> list;
        for (UINT i = 0; i < count; ++i) {
            const D3D11_INPUT_ELEMENT_DESC& e = elements[i];
            if (!e.SemanticName || shaders::elementFloats(e.Format) == 0 || e.InputSlot != 0
                || e.InputSlotClass != D3D11_INPUT_PER_VERTEX_DATA)
                return E_INVALIDARG;
            list.push_back({e.SemanticName, e.SemanticIndex, e.Format, e.AlignedByteOffset});
        }
        const std::vector<std::uint8_t> signature = shaders::inputSignature(*vertex);
        if (!shaders::signatureFed(signature.data(), signature.size(), list))
            return E_INVALIDARG;
        *layout = new InputLayout(this, std::move(list));
        return S_OK;
    }
    HRESULT CreateVertexShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                               ID3D11VertexShader** shader) override
    {
        return makeShader<VertexShader>("ID3D11Device::CreateVertexShader", bytecode, length, linkage, 1, shader);
    }
    HRESULT CreateHullShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage, ID3D11HullShader** shader) override
    {
        return makeShader<Shader<ID3D11HullShader>>("ID3D11Device::CreateHullShader", bytecode, length, linkage, 0, shader);
    }
    HRESULT CreateDomainShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                               ID3D11DomainShader** shader) override
    {
        return makeShader<Shader<ID3D11DomainShader>>("ID3D11Device::CreateDomainShader", bytecode, length, linkage, 0, shader);
    }
    HRESULT CreateGeometryShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage,
                                 ID3D11GeometryShader** shader) override
    {
        return makeShader<Shader<ID3D11GeometryShader>>("ID3D11Device::CreateGeometryShader", bytecode, length, linkage, 0,
                                                        shader);
    }
    HRESULT CreatePixelShader(const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage, ID3D11PixelShader** shader) override
    {
        return makeShader<PixelShader>("ID3D11Device::CreatePixelShader", bytecode, length, linkage, -1, shader);
    }
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* desc, ID3D11RasterizerState** state) override
    {
        return makeState<RasterizerState>("ID3D11Device::CreateRasterizerState", desc, state,
                                          desc && (desc->FillMode == D3D11_FILL_SOLID || desc->FillMode == D3D11_FILL_WIREFRAME)
                                              && desc->CullMode >= D3D11_CULL_NONE && desc->CullMode <= D3D11_CULL_BACK);
    }
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* desc, ID3D11BlendState** state) override
    {
        bool valid = desc != nullptr;
        for (int i = 0; valid && i < (desc->IndependentBlendEnable ? 8 : 1); ++i) {
            const D3D11_RENDER_TARGET_BLEND_DESC& b = desc->RenderTarget[i];
            valid = !b.BlendEnable
                 || (knownFactor(b.SrcBlend) && knownFactor(b.DestBlend) && knownFactor(b.SrcBlendAlpha)
                     && knownFactor(b.DestBlendAlpha) && b.BlendOp == D3D11_BLEND_OP_ADD && b.BlendOpAlpha == D3D11_BLEND_OP_ADD);
        }
        return makeState<BlendState>("ID3D11Device::CreateBlendState", desc, state, valid);
    }
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* desc, ID3D11SamplerState** state) override
    {
        auto address = [](D3D11_TEXTURE_ADDRESS_MODE m) {
            return m == D3D11_TEXTURE_ADDRESS_WRAP || m == D3D11_TEXTURE_ADDRESS_CLAMP || m == D3D11_TEXTURE_ADDRESS_MIRROR;
        };
        return makeState<SamplerState>("ID3D11Device::CreateSamplerState", desc, state,
                                       desc
                                           && (desc->Filter == D3D11_FILTER_MIN_MAG_MIP_LINEAR
                                               || desc->Filter == D3D11_FILTER_MIN_MAG_MIP_POINT)
                                           && address(desc->AddressU) && address(desc->AddressV) && address(desc->AddressW)
                                           && desc->MaxAnisotropy <= 16 && desc->MinLOD <= desc->MaxLOD);
    }
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* desc, ID3D11DepthStencilState** state) override
    {
        return makeState<DepthStencilState>("ID3D11Device::CreateDepthStencilState", desc, state, desc != nullptr);
    }

private:
    template <class V, class I> HRESULT makeView(const char* step, ID3D11Resource* resource, UINT bind, I** view)
    {
        if (!view)
            return E_INVALIDARG;
        *view = nullptr;
        if (HRESULT f = injectedFault(step); FAILED(f))
            return f;
        Texture2D* t = textureOf(resource);
        if (!t || !(t->desc().BindFlags & bind))
            return E_INVALIDARG;
        *view = new V(this, t);
        return S_OK;
    }
    // stage: 1 a vertex function, -1 a pixel function, 0 any function of the library.
    template <class S, class I>
    HRESULT makeShader(const char* step, const void* bytecode, SIZE_T length, ID3D11ClassLinkage* linkage, int stage, I** shader)
    {
        if (!shader)
            return E_INVALIDARG;
        *shader = nullptr;
        if (HRESULT f = injectedFault(step); FAILED(f))
            return f;
        const shaders::ShaderFunction* function = functionOf(bytecode, length);
        if (!function || linkage || (stage == 1 && !function->vertex) || (stage == -1 && function->vertex))
            return E_INVALIDARG;
        *shader = new S(this, function);
        return S_OK;
    }
    template <class S, class Desc, class I> HRESULT makeState(const char* step, const Desc* desc, I** state, bool valid)
    {
        if (!desc || !state)
            return E_INVALIDARG;
        *state = nullptr;
        if (HRESULT f = injectedFault(step); FAILED(f))
            return f;
        if (!valid)
            return E_INVALIDARG;
        *state = new S(this, *desc);
        return S_OK;
    }

    ID3D11DeviceContext* m_context;
    BackBuffers m_host;
};

} // namespace
} // namespace d3d11_impl

HRESULT D3D11CreateDevice(IDXGIAdapter*, D3D_DRIVER_TYPE driverType, void* software, UINT, const D3D_FEATURE_LEVEL* levels,
                          UINT levelCount, UINT sdkVersion, ID3D11Device** device, D3D_FEATURE_LEVEL* level,
                          ID3D11DeviceContext** context)
{
    if (device)
        *device = nullptr;
    if (context)
        *context = nullptr;
    if (HRESULT f = injectedFault("D3D11CreateDevice"); FAILED(f))
        return f;
    if (sdkVersion != D3D11_SDK_VERSION || driverType > D3D_DRIVER_TYPE_REFERENCE || software)
        return E_INVALIDARG;
    // The device offers level 11.0; a list of levels must name one it can give.
    D3D_FEATURE_LEVEL chosen = D3D_FEATURE_LEVEL_11_0;
    if (levels && levelCount) {
        bool found = false;
        for (UINT i = 0; i < levelCount && !found; ++i)
            if (levels[i] <= D3D_FEATURE_LEVEL_11_0) {
                chosen = levels[i];
                found = true;
            }
        if (!found)
            return E_INVALIDARG;
    }
    if (level)
        *level = chosen;
    if (!device)
        return S_FALSE;
    auto* made = new d3d11_impl::Device();
    if (context)
        made->GetImmediateContext(context);
    *device = made;
    return S_OK;
}

HRESULT D3D11CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, void* software, UINT flags,
                                      const D3D_FEATURE_LEVEL* levels, UINT levelCount, UINT sdkVersion,
                                      DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain, ID3D11Device** device,
                                      D3D_FEATURE_LEVEL* level, ID3D11DeviceContext** context)
{
    if (context)
        *context = nullptr;
    const HRESULT result = createDeviceAndSwapChain(
        [&](ID3D11Device** made) {
            return D3D11CreateDevice(adapter, driverType, software, flags, levels, levelCount, sdkVersion, made, level,
                                     nullptr);
        },
        desc, swapChain, device);
    if (SUCCEEDED(result) && context)
        (*device)->GetImmediateContext(context);
    return result;
}

} // namespace d3d
