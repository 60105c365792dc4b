#pragma once
// The simulated Direct3D 8 ("d3d8.dll", a shared library of its own): Direct3DCreate8, the
// device with its back buffer, image surfaces in system memory, CopyRects between surfaces,
// render targets, pre-transformed drawing and presentation into the window's picture. Counts,
// Reset's refusal and failures on demand are as in the Direct3D 9 library (d3d9/D3d9.h); the
// steps are named "IDirect3DDevice8::<method>".
#include "platform/d3d/d3d9/D3dTypes.h"

namespace d3d {

struct D3DSURFACE_DESC8 {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    UINT Width;
    UINT Height;
};

struct D3DPRESENT_PARAMETERS8 {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};

using D3DDEVICE_CREATION_PARAMETERS8 = D3DDEVICE_CREATION_PARAMETERS;

class IDirect3DDevice8;

using IDirect3DSurface8 = IDirect3DSurfaceOf<IDirect3DDevice8, D3DSURFACE_DESC8>;
using IDirect3DTexture8 = IDirect3DTextureOf<IDirect3DDevice8>;
using IDirect3DVertexBuffer8 = IDirect3DBufferOf<BufferInterface::Vertex8>;

// Texture stage states of Direct3D 8 that choose the filter (D3DTSS_MINFILTER
// D3DTEXF_LINEAR filters linearly, otherwise textures are point sampled).
constexpr DWORD D3DTSS_ADDRESSU = 13;
constexpr DWORD D3DTSS_ADDRESSV = 14;
constexpr DWORD D3DTSS_MAGFILTER = 16;
constexpr DWORD D3DTSS_MINFILTER = 17;
constexpr DWORD D3DTSS_MIPFILTER = 18;

class IDirect3DDevice8 : public IUnknown {
public:
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS8* parameters) = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS8* parameters) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const RGNDATA* dirty) = 0;
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) = 0;
    virtual HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                       BOOL lockable, IDirect3DSurface8** surface) = 0;
    // A lockable surface in system memory.
    virtual HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) = 0;
    // Copies each rectangle of source (the whole surface when rects is null) to the point of
    // the same index in dest (its own place when points is null); both of one format.
    virtual HRESULT CopyRects(IDirect3DSurface8* source, const RECT* rects, UINT count, IDirect3DSurface8* dest,
                              const POINT* points) = 0;
    virtual HRESULT SetRenderTarget(IDirect3DSurface8* renderTarget, IDirect3DSurface8* depthStencil) = 0;
    virtual HRESULT GetRenderTarget(IDirect3DSurface8** surface) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT* viewport) = 0;
    // Direct3D 8 names the vertex format by its vertex shader handle.
    virtual HRESULT SetVertexShader(DWORD fvf) = 0;
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitives, const void* vertices, UINT stride) = 0;
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture8** texture) = 0;
    virtual HRESULT UpdateTexture(IDirect3DTexture8* source, IDirect3DTexture8* dest) = 0;
    virtual HRESULT CreateVertexBuffer(UINT bytes, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** buffer) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) = 0;
    // Pre-transformed triangles from stream 0, from startVertex on.
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitives) = 0;
    virtual HRESULT SetRenderState(DWORD state, DWORD value) = 0;
    virtual HRESULT GetRenderState(DWORD state, DWORD* value) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, DWORD type, DWORD value) = 0;
    virtual HRESULT SetTransform(DWORD which, const float* matrix) = 0;
    virtual HRESULT SetPixelShader(DWORD shader) = 0;
    // State blocks are named by tokens and hold no reference on the device.
    virtual HRESULT BeginStateBlock() = 0;
    virtual HRESULT EndStateBlock(DWORD* token) = 0;
    virtual HRESULT CaptureStateBlock(DWORD token) = 0;
    virtual HRESULT ApplyStateBlock(DWORD token) = 0;
    virtual HRESULT DeleteStateBlock(DWORD token) = 0;
};

class IDirect3D8 : public IUnknown {
public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS8* parameters, IDirect3DDevice8** device) = 0;
};

} // namespace d3d

extern "C" d3d::IDirect3D8* Direct3DCreate8(d3d::UINT sdkVersion);

namespace d3d::d3d8_sim {
// The picture of the device's last Present (false before the first) and the frames presented.
bool lastPresented(IDirect3DDevice8* device, ShownPicture& shown);
int presentCount(IDirect3DDevice8* device);
ULONG deviceReferences(IDirect3DDevice8* device);
int liveDefaultPoolObjects(IDirect3DDevice8* device);
} // namespace d3d::d3d8_sim
