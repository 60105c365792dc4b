// The simulated Direct3D 8 device and its surfaces.
#include "platform/d3d/d3d8/D3d8.h"
#include "platform/d3d/d3d9/LegacyObjects.h"

#include <map>
#include <vector>

namespace d3d {

namespace {

HRESULT fault(const char* step) { return injectedFault(step); }

class Device8;

class Surface8 final : public legacy::Surface<IDirect3DSurface8> {
public:
    using Surface::Surface;
    HRESULT GetDevice(IDirect3DDevice8** device) override;
    HRESULT GetDesc(D3DSURFACE_DESC8* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        *desc = {pixels.format, D3DRTYPE_SURFACE, usage, pool, UINT(pixels.bytes.size()), multiSample,
                 UINT(pixels.width), UINT(pixels.height)};
        return S_OK;
    }
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override
    {
        return lock("IDirect3DSurface8::LockRect", locked, rect);
    }
};

class Texture8 final : public legacy::Texture<IDirect3DTexture8> {
public:
    Texture8(legacy::DeviceCore* owner, D3DPOOL pool) : Texture(owner, pool, "IDirect3DTexture8::LockRect") {}
    HRESULT GetDevice(IDirect3DDevice8** device) override;
};

class VertexBuffer8 final : public legacy::Buffer<IDirect3DVertexBuffer8> {
public:
    VertexBuffer8(legacy::DeviceCore* owner, D3DPOOL pool, UINT size)
        : Buffer(owner, pool, size, "IDirect3DVertexBuffer8::Lock")
    {
    }
};

using legacy::StateEntry;

class Device8 final : public IDirect3DDevice8, public legacy::DeviceCore {
public:
    Device8(const D3DDEVICE_CREATION_PARAMETERS8& creation, const D3DPRESENT_PARAMETERS8& present)
        : m_creation(creation), m_present(present),
          m_backBuffer(this, true, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, present.MultiSampleType, false)
    {
        m_backBuffer.pixels.allocate(int(present.BackBufferWidth), int(present.BackBufferHeight),
                                     present.BackBufferFormat);
        resetTargets();
    }

    void forgetRenderTarget(const void* object) override
    {
        if (m_renderTarget == object)
            m_renderTarget = &m_backBuffer;
        states.forget(object);
    }

    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return hold(); }
    ULONG Release() override { return drop(); }
    HRESULT TestCooperativeLevel() override { return fault("IDirect3DDevice8::TestCooperativeLevel"); }
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS8* parameters) override
    {
        if (const HRESULT f = fault("IDirect3DDevice8::GetCreationParameters"); FAILED(f))
            return f;
        if (!parameters)
            return D3DERR_INVALIDCALL;
        *parameters = m_creation;
        return S_OK;
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS8* parameters) override
    {
        if (const HRESULT f = fault("IDirect3DDevice8::Reset"); FAILED(f))
            return f;
        const HRESULT result = legacy::resetDevice(*this, m_present, parameters, m_backBuffer);
        if (SUCCEEDED(result))
            resetTargets();
        return result;
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override
    {
        return show("IDirect3DDevice8::Present", m_backBuffer.pixels);
    }
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override
    {
        if (const HRESULT f = fault("IDirect3DDevice8::GetBackBuffer"); FAILED(f))
            return f;
        if (!surface || index != 0 || type != D3DBACKBUFFER_TYPE_MONO)
            return D3DERR_INVALIDCALL;
        m_backBuffer.AddRef();
        *surface = &m_backBuffer;
        return S_OK;
    }
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               BOOL lockable, IDirect3DSurface8** surface) override
    {
        return make("IDirect3DDevice8::CreateRenderTarget", width, height, format, D3DPOOL_DEFAULT,
                    D3DUSAGE_RENDERTARGET, multiSample, lockable != 0, surface);
    }
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override
    {
        return make("IDirect3DDevice8::CreateImageSurface", width, height, format, D3DPOOL_SYSTEMMEM, 0,
                    D3DMULTISAMPLE_NONE, true, surface);
    }
    HRESULT CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count, IDirect3DSurface8* dest,
                      const POINT* points) override
    {
        if (const HRESULT f = fault("IDirect3DDevice8::CopyRects"); FAILED(f))
            return f;
        auto* from = ours(source);
        auto* to = ours(dest);
        if (!from || !to || from == to || from->pixels.format != to->pixels.format ||
            from->multiSample != D3DMULTISAMPLE_NONE)
            return D3DERR_INVALIDCALL;
        const RECT whole = from->pixels.whole();
        const UINT n = rects ? count : 1;
        for (UINT i = 0; i < n; ++i) {
            const RECT r = rects ? rects[i] : whole;
            const POINT at = points ? points[i] : POINT {r.left, r.top};
            if (!to->pixels.copyFrom(from->pixels, r, at))
                return D3DERR_INVALIDCALL;
        }
        return S_OK;
    }
    HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8*) override
    {
        if (!renderTarget)
            return S_OK; // keeps the current one
        auto* target = ours(renderTarget);
        if (!(target->usage & D3DUSAGE_RENDERTARGET))
            return D3DERR_INVALIDCALL;
        m_renderTarget = target;
        viewWhole(target->pixels);
        return S_OK;
    }
    HRESULT GetRenderTarget(IDirect3DSurface8** surface) override
    {
        if (!surface)
            return D3DERR_INVALIDCALL;
        m_renderTarget->AddRef();
        *surface = m_renderTarget;
        return S_OK;
    }
    HRESULT BeginScene() override { return beginScene("IDirect3DDevice8::BeginScene"); }
    HRESULT EndScene() override { return endScene(); }
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float, DWORD) override
    {
        return clear(m_renderTarget->pixels, count, rects, flags, colour);
    }
    HRESULT SetViewport(const D3DVIEWPORT* viewport) override { return setViewport(viewport); }
    HRESULT GetViewport(D3DVIEWPORT* viewport) override { return getViewport(viewport); }
    HRESULT SetVertexShader(DWORD fvf) override { return states.set({legacy::StateEntry::Fvf, 0, fvf}); }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride) override
    {
        return draw("IDirect3DDevice8::DrawPrimitiveUP", m_renderTarget->pixels, type, primitives, vertices, stride);
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override
    {
        if (const HRESULT f = fault("IDirect3DDevice8::CreateTexture"); FAILED(f))
            return f;
        if (!texture || levels > 1)
            return D3DERR_INVALIDCALL;
        *texture = nullptr;
        auto* made = new Texture8(this, pool);
        if (!made->pixels.allocate(int(width), int(height), format)) {
            delete made;
            return D3DERR_INVALIDCALL;
        }
        return legacy::adopt(this, made, pool, texture);
    }
    HRESULT UpdateTexture(IDirect3DTexture8* source, IDirect3DTexture8* dest) override
    {
        auto* from = static_cast<Texture8*>(source);
        auto* to = static_cast<Texture8*>(dest);
        if (!from || !to || from->pool != D3DPOOL_SYSTEMMEM || to->pool != D3DPOOL_DEFAULT)
            return D3DERR_INVALIDCALL;
        return to->pixels.copyFrom(from->pixels, from->pixels.whole(), {0, 0}) ? S_OK : D3DERR_INVALIDCALL;
    }
    HRESULT CreateVertexBuffer(UINT bytes, DWORD, DWORD, D3DPOOL pool, IDirect3DVertexBuffer8** buffer) override
    {
        if (const HRESULT f = fault("IDirect3DDevice8::CreateVertexBuffer"); FAILED(f))
            return f;
        if (!buffer || bytes == 0)
            return D3DERR_INVALIDCALL;
        return legacy::adopt(this, new VertexBuffer8(this, pool, bytes), pool, buffer);
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override
    {
        if (stream != 0)
            return D3DERR_INVALIDCALL;
        StateEntry e {StateEntry::Stream, 0};
        e.object = buffer;
        e.bytes = buffer ? &static_cast<VertexBuffer8*>(buffer)->bytes : nullptr;
        e.stride = stride;
        return states.set(e);
    }
    HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) override
    {
        if (stage != 0)
            return S_OK; // one stage draws here
        StateEntry e {StateEntry::Texture, 0};
        e.object = texture;
        e.pixels = texture ? &static_cast<Texture8*>(texture)->pixels : nullptr;
        return states.set(e);
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitives) override
    {
        const std::vector<uint8_t>* stream = states.stream();
        const UINT stride = states.streamStride();
        if (!stream || stride == 0 ||
            (std::size_t(startVertex) + std::size_t(primitives) * 3) * stride > stream->size())
            return D3DERR_INVALIDCALL;
        return draw("IDirect3DDevice8::DrawPrimitive", m_renderTarget->pixels, type, primitives,
                    stream->data() + std::size_t(startVertex) * stride, stride);
    }
    HRESULT SetRenderState(DWORD state, DWORD value) override { return states.set({StateEntry::Render, state, value}); }
    HRESULT GetRenderState(DWORD state, DWORD* value) override
    {
        if (!value)
            return D3DERR_INVALIDCALL;
        *value = states.renderState(state);
        return S_OK;
    }
    HRESULT SetTextureStageState(DWORD stage, DWORD type, DWORD value) override
    {
        return states.set({StateEntry::TextureStage, stage << 16 | type, value});
    }
    HRESULT SetTransform(DWORD which, const float*) override { return states.set({StateEntry::Transform, which}); }
    HRESULT SetPixelShader(DWORD) override { return states.set({StateEntry::Shader, 1}); }
    HRESULT BeginStateBlock() override { return states.beginRecording() ? S_OK : D3DERR_INVALIDCALL; }
    HRESULT EndStateBlock(DWORD* token) override
    {
        if (const HRESULT f = fault("IDirect3DDevice8::EndStateBlock"); FAILED(f))
            return f;
        std::vector<StateEntry> recorded;
        if (!token || !states.endRecording(recorded))
            return D3DERR_INVALIDCALL;
        *token = ++m_lastToken;
        std::vector<StateEntry>& block = m_blocks[*token];
        block = std::move(recorded);
        states.addBlock(&block);
        return S_OK;
    }
    HRESULT CaptureStateBlock(DWORD token) override
    {
        const auto it = m_blocks.find(token);
        if (it == m_blocks.end())
            return D3DERR_INVALIDCALL;
        for (StateEntry& e : it->second)
            states.read(e);
        return S_OK;
    }
    HRESULT ApplyStateBlock(DWORD token) override
    {
        const auto it = m_blocks.find(token);
        if (it == m_blocks.end())
            return D3DERR_INVALIDCALL;
        for (const StateEntry& e : it->second)
            states.write(e);
        return S_OK;
    }
    HRESULT DeleteStateBlock(DWORD token) override
    {
        const auto it = m_blocks.find(token);
        if (it == m_blocks.end())
            return D3DERR_INVALIDCALL;
        states.removeBlock(&it->second);
        m_blocks.erase(it);
        return S_OK;
    }

private:
    static Surface8* ours(IDirect3DSurface8* surface) { return static_cast<Surface8*>(surface); }
    void resetTargets()
    {
        m_renderTarget = &m_backBuffer;
        viewWhole(m_backBuffer.pixels);
    }
    HRESULT make(const char* step, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, DWORD usage,
                 D3DMULTISAMPLE_TYPE multiSample, bool lockable, IDirect3DSurface8** surface)
    {
        if (const HRESULT f = fault(step); FAILED(f))
            return f;
        if (!surface)
            return D3DERR_INVALIDCALL;
        *surface = nullptr;
        Surface8* made = nullptr;
        const HRESULT result = legacy::makeSurface(this, width, height, format, pool, usage, multiSample, lockable, &made);
        *surface = made;
        return result;
    }

    D3DDEVICE_CREATION_PARAMETERS8 m_creation;
    D3DPRESENT_PARAMETERS8 m_present;
    Surface8 m_backBuffer;
    Surface8* m_renderTarget = nullptr;
    std::map<DWORD, std::vector<StateEntry>> m_blocks;
    DWORD m_lastToken = 0;
};

HRESULT Texture8::GetDevice(IDirect3DDevice8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    device->hold();
    *out = static_cast<Device8*>(device);
    return S_OK;
}

HRESULT Surface8::GetDevice(IDirect3DDevice8** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    device->hold();
    *out = static_cast<Device8*>(device);
    return S_OK;
}

Device8* ours(IDirect3DDevice8* device) { return static_cast<Device8*>(device); }

} // namespace

namespace d3d8_sim {

bool lastPresented(IDirect3DDevice8* device, ShownPicture& shown) { return device && ours(device)->shown(shown); }
int presentCount(IDirect3DDevice8* device) { return device ? ours(device)->presents() : 0; }
ULONG deviceReferences(IDirect3DDevice8* device) { return device ? ours(device)->references() : 0; }
int liveDefaultPoolObjects(IDirect3DDevice8* device) { return device ? ours(device)->liveDefaultPoolObjects() : 0; }

} // namespace d3d8_sim

} // namespace d3d

extern "C" __attribute__((visibility("default"))) d3d::IDirect3D8* Direct3DCreate8(d3d::UINT sdkVersion)
{
    if (d3d::FAILED(d3d::injectedFault("Direct3DCreate8")) || sdkVersion != d3d::D3D_SDK_VERSION_8)
        return nullptr;
    return new d3d::legacy::Direct3D<d3d::IDirect3D8, d3d::Device8, d3d::D3DPRESENT_PARAMETERS8, d3d::IDirect3DDevice8>(
        "IDirect3D8::CreateDevice");
}
