// The simulated Direct3D 9 device, its implicit swap chain and its surfaces.
#include "platform/d3d/common/Faults.h"
#include "platform/d3d/d3d9/D3d9.h"
#include "platform/d3d/d3d9/LegacyObjects.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace d3d {

namespace {

HRESULT fault(const char* step) { return injectedFault(step); }

class Device9;

class Surface9 final : public legacy::Surface<IDirect3DSurface9> {
public:
    using Surface::Surface;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        *desc = {pixels.format, D3DRTYPE_SURFACE, usage, pool, multiSample, 0, UINT(pixels.width), UINT(pixels.height)};
        return S_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override
    {
        return lock("IDirect3DSurface9::LockRect", locked, rect);
    }
};

class Texture9 final : public legacy::Texture<IDirect3DTexture9> {
public:
    Texture9(legacy::DeviceCore* owner, D3DPOOL pool) : Texture(owner, pool, "IDirect3DTexture9::LockRect") {}
    HRESULT GetDevice(IDirect3DDevice9** device) override;
};

template <class Interface> class Buffer9 final : public legacy::Buffer<Interface> {
public:
    Buffer9(legacy::DeviceCore* owner, D3DPOOL pool, UINT size)
        : legacy::Buffer<Interface>(owner, pool, size, "IDirect3DBuffer9::Lock")
    {
    }
};
using VertexBuffer9 = Buffer9<IDirect3DVertexBuffer9>;
using IndexBuffer9 = Buffer9<IDirect3DIndexBuffer9>;
using legacy::StateEntry;

class StateBlock9 final : public legacy::Resource<IDirect3DStateBlock9> {
public:
    StateBlock9(legacy::DeviceCore* owner, std::vector<StateEntry> entries)
        : Resource(owner, false, D3DPOOL_DEFAULT), m_entries(std::move(entries))
    {
        owner->states.addBlock(&m_entries);
    }
    ~StateBlock9() override { device->states.removeBlock(&m_entries); }
    HRESULT Capture() override
    {
        if (const HRESULT f = fault("IDirect3DStateBlock9::Capture"); FAILED(f))
            return f;
        device->states.readAll(m_entries);
        return S_OK;
    }
    HRESULT Apply() override
    {
        device->states.writeAll(m_entries);
        return S_OK;
    }

private:
    std::vector<StateEntry> m_entries;
};

class SwapChain9 final : public IDirect3DSwapChain9 {
public:
    explicit SwapChain9(Device9* device) : m_device(device) { countObject(1); }
    ~SwapChain9() { countObject(-1); }
    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const RGNDATA* dirty,
                    DWORD flags) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) override;

    ULONG refs = 0;

private:
    Device9* m_device;
};

class Device9 final : public IDirect3DDevice9,
                      public legacy::DeviceBase<Surface9, Texture9, D3DDEVICE_CREATION_PARAMETERS, D3DPRESENT_PARAMETERS> {
public:
    Device9(const D3DDEVICE_CREATION_PARAMETERS& creation, const D3DPRESENT_PARAMETERS& present)
        : DeviceBase(creation, present), m_swapChain(this)
    {
    }
    SwapChain9& swapChain() { return m_swapChain; }
    HRESULT show() { return present("IDirect3DSwapChain9::Present"); }

    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return hold(); }
    ULONG Release() override { return drop(); }
    HRESULT TestCooperativeLevel() override { return fault("IDirect3DDevice9::TestCooperativeLevel"); }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override
    {
        return creationParameters("IDirect3DDevice9::GetCreationParameters", parameters);
    }
    BOOL ShowCursor(BOOL show) override
    {
        const BOOL was = m_cursorShown;
        m_cursorShown = show;
        return was;
    }
    HRESULT SetCursorProperties(UINT, UINT, IDirect3DSurface9* bitmap) override
    {
        return bitmap ? fault("IDirect3DDevice9::SetCursorProperties") : D3DERR_INVALIDCALL;
    }
    void SetCursorPosition(int x, int y, DWORD) override
    {
        m_cursor = {x, y};
    }
    HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::GetSwapChain"); FAILED(f))
            return f;
        if (!swapChain || index != 0)
            return D3DERR_INVALIDCALL;
        m_swapChain.AddRef();
        *swapChain = &m_swapChain;
        return S_OK;
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::Reset"); FAILED(f))
            return f;
        // Everything that lives in video memory must have been given back first.
        if (m_swapChain.refs > 0)
            return D3DERR_INVALIDCALL;
        return reset(parameters);
    }
    HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const RGNDATA* dirty) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::Present"); FAILED(f))
            return f;
        // As the system's own does, the device presents through its implicit swap chain.
        IDirect3DSwapChain9* chain = &m_swapChain;
        return chain->Present(source, dest, overrideWindow, dirty, 0);
    }
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::GetBackBuffer"); FAILED(f))
            return f;
        if (swapChain != 0)
            return D3DERR_INVALIDCALL;
        return m_swapChain.GetBackBuffer(index, type, surface);
    }
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample, DWORD,
                               BOOL lockable, IDirect3DSurface9** surface, void*) override
    {
        return legacy::makeSurface<Surface9>("IDirect3DDevice9::CreateRenderTarget", this, width, height, format,
                                             D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, multiSample, lockable != 0,
                                             surface);
    }
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::GetRenderTargetData"); FAILED(f))
            return f;
        auto* from = ours(renderTarget);
        auto* to = ours(destination);
        if (!from || !to || !(from->usage & D3DUSAGE_RENDERTARGET) || from->multiSample != D3DMULTISAMPLE_NONE ||
            to->pool != D3DPOOL_SYSTEMMEM || from->pixels.format != to->pixels.format ||
            from->pixels.width != to->pixels.width || from->pixels.height != to->pixels.height)
            return D3DERR_INVALIDCALL;
        to->pixels.copyFrom(from->pixels, from->pixels.whole(), {0, 0});
        return S_OK;
    }
    HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                        const RECT* destRect, D3DTEXTUREFILTERTYPE filter) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::StretchRect"); FAILED(f))
            return f;
        auto* from = ours(source);
        auto* to = ours(dest);
        if (!from || !to || from == to || from->pool != D3DPOOL_DEFAULT || to->pool != D3DPOOL_DEFAULT ||
            !(to->usage & D3DUSAGE_RENDERTARGET) || from->pixels.format != to->pixels.format)
            return D3DERR_INVALIDCALL;
        const RECT a = sourceRect ? *sourceRect : from->pixels.whole();
        const RECT b = destRect ? *destRect : to->pixels.whole();
        return to->pixels.stretchFrom(from->pixels, a, b, filter == D3DTEXF_LINEAR) ? S_OK : D3DERR_INVALIDCALL;
    }
    HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::ColorFill"); FAILED(f))
            return f;
        auto* target = ours(surface);
        if (!target || target->pool != D3DPOOL_DEFAULT)
            return D3DERR_INVALIDCALL;
        return target->pixels.fill(rect, colour) ? S_OK : D3DERR_INVALIDCALL;
    }
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, void*) override
    {
        if (pool == D3DPOOL_MANAGED)
            return D3DERR_INVALIDCALL;
        return legacy::makeSurface<Surface9>("IDirect3DDevice9::CreateOffscreenPlainSurface", this, width, height,
                                             format, pool, 0, D3DMULTISAMPLE_NONE, true, surface);
    }
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override
    {
        return index == 0 ? useRenderTarget(ours(surface)) : D3DERR_INVALIDCALL;
    }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override
    {
        return index == 0 ? handOutRenderTarget(surface) : D3DERR_INVALIDCALL;
    }
    HRESULT BeginScene() override { return beginScene("IDirect3DDevice9::BeginScene"); }
    HRESULT EndScene() override { return endScene(); }
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float, DWORD) override
    {
        return clearTarget(count, rects, flags, colour);
    }
    HRESULT SetViewport(const D3DVIEWPORT* viewport) override { return setViewport(viewport); }
    HRESULT GetViewport(D3DVIEWPORT* viewport) override { return getViewport(viewport); }
    HRESULT SetFVF(DWORD fvf) override
    {
        return states.set({StateEntry::Fvf, 0, fvf});
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride) override
    {
        return drawToTarget("IDirect3DDevice9::DrawPrimitiveUP", type, primitives, vertices, stride);
    }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, void*) override
    {
        return createTexture("IDirect3DDevice9::CreateTexture", width, height, levels, format, pool, texture);
    }
    HRESULT UpdateTexture(IDirect3DTexture9* source, IDirect3DTexture9* dest) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::UpdateTexture"); FAILED(f))
            return f;
        return updateTexture(source, dest);
    }
    HRESULT CreateVertexBuffer(UINT bytes, DWORD, DWORD, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, void*) override
    {
        return createBuffer<VertexBuffer9>("IDirect3DDevice9::CreateVertexBuffer", bytes, pool, buffer);
    }
    HRESULT CreateIndexBuffer(UINT bytes, DWORD, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              void*) override
    {
        return createBuffer<IndexBuffer9>("IDirect3DDevice9::CreateIndexBuffer", bytes, pool, buffer,
                                          format == D3DFMT_INDEX16);
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override
    {
        return bindStream<VertexBuffer9>(stream, buffer, offset, stride);
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override
    {
        StateEntry e {StateEntry::Indices, 0};
        e.object = buffer;
        e.bytes = buffer ? &static_cast<IndexBuffer9*>(buffer)->bytes : nullptr;
        return states.set(e);
    }
    HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture) override
    {
        return bindTexture(stage, texture);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT, UINT startIndex,
                                 UINT primitives) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::DrawIndexedPrimitive"); FAILED(f))
            return f;
        const std::vector<uint8_t>* stream = states.stream();
        const std::vector<uint8_t>* indices = states.indices();
        const UINT stride = states.streamStride();
        if (!stream || !indices || stride == 0 || type != D3DPT_TRIANGLELIST)
            return D3DERR_INVALIDCALL;
        // The indexed vertices, gathered in order; an index past the buffer is refused.
        const std::size_t count = std::size_t(primitives) * 3;
        if ((std::size_t(startIndex) + count) * 2 > indices->size())
            return D3DERR_INVALIDCALL;
        std::vector<uint8_t> gathered(count * stride);
        for (std::size_t i = 0; i < count; ++i) {
            uint16_t index = 0;
            std::memcpy(&index, indices->data() + (startIndex + i) * 2, 2);
            const long long at = (static_cast<long long>(index) + baseVertex) * stride + states.streamOffset();
            if (at < 0 || std::size_t(at) + stride > stream->size())
                return D3DERR_INVALIDCALL;
            std::memcpy(gathered.data() + i * stride, stream->data() + at, stride);
        }
        return drawToTarget("IDirect3DDevice9::DrawIndexedPrimitive", type, primitives, gathered.data(), stride);
    }
    HRESULT SetRenderState(DWORD state, DWORD value) override
    {
        return states.set({StateEntry::Render, state, value});
    }
    HRESULT GetRenderState(DWORD state, DWORD* value) override
    {
        return getRenderState(state, value);
    }
    HRESULT SetTextureStageState(DWORD stage, DWORD type, DWORD value) override
    {
        return states.set({StateEntry::TextureStage, stage << 16 | type, value});
    }
    HRESULT SetSamplerState(DWORD, DWORD type, DWORD value) override
    {
        return states.set({StateEntry::Sampler, type, value});
    }
    HRESULT SetTransform(DWORD which, const float*) override { return states.set({StateEntry::Transform, which}); }
    HRESULT SetVertexShader(void*) override { return states.set({StateEntry::Shader, 0}); }
    HRESULT SetPixelShader(void*) override { return states.set({StateEntry::Shader, 1}); }
    HRESULT BeginStateBlock() override { return states.beginRecording() ? S_OK : D3DERR_INVALIDCALL; }
    HRESULT EndStateBlock(IDirect3DStateBlock9** block) override
    {
        std::vector<StateEntry> recorded;
        if (const HRESULT result = endRecording("IDirect3DDevice9::EndStateBlock", block != nullptr, recorded);
            FAILED(result))
            return result;
        // The block takes the values that were set while recording.
        return legacy::adopt(this, new StateBlock9(this, std::move(recorded)), D3DPOOL_DEFAULT, block);
    }

private:
    SwapChain9 m_swapChain;
    BOOL m_cursorShown = 1;
    POINT m_cursor {0, 0};
};

HRESULT Surface9::GetDevice(IDirect3DDevice9** out) { return legacy::handOutDevice<Device9>(device, out); }

HRESULT Texture9::GetDevice(IDirect3DDevice9** out) { return legacy::handOutDevice<Device9>(device, out); }

ULONG SwapChain9::AddRef()
{
    if (refs++ == 0)
        m_device->hold();
    return refs;
}

ULONG SwapChain9::Release()
{
    if (refs == 0)
        return 0;
    if (--refs == 0) {
        m_device->drop();
        return 0;
    }
    return refs;
}

HRESULT SwapChain9::Present(const RECT*, const RECT*, HWND, const RGNDATA*, DWORD)
{
    return m_device->show();
}

HRESULT SwapChain9::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface)
{
    return m_device->handOutBackBuffer("IDirect3DSwapChain9::GetBackBuffer", index, type, surface);
}

HRESULT SwapChain9::GetDevice(IDirect3DDevice9** device)
{
    if (const HRESULT f = fault("IDirect3DSwapChain9::GetDevice"); FAILED(f))
        return f;
    if (!device)
        return D3DERR_INVALIDCALL;
    m_device->hold();
    *device = m_device;
    return S_OK;
}

HRESULT SwapChain9::GetPresentParameters(D3DPRESENT_PARAMETERS* parameters)
{
    if (!parameters)
        return D3DERR_INVALIDCALL;
    *parameters = m_device->presentParameters();
    return S_OK;
}

Device9* ours(IDirect3DDevice9* device) { return static_cast<Device9*>(device); }

} // namespace

namespace d3d9_sim {

bool lastPresented(IDirect3DDevice9* device, ShownPicture& shown) { return device && ours(device)->shown(shown); }

int presentCount(IDirect3DDevice9* device) { return device ? ours(device)->presents() : 0; }

ULONG deviceReferences(IDirect3DDevice9* device) { return device ? ours(device)->references() : 0; }

int liveDefaultPoolObjects(IDirect3DDevice9* device) { return device ? ours(device)->liveDefaultPoolObjects() : 0; }

} // namespace d3d9_sim

} // namespace d3d

extern "C" __attribute__((visibility("default"))) d3d::IDirect3D9* Direct3DCreate9(d3d::UINT sdkVersion)
{
    if (d3d::FAILED(d3d::injectedFault("Direct3DCreate9")) || sdkVersion != d3d::D3D_SDK_VERSION_9)
        return nullptr;
    return new d3d::legacy::Direct3D<d3d::IDirect3D9, d3d::Device9, d3d::D3DPRESENT_PARAMETERS, d3d::IDirect3DDevice9>(
        "IDirect3D9::CreateDevice");
}
