#include "platform/d3d/common/Modules.h"

#include "platform/d3d/common/Faults.h"
#include "platform/d3d/d3d10/D3d10.h"
#include "platform/d3d/d3d11/D3d11.h"
#include "platform/d3d/dxgi/Dxgi.h"

#include <atomic>
#include <cstring>
#include <string>

namespace d3d {

struct Entry {
    const char* name;
    void* address;
};

struct Module {
    const char* name;
    const Entry* entries;
    int count;
};

namespace {

std::atomic<int> g_loaded{0};

template <class F> void* address(F f) { return reinterpret_cast<void*>(f); }

const Entry kDxgi[] = {{"CreateDXGIFactory", address(&CreateDXGIFactory)}};
const Entry kD3d10[] = {{"D3D10CreateDevice", address(&D3D10CreateDevice)},
                        {"D3D10CompileEffectFromMemory", address(&D3D10CompileEffectFromMemory)},
                        {"D3D10CreateEffectFromMemory", address(&D3D10CreateEffectFromMemory)},
                        {"D3D10CreateDeviceAndSwapChain", address(&D3D10CreateDeviceAndSwapChain)}};
const Entry kD3d11[] = {{"D3D11CreateDevice", address(&D3D11CreateDevice)},
                        {"D3D11CreateDeviceAndSwapChain", address(&D3D11CreateDeviceAndSwapChain)}};

Module kModules[] = {{"dxgi.dll", kDxgi, 1}, {"d3d10.dll", kD3d10, 4}, {"d3d11.dll", kD3d11, 2}};

bool sameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if ((*a | 0x20) != (*b | 0x20))
            return false;
    return *a == *b;
}

} // namespace

Module* LoadLibrary(const char* name)
{
    if (!name || FAILED(injectedFault(std::string("LoadLibrary ") + name)))
        return nullptr;
    for (Module& m : kModules)
        if (sameName(m.name, name)) {
            g_loaded.fetch_add(1);
            return &m;
        }
    return nullptr;
}

void* GetProcAddress(Module* module, const char* name)
{
    if (!module || !name || FAILED(injectedFault(std::string("GetProcAddress ") + name)))
        return nullptr;
    for (int i = 0; i < module->count; ++i)
        if (std::strcmp(module->entries[i].name, name) == 0)
            return module->entries[i].address;
    return nullptr;
}

void FreeLibrary(Module* module)
{
    if (module)
        g_loaded.fetch_sub(1);
}

int loadedModules() { return g_loaded.load(); }

} // namespace d3d
