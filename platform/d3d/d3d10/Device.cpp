// The simulated Direct3D 10 device, its resources, views and states.
#include "platform/d3d/common/Faults.h"
#include "platform/d3d/common/Surface.h"
#include "platform/d3d/d3d10/Pipeline.h"
#include "platform/d3d/dxgi/DeviceAndSwapChain.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

namespace d3d {

// The device's parts have a namespace of their own: the Direct3D 11 device's parts have the
// same names, and a unity batch may compile both devices in one unit.
namespace d3d10_impl {
namespace {

std::atomic<UINT> g_pitchAlignment{256};

template <class Interface> using Child = ChildOf<ID3D10Device, Interface>;

class Texture2D final : public Child<ID3D10Texture2D> {
public:
    Texture2D(ID3D10Device* device, const D3D10_TEXTURE2D_DESC& desc) : ChildOf(device), m_desc(desc)
    {
        m_surface.allocate(desc.Width, desc.Height, desc.Format, desc.SampleDesc.Count, d3d10_sim::rowPitchAlignment());
    }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return answer(riid, object, IID_ID3D10Texture2D, IID_ID3D10Resource) ? S_OK : E_NOINTERFACE;
    }
    void GetType(D3D10_RESOURCE_DIMENSION* dimension) override
    {
        if (dimension)
            *dimension = D3D10_RESOURCE_DIMENSION_TEXTURE2D;
    }
    HRESULT Map(UINT subresource, D3D10_MAP mapType, UINT, D3D10_MAPPED_TEXTURE2D* mapped) override
    {
        if (!mapped)
            return E_INVALIDARG;
        *mapped = D3D10_MAPPED_TEXTURE2D{nullptr, 0};
        if (HRESULT f = injectedFault("ID3D10Texture2D::Map"); FAILED(f))
            return f;
        if (subresource != 0 || m_mapped)
            return E_INVALIDARG;
        const bool read = mapType == D3D10_MAP_READ || mapType == D3D10_MAP_READ_WRITE;
        const bool write = mapType != D3D10_MAP_READ;
        if ((read && !(m_desc.CPUAccessFlags & D3D10_CPU_ACCESS_READ))
            || (write && !(m_desc.CPUAccessFlags & D3D10_CPU_ACCESS_WRITE)))
            return E_INVALIDARG;
        // A dynamic texture is written with discard; a staging one may be mapped any way.
        if (m_desc.Usage == D3D10_USAGE_DYNAMIC && mapType != D3D10_MAP_WRITE_DISCARD)
            return E_INVALIDARG;
        m_mapped = true;
        mapped->pData = m_surface.bytes.data();
        mapped->RowPitch = m_surface.pitch;
        return S_OK;
    }
    void Unmap(UINT) override { m_mapped = false; }
    void GetDesc(D3D10_TEXTURE2D_DESC* desc) override
    {
        if (desc)
            *desc = m_desc;
    }

    const D3D10_TEXTURE2D_DESC& desc() const { return m_desc; }
    uint8_t* bytes() { return m_surface.bytes.data(); }
    UINT pitch() const { return m_surface.pitch; }
    Surface& surface() { return m_surface; }
    bool mapped() const { return m_mapped; }

private:
    D3D10_TEXTURE2D_DESC m_desc;
    Surface m_surface;
    bool m_mapped = false;
};

class Buffer final : public Child<ID3D10Buffer> {
public:
    Buffer(ID3D10Device* device, const D3D10_BUFFER_DESC& desc) : ChildOf(device), m_desc(desc), m_bytes(desc.ByteWidth, 0) {}
    void GetType(D3D10_RESOURCE_DIMENSION* dimension) override
    {
        if (dimension)
            *dimension = D3D10_RESOURCE_DIMENSION_BUFFER;
    }
    HRESULT Map(D3D10_MAP mapType, UINT, void** data) override
    {
        if (!data)
            return E_INVALIDARG;
        *data = nullptr;
        if (HRESULT f = injectedFault("ID3D10Buffer::Map"); FAILED(f))
            return f;
        const bool read = mapType == D3D10_MAP_READ || mapType == D3D10_MAP_READ_WRITE;
        if ((read && !(m_desc.CPUAccessFlags & D3D10_CPU_ACCESS_READ))
            || (!read && !(m_desc.CPUAccessFlags & D3D10_CPU_ACCESS_WRITE)))
            return E_INVALIDARG;
        *data = m_bytes.data();
        return S_OK;
    }
    void Unmap() override {}
    void GetDesc(D3D10_BUFFER_DESC* desc) override
    {
        if (desc)
            *desc = m_desc;
    }
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    D3D10_BUFFER_DESC m_desc;
    std::vector<uint8_t> m_bytes;
};

template <class Interface> using View = ViewOf<ID3D10Device, Interface, Texture2D, ID3D10Resource>;
using RenderTargetView = View<ID3D10RenderTargetView>;
using DepthStencilView = View<ID3D10DepthStencilView>;
using ShaderResourceView = View<ID3D10ShaderResourceView>;

class InputLayout final : public Child<ID3D10InputLayout> {
public:
    using Element = shaders::LayoutElement;
    InputLayout(ID3D10Device* device, std::vector<Element> elements) : ChildOf(device), m_elements(std::move(elements)) {}
    const std::vector<Element>& elements() const { return m_elements; }

private:
    std::vector<Element> m_elements;
};

class DepthStencilState final : public Child<ID3D10DepthStencilState> {
public:
    DepthStencilState(ID3D10Device* device, const D3D10_DEPTH_STENCIL_DESC& desc) : ChildOf(device), m_desc(desc) {}
    void GetDesc(D3D10_DEPTH_STENCIL_DESC* desc) override
    {
        if (desc)
            *desc = m_desc;
    }

private:
    D3D10_DEPTH_STENCIL_DESC m_desc;
};

class RasterizerState final : public Child<ID3D10RasterizerState> {
public:
    RasterizerState(ID3D10Device* device, const D3D10_RASTERIZER_DESC& desc) : ChildOf(device), m_desc(desc) {}
    void GetDesc(D3D10_RASTERIZER_DESC* desc) override
    {
        if (desc)
            *desc = m_desc;
    }

private:
    D3D10_RASTERIZER_DESC m_desc;
};

bool colourFormat(DXGI_FORMAT f)
{
    return f == DXGI_FORMAT_R8G8B8A8_UNORM || f == DXGI_FORMAT_R8G8B8A8_UNORM_SRGB || f == DXGI_FORMAT_B8G8R8A8_UNORM;
}

constexpr UINT kSlots = 16;

class Device;

// The back buffers of the device's swap chains: render targets that shaders may read.
class BackBuffers final : public SwapChainHost {
public:
    explicit BackBuffers(Device* device) : m_device(device) {}
    HRESULT CreateBackBuffer(const DXGI_MODE_DESC& mode, const DXGI_SAMPLE_DESC& samples, IUnknown** texture) override;
    const Surface* SurfaceOf(IUnknown* texture) override;

private:
    Device* m_device;
};

class Device final : public RefCounted<ID3D10Device> {
public:
    Device() : m_host(this) {}
    ~Device() override
    {
        for (UINT i = 0; i < kSlots; ++i)
            release(m_shaderResources[i]);
        release(m_renderTarget);
        release(m_depthStencil);
        release(m_depthState);
        release(m_rasterizerState);
        release(m_layout);
        release(m_vertexBuffer);
    }

    HRESULT CreateBuffer(const D3D10_BUFFER_DESC* desc, const D3D10_SUBRESOURCE_DATA* initial, ID3D10Buffer** buffer) override
    {
        if (!desc || !buffer)
            return E_INVALIDARG;
        *buffer = nullptr;
        if (HRESULT f = injectedFault("ID3D10Device::CreateBuffer"); FAILED(f))
            return f;
        if (desc->ByteWidth == 0 || (desc->Usage == D3D10_USAGE_IMMUTABLE && !(initial && initial->pSysMem)))
            return E_INVALIDARG;
        auto* b = new Buffer(this, *desc);
        if (initial && initial->pSysMem)
            std::memcpy(b->bytes().data(), initial->pSysMem, desc->ByteWidth);
        *buffer = b;
        return S_OK;
    }

    HRESULT CreateTexture2D(const D3D10_TEXTURE2D_DESC* desc, const D3D10_SUBRESOURCE_DATA* initial,
                            ID3D10Texture2D** texture) override
    {
        if (!desc || !texture)
            return E_INVALIDARG;
        *texture = nullptr;
        if (HRESULT f = injectedFault("ID3D10Device::CreateTexture2D"); FAILED(f))
            return f;
        if (!validTexture(*desc))
            return E_INVALIDARG;
        auto* t = new Texture2D(this, *desc);
        if (initial && initial->pSysMem && desc->SampleDesc.Count == 1) {
            const UINT row = desc->Width * static_cast<UINT>(formatBytes(desc->Format));
            for (UINT y = 0; y < desc->Height; ++y)
                std::memcpy(t->bytes() + static_cast<std::size_t>(y) * t->pitch(),
                            static_cast<const uint8_t*>(initial->pSysMem) + static_cast<std::size_t>(y) * initial->SysMemPitch,
                            row);
        }
        *texture = t;
        return S_OK;
    }

    HRESULT CreateRenderTargetView(ID3D10Resource* resource, const D3D10_RENDER_TARGET_VIEW_DESC*,
                                   ID3D10RenderTargetView** view) override
    {
        return makeView<RenderTargetView>("ID3D10Device::CreateRenderTargetView", resource, D3D10_BIND_RENDER_TARGET, view);
    }
    HRESULT CreateDepthStencilView(ID3D10Resource* resource, const D3D10_DEPTH_STENCIL_VIEW_DESC*,
                                   ID3D10DepthStencilView** view) override
    {
        return makeView<DepthStencilView>("ID3D10Device::CreateDepthStencilView", resource, D3D10_BIND_DEPTH_STENCIL, view);
    }
    HRESULT CreateShaderResourceView(ID3D10Resource* resource, const D3D10_SHADER_RESOURCE_VIEW_DESC*,
                                     ID3D10ShaderResourceView** view) override
    {
        return makeView<ShaderResourceView>("ID3D10Device::CreateShaderResourceView", resource, D3D10_BIND_SHADER_RESOURCE,
                                            view);
    }

    HRESULT CreateInputLayout(const D3D10_INPUT_ELEMENT_DESC* elements, UINT count, const void* signature,
                              SIZE_T signatureSize, ID3D10InputLayout** layout) override
    {
        if (!layout || (!elements && count) || !signature)
            return E_INVALIDARG;
        *layout = nullptr;
        if (HRESULT f = injectedFault("ID3D10Device::CreateInputLayout"); FAILED(f))
            return f;
        std::vector<InputLayout::Element> list;
        for (UINT i = 0; i < count; ++i) {
            const D3D10_INPUT_ELEMENT_DESC& e = elements[i];
            if (!e.SemanticName || shaders::elementFloats(e.Format) == 0 || e.InputSlot != 0)
                return E_INVALIDARG;
            list.push_back({e.SemanticName, e.SemanticIndex, e.Format, e.AlignedByteOffset});
        }
        // Every input of the vertex function must be fed.
        if (!shaders::signatureFed(signature, signatureSize, list))
            return E_INVALIDARG;
        *layout = new InputLayout(this, std::move(list));
        return S_OK;
    }

    HRESULT CreateDepthStencilState(const D3D10_DEPTH_STENCIL_DESC* desc, ID3D10DepthStencilState** state) override
    {
        if (!desc || !state)
            return E_INVALIDARG;
        *state = nullptr;
        if (HRESULT f = injectedFault("ID3D10Device::CreateDepthStencilState"); FAILED(f))
            return f;
        *state = new DepthStencilState(this, *desc);
        return S_OK;
    }

    HRESULT CreateRasterizerState(const D3D10_RASTERIZER_DESC* desc, ID3D10RasterizerState** state) override
    {
        if (!desc || !state)
            return E_INVALIDARG;
        *state = nullptr;
        if (HRESULT f = injectedFault("ID3D10Device::CreateRasterizerState"); FAILED(f))
            return f;
        *state = new RasterizerState(this, *desc);
        return S_OK;
    }

    void OMSetRenderTargets(UINT count, ID3D10RenderTargetView* const* views, ID3D10DepthStencilView* depth) override
    {
        hold(m_renderTarget, count && views ? views[0] : nullptr);
        hold(m_depthStencil, depth);
    }
    void OMGetRenderTargets(UINT count, ID3D10RenderTargetView** views, ID3D10DepthStencilView** depth) override
    {
        for (UINT i = 0; views && i < count; ++i)
            handOut(i == 0 ? m_renderTarget : nullptr, &views[i]);
        handOut(m_depthStencil, depth);
    }
    void OMSetDepthStencilState(ID3D10DepthStencilState* state, UINT) override { hold(m_depthState, state); }
    void RSSetState(ID3D10RasterizerState* state) override { hold(m_rasterizerState, state); }
    void RSSetViewports(UINT count, const D3D10_VIEWPORT* viewports) override
    {
        m_hasViewport = count > 0 && viewports;
        if (m_hasViewport)
            m_viewport = viewports[0];
    }
    void IASetInputLayout(ID3D10InputLayout* layout) override { hold(m_layout, layout); }
    void IASetVertexBuffers(UINT slot, UINT count, ID3D10Buffer* const* buffers, const UINT* strides,
                            const UINT* offsets) override
    {
        if (slot != 0 || count == 0 || !buffers)
            return;
        hold(m_vertexBuffer, buffers[0]);
        m_stride = strides ? strides[0] : 0;
        m_offset = offsets ? offsets[0] : 0;
    }
    void IAGetVertexBuffers(UINT slot, UINT count, ID3D10Buffer** buffers, UINT* strides, UINT* offsets) override
    {
        for (UINT i = 0; i < count; ++i) {
            const bool bound = slot + i == 0;
            if (buffers)
                handOut(bound ? m_vertexBuffer : nullptr, &buffers[i]);
            if (strides)
                strides[i] = bound ? m_stride : 0;
            if (offsets)
                offsets[i] = bound ? m_offset : 0;
        }
    }
    void IASetPrimitiveTopology(D3D10_PRIMITIVE_TOPOLOGY topology) override { m_topology = topology; }
    void PSSetShaderResources(UINT slot, UINT count, ID3D10ShaderResourceView* const* views) override
    {
        for (UINT i = 0; i < count && slot + i < kSlots; ++i)
            hold(m_shaderResources[slot + i], views ? views[i] : nullptr);
    }

    void ClearRenderTargetView(ID3D10RenderTargetView* view, const float colour[4]) override
    {
        auto* rtv = static_cast<RenderTargetView*>(view);
        if (!rtv || !colour)
            return;
        Texture2D* t = rtv->texture();
        uint8_t value[4];
        for (int k = 0; k < 4; ++k)
            value[k] = static_cast<uint8_t>(std::clamp(colour[k], 0.0f, 1.0f) * 255.0f + 0.5f);
        if (t->desc().Format == DXGI_FORMAT_B8G8R8A8_UNORM)
            std::swap(value[0], value[2]);
        for (UINT y = 0; y < t->desc().Height; ++y) {
            uint8_t* row = t->bytes() + static_cast<std::size_t>(y) * t->pitch();
            for (UINT x = 0; x < t->desc().Width; ++x)
                std::memcpy(row + x * 4, value, 4);
        }
    }

    void CopyResource(ID3D10Resource* destination, ID3D10Resource* source) override
    {
        auto* dst = textureOf(destination);
        auto* src = textureOf(source);
        // Both must be textures of one size, pixel size and sample count, the target unmapped.
        if (dst && src && !dst->mapped())
            copySurface(dst->surface(), src->surface());
    }

    void ResolveSubresource(ID3D10Resource* destination, UINT destinationSubresource, ID3D10Resource* source,
                            UINT sourceSubresource, DXGI_FORMAT format) override
    {
        auto* dst = textureOf(destination);
        auto* src = textureOf(source);
        if (dst && src && destinationSubresource == 0 && sourceSubresource == 0 && !dst->mapped())
            resolveSurface(dst->surface(), src->surface(), format);
    }

    void UpdateSubresource(ID3D10Resource* destination, UINT subresource, const D3D10_BOX* box, const void* data,
                           UINT rowPitch, UINT) override
    {
        auto* dst = textureOf(destination);
        if (!dst || subresource != 0 || dst->desc().Usage != D3D10_USAGE_DEFAULT)
            return;
        const UINT edges[4] = {box ? box->left : 0, box ? box->top : 0, box ? box->right : 0, box ? box->bottom : 0};
        updateSurface(dst->surface(), box ? edges : nullptr, data, rowPitch);
    }

    void RSGetViewports(UINT* count, D3D10_VIEWPORT* viewports) override
    {
        if (!count)
            return;
        const UINT set = m_hasViewport ? 1 : 0;
        if (viewports && *count >= 1 && set)
            viewports[0] = m_viewport;
        *count = set;
    }
    void IAGetInputLayout(ID3D10InputLayout** layout) override { handOut(m_layout, layout); }
    void IAGetPrimitiveTopology(D3D10_PRIMITIVE_TOPOLOGY* topology) override
    {
        if (topology)
            *topology = m_topology;
    }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object && riid == IID_SwapChainHost) {
            *object = static_cast<SwapChainHost*>(&m_host);
            return S_OK;
        }
        return answer(riid, object, IID_ID3D10Device) ? S_OK : E_NOINTERFACE;
    }

    void Draw(UINT vertexCount, UINT startVertex) override
    {
        auto* rtv = static_cast<RenderTargetView*>(m_renderTarget);
        auto* layout = static_cast<InputLayout*>(m_layout);
        auto* buffer = static_cast<Buffer*>(m_vertexBuffer);
        if (injectedFault("ID3D10Device::Draw") != S_OK || m_topology != D3D10_PRIMITIVE_TOPOLOGY_TRIANGLELIST || !rtv
            || !layout || !buffer || !m_hasViewport || !m_pass.vertex || !m_pass.pixel)
            return;
        Texture2D* target = rtv->texture();
        const raster::Target rt{target->bytes(), static_cast<int>(target->desc().Width),
                                static_cast<int>(target->desc().Height), static_cast<int>(target->pitch())};
        const raster::Viewport vp{static_cast<float>(m_viewport.TopLeftX), static_cast<float>(m_viewport.TopLeftY),
                                  static_cast<float>(m_viewport.Width), static_cast<float>(m_viewport.Height)};
        d3d10_impl::PixelContext context;
        context.sampler = m_pass.sampler;
        if (auto* srv = static_cast<ShaderResourceView*>(m_shaderResources[0])) {
            Texture2D* t = srv->texture();
            context.texture = {t->bytes(), static_cast<int>(t->desc().Width), static_cast<int>(t->desc().Height),
                               static_cast<int>(t->pitch())};
        }
        const std::vector<uint8_t>& bytes = buffer->bytes();
        for (UINT first = 0; first + 3 <= vertexCount; first += 3) {
            raster::ClipVertex v[3];
            for (int i = 0; i < 3; ++i) {
                d3d10_impl::VertexInput in;
                // A vertex past the end of the buffer ends the draw.
                if (!fetch(bytes, *layout, startVertex + first + i, in))
                    return;
                m_pass.vertex->vertexProgram(in, v[i]);
            }
            raster::drawTriangle(v[0], v[1], v[2], d3d10_impl::kVertexAttrs, vp, rt, m_pass.blend, m_pass.pixel->pixelProgram,
                                 &context);
        }
    }

    void Flush() override {}

    void applyPass(const d3d10_impl::PassState& pass, ID3D10ShaderResourceView* texture)
    {
        m_pass = pass;
        hold(m_shaderResources[0], texture);
    }

private:
    static Texture2D* textureOf(ID3D10Resource* resource)
    {
        D3D10_RESOURCE_DIMENSION dimension = D3D10_RESOURCE_DIMENSION_BUFFER;
        if (resource)
            resource->GetType(&dimension);
        return dimension == D3D10_RESOURCE_DIMENSION_TEXTURE2D ? static_cast<Texture2D*>(resource) : nullptr;
    }

    static bool validTexture(const D3D10_TEXTURE2D_DESC& d)
    {
        if (d.Width == 0 || d.Height == 0 || d.Width > D3D10_REQ_TEXTURE2D_U_OR_V_DIMENSION
            || d.Height > D3D10_REQ_TEXTURE2D_U_OR_V_DIMENSION || d.MipLevels != 1 || d.ArraySize != 1
            || d.SampleDesc.Count == 0 || formatBytes(d.Format) == 0)
            return false;
        // Multisampled textures are render targets of the default usage.
        if (d.SampleDesc.Count > 1 && (d.Usage != D3D10_USAGE_DEFAULT || !(d.BindFlags & D3D10_BIND_RENDER_TARGET)))
            return false;
        const bool depth = d.Format == DXGI_FORMAT_D16_UNORM;
        if ((d.BindFlags & D3D10_BIND_DEPTH_STENCIL) && !depth)
            return false;
        if ((d.BindFlags & (D3D10_BIND_RENDER_TARGET | D3D10_BIND_SHADER_RESOURCE)) && !colourFormat(d.Format))
            return false;
        switch (d.Usage) {
        case D3D10_USAGE_DEFAULT:
            return d.CPUAccessFlags == 0;
        case D3D10_USAGE_IMMUTABLE:
            return false; // needs its content at creation, which nothing here gives
        case D3D10_USAGE_DYNAMIC:
            return d.CPUAccessFlags == D3D10_CPU_ACCESS_WRITE && !(d.BindFlags & (D3D10_BIND_RENDER_TARGET | D3D10_BIND_DEPTH_STENCIL));
        case D3D10_USAGE_STAGING:
            return d.BindFlags == 0 && d.CPUAccessFlags != 0;
        }
        return false;
    }

    template <class V, class I> HRESULT makeView(const char* step, ID3D10Resource* resource, UINT bind, I** view)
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

    bool fetch(const std::vector<uint8_t>& bytes, const InputLayout& layout, UINT index, d3d10_impl::VertexInput& in) const
    {
        const std::size_t at = static_cast<std::size_t>(m_offset) + static_cast<std::size_t>(index) * m_stride;
        return shaders::fetchVertex(bytes, at, layout.elements(), nullptr, in);
    }

    ID3D10RenderTargetView* m_renderTarget = nullptr;
    ID3D10DepthStencilView* m_depthStencil = nullptr;
    ID3D10DepthStencilState* m_depthState = nullptr;
    ID3D10RasterizerState* m_rasterizerState = nullptr;
    ID3D10InputLayout* m_layout = nullptr;
    ID3D10Buffer* m_vertexBuffer = nullptr;
    UINT m_stride = 0, m_offset = 0;
    ID3D10ShaderResourceView* m_shaderResources[kSlots] = {};
    D3D10_PRIMITIVE_TOPOLOGY m_topology = D3D10_PRIMITIVE_TOPOLOGY_UNDEFINED;
    D3D10_VIEWPORT m_viewport{};
    bool m_hasViewport = false;
    d3d10_impl::PassState m_pass;
    BackBuffers m_host;
};

HRESULT BackBuffers::CreateBackBuffer(const DXGI_MODE_DESC& mode, const DXGI_SAMPLE_DESC& samples, IUnknown** texture)
{
    D3D10_TEXTURE2D_DESC desc = texture2DDesc(mode.Width, mode.Height, mode.Format, D3D10_USAGE_DEFAULT,
                                              D3D10_BIND_RENDER_TARGET | D3D10_BIND_SHADER_RESOURCE, 0);
    desc.SampleDesc = samples;
    *texture = nullptr;
    ID3D10Texture2D* made = nullptr;
    if (HRESULT result = m_device->CreateTexture2D(&desc, nullptr, &made); FAILED(result))
        return result;
    *texture = made;
    return S_OK;
}

const Surface* BackBuffers::SurfaceOf(IUnknown* texture)
{
    return texture ? &static_cast<Texture2D*>(static_cast<ID3D10Texture2D*>(texture))->surface() : nullptr;
}

} // namespace
} // namespace d3d10_impl

HRESULT D3D10CreateDevice(IDXGIAdapter*, D3D10_DRIVER_TYPE driverType, void* software, UINT, UINT sdkVersion,
                          ID3D10Device** device)
{
    if (!device)
        return E_INVALIDARG;
    *device = nullptr;
    if (HRESULT f = injectedFault("D3D10CreateDevice"); FAILED(f))
        return f;
    if (sdkVersion != D3D10_SDK_VERSION || driverType > D3D10_DRIVER_TYPE_NULL || software)
        return E_INVALIDARG;
    *device = new d3d10_impl::Device();
    return S_OK;
}

HRESULT D3D10CreateDeviceAndSwapChain(IDXGIAdapter* adapter, D3D10_DRIVER_TYPE driverType, void* software, UINT flags,
                                      UINT sdkVersion, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain,
                                      ID3D10Device** device)
{
    return createDeviceAndSwapChain(
        [&](ID3D10Device** made) { return D3D10CreateDevice(adapter, driverType, software, flags, sdkVersion, made); }, desc,
        swapChain, device);
}

namespace d3d10_sim {
void setRowPitchAlignment(UINT bytes) { d3d10_impl::g_pitchAlignment.store(std::max<UINT>(1, bytes)); }
UINT rowPitchAlignment() { return d3d10_impl::g_pitchAlignment.load(); }
} // namespace d3d10_sim

namespace d3d10_impl {
void applyPass(ID3D10Device* device, const PassState& pass, ID3D10ShaderResourceView* texture)
{
    if (device)
        static_cast<Device*>(device)->applyPass(pass, texture);
}
} // namespace d3d10_impl

} // namespace d3d
