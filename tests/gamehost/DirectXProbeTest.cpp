// The graphics probe over the simulated libraries the games load: the DXGI offsets it writes
// reach the right methods of the library, its failures name their cause, and the crash flags
// go true before each risky probe and false only after a probe that returned.
#include "gamehost/DirectXProbe.h"

#include "ludocap/core/SharedSection.h"
#include "platform/d3d/common/Faults.h"
#include "platform/d3d/common/LoadAddress.h"
#include "platform/d3d/d3d10/D3d10.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace d3d;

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
    s.testDirectX8 = nullptr; // no probe of that API: only its library is looked for
    s.libraryFolder = "/nonexistent";
    DirectXProbe probe(std::move(s));
    EXPECT_FALSE(probe.run());
    EXPECT_TRUE(probe.dxTestFailed);
    EXPECT_TRUE(stored.empty()) << "Direct3D 9 and 10 are not tried";
}

} // namespace
