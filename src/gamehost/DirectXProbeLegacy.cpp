// The graphics probe's Direct3D 9 and 8 parts: a device made on the probe's window through the
// library loaded by path, and the distances of the methods the agent detours from that
// library's load address.
#include "gamehost/DirectXProbe.h"
#include "gamehost/ProbeLibrary.h"

#include "ludocap/core/SharedSection.h"
#include "platform/d3d/common/LoadAddress.h"
#include "platform/d3d/d3d8/D3d8.h"
#include "platform/d3d/d3d9/D3d9.h"

#include <initializer_list>
#include <utility>

using namespace d3d;
using probe_detail::hexError;
using probe_detail::kProbeWindow;
using probe_detail::Library;

namespace {

// The desktop's format, which a windowed back buffer takes.
constexpr D3DFORMAT kDesktopFormat = D3DFMT_X8R8G8B8;

// Writes the offsets of the methods named, each relative to base; false (and nothing written)
// when one of them does not lie in the library.
bool writeOffsets(std::initializer_list<std::pair<HookOffsetSlot, std::uint32_t>> offsets)
{
    for (const auto& [slot, offset] : offsets)
        if (offset == 0)
            return false;
    for (const auto& [slot, offset] : offsets)
        sg_Dll->setHookOffset(slot, offset);
    return true;
}

// Present parameters all zero but the desktop's format, the discard swap effect and windowed.
template <class P> P windowedParameters()
{
    P parameters {};
    parameters.BackBufferFormat = kDesktopFormat;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.Windowed = 1;
    return parameters;
}

template <class T, class M> std::uint32_t offsetOf(T* object, M member, const void* base)
{
    return methodOffset(object, tableIndex(member), base);
}

} // namespace

bool DirectXProbe::testDirectX8()
{
    Library lib(libraryPath("d3d8.dll"));
    if (!lib.handle)
        return false;
    using Create8 = IDirect3D8* (*)(UINT);
    const auto create = lib.entry<Create8>("Direct3DCreate8");
    if (!create)
        return false;
    IDirect3D8* d3d = create(D3D_SDK_VERSION_8);
    if (!d3d)
        return false;
    auto parameters = windowedParameters<D3DPRESENT_PARAMETERS8>();
    IDirect3DDevice8* device = nullptr;
    if (FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, kProbeWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                                 &device)) ||
        !device) {
        d3d->Release();
        return false;
    }
    const void* base = moduleLoadAddress(lib.handle);
    const bool ok = writeOffsets({{HookD3D8Present, offsetOf(device, &IDirect3DDevice8::Present, base)},
                                  {HookD3D8Reset, offsetOf(device, &IDirect3DDevice8::Reset, base)}});
    device->Release();
    d3d->Release();
    return ok;
}

bool DirectXProbe::testDirectX9()
{
    Library lib(libraryPath("d3d9.dll"));
    if (!lib.handle) {
        dx9Error = "Can't load d3d9 library";
        return false;
    }
    using Create9 = IDirect3D9* (*)(UINT);
    const auto create = lib.entry<Create9>("Direct3DCreate9");
    if (!create) {
        dx9Error = "GetProcAddress for Direct3DCreate9 error";
        return false;
    }
    IDirect3D9* d3d = create(D3D_SDK_VERSION_9);
    if (!d3d) {
        dx9Error = "Direct3DCreate9 error";
        return false;
    }
    auto parameters = windowedParameters<D3DPRESENT_PARAMETERS>();
    IDirect3DDevice9* device = nullptr;
    HRESULT result = d3d->CreateDevice(0, D3DDEVTYPE_HAL, kProbeWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                       &parameters, &device);
    if (FAILED(result) || !device) {
        // A reference device has the same tables; the hardware's error stays for the log.
        dx9Error = hexError("CreateHardwareDevice error", result);
        device = nullptr;
        result = d3d->CreateDevice(0, D3DDEVTYPE_REF, kProbeWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                                   &device);
        if (FAILED(result) || !device) {
            dx9Error = hexError("CreateSoftwareDevice error", result);
            d3d->Release();
            return false;
        }
    }
    IDirect3DSwapChain9* chain = nullptr;
    bool ok = SUCCEEDED(device->GetSwapChain(0, &chain)) && chain;
    if (ok) {
        const void* base = moduleLoadAddress(lib.handle);
        ok = writeOffsets({{HookD3D9Present, offsetOf(device, &IDirect3DDevice9::Present, base)},
                           {HookD3D9Reset, offsetOf(device, &IDirect3DDevice9::Reset, base)},
                           {HookD3D9ShowCursor, offsetOf(device, &IDirect3DDevice9::ShowCursor, base)},
                           {HookD3D9SetCursorProperties, offsetOf(device, &IDirect3DDevice9::SetCursorProperties, base)},
                           {HookD3D9SetCursorPosition, offsetOf(device, &IDirect3DDevice9::SetCursorPosition, base)},
                           {HookD3D9SwapChainPresent, offsetOf(chain, &IDirect3DSwapChain9::Present, base)}});
        chain->Release();
    }
    device->Release();
    d3d->Release();
    return ok;
}
