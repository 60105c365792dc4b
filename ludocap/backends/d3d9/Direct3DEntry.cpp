// Where a Direct3D 9 or 8 game meets the agent library (part of libludocap.so only): the
// agent's Direct3DCreate9 and Direct3DCreate8 come before the library's, hand out the
// library's own object and replace its CreateDevice entry, so that a device made for a window
// is the window event that decides the capture, as the window's creation is for a windowed
// game elsewhere. Everything ends in the library's own functions.
#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/backends/d3d8/KestruneDX8.h"
#include "ludocap/backends/d3d9/KestruneDX9.h"
#include "ludocap/hook/CodeMemory.h"
#include "platform/d3d/common/LoadAddress.h"

#include <cstring>
#include <dlfcn.h>

using namespace d3d;

namespace {

// Replaces one entry of an object's table, returning what it held (the detour already there
// keeps the function saved before).
template <class Fn> void replaceEntry(void* object, int index, Fn detour, Fn& saved)
{
    void** entry = &(*static_cast<void***>(object))[index];
    if (*entry == reinterpret_cast<void*>(detour))
        return;
    saved = reinterpret_cast<Fn>(*entry);
    void* value = reinterpret_cast<void*>(detour);
    const int protection = ludocap::pageProtection(entry);
    if (protection >= 0)
        ludocap::writeData(entry, &value, sizeof value, protection);
}

// The capture decision for the window a device was made for, once the agent works here.
void windowEvent(HWND focus, HWND window)
{
    const HWND shown = focus != 0 ? focus : window;
    if (shown != 0 && !g_Proc.exeName().empty() && !g_Proc.isActive())
        g_Proc.OnWindowEvent(EventCreate, shown);
}

using Create9 = HRESULT (*)(IDirect3D9*, UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS*, IDirect3DDevice9**);
using Create8 = HRESULT (*)(IDirect3D8*, UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS8*, IDirect3DDevice8**);
Create9 g_create9 = nullptr;
Create8 g_create8 = nullptr;

HRESULT createDevice9(IDirect3D9* self, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour,
                      D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)
{
    const HRESULT result = g_create9(self, adapter, type, focus, behaviour, parameters, device);
    if (SUCCEEDED(result) && parameters)
        windowEvent(focus, parameters->hDeviceWindow);
    return result;
}

HRESULT createDevice8(IDirect3D8* self, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour,
                      D3DPRESENT_PARAMETERS8* parameters, IDirect3DDevice8** device)
{
    const HRESULT result = g_create8(self, adapter, type, focus, behaviour, parameters, device);
    if (SUCCEEDED(result) && parameters)
        windowEvent(focus, parameters->hDeviceWindow);
    return result;
}

// After the agent's own objects, with the OpenGL entry's attach (init priority 300).
__attribute__((constructor(310))) void makeLegacyBackEnds()
{
    dx9BackEnd();
    dx8BackEnd();
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) IDirect3D9* Direct3DCreate9(UINT sdkVersion)
{
    using Fn = IDirect3D9* (*)(UINT);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "Direct3DCreate9"));
    IDirect3D9* d3d = real ? real(sdkVersion) : nullptr;
    if (d3d)
        replaceEntry(d3d, tableIndex(&IDirect3D9::CreateDevice), &createDevice9, g_create9);
    return d3d;
}

__attribute__((visibility("default"))) IDirect3D8* Direct3DCreate8(UINT sdkVersion)
{
    using Fn = IDirect3D8* (*)(UINT);
    static const Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "Direct3DCreate8"));
    IDirect3D8* d3d = real ? real(sdkVersion) : nullptr;
    if (d3d)
        replaceEntry(d3d, tableIndex(&IDirect3D8::CreateDevice), &createDevice8, g_create8);
    return d3d;
}
}
