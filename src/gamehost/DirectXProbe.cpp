#include "gamehost/DirectXProbe.h"
#include "gamehost/ProbeLibrary.h"

#include "core/Log.h"
#include "ludocap/core/SharedSection.h"
#include "platform/d3d/common/LoadAddress.h"
#include "platform/d3d/d3d10/D3d10.h"

#include <exception>
#include <limits.h>
#include <unistd.h>

using namespace d3d;
using probe_detail::kProbeWindow;
using probe_detail::Library;

namespace {

// The interface-table numbers of the published DXGI interfaces.
enum DxgiMethod : int {
    SwapChainRelease = 2,
    SwapChainPresent = 8,
    SwapChainResizeBuffers = 13,
    FactoryCreateSwapChain = 10,
};


} // namespace

DirectXProbe::DirectXProbe(Seams seams) : m_seams(std::move(seams)) {}

std::string DirectXProbe::libraryPath(const char* name) const
{
    std::string folder = m_seams.libraryFolder;
    if (folder.empty()) {
        char exe[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        folder = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string(".");
        folder = folder.substr(0, folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/'));
        folder += "/d3d";
    }
    return folder + "/" + name;
}

bool DirectXProbe::fromSeam(const std::function<bool(DirectXProbe&)>& test, const char* library, std::string* error,
                            bool (DirectXProbe::*builtIn)())
{
    if (test)
        return test(*this);
    if (builtIn)
        return (this->*builtIn)();
    // Without a probe for that API nothing can be measured: its library decides the message.
    Library lib(libraryPath(library));
    if (!lib.handle && error)
        *error = std::string("Can't load ") + std::string(library).substr(0, std::string(library).find('.')) + " library";
    return false;
}

bool DirectXProbe::guarded(const char* key, const char* name, const std::function<bool()>& test)
{
    if (m_seams.storeCrashFlag)
        m_seams.storeCrashFlag(key, true);
    flushLog();
    bool ok = false;
    bool threw = false;
    try {
        ok = test();
    } catch (const std::exception& e) {
        log(std::string("Test") + name + " *** EXCEPTION ***: " + e.what());
        threw = true;
    } catch (...) { // catch-all: probe-test
        log(std::string("Test") + name + " *** EXCEPTION ***");
        threw = true;
    }
    // A probe that threw leaves its flag set: the path stays off at the next start.
    if (!threw && m_seams.storeCrashFlag)
        m_seams.storeCrashFlag(key, false);
    return ok && !threw;
}

bool DirectXProbe::run()
{
    if (m_seams.crashFlag && m_seams.crashFlag(kDx10CrashKey)) {
        log("DirectX10 crash detected. *** DirectX10 disabled ***");
        vistaOrLater = false;
    }
    fromSeam(m_seams.testDirectInput8, "dinput8.dll", nullptr);
    dxTestFailed = false;
    const bool dx8 = fromSeam(m_seams.testDirectX8, "d3d8.dll", nullptr, &DirectXProbe::testDirectX8);
    log("Test_DirectX8 completed");
    if (!dx8) {
        dxTestFailed = true;
        return false;
    }
    const bool dx9 = guarded(kDx9CrashKey, "DX9", [this] { return fromSeam(m_seams.testDirectX9, "d3d9.dll", &dx9Error, &DirectXProbe::testDirectX9); });
    log("Test_DirectX9 completed");
    if (!dx9) {
        dxTestFailed = true;
        return false;
    }
    if (vistaOrLater) {
        const bool dx10 = guarded(kDx10CrashKey, "DX10", [this] { return testDirectX10(); });
        log("Test_DirectX10 completed");
        if (!dx10) {
            dxTestFailed = true;
            return false;
        }
        if (!noDx10Adapter)
            dx10Usable = true;
    }
    return true;
}

bool DirectXProbe::testDirectX10()
{
    Library dxgi(libraryPath("dxgi.dll"));
    if (!dxgi.handle) {
        dx10Error = "Can't load dxgi library";
        return false;
    }
    Library d3d10(libraryPath("d3d10.dll"));
    if (!d3d10.handle) {
        dx10Error = "Can't load d3d10 library";
        return false;
    }
    const auto createFactory = dxgi.entry<PFN_CREATE_DXGI_FACTORY>("CreateDXGIFactory");
    if (!createFactory) {
        dx10Error = "GetProcAddress for CreateDXGIFactory error";
        return false;
    }
    IDXGIFactory* factory = nullptr;
    if (HRESULT result = createFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)); FAILED(result)) {
        dx10Error = probe_detail::hexError("CreateDXGIFactory error", result);
        return false;
    }
    const auto createDevice = d3d10.entry<PFN_D3D10_CREATE_DEVICE>("D3D10CreateDevice");
    if (!createDevice) {
        factory->Release();
        return false;
    }
    ID3D10Device* device = nullptr;
    for (UINT index = 0;; ++index) {
        IDXGIAdapter* adapter = nullptr;
        if (factory->EnumAdapters(index, &adapter) == DXGI_ERROR_NOT_FOUND)
            break;
        const HRESULT result = createDevice(adapter, D3D10_DRIVER_TYPE_HARDWARE, nullptr, 0, D3D10_SDK_VERSION, &device);
        release(adapter);
        if (SUCCEEDED(result) && device)
            break;
        device = nullptr;
        dx10Error = probe_detail::hexError("CreateHardwareDevice error", result);
    }
    if (!device) {
        noDx10Adapter = true;
        factory->Release();
        return false;
    }
    // The window's size (0), one buffer of format 28.
    DXGI_SWAP_CHAIN_DESC desc = swapChainDesc(kProbeWindow, 0, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    IDXGISwapChain* swapChain = nullptr;
    if (HRESULT result = factory->CreateSwapChain(device, &desc, &swapChain); FAILED(result)) {
        dx10Error = probe_detail::hexError("CreateSwapChain error", result);
        device->Release();
        factory->Release();
        return false;
    }
    const void* base = moduleLoadAddress(dxgi.handle);
    sg_Dll->setHookOffset(HookDxgiPresent, methodOffset(swapChain, SwapChainPresent, base));
    sg_Dll->setHookOffset(HookDxgiRelease, methodOffset(swapChain, SwapChainRelease, base));
    sg_Dll->setHookOffset(HookDxgiCreateSwapChain, methodOffset(factory, FactoryCreateSwapChain, base));
    sg_Dll->setHookOffset(HookDxgiResizeBuffers, methodOffset(swapChain, SwapChainResizeBuffers, base));
    swapChain->Release();
    device->Release();
    factory->Release();
    return true;
}
