#pragma once
// The simulated Direct3D 9 ("d3d9.dll", a shared library of its own): Direct3DCreate9, the
// device with its implicit swap chain and back buffer, render targets and system-memory
// surfaces, the copies a game or a capture agent makes between them (GetRenderTargetData,
// StretchRect, ColorFill), pre-transformed drawing, and presentation into the window's picture.
//
// Reference counts follow the real library: every reference to a surface or swap chain of a
// device holds one reference on the device, so the device lives while anything of it is held;
// the implicit back buffer and swap chain live with the device. Reset is refused while a
// render target or other default-pool object made by the device lives, or while the back
// buffer is still held. Every method can be made to fail on demand (common/Faults.h, step
// "IDirect3DDevice9::<method>" and so on).
#include "platform/d3d/d3d9/D3dTypes.h"

namespace d3d {

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

class IDirect3DDevice9;

using IDirect3DSurface9 = IDirect3DSurfaceOf<IDirect3DDevice9, D3DSURFACE_DESC>;
using IDirect3DTexture9 = IDirect3DTextureOf<IDirect3DDevice9>;
using IDirect3DVertexBuffer9 = IDirect3DBufferOf<BufferInterface::Vertex9>;
using IDirect3DIndexBuffer9 = IDirect3DBufferOf<BufferInterface::Index9>;

// The states recorded between BeginStateBlock and EndStateBlock: Capture takes their current
// values, Apply sets them. Each block holds a reference on its device.
class IDirect3DStateBlock9 : public IUnknown {
public:
    virtual HRESULT Capture() = 0;
    virtual HRESULT Apply() = 0;
};

class IDirect3DSwapChain9 : public IUnknown {
public:
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const RGNDATA* dirty,
                            DWORD flags) = 0;
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    virtual HRESULT GetPresentParameters(D3DPRESENT_PARAMETERS* parameters) = 0;
};

class IDirect3DDevice9 : public IUnknown {
public:
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) = 0;
    virtual BOOL ShowCursor(BOOL show) = 0;
    virtual HRESULT SetCursorProperties(UINT hotX, UINT hotY, IDirect3DSurface9* bitmap) = 0;
    virtual void SetCursorPosition(int x, int y, DWORD flags) = 0;
    virtual HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const RGNDATA* dirty) = 0;
    virtual HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                       DWORD quality, BOOL lockable, IDirect3DSurface9** surface, void* shared) = 0;
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* sourceRect, IDirect3DSurface9* dest,
                                const RECT* destRect, D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT ColorFill(IDirect3DSurface9* surface, const RECT* rect, D3DCOLOR colour) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, void* shared) = 0;
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT* viewport) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    // Pre-transformed triangles only (D3DFVF_XYZRHW), in the current render target.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride) = 0;
    // Textures of one level, A8R8G8B8 (or any surface format); D3DPOOL_SYSTEMMEM ones can be
    // locked, D3DPOOL_DEFAULT ones are filled with UpdateTexture.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, void* shared) = 0;
    virtual HRESULT UpdateTexture(IDirect3DTexture9* source, IDirect3DTexture9* dest) = 0;
    virtual HRESULT CreateVertexBuffer(UINT bytes, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, void* shared) = 0;
    virtual HRESULT CreateIndexBuffer(UINT bytes, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, void* shared) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture9* texture) = 0;
    // 16-bit indices into the vertices of stream 0, pre-transformed as DrawPrimitiveUP's.
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT vertices,
                                         UINT startIndex, UINT primitives) = 0;
    // Of the render states, D3DRS_ALPHABLENDENABLE with D3DBLEND_SRCALPHA / D3DBLEND_INVSRCALPHA
    // blends; the others are kept (and recorded in state blocks) but draw as they are.
    virtual HRESULT SetRenderState(DWORD state, DWORD value) = 0;
    virtual HRESULT GetRenderState(DWORD state, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, DWORD type, DWORD value) = 0;
    // D3DSAMP_MINFILTER D3DTEXF_LINEAR filters linearly, otherwise textures are point sampled.
    virtual HRESULT SetSamplerState(DWORD sampler, DWORD type, DWORD value) = 0;
    virtual HRESULT SetTransform(DWORD which, const float* matrix) = 0;
    virtual HRESULT SetVertexShader(void* shader) = 0;
    virtual HRESULT SetPixelShader(void* shader) = 0;
    virtual HRESULT BeginStateBlock() = 0;
    virtual HRESULT EndStateBlock(IDirect3DStateBlock9** block) = 0;
};

constexpr DWORD D3DSAMP_MINFILTER = 6;
constexpr DWORD D3DSAMP_MAGFILTER = 5;


class IDirect3D9 : public IUnknown {
public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device) = 0;
};

} // namespace d3d

extern "C" d3d::IDirect3D9* Direct3DCreate9(d3d::UINT sdkVersion);

namespace d3d::d3d9_sim {
// What the device showed in its window at its last Present (null before the first), and how
// many frames it presented; for tests that look at the screen.
bool lastPresented(IDirect3DDevice9* device, ShownPicture& shown);
int presentCount(IDirect3DDevice9* device);
// The device's reference count, read without changing it.
ULONG deviceReferences(IDirect3DDevice9* device);
// Default-pool objects the device made that still live.
int liveDefaultPoolObjects(IDirect3DDevice9* device);
} // namespace d3d::d3d9_sim
