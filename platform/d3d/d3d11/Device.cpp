// The simulated Direct3D 11 device, its immediate context and its textures.
#include "platform/d3d/d3d11/D3d11.h"

#include "platform/d3d/common/Faults.h"
#include "platform/d3d/common/Surface.h"
#include "platform/d3d/dxgi/DeviceAndSwapChain.h"

namespace d3d {

namespace {

// Rows of the device's textures start 64 bytes apart at least, as a driver's would.
constexpr UINT kPitchAlignment = 64;

class Texture2D final : public RefCounted<ID3D11Texture2D> {
public:
    Texture2D(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& desc) : m_device(device), m_desc(desc)
    {
        m_surface.allocate(desc.Width, desc.Height, desc.Format, desc.SampleDesc.Count, kPitchAlignment);
    }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        return answer(riid, object, IID_ID3D11Texture2D, IID_ID3D11Resource) ? S_OK : E_NOINTERFACE;
    }
    void GetDevice(ID3D11Device** device) override
    {
        if (!device)
            return;
        m_device->AddRef();
        *device = m_device;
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
    ID3D11Device* m_device;
    D3D11_TEXTURE2D_DESC m_desc;
    Surface m_surface;
};

Texture2D* textureOf(ID3D11Resource* resource)
{
    D3D11_RESOURCE_DIMENSION dimension = D3D11_RESOURCE_DIMENSION_BUFFER;
    if (resource)
        resource->GetType(&dimension);
    return dimension == D3D11_RESOURCE_DIMENSION_TEXTURE2D ? static_cast<Texture2D*>(resource) : nullptr;
}

class Context final : public RefCounted<ID3D11DeviceContext> {
public:
    explicit Context(ID3D11Device* device) : m_device(device) {}
    void GetDevice(ID3D11Device** device) override
    {
        if (!device)
            return;
        m_device->AddRef();
        *device = m_device;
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
        Texture2D* t = textureOf(resource);
        if (!t || subresource != 0 || t->mapped)
            return E_INVALIDARG;
        const bool read = mapType == D3D11_MAP_READ || mapType == D3D11_MAP_READ_WRITE;
        const bool write = mapType != D3D11_MAP_READ;
        const UINT access = t->desc().CPUAccessFlags;
        if ((read && !(access & D3D11_CPU_ACCESS_READ)) || (write && !(access & D3D11_CPU_ACCESS_WRITE)))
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
    }
    void UpdateSubresource(ID3D11Resource* destination, UINT subresource, const D3D11_BOX* box, const void* data,
                           UINT rowPitch, UINT) override
    {
        Texture2D* dst = textureOf(destination);
        if (!dst || subresource != 0 || dst->desc().Usage != D3D11_USAGE_DEFAULT || dst->mapped)
            return;
        const UINT edges[4] = {box ? box->left : 0, box ? box->top : 0, box ? box->right : 0, box ? box->bottom : 0};
        updateSurface(dst->surface(), box ? edges : nullptr, data, rowPitch);
    }
    void Flush() override {}

private:
    ID3D11Device* m_device; // the device holds the context, not the other way round
};

bool validTexture(const D3D11_TEXTURE2D_DESC& d)
{
    if (d.Width == 0 || d.Height == 0 || d.Width > 16384 || d.Height > 16384 || d.MipLevels != 1 || d.ArraySize != 1
        || d.SampleDesc.Count == 0 || formatBytes(d.Format) != 4)
        return false;
    if (d.SampleDesc.Count > 1 && (d.Usage != D3D11_USAGE_DEFAULT || !(d.BindFlags & D3D11_BIND_RENDER_TARGET)))
        return false;
    switch (d.Usage) {
    case D3D11_USAGE_DEFAULT:
        return d.CPUAccessFlags == 0;
    case D3D11_USAGE_STAGING:
        return d.BindFlags == 0 && d.CPUAccessFlags != 0;
    default:
        return false;
    }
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

private:
    ID3D11DeviceContext* m_context;
    BackBuffers m_host;
};

} // namespace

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
    auto* made = new Device();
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
