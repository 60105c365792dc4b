#pragma once
// The simulated DXGI: pixel formats, the factory and its adapters. CreateDXGIFactory is the
// entry point of "dxgi.dll" (see common/Modules.h).
#include "platform/d3d/common/Com.h"

#include <string>
#include <vector>

namespace d3d {

enum DXGI_FORMAT : UINT {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R32G32B32_FLOAT = 6,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_D16_UNORM = 55,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
};

struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

constexpr HRESULT DXGI_ERROR_INVALID_CALL = hr(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = hr(0x887A0002u);

using WCHAR = char16_t;

struct DXGI_ADAPTER_DESC {
    WCHAR Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    SIZE_T DedicatedVideoMemory;
    SIZE_T DedicatedSystemMemory;
    SIZE_T SharedSystemMemory;
};

class IDXGIObject : public IUnknown {};

class IDXGIAdapter : public IDXGIObject {
public:
    virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) = 0;
};

class IDXGIFactory : public IDXGIObject {
public:
    // DXGI_ERROR_NOT_FOUND past the last adapter.
    virtual HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) = 0;
};

inline constexpr IID IID_IDXGIFactory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};

using PFN_CREATE_DXGI_FACTORY = HRESULT (*)(REFIID riid, void** factory);
HRESULT CreateDXGIFactory(REFIID riid, void** factory);

// Bytes per pixel of a texture format, 0 for formats textures cannot have here.
int formatBytes(DXGI_FORMAT format);

namespace dxgi_sim {
// The adapters a factory lists (by description); one simulated adapter unless a test says
// otherwise.
void setAdapters(std::vector<std::string> descriptions);
std::vector<std::string> adapters();
} // namespace dxgi_sim

} // namespace d3d
