#pragma once
// What the simulated Direct3D 8 and 9 share: rectangles, the surface formats and pools, the
// creation parameters, the surface, texture and buffer interfaces, and the result codes of both
// libraries. Their interfaces derive from IUnknown.
#include "platform/d3d/common/Com.h"

#include <cstdint>

namespace d3d {

using DWORD = std::uint32_t;
using LONG = std::int32_t;
using INT = std::int32_t;

struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};
struct RGNDATA;

enum D3DFORMAT : std::int32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_INDEX16 = 101,
};

enum D3DPOOL : std::int32_t {
    D3DPOOL_DEFAULT = 0,
    D3DPOOL_MANAGED = 1,
    D3DPOOL_SYSTEMMEM = 2,
    D3DPOOL_SCRATCH = 3,
};

enum D3DRESOURCETYPE : std::int32_t { D3DRTYPE_SURFACE = 1, D3DRTYPE_TEXTURE = 3, D3DRTYPE_VERTEXBUFFER = 6 };

enum D3DMULTISAMPLE_TYPE : std::int32_t { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_2_SAMPLES = 2, D3DMULTISAMPLE_4_SAMPLES = 4 };

enum D3DBACKBUFFER_TYPE : std::int32_t { D3DBACKBUFFER_TYPE_MONO = 0 };

enum D3DDEVTYPE : std::int32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2 };

enum D3DSWAPEFFECT : std::int32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };

enum D3DTEXTUREFILTERTYPE : std::int32_t { D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2 };

enum D3DPRIMITIVETYPE : std::int32_t { D3DPT_TRIANGLELIST = 4, D3DPT_TRIANGLESTRIP = 5 };

constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DLOCK_READONLY = 0x10;
constexpr DWORD D3DLOCK_DONOTWAIT = 0x4000;
constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3D_SDK_VERSION_9 = 32;
constexpr DWORD D3D_SDK_VERSION_8 = 220;

// Flexible vertex formats: pre-transformed positions (x, y, z, 1/w), a diffuse colour, and
// texture coordinates.
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_TEX1 = 0x100;

using D3DCOLOR = std::uint32_t; // 0xAARRGGBB

// Render states of both libraries (the same numbers in each).
constexpr DWORD D3DRS_ZENABLE = 7;
constexpr DWORD D3DRS_ALPHATESTENABLE = 15;
constexpr DWORD D3DRS_SRCBLEND = 19;
constexpr DWORD D3DRS_DESTBLEND = 20;
constexpr DWORD D3DRS_CULLMODE = 22;
constexpr DWORD D3DRS_ALPHABLENDENABLE = 27;
constexpr DWORD D3DRS_STENCILENABLE = 52;
constexpr DWORD D3DRS_LIGHTING = 137;
constexpr DWORD D3DRS_BLENDOP = 171;
constexpr DWORD D3DBLEND_SRCALPHA = 5;
constexpr DWORD D3DBLEND_INVSRCALPHA = 6;
constexpr DWORD D3DBLENDOP_ADD = 1;
constexpr DWORD D3DCULL_NONE = 1;


struct D3DLOCKED_RECT {
    INT Pitch;
    void* pBits;
};

struct D3DVIEWPORT {
    DWORD X, Y, Width, Height;
    float MinZ, MaxZ;
};

// A device's last presented picture, for tests that look at the screen.
struct ShownPicture {
    int width, height, pitch;
    D3DFORMAT format;
    const std::uint8_t* pixels;
};

constexpr HRESULT D3DERR_WASSTILLDRAWING = hr(0x8876021Cu);
constexpr HRESULT D3DERR_DEVICELOST = hr(0x88760868u);
constexpr HRESULT D3DERR_INVALIDCALL = hr(0x8876086Cu);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = hr(0x8876017Cu);

// What a device was made with (both libraries' GetCreationParameters).
struct D3DDEVICE_CREATION_PARAMETERS {
    UINT AdapterOrdinal;
    D3DDEVTYPE DeviceType;
    HWND hFocusWindow;
    DWORD BehaviorFlags;
};

// The surface, texture and buffer interfaces, alike in both libraries but for the device (and
// surface description) they name; each library names its own (IDirect3DSurface9 and so on).
template <class Device, class Desc> class IDirect3DSurfaceOf : public IUnknown {
public:
    virtual HRESULT GetDevice(Device** device) = 0;
    virtual HRESULT GetDesc(Desc* desc) = 0;
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

// One level: level 0; D3DPOOL_DEFAULT textures are filled with UpdateTexture.
template <class Device> class IDirect3DTextureOf : public IUnknown {
public:
    virtual HRESULT GetDevice(Device** device) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

// Which buffer interface of which library: each is a type of its own.
enum class BufferInterface { Vertex8, Vertex9, Index9 };

template <BufferInterface> class IDirect3DBufferOf : public IUnknown {
public:
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

// Bytes per pixel of a surface format, 0 for formats surfaces cannot have here.
int surfaceFormatBytes(D3DFORMAT format);

} // namespace d3d
