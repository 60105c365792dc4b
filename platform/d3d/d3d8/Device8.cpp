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

class Device8 final : public IDirect3DDevice8,
                      public legacy::DeviceBase<Surface8, Texture8, D3DDEVICE_CREATION_PARAMETERS8, D3DPRESENT_PARAMETERS8> {
public:
    using DeviceBase::DeviceBase;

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
        return creationParameters("IDirect3DDevice8::GetCreationParameters", parameters);
    }
    HRESULT Reset(D3DPRESENT_PARAMETERS8* parameters) override
    {
        if (const HRESULT f = fault("IDirect3DDevice8::Reset"); FAILED(f))
            return f;
        return reset(parameters);
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override
    {
        return present("IDirect3DDevice8::Present");
    }
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override
    {
        return handOutBackBuffer("IDirect3DDevice8::GetBackBuffer", index, type, surface);
    }
    HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                               BOOL lockable, IDirect3DSurface8** surface) override
    {
        return legacy::makeSurface<Surface8>("IDirect3DDevice8::CreateRenderTarget", this, width, height, format,
                                             D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, multiSample, lockable != 0,
                                             surface);
    }
    HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override
    {
        return legacy::makeSurface<Surface8>("IDirect3DDevice8::CreateImageSurface", this, width, height, format,
                                             D3DPOOL_SYSTEMMEM, 0, D3DMULTISAMPLE_NONE, true, surface);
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
        // A null target keeps the current one.
        return renderTarget ? useRenderTarget(ours(renderTarget)) : S_OK;
    }
    HRESULT GetRenderTarget(IDirect3DSurface8** surface) override { return handOutRenderTarget(surface); }
    HRESULT BeginScene() override { return beginScene("IDirect3DDevice8::BeginScene"); }
    HRESULT EndScene() override { return endScene(); }
    HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float, DWORD) override
    {
        return clearTarget(count, rects, flags, colour);
    }
    HRESULT SetViewport(const D3DVIEWPORT* viewport) override { return setViewport(viewport); }
    HRESULT GetViewport(D3DVIEWPORT* viewport) override { return getViewport(viewport); }
    HRESULT SetVertexShader(DWORD fvf) override { return states.set({StateEntry::Fvf, 0, fvf}); }
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride) override
    {
        return drawToTarget("IDirect3DDevice8::DrawPrimitiveUP", type, primitives, vertices, stride);
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override
    {
        return createTexture("IDirect3DDevice8::CreateTexture", width, height, levels, format, pool, texture);
    }
    HRESULT UpdateTexture(IDirect3DTexture8* source, IDirect3DTexture8* dest) override
    {
        return updateTexture(source, dest);
    }
    HRESULT CreateVertexBuffer(UINT bytes, DWORD, DWORD, D3DPOOL pool, IDirect3DVertexBuffer8** buffer) override
    {
        return createBuffer<VertexBuffer8>("IDirect3DDevice8::CreateVertexBuffer", bytes, pool, buffer);
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override
    {
        return bindStream<VertexBuffer8>(stream, buffer, 0, stride);
    }
    HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) override { return bindTexture(stage, texture); }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitives) override
    {
        const std::vector<uint8_t>* stream = states.stream();
        const UINT stride = states.streamStride();
        if (!stream || stride == 0 ||
            (std::size_t(startVertex) + std::size_t(primitives) * 3) * stride > stream->size())
            return D3DERR_INVALIDCALL;
        return drawToTarget("IDirect3DDevice8::DrawPrimitive", type, primitives,
                            stream->data() + std::size_t(startVertex) * stride, stride);
    }
    HRESULT SetRenderState(DWORD state, DWORD value) override { return states.set({StateEntry::Render, state, value}); }
    HRESULT GetRenderState(DWORD state, DWORD* value) override { return getRenderState(state, value); }
    HRESULT SetTextureStageState(DWORD stage, DWORD type, DWORD value) override
    {
        return states.set({StateEntry::TextureStage, stage << 16 | type, value});
    }
    HRESULT SetTransform(DWORD which, const float*) override { return states.set({StateEntry::Transform, which}); }
    HRESULT SetPixelShader(DWORD) override { return states.set({StateEntry::Shader, 1}); }
    HRESULT BeginStateBlock() override { return states.beginRecording() ? S_OK : D3DERR_INVALIDCALL; }
    HRESULT EndStateBlock(DWORD* token) override
    {
        std::vector<StateEntry> recorded;
        if (const HRESULT result = endRecording("IDirect3DDevice8::EndStateBlock", token != nullptr, recorded);
            FAILED(result))
            return result;
        *token = ++m_lastToken;
        std::vector<StateEntry>& block = m_blocks[*token];
        block = std::move(recorded);
        states.addBlock(&block);
        return S_OK;
    }
    HRESULT CaptureStateBlock(DWORD token) override
    {
        std::vector<StateEntry>* found = block(token);
        if (!found)
            return D3DERR_INVALIDCALL;
        states.readAll(*found);
        return S_OK;
    }
    HRESULT ApplyStateBlock(DWORD token) override
    {
        const std::vector<StateEntry>* found = block(token);
        if (!found)
            return D3DERR_INVALIDCALL;
        states.writeAll(*found);
        return S_OK;
    }
    HRESULT DeleteStateBlock(DWORD token) override
    {
        std::vector<StateEntry>* found = block(token);
        if (!found)
            return D3DERR_INVALIDCALL;
        states.removeBlock(found);
        m_blocks.erase(token);
        return S_OK;
    }

private:
    // The block of a token EndStateBlock gave, null for any other.
    std::vector<StateEntry>* block(DWORD token)
    {
        const auto it = m_blocks.find(token);
        return it == m_blocks.end() ? nullptr : &it->second;
    }

    std::map<DWORD, std::vector<StateEntry>> m_blocks;
    DWORD m_lastToken = 0;
};

HRESULT Texture8::GetDevice(IDirect3DDevice8** out) { return legacy::handOutDevice<Device8>(device, out); }

HRESULT Surface8::GetDevice(IDirect3DDevice8** out) { return legacy::handOutDevice<Device8>(device, out); }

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
