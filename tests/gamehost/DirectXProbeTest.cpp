// The graphics probe over the simulated libraries the games load: the DXGI offsets it writes
// reach the right methods of the library, its failures name their cause, and the crash flags
// go true before each risky probe and false only after a probe that returned.
#include "gamehost/DirectXProbe.h"

#include "ludocap/core/SharedSection.h"
#include "platform/d3d/common/Faults.h"
#include "platform/d3d/common/LoadAddress.h"
#include "platform/d3d/d3d10/D3d10.h"
#include "platform/d3d/d3d8/D3d8.h"
#include "platform/d3d/d3d9/D3d9.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace d3d;

// A second device of a Direct3D 9 or 8 library, 64 x 48, made by the test on the library the
// probe measured, with the library's load address.
template <class D3D, class Params, class Device> struct LegacyDevice {
    void* lib = nullptr;
    std::uint8_t* base = nullptr;
    D3D* d3d = nullptr;
    Device* device = nullptr;
    Params p {};

    LegacyDevice(const char* name, const char* create, UINT sdk)
    {
        lib = ::dlopen((std::string(STREVIX_D3D_FOLDER) + "/" + name).c_str(), RTLD_NOW);
        if (!lib)
            return;
        base = static_cast<std::uint8_t*>(moduleLoadAddress(lib));
        if (auto entry = reinterpret_cast<D3D* (*)(UINT)>(::dlsym(lib, create)))
            d3d = entry(sdk);
        p.BackBufferWidth = 64;
        p.BackBufferHeight = 48;
        p.BackBufferFormat = D3DFMT_X8R8G8B8;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = 1;
        if (d3d && FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 5, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device)))
            device = nullptr;
    }
    ~LegacyDevice()
    {
        if (device)
            device->Release();
        if (d3d)
            d3d->Release();
        if (lib)
            ::dlclose(lib);
    }
    // The method at that offset from the library's base, as the agent calls it.
    template <class Fn> Fn at(std::uint32_t offset) const { return reinterpret_cast<Fn>(base + offset); }
    // The width of the device's back buffer now.
    UINT backBufferWidth() const
    {
        constexpr bool nine = std::is_same_v<Device, IDirect3DDevice9>;
        std::conditional_t<nine, IDirect3DSurface9, IDirect3DSurface8>* back = nullptr;
        std::conditional_t<nine, D3DSURFACE_DESC, D3DSURFACE_DESC8> desc {};
        if constexpr (nine)
            device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
        else
            device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back);
        if (!back)
            return 0;
        back->GetDesc(&desc);
        back->Release();
        return desc.Width;
    }
};
using Device9 = LegacyDevice<IDirect3D9, D3DPRESENT_PARAMETERS, IDirect3DDevice9>;
using Device8 = LegacyDevice<IDirect3D8, D3DPRESENT_PARAMETERS8, IDirect3DDevice8>;

class DirectXProbeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&m_section, 0, sizeof m_section);
        useSharedSection(&m_section);
        clearFaults();
        m_live = liveObjects();
    }
    void TearDown() override
    {
        clearFaults();
        useSharedSection(nullptr);
    }
    DirectXProbe::Seams seams(const std::string& folder = STREVIX_D3D_FOLDER)
    {
        DirectXProbe::Seams s;
        s.libraryFolder = folder;
        s.crashFlag = [this](const char* key) { return flags[key]; };
        s.storeCrashFlag = [this](const char* key, bool value) {
            flags[key] = value;
            stored.push_back(std::string(key) + (value ? "=1" : "=0"));
        };
        s.testDirectX8 = [](DirectXProbe&) { return true; };
        s.testDirectX9 = [](DirectXProbe&) { return true; };
        return s;
    }
    static uint32_t offset(HookOffsetSlot slot) { return sg_Dll->hookOffset(slot); }

    SharedSection m_section;
    std::map<std::string, bool> flags;
    std::vector<std::string> stored;
    int m_live = 0;
};

// The four offsets, added to the load address of the library a game loads, are its factory's
// CreateSwapChain and its swap chain's Present, ResizeBuffers and Release.
TEST_F(DirectXProbeTest, TheDxgiOffsetsLeadToTheirMethods)
{
    DirectXProbe probe(seams());
    ASSERT_TRUE(probe.testDirectX10()) << probe.dx10Error;
    for (HookOffsetSlot slot : {HookDxgiPresent, HookDxgiRelease, HookDxgiCreateSwapChain, HookDxgiResizeBuffers})
        ASSERT_NE(offset(slot), 0u) << slot;

    void* dxgi = ::dlopen((std::string(STREVIX_D3D_FOLDER) + "/dxgi.dll").c_str(), RTLD_NOW);
    ASSERT_NE(dxgi, nullptr);
    auto* base = static_cast<uint8_t*>(moduleLoadAddress(dxgi));
    IDXGIFactory* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ID3D10Device* device = nullptr;
    ASSERT_EQ(D3D10CreateDevice(nullptr, D3D10_DRIVER_TYPE_HARDWARE, nullptr, 0, D3D10_SDK_VERSION, &device), S_OK);
    const HWND window = 0x2a00007;
    DXGI_SWAP_CHAIN_DESC d = swapChainDesc(window, 64, 48, DXGI_FORMAT_R8G8B8A8_UNORM);
    IDXGISwapChain* chain = nullptr;
    using CreateFn = HRESULT (*)(IDXGIFactory*, IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**);
    ASSERT_EQ(reinterpret_cast<CreateFn>(base + offset(HookDxgiCreateSwapChain))(factory, device, &d, &chain), S_OK);
    ASSERT_NE(chain, nullptr);
    using PresentFn = HRESULT (*)(IDXGISwapChain*, UINT, UINT);
    const UINT shown = dxgi_sim::presentCount();
    EXPECT_EQ(reinterpret_cast<PresentFn>(base + offset(HookDxgiPresent))(chain, 0, 0), S_OK);
    EXPECT_EQ(dxgi_sim::presentCount(), shown + 1);
    using ResizeFn = HRESULT (*)(IDXGISwapChain*, UINT, UINT, UINT, DXGI_FORMAT, UINT);
    EXPECT_EQ(reinterpret_cast<ResizeFn>(base + offset(HookDxgiResizeBuffers))(chain, 0, 32, 16, DXGI_FORMAT_UNKNOWN, 0),
              S_OK);
    DXGI_SWAP_CHAIN_DESC now{};
    chain->GetDesc(&now);
    EXPECT_EQ(now.BufferDesc.Width, 32u);
    chain->AddRef();
    using ReleaseFn = ULONG (*)(IUnknown*);
    EXPECT_EQ(reinterpret_cast<ReleaseFn>(base + offset(HookDxgiRelease))(chain), 1u);
    chain->Release();
    device->Release();
    factory->Release();
    ::dlclose(dxgi);
}

TEST_F(DirectXProbeTest, FailuresNameTheirCauseAndWriteNothing)
{
    {
        DirectXProbe probe(seams("/nonexistent"));
        EXPECT_FALSE(probe.testDirectX10());
        EXPECT_EQ(probe.dx10Error, "Can't load dxgi library");
    }
    {
        DirectXProbe probe(seams());
        injectFault("CreateDXGIFactory", E_OUTOFMEMORY);
        EXPECT_FALSE(probe.testDirectX10());
        EXPECT_EQ(probe.dx10Error, "CreateDXGIFactory error 0x8007000e");
    }
    {
        DirectXProbe probe(seams());
        injectFault("D3D10CreateDevice", E_FAIL);
        EXPECT_FALSE(probe.testDirectX10());
        EXPECT_EQ(probe.dx10Error, "CreateHardwareDevice error 0x80004005");
        EXPECT_TRUE(probe.noDx10Adapter);
    }
    {
        DirectXProbe probe(seams());
        injectFault("IDXGIFactory::CreateSwapChain", E_INVALIDARG);
        EXPECT_FALSE(probe.testDirectX10());
        EXPECT_EQ(probe.dx10Error, "CreateSwapChain error 0x80070057");
        EXPECT_FALSE(probe.noDx10Adapter);
    }
    for (HookOffsetSlot slot : {HookDxgiPresent, HookDxgiRelease, HookDxgiCreateSwapChain, HookDxgiResizeBuffers})
        EXPECT_EQ(offset(slot), 0u) << slot;
    EXPECT_EQ(liveObjects(), m_live) << "a failed probe releases what it made";
}

TEST_F(DirectXProbeTest, TheCrashFlagsFrameEachRiskyProbe)
{
    DirectXProbe probe(seams());
    ASSERT_TRUE(probe.run());
    EXPECT_EQ(stored, (std::vector<std::string>{"directx9_crash_fail=1", "directx9_crash_fail=0", "directx10_crash_fail=1",
                                                "directx10_crash_fail=0"}));
    EXPECT_TRUE(probe.dx10Usable);
    EXPECT_FALSE(probe.dxTestFailed);
    EXPECT_NE(offset(HookDxgiPresent), 0u);
}

TEST_F(DirectXProbeTest, ACrashFlagFromThePreviousRunSkipsDirect3D10)
{
    flags[DirectXProbe::kDx10CrashKey] = true;
    DirectXProbe probe(seams());
    ASSERT_TRUE(probe.run());
    EXPECT_FALSE(probe.vistaOrLater);
    EXPECT_FALSE(probe.dx10Usable);
    EXPECT_EQ(offset(HookDxgiPresent), 0u) << "not probed";
    EXPECT_TRUE(flags[DirectXProbe::kDx10CrashKey]) << "the flag stays until a probe returns";
}

TEST_F(DirectXProbeTest, AThrowingProbeLeavesItsFlagAndFails)
{
    DirectXProbe::Seams s = seams();
    s.testDirectX9 = [](DirectXProbe&) -> bool { throw std::runtime_error("driver fault"); };
    DirectXProbe probe(std::move(s));
    EXPECT_FALSE(probe.run());
    EXPECT_TRUE(probe.dxTestFailed);
    EXPECT_TRUE(flags[DirectXProbe::kDx9CrashKey]);
    EXPECT_EQ(offset(HookDxgiPresent), 0u) << "nothing after a failed probe";
}

TEST_F(DirectXProbeTest, WithoutADirect3D8LibraryTheProbeFails)
{
    DirectXProbe::Seams s = seams();
    s.testDirectX8 = nullptr; // the probe of the library, which is not there
    s.libraryFolder = "/nonexistent";
    DirectXProbe probe(std::move(s));
    EXPECT_FALSE(probe.run());
    EXPECT_TRUE(probe.dxTestFailed);
    EXPECT_TRUE(stored.empty()) << "Direct3D 9 and 10 are not tried";
}

// The Direct3D 9 offsets, added to the load address of d3d9.dll, reach the methods of another
// device of the same library: each call is answered by the method named.
TEST_F(DirectXProbeTest, TheDirect3D9OffsetsLeadToTheirMethods)
{
    DirectXProbe probe(seams());
    ASSERT_TRUE(probe.testDirectX9()) << probe.dx9Error;
    EXPECT_TRUE(probe.dx9Error.empty());
    Device9 d("d3d9.dll", "Direct3DCreate9", D3D_SDK_VERSION_9);
    ASSERT_NE(d.device, nullptr);
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(d.device->GetSwapChain(0, &chain), S_OK);
    // Six different methods, every one measured.
    std::vector<uint32_t> all;
    for (int slot = HookD3D9Present; slot <= HookD3D9SetCursorPosition; ++slot)
        all.push_back(offset(static_cast<HookOffsetSlot>(slot)));
    std::sort(all.begin(), all.end());
    EXPECT_NE(all.front(), 0u);
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());

    const int shown = d3d9_sim::presentCount(d.device);
    using PresentFn = HRESULT (*)(IDirect3DDevice9*, const RECT*, const RECT*, HWND, const RGNDATA*);
    EXPECT_EQ(d.at<PresentFn>(offset(HookD3D9Present))(d.device, nullptr, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(d3d9_sim::presentCount(d.device), shown + 1);
    using ChainPresentFn = HRESULT (*)(IDirect3DSwapChain9*, const RECT*, const RECT*, HWND, const RGNDATA*, DWORD);
    EXPECT_EQ(d.at<ChainPresentFn>(offset(HookD3D9SwapChainPresent))(chain, nullptr, nullptr, 0, nullptr, 0), S_OK);
    EXPECT_EQ(d3d9_sim::presentCount(d.device), shown + 2);
    using ShowCursorFn = BOOL (*)(IDirect3DDevice9*, BOOL);
    const auto showCursor = d.at<ShowCursorFn>(offset(HookD3D9ShowCursor));
    showCursor(d.device, 1);
    EXPECT_EQ(showCursor(d.device, 0), 1) << "ShowCursor answers the state before";
    chain->Release();
    using ResetFn = HRESULT (*)(IDirect3DDevice9*, D3DPRESENT_PARAMETERS*);
    d.p.BackBufferWidth = 32;
    EXPECT_EQ(d.at<ResetFn>(offset(HookD3D9Reset))(d.device, &d.p), S_OK);
    EXPECT_EQ(d.backBufferWidth(), 32u) << "the device was reset";
}

TEST_F(DirectXProbeTest, TheDirect3D8OffsetsLeadToTheirMethods)
{
    DirectXProbe probe(seams());
    ASSERT_TRUE(probe.testDirectX8());
    Device8 d("d3d8.dll", "Direct3DCreate8", D3D_SDK_VERSION_8);
    ASSERT_NE(d.device, nullptr);
    ASSERT_NE(offset(HookD3D8Present), 0u);
    ASSERT_NE(offset(HookD3D8Present), offset(HookD3D8Reset));
    const int shown = d3d8_sim::presentCount(d.device);
    using PresentFn = HRESULT (*)(IDirect3DDevice8*, const RECT*, const RECT*, HWND, const RGNDATA*);
    EXPECT_EQ(d.at<PresentFn>(offset(HookD3D8Present))(d.device, nullptr, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(d3d8_sim::presentCount(d.device), shown + 1);
    using ResetFn = HRESULT (*)(IDirect3DDevice8*, D3DPRESENT_PARAMETERS8*);
    d.p.BackBufferWidth = 32;
    EXPECT_EQ(d.at<ResetFn>(offset(HookD3D8Reset))(d.device, &d.p), S_OK);
    EXPECT_EQ(d.backBufferWidth(), 32u) << "the device was reset";
}

// Each failure of the Direct3D 9 probe and the text it leaves; a reference device serves when
// the hardware one fails, keeping the hardware's error for the log.
TEST_F(DirectXProbeTest, Direct3D9FailuresNameTheirCause)
{
    struct Case {
        const char* step;
        HRESULT result;
        int count;
        bool ok;
        const char* error;
    };
    const Case cases[] = {
        {"Direct3DCreate9", E_FAIL, 1, false, "Direct3DCreate9 error"},
        {"IDirect3D9::CreateDevice", E_OUTOFMEMORY, 1, true, "CreateHardwareDevice error 0x8007000e"},
        {"IDirect3D9::CreateDevice", E_FAIL, 2, false, "CreateSoftwareDevice error 0x80004005"},
        {"IDirect3DDevice9::GetSwapChain", E_FAIL, 1, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " x" + std::to_string(c.count));
        std::memset(&m_section, 0, sizeof m_section);
        clearFaults();
        injectFault(c.step, c.result, c.count);
        DirectXProbe probe(seams());
        EXPECT_EQ(probe.testDirectX9(), c.ok);
        EXPECT_EQ(probe.dx9Error, c.error);
        EXPECT_EQ(offset(HookD3D9SwapChainPresent) != 0, c.ok);
        EXPECT_EQ(offset(HookD3D9Present) != 0, c.ok) << "a failed probe writes no offset";
    }
    DirectXProbe missing(seams("/nonexistent"));
    EXPECT_FALSE(missing.testDirectX9());
    EXPECT_EQ(missing.dx9Error, "Can't load d3d9 library");
}

TEST_F(DirectXProbeTest, Direct3D8FailuresWriteNothingAndNoText)
{
    for (const char* step : {"Direct3DCreate8", "IDirect3D8::CreateDevice"}) {
        SCOPED_TRACE(step);
        clearFaults();
        injectFault(step, E_FAIL);
        DirectXProbe probe(seams());
        EXPECT_FALSE(probe.testDirectX8());
        EXPECT_EQ(offset(HookD3D8Present), 0u);
        EXPECT_TRUE(probe.dx9Error.empty() && probe.dx10Error.empty());
    }
    DirectXProbe missing(seams("/nonexistent"));
    EXPECT_FALSE(missing.testDirectX8());
}

// With the probes of the libraries themselves the whole run fills what the agent needs: the
// Direct3D 8, 9 and DXGI offsets; DirectInput, which is no library of its own here, keeps its
// offsets unset (the agent then takes the entry points it links).
TEST_F(DirectXProbeTest, AWholeRunFillsTheOffsetsOfEveryLibrary)
{
    DirectXProbe::Seams s = seams();
    s.testDirectX8 = nullptr;
    s.testDirectX9 = nullptr;
    DirectXProbe probe(std::move(s));
    ASSERT_TRUE(probe.run()) << probe.dx9Error << probe.dx10Error;
    for (int slot = HookD3D8Present; slot <= HookDxgiResizeBuffers; ++slot)
        EXPECT_NE(offset(static_cast<HookOffsetSlot>(slot)), 0u) << slot;
    EXPECT_EQ(offset(HookDInputGetDeviceData), 0u);
    EXPECT_EQ(offset(HookDInputGetDeviceState), 0u);
    EXPECT_EQ(stored, (std::vector<std::string>{"directx9_crash_fail=1", "directx9_crash_fail=0", "directx10_crash_fail=1",
                                                "directx10_crash_fail=0"}));
}

} // namespace
