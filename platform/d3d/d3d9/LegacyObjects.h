#pragma once
// What the simulated Direct3D 8 and 9 objects share: the device's count, which every reference
// to it or to one of its objects holds, its default-pool bookkeeping, and the surface whose
// references hold the device (a created surface lives while referenced, the implicit back
// buffer as long as its device).
#include "platform/d3d/common/Faults.h"
#include "platform/d3d/d3d9/Pixels.h"

#include <utility>
#include <vector>

namespace d3d::legacy {

// One state a device keeps (or a state block records): what it is and its value.
struct StateEntry {
    enum Kind { Render, Sampler, TextureStage, Texture, Stream, Indices, Fvf, Transform, Shader } kind;
    DWORD index;
    DWORD value = 0;
    const void* object = nullptr;            // the bound texture or buffer
    const PixelStore* pixels = nullptr;      // a texture's pixels
    const std::vector<uint8_t>* bytes = nullptr; // a buffer's bytes
    UINT offset = 0, stride = 0;
    bool operator==(const StateEntry& other) const { return kind == other.kind && index == other.index; }
};

// The drawing states of a device: render states, the filter, the texture, the vertex stream,
// the indices and the vertex format. While a block is recorded the states set go into it and
// not to the device; a block's Capture reads the current values, its Apply sets them.
class DrawState {
public:
    static constexpr DWORD kMinFilterSampler = 6;  // Direct3D 9 sampler state
    static constexpr DWORD kMinFilterStage = 17;   // Direct3D 8 texture stage state, stage 0

    HRESULT set(const StateEntry& entry);
    void read(StateEntry& entry) const;
    void write(const StateEntry& entry);
    // A block's Capture and Apply: every state it holds read from the device or set on it.
    void readAll(std::vector<StateEntry>& block) const
    {
        for (StateEntry& e : block)
            read(e);
    }
    void writeAll(const std::vector<StateEntry>& block)
    {
        for (const StateEntry& e : block)
            write(e);
    }
    bool beginRecording();
    // The states recorded since beginRecording; false when none was begun.
    bool endRecording(std::vector<StateEntry>& recorded);
    // An object that goes is bound nowhere, in the device or in a block.
    void forget(const void* object);
    void addBlock(std::vector<StateEntry>* block) { m_blocks.push_back(block); }
    void removeBlock(std::vector<StateEntry>* block);

    DWORD renderState(DWORD state) const;
    // Source-alpha blending is on (D3DRS_ALPHABLENDENABLE with SRCALPHA / INVSRCALPHA).
    bool blending() const;
    bool linear() const { return m_minFilter == D3DTEXF_LINEAR; }
    DWORD fvf() const { return m_fvf; }
    const PixelStore* texture() const { return m_texture; }
    const std::vector<uint8_t>* stream() const { return m_stream; }
    UINT streamOffset() const { return m_streamOffset; }
    UINT streamStride() const { return m_streamStride; }
    const std::vector<uint8_t>* indices() const { return m_indices; }

private:
    std::vector<std::pair<DWORD, DWORD>> m_renderStates;
    DWORD m_minFilter = D3DTEXF_POINT;
    DWORD m_fvf = 0;
    const void* m_textureObject = nullptr;
    const PixelStore* m_texture = nullptr;
    const void* m_streamObject = nullptr;
    const std::vector<uint8_t>* m_stream = nullptr;
    UINT m_streamOffset = 0, m_streamStride = 0;
    const void* m_indicesObject = nullptr;
    const std::vector<uint8_t>* m_indices = nullptr;
    bool m_recording = false;
    std::vector<StateEntry> m_recorded;
    std::vector<std::vector<StateEntry>*> m_blocks;
};

class DeviceCore {
public:
    DeviceCore() { countObject(1); }
    virtual ~DeviceCore() { countObject(-1); }
    DeviceCore(const DeviceCore&) = delete;
    DeviceCore& operator=(const DeviceCore&) = delete;

    ULONG hold() { return ++m_refs; }
    ULONG drop()
    {
        const ULONG left = --m_refs;
        if (left == 0)
            delete this;
        return left;
    }
    ULONG references() const { return m_refs; }
    int liveDefaultPoolObjects() const { return m_liveDefault; }
    void madeDefaultPoolObject(int delta) { m_liveDefault += delta; }
    // An object that goes is bound nowhere any more (a render target leaves the back buffer
    // bound in its place).
    virtual void forgetRenderTarget(const void* object) = 0;

    // The drawing both devices do into their current render target.
    HRESULT beginScene(const char* step)
    {
        if (const HRESULT f = injectedFault(step); FAILED(f))
            return f;
        if (m_inScene)
            return D3DERR_INVALIDCALL;
        m_inScene = true;
        return S_OK;
    }
    HRESULT endScene()
    {
        if (!m_inScene)
            return D3DERR_INVALIDCALL;
        m_inScene = false;
        return S_OK;
    }
    bool inScene() const { return m_inScene; }
    HRESULT getRenderState(DWORD state, DWORD* value) const
    {
        if (!value)
            return D3DERR_INVALIDCALL;
        *value = states.renderState(state);
        return S_OK;
    }
    // EndStateBlock's first part: the states recorded since BeginStateBlock; D3DERR_INVALIDCALL
    // without somewhere to put the block or when none was begun.
    HRESULT endRecording(const char* step, bool haveOut, std::vector<StateEntry>& recorded)
    {
        if (const HRESULT f = injectedFault(step); FAILED(f))
            return f;
        if (!haveOut || !states.endRecording(recorded))
            return D3DERR_INVALIDCALL;
        return S_OK;
    }
    HRESULT clear(PixelStore& target, DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour);
    // Triangles of pre-transformed vertices, with the states' format, texture and blending.
    HRESULT draw(const char* step, PixelStore& target, D3DPRIMITIVETYPE type, UINT primitives, const void* vertices,
                 UINT stride);
    HRESULT setViewport(const D3DVIEWPORT* viewport);
    HRESULT getViewport(D3DVIEWPORT* viewport) const;
    void viewWhole(const PixelStore& target) { m_viewport = {0, 0, DWORD(target.width), DWORD(target.height), 0.0f, 1.0f}; }
    // The back buffer goes to the window.
    HRESULT show(const char* step, const PixelStore& backBuffer);
    bool shown(ShownPicture& picture) const;
    int presents() const { return m_presents; }

private:
    ULONG m_refs = 1;
    int m_liveDefault = 0;
public:
    DrawState states;

private:
    D3DVIEWPORT m_viewport {};
    bool m_inScene = false;
    PixelStore m_front;
    int m_presents = 0;
};

// Locks rect of pixels (the whole when null) once at a time.
inline HRESULT lockPixels(PixelStore& pixels, bool& locked, const RECT* rect, D3DLOCKED_RECT* out)
{
    const RECT r = rect ? *rect : pixels.whole();
    if (!out || locked || !pixels.contains(r))
        return D3DERR_INVALIDCALL;
    out->Pitch = pixels.pitch;
    out->pBits = pixels.row(r.top) + r.left * pixels.bytesPerPixel;
    locked = true;
    return S_OK;
}

// An object of a device: lives while referenced (the implicit ones as long as the device),
// every reference from outside holding one on the device.
template <class Interface> class Resource : public Interface {
public:
    Resource(DeviceCore* owner, bool isImplicit, D3DPOOL resourcePool)
        : device(owner), implicit(isImplicit), pool(resourcePool)
    {
        countObject(1);
    }
    virtual ~Resource() { countObject(-1); }

    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override
    {
        if (refs++ == 0)
            device->hold();
        return refs;
    }
    ULONG Release() override
    {
        if (refs == 0)
            return 0;
        if (--refs > 0)
            return refs;
        DeviceCore* owner = device;
        if (!implicit) {
            owner->forgetRenderTarget(this);
            if (pool == D3DPOOL_DEFAULT)
                owner->madeDefaultPoolObject(-1);
            delete this;
        }
        owner->drop();
        return 0;
    }

    DeviceCore* device;
    const bool implicit;
    const D3DPOOL pool;
    ULONG refs = 0;
};

template <class Interface> class Surface : public Resource<Interface> {
public:
    Surface(DeviceCore* owner, bool isImplicit, D3DPOOL surfacePool, DWORD surfaceUsage,
            D3DMULTISAMPLE_TYPE samples, bool canLock)
        : Resource<Interface>(owner, isImplicit, surfacePool), usage(surfaceUsage), multiSample(samples),
          lockable(canLock)
    {
    }
    // LockRect of both interfaces; step names the method for failures on demand.
    HRESULT lock(const char* step, D3DLOCKED_RECT* locked, const RECT* rect)
    {
        if (const HRESULT f = injectedFault(step); FAILED(f))
            return f;
        if (!lockable || multiSample != D3DMULTISAMPLE_NONE)
            return D3DERR_INVALIDCALL;
        return lockPixels(pixels, m_locked, rect, locked);
    }
    HRESULT UnlockRect() override
    {
        if (!m_locked)
            return D3DERR_INVALIDCALL;
        m_locked = false;
        return S_OK;
    }

    const DWORD usage;
    const D3DMULTISAMPLE_TYPE multiSample;
    const bool lockable;
    PixelStore pixels;

private:
    bool m_locked = false;
};

// A texture of one level; D3DPOOL_DEFAULT ones are filled with UpdateTexture, the others locked.
template <class Interface> class Texture : public Resource<Interface> {
public:
    Texture(DeviceCore* owner, D3DPOOL texturePool, const char* lockStep)
        : Resource<Interface>(owner, false, texturePool), m_lockStep(lockStep)
    {
    }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override
    {
        if (const HRESULT f = injectedFault(m_lockStep); FAILED(f))
            return f;
        if (level != 0 || this->pool == D3DPOOL_DEFAULT)
            return D3DERR_INVALIDCALL;
        return lockPixels(pixels, m_locked, rect, locked);
    }
    HRESULT UnlockRect(UINT level) override
    {
        if (level != 0 || !m_locked)
            return D3DERR_INVALIDCALL;
        m_locked = false;
        return S_OK;
    }
    PixelStore pixels;

private:
    const char* m_lockStep;
    bool m_locked = false;
};

// The bytes of a vertex or index buffer.
template <class Interface> class Buffer : public Resource<Interface> {
public:
    Buffer(DeviceCore* owner, D3DPOOL bufferPool, UINT size, const char* lockStep)
        : Resource<Interface>(owner, false, bufferPool), bytes(size, 0), m_lockStep(lockStep)
    {
    }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD) override
    {
        if (const HRESULT f = injectedFault(m_lockStep); FAILED(f))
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
    const char* m_lockStep;
    bool m_locked = false;
};

// Makes a surface that the caller holds one reference on; D3DERR_INVALIDCALL for a size or
// format surfaces cannot have. step names the device's method for failures on demand.
template <class S, class Out>
HRESULT makeSurface(const char* step, DeviceCore* device, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                    DWORD usage, D3DMULTISAMPLE_TYPE multiSample, bool lockable, Out** out)
{
    if (const HRESULT f = injectedFault(step); FAILED(f))
        return f;
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    auto* surface = new S(device, false, pool, usage, multiSample, lockable);
    if (!surface->pixels.allocate(int(width), int(height), format)) {
        delete surface; // holds nothing yet
        return D3DERR_INVALIDCALL;
    }
    surface->AddRef();
    if (pool == D3DPOOL_DEFAULT)
        device->madeDefaultPoolObject(1);
    *out = surface;
    return S_OK;
}

// Hands out an object just made, the caller holding one reference on it.
template <class Made, class Out> HRESULT adopt(DeviceCore* device, Made* made, D3DPOOL pool, Out** out)
{
    made->AddRef();
    if (pool == D3DPOOL_DEFAULT)
        device->madeDefaultPoolObject(1);
    *out = made;
    return S_OK;
}

// Fills in what a game may leave out of its presentation parameters: the device window (the
// focus window), the size (given) and the format (X8R8G8B8). False without a window or for a
// format back buffers cannot have.
template <class P> bool completePresentParameters(P& p, HWND focusWindow, UINT width = 640, UINT height = 480)
{
    if (p.hDeviceWindow == 0)
        p.hDeviceWindow = focusWindow;
    if (p.BackBufferWidth == 0)
        p.BackBufferWidth = width;
    if (p.BackBufferHeight == 0)
        p.BackBufferHeight = height;
    if (p.BackBufferFormat == D3DFMT_UNKNOWN)
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
    return p.hDeviceWindow != 0 && surfaceFormatBytes(p.BackBufferFormat) != 0;
}

// A device's Reset: refused while anything of video memory lives (a default-pool object, a
// reference to the back buffer) or a scene is open; the back buffer is made anew.
template <class P, class S> HRESULT resetDevice(const DeviceCore& device, P& current, P* given, S& backBuffer)
{
    if (!given || device.liveDefaultPoolObjects() > 0 || backBuffer.refs > 0 || device.inScene())
        return D3DERR_INVALIDCALL;
    P next = *given;
    PixelStore pixels;
    if (!completePresentParameters(next, current.hDeviceWindow, current.BackBufferWidth, current.BackBufferHeight) ||
        !pixels.allocate(int(next.BackBufferWidth), int(next.BackBufferHeight), next.BackBufferFormat))
        return D3DERR_INVALIDCALL;
    backBuffer.pixels = std::move(pixels);
    current = next;
    *given = next;
    return S_OK;
}

// GetDevice of a device's objects: a new reference to the device that made them.
template <class Device, class DeviceInterface> HRESULT handOutDevice(DeviceCore* device, DeviceInterface** out)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    device->hold();
    *out = static_cast<Device*>(device);
    return S_OK;
}

// What a device of either library keeps alike: the parameters it was made with, its implicit
// back buffer (surface S), its current render target, and the work of the methods that do the
// same in both (texture T). Each library's device keeps its own methods, which name their
// steps for failures on demand and call these.
template <class S, class T, class Creation, class Present> class DeviceBase : public DeviceCore {
public:
    DeviceBase(const Creation& creation, const Present& present)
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
    S& backBuffer() { return m_backBuffer; }
    const Present& presentParameters() const { return m_present; }

    // A new reference to the back buffer (index 0, mono).
    template <class Out> HRESULT handOutBackBuffer(const char* step, UINT index, D3DBACKBUFFER_TYPE type, Out** surface)
    {
        if (const HRESULT f = injectedFault(step); FAILED(f))
            return f;
        if (!surface || index != 0 || type != D3DBACKBUFFER_TYPE_MONO)
            return D3DERR_INVALIDCALL;
        m_backBuffer.AddRef();
        *surface = &m_backBuffer;
        return S_OK;
    }

protected:
    template <class I> static S* ours(I* surface) { return static_cast<S*>(surface); }

    HRESULT creationParameters(const char* step, Creation* parameters) const
    {
        if (const HRESULT f = injectedFault(step); FAILED(f))
            return f;
        if (!parameters)
            return D3DERR_INVALIDCALL;
        *parameters = m_creation;
        return S_OK;
    }
    HRESULT reset(Present* parameters)
    {
        const HRESULT result = resetDevice(*this, m_present, parameters, m_backBuffer);
        if (SUCCEEDED(result))
            resetTargets();
        return result;
    }
    HRESULT present(const char* step) { return show(step, m_backBuffer.pixels); }
    // Draws into target from now on; only render-target surfaces can be.
    HRESULT useRenderTarget(S* target)
    {
        if (!target || !(target->usage & D3DUSAGE_RENDERTARGET))
            return D3DERR_INVALIDCALL;
        m_renderTarget = target;
        viewWhole(target->pixels);
        return S_OK;
    }
    template <class Out> HRESULT handOutRenderTarget(Out** surface)
    {
        if (!surface)
            return D3DERR_INVALIDCALL;
        m_renderTarget->AddRef();
        *surface = m_renderTarget;
        return S_OK;
    }
    HRESULT clearTarget(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour)
    {
        return clear(m_renderTarget->pixels, count, rects, flags, colour);
    }
    HRESULT drawToTarget(const char* step, D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride)
    {
        return draw(step, m_renderTarget->pixels, type, primitives, vertices, stride);
    }
    template <class Out>
    HRESULT createTexture(const char* step, UINT width, UINT height, UINT levels, D3DFORMAT format, D3DPOOL pool,
                          Out** texture)
    {
        if (const HRESULT f = injectedFault(step); FAILED(f))
            return f;
        if (!texture || levels > 1)
            return D3DERR_INVALIDCALL;
        *texture = nullptr;
        auto* made = new T(this, pool);
        if (!made->pixels.allocate(int(width), int(height), format)) {
            delete made;
            return D3DERR_INVALIDCALL;
        }
        return adopt(this, made, pool, texture);
    }
    // A system-memory texture's pixels into a default-pool one of the same size and format.
    template <class I> static HRESULT updateTexture(I* source, I* dest)
    {
        auto* from = static_cast<T*>(source);
        auto* to = static_cast<T*>(dest);
        if (!from || !to || from->pool != D3DPOOL_SYSTEMMEM || to->pool != D3DPOOL_DEFAULT)
            return D3DERR_INVALIDCALL;
        return to->pixels.copyFrom(from->pixels, from->pixels.whole(), {0, 0}) ? S_OK : D3DERR_INVALIDCALL;
    }
    // A vertex or index buffer B of bytes; acceptable is false for a format the buffer cannot have.
    template <class B, class Out>
    HRESULT createBuffer(const char* step, UINT bytes, D3DPOOL pool, Out** buffer, bool acceptable = true)
    {
        if (const HRESULT f = injectedFault(step); FAILED(f))
            return f;
        if (!buffer || bytes == 0 || !acceptable)
            return D3DERR_INVALIDCALL;
        return adopt(this, new B(this, pool, bytes), pool, buffer);
    }
    // The vertex stream (stream 0 only) of buffer B.
    template <class B, class I> HRESULT bindStream(UINT stream, I* buffer, UINT offset, UINT stride)
    {
        if (stream != 0)
            return D3DERR_INVALIDCALL;
        StateEntry e {StateEntry::Stream, 0};
        e.object = buffer;
        e.bytes = buffer ? &static_cast<B*>(buffer)->bytes : nullptr;
        e.offset = offset;
        e.stride = stride;
        return states.set(e);
    }
    template <class I> HRESULT bindTexture(DWORD stage, I* texture)
    {
        if (stage != 0)
            return S_OK; // one stage draws here
        StateEntry e {StateEntry::Texture, 0};
        e.object = texture;
        e.pixels = texture ? &static_cast<T*>(texture)->pixels : nullptr;
        return states.set(e);
    }

    S* m_renderTarget = nullptr;

private:
    void resetTargets()
    {
        m_renderTarget = &m_backBuffer;
        viewWhole(m_backBuffer.pixels);
    }

    Creation m_creation;
    Present m_present;
    S m_backBuffer;
};

// The library's first object (IDirect3D9 or IDirect3D8): one adapter, devices on it.
template <class Interface, class Device, class Parameters, class DeviceInterface>
class Direct3D final : public RefCounted<Interface> {
public:
    explicit Direct3D(const char* createStep) : m_createStep(createStep) {}
    HRESULT QueryInterface(REFIID, void** object) override
    {
        if (object)
            *object = nullptr;
        return E_NOINTERFACE;
    }
    UINT GetAdapterCount() override { return 1; }
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE, HWND focusWindow, DWORD behaviour, Parameters* parameters,
                         DeviceInterface** device) override
    {
        if (const HRESULT f = injectedFault(m_createStep); FAILED(f))
            return f;
        if (!parameters || !device || adapter != 0)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        Parameters present = *parameters;
        // A device needs a window to show its pictures in.
        if (!completePresentParameters(present, focusWindow))
            return D3DERR_INVALIDCALL;
        *parameters = present;
        *device = new Device({adapter, D3DDEVTYPE_HAL, focusWindow, behaviour}, present);
        return S_OK;
    }

private:
    const char* m_createStep;
};

} // namespace d3d::legacy
