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

class Texture9 final : public legacy::Resource<IDirect3DTexture9> {
public:
    using Resource::Resource;
    HRESULT GetDevice(IDirect3DDevice9** device) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override
    {
        if (const HRESULT f = fault("IDirect3DTexture9::LockRect"); FAILED(f))
            return f;
        // Textures in video memory are filled with UpdateTexture.
        if (level != 0 || !locked || m_locked || pool == D3DPOOL_DEFAULT)
            return D3DERR_INVALIDCALL;
        const RECT r = rect ? *rect : pixels.whole();
        if (!pixels.contains(r))
            return D3DERR_INVALIDCALL;
        locked->Pitch = pixels.pitch;
        locked->pBits = pixels.row(r.top) + r.left * pixels.bytesPerPixel;
        m_locked = true;
        return S_OK;
    }
    HRESULT UnlockRect(UINT level) override
    {
        if (level != 0 || !m_locked)
            return D3DERR_INVALIDCALL;
        m_locked = false;
        return S_OK;
    }
    legacy::PixelStore pixels;

private:
    bool m_locked = false;
};

// The bytes of a vertex or index buffer.
template <class Interface> class Buffer9 final : public legacy::Resource<Interface> {
public:
    Buffer9(legacy::DeviceCore* owner, D3DPOOL bufferPool, UINT size)
        : legacy::Resource<Interface>(owner, false, bufferPool), bytes(size, 0)
    {
    }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override
    {
        if (const HRESULT f = fault("IDirect3DBuffer9::Lock"); FAILED(f))
            return f;
        if (!data || m_locked || offset > bytes.size() || size > bytes.size() - offset)
            return D3DERR_INVALIDCALL;
        *data = bytes.data() + offset;
        m_locked = true;
        return S_OK;
    }
    HRESULT Unlock() override
    {
        if (!m_locked)
            return D3DERR_INVALIDCALL;
        m_locked = false;
        return S_OK;
    }
    std::vector<uint8_t> bytes;

private:
    bool m_locked = false;
};
using VertexBuffer9 = Buffer9<IDirect3DVertexBuffer9>;
using IndexBuffer9 = Buffer9<IDirect3DIndexBuffer9>;

// One state a block records: what it is and its value then.
struct StateEntry {
    enum Kind { Render, Sampler, TextureStage, Texture, Stream, Indices, Fvf, Transform, Shader } kind;
    DWORD index;
    DWORD value = 0;
    const void* object = nullptr;
    UINT offset = 0, stride = 0;
    bool operator==(const StateEntry& other) const { return kind == other.kind && index == other.index; }
};

class StateBlock9 final : public legacy::Resource<IDirect3DStateBlock9> {
public:
    StateBlock9(Device9* owner, std::vector<StateEntry> entries);
    ~StateBlock9() override;
    HRESULT Capture() override;
    HRESULT Apply() override;
    void forget(const void* object)
    {
        for (StateEntry& e : m_entries)
            if (e.object == object)
                e.object = nullptr;
    }

private:
    Device9* m_owner;
    std::vector<StateEntry> m_entries;
};

class SwapChain9 final : public IDirect3DSwapChain9 {
public:
    explicit SwapChain9(Device9* device) : m_device(device) { countObject(1); }
    ~SwapChain9() override { countObject(-1); }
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

class Device9 final : public IDirect3DDevice9, public legacy::DeviceCore {
public:
    Device9(const D3DDEVICE_CREATION_PARAMETERS& creation, const D3DPRESENT_PARAMETERS& present)
        : m_creation(creation), m_present(present), m_backBuffer(this, true, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                                                                 present.MultiSampleType, false),
          m_swapChain(this)
    {
        m_backBuffer.pixels.allocate(int(present.BackBufferWidth), int(present.BackBufferHeight),
                                     present.BackBufferFormat);
        resetTargets();
    }
    void forgetRenderTarget(const void* object) override
    {
        if (m_renderTarget == object)
            m_renderTarget = &m_backBuffer;
        if (m_texture == object)
            m_texture = nullptr;
        if (m_stream == object)
            m_stream = nullptr;
        if (m_indices == object)
            m_indices = nullptr;
        for (StateBlock9* block : m_blocks)
            block->forget(object);
    }
    void addBlock(StateBlock9* block) { m_blocks.push_back(block); }
    void removeBlock(StateBlock9* block) { m_blocks.erase(std::remove(m_blocks.begin(), m_blocks.end(), block), m_blocks.end()); }
    // The current value of a state, into entry.
    void read(StateEntry& e) const
    {
        switch (e.kind) {
        case StateEntry::Render:
            e.value = renderState(e.index);
            break;
        case StateEntry::Sampler:
            if (e.index == D3DSAMP_MINFILTER)
                e.value = m_minFilter;
            break;
        case StateEntry::Texture:
            e.object = m_texture;
            break;
        case StateEntry::Stream:
            e.object = m_stream;
            e.offset = m_streamOffset;
            e.stride = m_streamStride;
            break;
        case StateEntry::Indices:
            e.object = m_indices;
            break;
        case StateEntry::Fvf:
            e.value = fvf();
            break;
        default:
            break;
        }
    }
    void write(const StateEntry& e)
    {
        switch (e.kind) {
        case StateEntry::Render:
            m_renderStates[e.index] = e.value;
            break;
        case StateEntry::Sampler:
            if (e.index == D3DSAMP_MINFILTER)
                m_minFilter = e.value;
            break;
        case StateEntry::Texture:
            m_texture = static_cast<Texture9*>(const_cast<void*>(e.object));
            break;
        case StateEntry::Stream:
            m_stream = static_cast<VertexBuffer9*>(const_cast<void*>(e.object));
            m_streamOffset = e.offset;
            m_streamStride = e.stride;
            break;
        case StateEntry::Indices:
            m_indices = static_cast<IndexBuffer9*>(const_cast<void*>(e.object));
            break;
        case StateEntry::Fvf:
            setFvf(e.value);
            break;
        default:
            break;
        }
    }
    Surface9& backBuffer() { return m_backBuffer; }
    SwapChain9& swapChain() { return m_swapChain; }
    const D3DPRESENT_PARAMETERS& presentParameters() const { return m_present; }
    HRESULT show() { return DeviceCore::show("IDirect3DSwapChain9::Present", m_backBuffer.pixels); }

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
        if (const HRESULT f = fault("IDirect3DDevice9::GetCreationParameters"); FAILED(f))
            return f;
        if (!parameters)
            return D3DERR_INVALIDCALL;
        *parameters = m_creation;
        return S_OK;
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
        const HRESULT result = legacy::resetDevice(*this, m_present, parameters, m_backBuffer);
        if (SUCCEEDED(result))
            resetTargets();
        return result;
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
        return make("IDirect3DDevice9::CreateRenderTarget", width, height, format, D3DPOOL_DEFAULT,
                    D3DUSAGE_RENDERTARGET, multiSample, lockable != 0, surface);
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
        return make("IDirect3DDevice9::CreateOffscreenPlainSurface", width, height, format, pool, 0,
                    D3DMULTISAMPLE_NONE, true, surface);
    }
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override
    {
        auto* target = ours(surface);
        if (index != 0 || !target || !(target->usage & D3DUSAGE_RENDERTARGET))
            return D3DERR_INVALIDCALL;
        m_renderTarget = target;
        viewWhole(target->pixels);
        return S_OK;
    }
    HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override
    {
        if (index != 0 || !surface)
            return D3DERR_INVALIDCALL;
        m_renderTarget->AddRef();
        *surface = m_renderTarget;
        return S_OK;
    }
    HRESULT BeginScene() override { return beginScene("IDirect3DDevice9::BeginScene"); }
    HRESULT EndScene() override { return endScene(); }
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float, DWORD) override
    {
        return clear(m_renderTarget->pixels, count, rects, flags, colour);
    }
    HRESULT SetViewport(const D3DVIEWPORT* viewport) override { return setViewport(viewport); }
    HRESULT GetViewport(D3DVIEWPORT* viewport) override { return getViewport(viewport); }
    HRESULT SetFVF(DWORD fvf) override
    {
        return set({StateEntry::Fvf, 0, fvf});
    }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride) override
    {
        return draw("IDirect3DDevice9::DrawPrimitiveUP", m_renderTarget->pixels, type, primitives, vertices, stride,
                    m_texture ? &m_texture->pixels : nullptr, blending(), m_minFilter == D3DTEXF_LINEAR);
    }
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, void*) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::CreateTexture"); FAILED(f))
            return f;
        if (!texture || levels > 1)
            return D3DERR_INVALIDCALL;
        *texture = nullptr;
        auto* made = new Texture9(this, false, pool);
        if (!made->pixels.allocate(int(width), int(height), format)) {
            delete made;
            return D3DERR_INVALIDCALL;
        }
        return adopt(made, pool, texture);
    }
    HRESULT UpdateTexture(IDirect3DTexture9* source, IDirect3DTexture9* dest) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::UpdateTexture"); FAILED(f))
            return f;
        auto* from = static_cast<Texture9*>(source);
        auto* to = static_cast<Texture9*>(dest);
        if (!from || !to || from->pool != D3DPOOL_SYSTEMMEM || to->pool != D3DPOOL_DEFAULT)
            return D3DERR_INVALIDCALL;
        return to->pixels.copyFrom(from->pixels, from->pixels.whole(), {0, 0}) ? S_OK : D3DERR_INVALIDCALL;
    }
    HRESULT CreateVertexBuffer(UINT bytes, DWORD, DWORD, D3DPOOL pool, IDirect3DVertexBuffer9** buffer, void*) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::CreateVertexBuffer"); FAILED(f))
            return f;
        if (!buffer || bytes == 0)
            return D3DERR_INVALIDCALL;
        return adopt(new VertexBuffer9(this, pool, bytes), pool, buffer);
    }
    HRESULT CreateIndexBuffer(UINT bytes, DWORD, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                              void*) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::CreateIndexBuffer"); FAILED(f))
            return f;
        if (!buffer || bytes == 0 || format != D3DFMT_INDEX16)
            return D3DERR_INVALIDCALL;
        return adopt(new IndexBuffer9(this, pool, bytes), pool, buffer);
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override
    {
        if (stream != 0)
            return D3DERR_INVALIDCALL;
        StateEntry e {StateEntry::Stream, 0};
        e.object = buffer;
        e.offset = offset;
        e.stride = stride;
        return set(e);
    }
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override
    {
        StateEntry e {StateEntry::Indices, 0};
        e.object = buffer;
        return set(e);
    }
    HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture) override
    {
        if (stage != 0)
            return S_OK; // one stage draws here
        StateEntry e {StateEntry::Texture, 0};
        e.object = texture;
        return set(e);
    }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT, UINT, UINT startIndex,
                                 UINT primitives) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::DrawIndexedPrimitive"); FAILED(f))
            return f;
        if (!m_stream || !m_indices || m_streamStride == 0 || type != D3DPT_TRIANGLELIST)
            return D3DERR_INVALIDCALL;
        // The indexed vertices, gathered in order; an index past the buffer is refused.
        const std::size_t count = std::size_t(primitives) * 3;
        if ((std::size_t(startIndex) + count) * 2 > m_indices->bytes.size())
            return D3DERR_INVALIDCALL;
        std::vector<uint8_t> gathered(count * m_streamStride);
        for (std::size_t i = 0; i < count; ++i) {
            uint16_t index = 0;
            std::memcpy(&index, m_indices->bytes.data() + (startIndex + i) * 2, 2);
            const long long at = (static_cast<long long>(index) + baseVertex) * m_streamStride + m_streamOffset;
            if (at < 0 || std::size_t(at) + m_streamStride > m_stream->bytes.size())
                return D3DERR_INVALIDCALL;
            std::memcpy(gathered.data() + i * m_streamStride, m_stream->bytes.data() + at, m_streamStride);
        }
        return draw("IDirect3DDevice9::DrawIndexedPrimitive", m_renderTarget->pixels, type, primitives,
                    gathered.data(), m_streamStride, m_texture ? &m_texture->pixels : nullptr, blending(),
                    m_minFilter == D3DTEXF_LINEAR);
    }
    HRESULT SetRenderState(DWORD state, DWORD value) override
    {
        return set({StateEntry::Render, state, value});
    }
    HRESULT GetRenderState(DWORD state, DWORD* value) override
    {
        if (!value)
            return D3DERR_INVALIDCALL;
        *value = renderState(state);
        return S_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, DWORD type, DWORD value) override
    {
        return set({StateEntry::TextureStage, stage << 16 | type, value});
    }
    HRESULT SetSamplerState(DWORD, DWORD type, DWORD value) override { return set({StateEntry::Sampler, type, value}); }
    HRESULT SetTransform(DWORD which, const float*) override { return set({StateEntry::Transform, which}); }
    HRESULT SetVertexShader(void*) override { return set({StateEntry::Shader, 0}); }
    HRESULT SetPixelShader(void*) override { return set({StateEntry::Shader, 1}); }
    HRESULT BeginStateBlock() override
    {
        if (m_recording)
            return D3DERR_INVALIDCALL;
        m_recording = true;
        m_recorded.clear();
        return S_OK;
    }
    HRESULT EndStateBlock(IDirect3DStateBlock9** block) override
    {
        if (const HRESULT f = fault("IDirect3DDevice9::EndStateBlock"); FAILED(f))
            return f;
        if (!m_recording || !block)
            return D3DERR_INVALIDCALL;
        m_recording = false;
        // The block takes the values that were set while recording.
        auto* made = new StateBlock9(this, std::move(m_recorded));
        m_recorded.clear();
        return adopt(made, D3DPOOL_DEFAULT, block);
    }

private:
    static Surface9* ours(IDirect3DSurface9* surface) { return static_cast<Surface9*>(surface); }
    DWORD renderState(DWORD state) const
    {
        const auto it = m_renderStates.find(state);
        return it == m_renderStates.end() ? 0 : it->second;
    }
    bool blending() const
    {
        return renderState(D3DRS_ALPHABLENDENABLE) != 0 && renderState(D3DRS_SRCBLEND) == D3DBLEND_SRCALPHA &&
               renderState(D3DRS_DESTBLEND) == D3DBLEND_INVSRCALPHA;
    }
    // While a block is recorded, a state set goes into the block (its last value) and not to
    // the device; otherwise the device takes it.
    HRESULT set(const StateEntry& entry)
    {
        if (!m_recording) {
            write(entry);
            return S_OK;
        }
        const auto it = std::find(m_recorded.begin(), m_recorded.end(), entry);
        if (it == m_recorded.end())
            m_recorded.push_back(entry);
        else
            *it = entry;
        return S_OK;
    }
    template <class Made, class Out> HRESULT adopt(Made* made, D3DPOOL pool, Out** out)
    {
        made->AddRef();
        if (pool == D3DPOOL_DEFAULT)
            madeDefaultPoolObject(1);
        *out = made;
        return S_OK;
    }
    void resetTargets()
    {
        m_renderTarget = &m_backBuffer;
        viewWhole(m_backBuffer.pixels);
    }
    HRESULT make(const char* step, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage,
                 D3DMULTISAMPLE_TYPE multiSample, bool lockable, IDirect3DSurface9** surface)
    {
        if (const HRESULT f = fault(step); FAILED(f))
            return f;
        if (!surface)
            return D3DERR_INVALIDCALL;
        *surface = nullptr;
        Surface9* made = nullptr;
        const HRESULT result = legacy::makeSurface(this, width, height, format, pool, usage, multiSample, lockable, &made);
        *surface = made;
        return result;
    }

    D3DDEVICE_CREATION_PARAMETERS m_creation;
    D3DPRESENT_PARAMETERS m_present;
    Surface9 m_backBuffer;
    SwapChain9 m_swapChain;
    Surface9* m_renderTarget = nullptr;
    std::map<DWORD, DWORD> m_renderStates;
    DWORD m_minFilter = D3DTEXF_POINT;
    Texture9* m_texture = nullptr;
    VertexBuffer9* m_stream = nullptr;
    UINT m_streamOffset = 0, m_streamStride = 0;
    IndexBuffer9* m_indices = nullptr;
    bool m_recording = false;
    std::vector<StateEntry> m_recorded;
    std::vector<StateBlock9*> m_blocks;
    BOOL m_cursorShown = 1;
    POINT m_cursor {0, 0};
};

HRESULT Surface9::GetDevice(IDirect3DDevice9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    device->hold();
    *out = static_cast<Device9*>(device);
    return S_OK;
}

HRESULT Texture9::GetDevice(IDirect3DDevice9** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    device->hold();
    *out = static_cast<Device9*>(device);
    return S_OK;
}

StateBlock9::StateBlock9(Device9* owner, std::vector<StateEntry> entries)
    : Resource(owner, false, D3DPOOL_DEFAULT), m_owner(owner), m_entries(std::move(entries))
{
    owner->addBlock(this);
}

StateBlock9::~StateBlock9()
{
    m_owner->removeBlock(this);
}

HRESULT StateBlock9::Capture()
{
    if (const HRESULT f = fault("IDirect3DStateBlock9::Capture"); FAILED(f))
        return f;
    for (StateEntry& e : m_entries)
        m_owner->read(e);
    return S_OK;
}

HRESULT StateBlock9::Apply()
{
    for (const StateEntry& e : m_entries)
        m_owner->write(e);
    return S_OK;
}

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
    if (const HRESULT f = fault("IDirect3DSwapChain9::GetBackBuffer"); FAILED(f))
        return f;
    if (!surface || index != 0 || type != D3DBACKBUFFER_TYPE_MONO)
        return D3DERR_INVALIDCALL;
    m_device->backBuffer().AddRef();
    *surface = &m_device->backBuffer();
    return S_OK;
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
