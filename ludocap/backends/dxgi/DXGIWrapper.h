#pragma once
// The hooks on the simulated dxgi.dll that serve the Direct3D 10 and 11 back ends: five-byte
// implants on the swap chain's Present and ResizeBuffers and on the factory's CreateSwapChain,
// placed at the offsets the studio measured (sg_Dll), and the AddRef and Release entries of the
// swap chains' interface table. The detours are exported by name (DXGI_Present and the others).
//
// Every Present reaches the game's own Present exactly once, whether its device is a Direct3D 10
// one, a Direct3D 11 one or neither. A swap chain's end is told by the real Release answering 0,
// never guessed from a count: the back end's objects go when the swap chain it captures goes.
#include "ludocap/agent/KestruneGraphX.h"
#include "ludocap/hook/HookJump.h"
#include "platform/d3d/dxgi/Dxgi.h"

#include <cstdint>
#include <mutex>
#include <unordered_map>

class DXGIWrapper : public CDllFile {
public:
    static constexpr const char* kName = "dxgi.dll";

    void FreeDll() override;
    const char* GetDllName() const { return kName; }

    // Plants the three implants; false without a module, when planted already, when an offset
    // is missing (logging "No info on" the first missing one), or when an implant cannot be
    // planted (the others are taken out again).
    bool HookFunctions();
    // The table entries back and the implants out; the hooked flag is cleared in every case.
    void UnhookFunctions();
    // Patches AddRef and Release in the swap chain's interface table (shared by every swap
    // chain of the library). False when an entry cannot be written.
    bool HookSwapChainRefCount(d3d::IDXGISwapChain* swapChain);

    bool hooked() const { return m_hooked; }
    bool refCountHooked() const { return m_addRefEntry != nullptr; }
    // The count the last AddRef or Release through the table gave for that swap chain (0 when
    // none went through the detours, or the swap chain is gone).
    uint32_t lastRefCount(const void* swapChain) const;
    // Presents that went through the detour since the module was taken.
    int presentsSeen() const { return m_presents; }

    // What the detours do (public so the detours, which are plain functions, reach it).
    d3d::HRESULT present(d3d::IDXGISwapChain* swapChain, d3d::UINT syncInterval, d3d::UINT flags);
    d3d::HRESULT createSwapChain(d3d::IDXGIFactory* factory, d3d::IUnknown* device, d3d::DXGI_SWAP_CHAIN_DESC* desc,
                                 d3d::IDXGISwapChain** swapChain);
    d3d::HRESULT resizeBuffers(d3d::IDXGISwapChain* swapChain, d3d::UINT count, d3d::UINT width, d3d::UINT height,
                               d3d::DXGI_FORMAT format, d3d::UINT flags);
    d3d::ULONG addRef(d3d::IDXGISwapChain* swapChain);
    d3d::ULONG release(d3d::IDXGISwapChain* swapChain);

    // Takes the handle of the loaded dxgi.dll, not owned, unless one it owns is held.
    void takeLoadedModule();

private:
    using AddRefFn = d3d::ULONG (*)(d3d::IUnknown*);
    void restoreTableEntries();
    void recordCount(const void* swapChain, uint32_t count);

    bool m_hooked = false;
    CHookJump m_presentJump;
    CHookJump m_createSwapChainJump;
    CHookJump m_resizeBuffersJump;
    void** m_addRefEntry = nullptr;
    void** m_releaseEntry = nullptr;
    void* m_presentTarget = nullptr;
    void* m_resizeBuffersTarget = nullptr;
    void* m_createSwapChainTarget = nullptr;
    AddRefFn m_realAddRef = nullptr;
    AddRefFn m_realRelease = nullptr;
    int m_presents = 0;
    mutable std::mutex m_countsMutex;
    std::unordered_map<const void*, uint32_t> m_counts;
};

DXGIWrapper& dxgiWrapper();
