#include "ludocap/backends/dxgi/DXGIWrapper.h"

#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/backends/d3d10/KestruneDX10.h"
#include "ludocap/backends/d3d11/KestruneDX11.h"
#include "ludocap/core/AgentLog.h"
#include "ludocap/core/SharedSection.h"
#include "ludocap/hook/CodeMemory.h"
#include "ludocap/hook/ModuleCode.h"
#include "platform/d3d/d3d10/D3d10.h"
#include "platform/d3d/d3d11/D3d11.h"

#include <dlfcn.h>

using namespace d3d;

extern "C" {
__attribute__((visibility("default"))) HRESULT DXGI_Present(IDXGISwapChain* swapChain, UINT syncInterval, UINT flags)
{
    return dxgiWrapper().present(swapChain, syncInterval, flags);
}
__attribute__((visibility("default"))) HRESULT DXGI_CreateSwapChain(IDXGIFactory* factory, IUnknown* device,
                                                                    DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain)
{
    return dxgiWrapper().createSwapChain(factory, device, desc, swapChain);
}
__attribute__((visibility("default"))) HRESULT DXGI_ResizeBuffers(IDXGISwapChain* swapChain, UINT count, UINT width,
                                                                  UINT height, DXGI_FORMAT format, UINT flags)
{
    return dxgiWrapper().resizeBuffers(swapChain, count, width, height, format, flags);
}
__attribute__((visibility("default"))) ULONG DXGI_AddRef(IDXGISwapChain* swapChain)
{
    return dxgiWrapper().addRef(swapChain);
}
__attribute__((visibility("default"))) ULONG DXGI_Release(IDXGISwapChain* swapChain)
{
    return dxgiWrapper().release(swapChain);
}
}

namespace {

// The interface-table slots of IUnknown.
enum UnknownSlot : int { SlotAddRef = 1, SlotRelease = 2 };

template <class F> void* code(F f) { return reinterpret_cast<void*>(f); }

// Interface tables usually sit in pages made read-only once the library is relocated: the
// entry is written with its page's protection kept.
bool writeEntry(void** entry, void* value)
{
    const int protection = ludocap::pageProtection(entry);
    return protection >= 0 && ludocap::writeData(entry, &value, sizeof value, protection);
}

// The device API of a swap chain: a Direct3D 10 device (its reference is the caller's to give
// back), else a Direct3D 11 one (no reference kept), else none.
struct DeviceOf {
    ID3D10Device* d3d10 = nullptr;
    ID3D11Device* d3d11 = nullptr;

    explicit DeviceOf(IDXGISwapChain* swapChain)
    {
        if (FAILED(swapChain->GetDevice(IID_ID3D10Device, reinterpret_cast<void**>(&d3d10))))
            d3d10 = nullptr;
        if (!d3d10 && SUCCEEDED(swapChain->GetDevice(IID_ID3D11Device, reinterpret_cast<void**>(&d3d11))) && d3d11)
            d3d11->Release();
    }
    ~DeviceOf() { release(d3d10); }
    DeviceOf(const DeviceOf&) = delete;
    DeviceOf& operator=(const DeviceOf&) = delete;
};

// Clears the process's present-busy event for its life and sets it again at its end.
class PresentBusy {
public:
    PresentBusy() : m_event(g_Proc.presentBusy())
    {
        if (m_event)
            m_event->reset();
    }
    ~PresentBusy()
    {
        if (m_event)
            m_event->set();
    }
    PresentBusy(const PresentBusy&) = delete;
    PresentBusy& operator=(const PresentBusy&) = delete;

private:
    ludocap::LocalEvent* m_event;
};

// Calls the function behind an implant with the implant lifted, and plants it again after.
template <class Fn, class... Args> auto callLifted(CHookJump& jump, void* target, Args... args)
{
    jump.Lift(target);
    auto result = reinterpret_cast<Fn>(target)(args...);
    jump.Replant(target);
    return result;
}

} // namespace

DXGIWrapper& dxgiWrapper()
{
    static DXGIWrapper wrapper;
    return wrapper;
}

void DXGIWrapper::takeLoadedModule()
{
    if (m_module && m_owns)
        return;
    if (m_module)
        return; // already taken, not owned
    void* handle = ::dlopen(kName, RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
        return;
    // The process keeps the library loaded; the reference NOLOAD took is given back.
    ::dlclose(handle);
    m_module = handle;
    m_owns = false;
}

bool DXGIWrapper::HookFunctions()
{
    if (!m_module || m_hooked)
        return false;
    const uint32_t presentOffset = sg_Dll->hookOffset(HookDxgiPresent);
    const uint32_t createOffset = sg_Dll->hookOffset(HookDxgiCreateSwapChain);
    const uint32_t resizeOffset = sg_Dll->hookOffset(HookDxgiResizeBuffers);
    const char* missing = presentOffset == 0 ? "Present"
                        : createOffset == 0  ? "CreateSwapChain"
                        : resizeOffset == 0  ? "ResizeBuffers"
                                             : nullptr;
    if (missing) {
        Debug_Info("DXGIWrapper::HookFunctions: No info on '%s'\r\n", missing);
        return false;
    }
    // Offsets measured on another build of the library would plant jumps into its middle: all
    // three are checked against the loaded library before any is planted.
    void* present = ludocap::checkedCodeTarget(m_module, presentOffset, "DXGIWrapper::HookFunctions 'Present'");
    void* create = ludocap::checkedCodeTarget(m_module, createOffset, "DXGIWrapper::HookFunctions 'CreateSwapChain'");
    void* resize = ludocap::checkedCodeTarget(m_module, resizeOffset, "DXGIWrapper::HookFunctions 'ResizeBuffers'");
    if (!present || !create || !resize)
        return false;
    m_presentTarget = present;
    Debug_Info("DXGIWrapper::HookFunctions: Present checking JMP-implants...\r\n");
    bool planted = m_presentJump.InstallHook(m_presentTarget, code(&DXGI_Present));
    m_createSwapChainTarget = create;
    Debug_Info("DXGIWrapper::HookFunctions: CreateSwapChain checking JMP-implants...\r\n");
    planted = planted && m_createSwapChainJump.InstallHook(m_createSwapChainTarget, code(&DXGI_CreateSwapChain));
    m_resizeBuffersTarget = resize;
    Debug_Info("CKestruneDX10::HookFunctions: ResizeBuffers checking JMP-implants...\r\n");
    planted = planted && m_resizeBuffersJump.InstallHook(m_resizeBuffersTarget, code(&DXGI_ResizeBuffers));
    if (!planted) {
        // Half a set of hooks would see some calls and miss others: none at all.
        m_presentJump.RemoveHook(m_presentTarget);
        m_createSwapChainJump.RemoveHook(m_createSwapChainTarget);
        m_resizeBuffersJump.RemoveHook(m_resizeBuffersTarget);
        return false;
    }
    m_hooked = true;
    return true;
}

void DXGIWrapper::restoreTableEntries()
{
    if (m_addRefEntry && m_realAddRef && *m_addRefEntry != code(m_realAddRef))
        writeEntry(m_addRefEntry, code(m_realAddRef));
    if (m_releaseEntry && m_realRelease && *m_releaseEntry != code(m_realRelease))
        writeEntry(m_releaseEntry, code(m_realRelease));
    m_addRefEntry = m_releaseEntry = nullptr;
}

void DXGIWrapper::UnhookFunctions()
{
    if (!m_module)
        return;
    restoreTableEntries();
    m_presentJump.RemoveHook(m_presentTarget);
    m_createSwapChainJump.RemoveHook(m_createSwapChainTarget);
    m_resizeBuffersJump.RemoveHook(m_resizeBuffersTarget);
    m_hooked = false;
    std::lock_guard<std::mutex> lock(m_countsMutex);
    m_counts.clear();
}

void DXGIWrapper::FreeDll()
{
    if (!m_module)
        return;
    UnhookFunctions();
    CDllFile::FreeDll();
}

bool DXGIWrapper::HookSwapChainRefCount(IDXGISwapChain* swapChain)
{
    void** table = *reinterpret_cast<void***>(swapChain);
    m_addRefEntry = &table[SlotAddRef];
    m_releaseEntry = &table[SlotRelease];
    m_realAddRef = reinterpret_cast<AddRefFn>(*m_addRefEntry);
    m_realRelease = reinterpret_cast<AddRefFn>(*m_releaseEntry);
    const bool addRefDone = writeEntry(m_addRefEntry, code(&DXGI_AddRef));
    const bool releaseDone = writeEntry(m_releaseEntry, code(&DXGI_Release));
    return addRefDone && releaseDone;
}

uint32_t DXGIWrapper::lastRefCount(const void* swapChain) const
{
    std::lock_guard<std::mutex> lock(m_countsMutex);
    const auto it = m_counts.find(swapChain);
    return it == m_counts.end() ? 0 : it->second;
}

void DXGIWrapper::recordCount(const void* swapChain, uint32_t count)
{
    std::lock_guard<std::mutex> lock(m_countsMutex);
    if (count == 0)
        m_counts.erase(swapChain);
    else
        m_counts[swapChain] = count;
}

HRESULT DXGIWrapper::present(IDXGISwapChain* swapChain, UINT syncInterval, UINT flags)
{
    using PresentFn = HRESULT (*)(IDXGISwapChain*, UINT, UINT);
    // The process is told busy presenting from here until the game's Present has returned.
    const PresentBusy busy;
    ++m_presents;
    const DeviceOf device(swapChain);
    m_presentJump.Lift(m_presentTarget);
    if ((device.d3d10 || device.d3d11) && !m_addRefEntry)
        HookSwapChainRefCount(swapChain);
    if (device.d3d10) {
        CKestruneDX10& dx10 = dx10BackEnd();
        dx10.m_pDevice = device.d3d10;
        dx10.m_pSwapChain = swapChain;
        dx10.PresentFrameBegin();
    } else if (device.d3d11) {
        CKestruneDX11& dx11 = dx11BackEnd();
        dx11.m_pDevice = device.d3d11;
        dx11.m_pSwapChain = swapChain;
        dx11.PresentFrameBegin();
    }
    // The game's frame is shown whatever its device is.
    const HRESULT result = reinterpret_cast<PresentFn>(m_presentTarget)(swapChain, syncInterval, flags);
    // A game that put the real entries back gets the detours again.
    if (m_addRefEntry && *m_addRefEntry == code(m_realAddRef))
        writeEntry(m_addRefEntry, code(&DXGI_AddRef));
    if (m_releaseEntry && *m_releaseEntry == code(m_realRelease))
        writeEntry(m_releaseEntry, code(&DXGI_Release));
    m_presentJump.Replant(m_presentTarget);
    return result;
}

HRESULT DXGIWrapper::createSwapChain(IDXGIFactory* factory, IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc,
                                     IDXGISwapChain** swapChain)
{
    using CreateFn = HRESULT (*)(IDXGIFactory*, IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**);
    const HRESULT result = callLifted<CreateFn>(m_createSwapChainJump, m_createSwapChainTarget, factory, device, desc, swapChain);
    HookFunctions();
    return result;
}

HRESULT DXGIWrapper::resizeBuffers(IDXGISwapChain* swapChain, UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                   UINT flags)
{
    using ResizeFn = HRESULT (*)(IDXGISwapChain*, UINT, UINT, UINT, DXGI_FORMAT, UINT);
    Debug_Info("Resize buffers\r\n");
    {
        const DeviceOf device(swapChain);
        // Either API reads the frame information again at the next frame: the staging copies
        // and the size must follow the new buffers.
        CKestruneDXGI* backEnd = device.d3d10 ? static_cast<CKestruneDXGI*>(&dx10BackEnd())
                               : device.d3d11 ? static_cast<CKestruneDXGI*>(&dx11BackEnd())
                                              : nullptr;
        if (backEnd) {
            backEnd->clearFrameInfoReady();
            backEnd->m_pSwapChain = swapChain;
            backEnd->replaceIconsNext();
        }
    }
    const HRESULT result =
        callLifted<ResizeFn>(m_resizeBuffersJump, m_resizeBuffersTarget, swapChain, count, width, height, format, flags);
    sg_SharedFrame->m_bSizeChanged = 1;
    return result;
}

ULONG DXGIWrapper::addRef(IDXGISwapChain* swapChain)
{
    const ULONG count = m_realAddRef(swapChain);
    recordCount(swapChain, count);
    return count;
}

ULONG DXGIWrapper::release(IDXGISwapChain* swapChain)
{
    // The API is asked while the swap chain still lives; its last Release is told by the real
    // Release's answer alone.
    CKestruneDXGI* owner = nullptr;
    {
        const DeviceOf device(swapChain);
        if (device.d3d10 && dx10BackEnd().m_pSwapChain == swapChain)
            owner = &dx10BackEnd();
        else if (device.d3d11 && dx11BackEnd().m_pSwapChain == swapChain)
            owner = &dx11BackEnd();
    }
    const AddRefFn realRelease = m_realRelease;
    const ULONG count = realRelease(swapChain);
    recordCount(swapChain, count);
    if (count != 0 || !owner)
        return count;
    Debug_Info("+++++++++++++++++++++++++++++++++++++\r\n");
    Debug_Info("DXGI_Release: called.\r\n");
    owner->m_pSwapChain = nullptr;
    if (g_Proc.isSpecialGame()) {
        sg_Dll->LogMessage("Try release ");
        return count;
    }
    sg_Dll->LogMessage("Release ");
    owner->Reset();
    owner->UnhookFunctions();
    return count;
}
