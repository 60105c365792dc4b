#pragma once
// The simulated DXGI: pixel formats, the factory, its adapters and swap chains. CreateDXGIFactory
// is the entry point of "dxgi.dll" (see common/Modules.h; built as a shared library of that name
// too, for programs that load it themselves). The methods keep their published numbers in the
// interface tables: IDXGISwapChain::Present is method 8, ResizeBuffers 13, IDXGIFactory::
// CreateSwapChain 10. A swap chain's back buffers are made by its device (SwapChainHost below).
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
    DXGI_FORMAT_R32_UINT = 42,
    DXGI_FORMAT_D16_UNORM = 55,
    DXGI_FORMAT_R16_UINT = 57,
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

struct DXGI_RATIONAL {
    UINT Numerator;
    UINT Denominator;
};

struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    UINT ScanlineOrdering;
    UINT Scaling;
};

enum DXGI_SWAP_EFFECT : UINT { DXGI_SWAP_EFFECT_DISCARD = 0, DXGI_SWAP_EFFECT_SEQUENTIAL = 1 };
constexpr UINT DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;

struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage;
    UINT BufferCount;
    HWND OutputWindow;
    BOOL Windowed;
    DXGI_SWAP_EFFECT SwapEffect;
    UINT Flags;
};

// A windowed swap chain of one buffer for window: width x height (0: 640 x 480) of format, at
// 60 Hz, with samples samples per pixel.
inline DXGI_SWAP_CHAIN_DESC swapChainDesc(HWND window, UINT width, UINT height, DXGI_FORMAT format, UINT samples = 1)
{
    DXGI_SWAP_CHAIN_DESC d{};
    d.BufferDesc = {width, height, {60, 1}, format, 0, 0};
    d.SampleDesc = {samples, 0};
    d.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    d.BufferCount = 1;
    d.OutputWindow = window;
    d.Windowed = 1;
    return d;
}

class IDXGIObject : public IUnknown {
public:
    virtual HRESULT SetPrivateData(REFIID name, UINT size, const void* data) = 0;        // 3
    virtual HRESULT SetPrivateDataInterface(REFIID name, const IUnknown* unknown) = 0; // 4
    virtual HRESULT GetPrivateData(REFIID name, UINT* size, void* data) = 0;            // 5
    virtual HRESULT GetParent(REFIID riid, void** parent) = 0;                          // 6
};

class IDXGIDeviceSubObject : public IDXGIObject {
public:
    virtual HRESULT GetDevice(REFIID riid, void** device) = 0; // 7
};

class IDXGIOutput;

class IDXGIAdapter : public IDXGIObject {
public:
    virtual HRESULT EnumOutputs(UINT index, IDXGIOutput** output) = 0;           // 7
    virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) = 0;                          // 8
    virtual HRESULT CheckInterfaceSupport(REFIID name, std::int64_t* version) = 0; // 9
};

struct DXGI_FRAME_STATISTICS {
    UINT PresentCount;
    UINT PresentRefreshCount;
    UINT SyncRefreshCount;
    std::int64_t SyncQPCTime;
    std::int64_t SyncGPUTime;
};

class IDXGISwapChain : public IDXGIDeviceSubObject {
public:
    virtual HRESULT Present(UINT syncInterval, UINT flags) = 0;                                        // 8
    virtual HRESULT GetBuffer(UINT buffer, REFIID riid, void** surface) = 0;                           // 9
    virtual HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) = 0;                     // 10
    virtual HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) = 0;                   // 11
    virtual HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) = 0;                                           // 12
    // DXGI_ERROR_INVALID_CALL while the program still holds a reference to a back buffer.
    virtual HRESULT ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format, UINT flags) = 0; // 13
    virtual HRESULT ResizeTarget(const DXGI_MODE_DESC* mode) = 0;                                      // 14
    virtual HRESULT GetContainingOutput(IDXGIOutput** output) = 0;                                     // 15
    virtual HRESULT GetFrameStatistics(DXGI_FRAME_STATISTICS* statistics) = 0;                         // 16
    virtual HRESULT GetLastPresentCount(UINT* count) = 0;                                              // 17
};

class IDXGIFactory : public IDXGIObject {
public:
    // DXGI_ERROR_NOT_FOUND past the last adapter.
    virtual HRESULT EnumAdapters(UINT index, IDXGIAdapter** adapter) = 0;                                     // 7
    virtual HRESULT MakeWindowAssociation(HWND window, UINT flags) = 0;                                       // 8
    virtual HRESULT GetWindowAssociation(HWND* window) = 0;                                                   // 9
    // device: a Direct3D 10 or 11 device of the simulated libraries. Width or height 0: 640 x 480.
    virtual HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** chain) = 0; // 10
    virtual HRESULT CreateSoftwareAdapter(void* module, IDXGIAdapter** adapter) = 0;                          // 11
};

inline constexpr IID IID_IDXGIObject = {0xaec22fb8, 0x76f3, 0x4639, {0x9b, 0xe0, 0x28, 0xeb, 0x43, 0xa6, 0x7a, 0x2e}};
inline constexpr IID IID_IDXGIFactory = {0x7b7166ec, 0x21c7, 0x44ae, {0xb2, 0x1a, 0xc9, 0xae, 0x32, 0x1a, 0xe3, 0x69}};
inline constexpr IID IID_IDXGISwapChain = {0x310d36a0, 0xd2e7, 0x4c0a, {0xaa, 0x04, 0x6a, 0x9d, 0x23, 0xb8, 0x88, 0x6a}};

struct Surface;

// What a device of the simulated libraries does for its swap chains; a swap chain asks its
// device for it with QueryInterface(IID_SwapChainHost) (a plain pointer, no reference: valid
// while the device lives).
class SwapChainHost {
public:
    // A back buffer of the device's own texture kind (a new reference).
    virtual HRESULT CreateBackBuffer(const DXGI_MODE_DESC& mode, const DXGI_SAMPLE_DESC& samples, IUnknown** texture) = 0;
    // The pixels of a back buffer the device made.
    virtual const Surface* SurfaceOf(IUnknown* texture) = 0;

protected:
    ~SwapChainHost() = default;
};
inline constexpr IID IID_SwapChainHost = {0x5e1f0a11, 0x2c3d, 0x4b7e, {0x9a, 0x10, 0x53, 0x77, 0x61, 0x70, 0x68, 0x01}};

using PFN_CREATE_DXGI_FACTORY = HRESULT (*)(REFIID riid, void** factory);
// Entry points have C names, as a program that looks them up by name expects.
extern "C" HRESULT CreateDXGIFactory(REFIID riid, void** factory);

// Bytes per pixel of a texture format, 0 for formats textures cannot have here.
int formatBytes(DXGI_FORMAT format);

namespace dxgi_sim {
// The adapters a factory lists (by description); one simulated adapter unless a test says
// otherwise.
void setAdapters(std::vector<std::string> descriptions);
std::vector<std::string> adapters();

// What the window of the last Present showed: its R, G, B, A pixels (B8G8R8A8 reordered), its
// size, and how many Presents reached the library in all.
struct Screen {
    HWND window = 0;
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint8_t> rgba;
};
Screen lastScreen();
UINT presentCount();
} // namespace dxgi_sim

} // namespace d3d
