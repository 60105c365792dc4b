// The simulated Direct3D 10 device and DXGI: reference counts of objects and what holds them,
// the rules of texture creation and mapping, row pitches, the input assembler's bounds, the
// adapters, and the libraries loaded by name.
#include "platform/d3d/common/Faults.h"
#include "platform/d3d/common/Modules.h"
#include "platform/d3d/d3d10/D3d10.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace d3d;

class SimulatedD3d10 : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearFaults();
        d3d10_sim::setRowPitchAlignment(256);
        m_live = liveObjects();
        ASSERT_EQ(D3D10CreateDevice(nullptr, D3D10_DRIVER_TYPE_HARDWARE, nullptr, 0, D3D10_SDK_VERSION, &device), S_OK);
    }
    void TearDown() override
    {
        release(device);
        clearFaults();
        d3d10_sim::setRowPitchAlignment(256);
        EXPECT_EQ(liveObjects(), m_live) << "objects left alive";
    }
    static D3D10_TEXTURE2D_DESC desc(UINT w, UINT h, DXGI_FORMAT format, D3D10_USAGE usage, UINT bind, UINT cpu)
    {
        return texture2DDesc(w, h, format, usage, bind, cpu);
    }
    ID3D10Texture2D* texture(const D3D10_TEXTURE2D_DESC& d)
    {
        ID3D10Texture2D* t = nullptr;
        EXPECT_EQ(device->CreateTexture2D(&d, nullptr, &t), S_OK);
        return t;
    }

    ID3D10Device* device = nullptr;
    int m_live = 0;
};

// A view holds its texture; the device holds what is bound to it; the Get calls hand out
// references of their own.
TEST_F(SimulatedD3d10, ViewsAndBindingsHoldReferences)
{
    ID3D10Texture2D* t = texture(desc(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_DEFAULT, D3D10_BIND_RENDER_TARGET, 0));
    ID3D10RenderTargetView* view = nullptr;
    ASSERT_EQ(device->CreateRenderTargetView(t, nullptr, &view), S_OK);
    const int withBoth = liveObjects();
    EXPECT_EQ(t->Release(), 1u); // the view's reference is left
    EXPECT_EQ(liveObjects(), withBoth);

    device->OMSetRenderTargets(1, &view, nullptr);
    EXPECT_EQ(view->Release(), 1u); // the device's reference is left
    ID3D10RenderTargetView* got = nullptr;
    ID3D10DepthStencilView* depth = reinterpret_cast<ID3D10DepthStencilView*>(&got); // overwritten with null
    device->OMGetRenderTargets(1, &got, &depth);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(depth, nullptr);
    ID3D10Resource* resource = nullptr;
    got->GetResource(&resource);
    EXPECT_EQ(resource, static_cast<ID3D10Resource*>(t));
    resource->Release();
    EXPECT_EQ(got->Release(), 1u);
    // Unbinding lets the view and, with it, the texture go.
    device->OMSetRenderTargets(0, nullptr, nullptr);
    EXPECT_EQ(liveObjects(), withBoth - 2);
}

TEST_F(SimulatedD3d10, TextureCreationFollowsTheUsageRules)
{
    struct Case {
        const char* name;
        D3D10_TEXTURE2D_DESC desc;
        bool made;
    };
    const Case cases[] = {
        {"RenderTarget", desc(64, 64, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_DEFAULT, D3D10_BIND_RENDER_TARGET | D3D10_BIND_SHADER_RESOURCE, 0), true},
        {"Depth", desc(64, 64, DXGI_FORMAT_D16_UNORM, D3D10_USAGE_DEFAULT, D3D10_BIND_DEPTH_STENCIL, 0), true},
        {"Staging", desc(64, 64, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_STAGING, 0, D3D10_CPU_ACCESS_READ), true},
        {"Dynamic", desc(64, 64, DXGI_FORMAT_B8G8R8A8_UNORM, D3D10_USAGE_DYNAMIC, D3D10_BIND_SHADER_RESOURCE, D3D10_CPU_ACCESS_WRITE), true},
        {"Largest", desc(8192, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_DEFAULT, D3D10_BIND_SHADER_RESOURCE, 0), true},
        {"TooWide", desc(8193, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_DEFAULT, D3D10_BIND_SHADER_RESOURCE, 0), false},
        {"Empty", desc(0, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_DEFAULT, D3D10_BIND_SHADER_RESOURCE, 0), false},
        {"DepthOfColour", desc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_DEFAULT, D3D10_BIND_DEPTH_STENCIL, 0), false},
        {"TargetOfDepth", desc(4, 4, DXGI_FORMAT_D16_UNORM, D3D10_USAGE_DEFAULT, D3D10_BIND_RENDER_TARGET, 0), false},
        {"BoundStaging", desc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_STAGING, D3D10_BIND_SHADER_RESOURCE, D3D10_CPU_ACCESS_READ), false},
        {"ReadableDefault", desc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_DEFAULT, 0, D3D10_CPU_ACCESS_READ), false},
        {"DynamicTarget", desc(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_DYNAMIC, D3D10_BIND_RENDER_TARGET, D3D10_CPU_ACCESS_WRITE), false},
        {"UnknownFormat", desc(4, 4, DXGI_FORMAT_R32G32_FLOAT, D3D10_USAGE_DEFAULT, 0, 0), false},
    };
    for (const Case& c : cases) {
        ID3D10Texture2D* t = nullptr;
        EXPECT_EQ(SUCCEEDED(device->CreateTexture2D(&c.desc, nullptr, &t)), c.made) << c.name;
        EXPECT_EQ(t != nullptr, c.made) << c.name;
        release(t);
    }
}

// Staging textures map for reading, dynamic ones for writing with discard; nothing else maps,
// and a mapped texture does not map twice.
TEST_F(SimulatedD3d10, MappingFollowsTheCpuAccess)
{
    ID3D10Texture2D* staging = texture(desc(5, 3, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_STAGING, 0, D3D10_CPU_ACCESS_READ));
    ID3D10Texture2D* dynamic = texture(desc(5, 3, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_DYNAMIC, D3D10_BIND_SHADER_RESOURCE, D3D10_CPU_ACCESS_WRITE));
    ID3D10Texture2D* plain = texture(desc(5, 3, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_DEFAULT, D3D10_BIND_SHADER_RESOURCE, 0));
    struct Case {
        const char* name;
        ID3D10Texture2D* texture;
        D3D10_MAP type;
        UINT subresource;
        bool maps;
    };
    const Case cases[] = {{"StagingRead", staging, D3D10_MAP_READ, 0, true},
                          {"StagingWrite", staging, D3D10_MAP_WRITE, 0, false},
                          {"StagingLevel1", staging, D3D10_MAP_READ, 1, false},
                          {"DynamicDiscard", dynamic, D3D10_MAP_WRITE_DISCARD, 0, true},
                          {"DynamicWrite", dynamic, D3D10_MAP_WRITE, 0, false},
                          {"DynamicRead", dynamic, D3D10_MAP_READ, 0, false},
                          {"Default", plain, D3D10_MAP_WRITE_DISCARD, 0, false}};
    for (const Case& c : cases) {
        D3D10_MAPPED_TEXTURE2D mapped{};
        const HRESULT result = c.texture->Map(c.subresource, c.type, 0, &mapped);
        EXPECT_EQ(SUCCEEDED(result), c.maps) << c.name;
        EXPECT_EQ(mapped.pData != nullptr, c.maps) << c.name;
        if (SUCCEEDED(result)) {
            EXPECT_EQ(mapped.RowPitch, 256u) << c.name;
            D3D10_MAPPED_TEXTURE2D again{};
            EXPECT_TRUE(FAILED(c.texture->Map(0, c.type, 0, &again))) << c.name;
            c.texture->Unmap(0);
        }
    }
    injectFault("ID3D10Texture2D::Map", E_OUTOFMEMORY);
    D3D10_MAPPED_TEXTURE2D mapped{};
    EXPECT_EQ(staging->Map(0, D3D10_MAP_READ, 0, &mapped), E_OUTOFMEMORY);
    EXPECT_EQ(staging->Map(0, D3D10_MAP_READ, 0, &mapped), S_OK); // the fault was used up
    staging->Unmap(0);
    release(staging);
    release(dynamic);
    release(plain);
}

// Rows are width x 4 bytes rounded up to the alignment; a copy between textures of one size
// moves the pictures row by row and leaves the padding alone.
TEST_F(SimulatedD3d10, RowPitchesAndCopies)
{
    struct Case {
        UINT alignment, width, pitch;
    };
    for (const Case& c : {Case{256, 5, 256}, Case{256, 64, 256}, Case{256, 65, 512}, Case{1, 5, 20}, Case{64, 17, 128}}) {
        SCOPED_TRACE(std::to_string(c.width) + " at " + std::to_string(c.alignment));
        d3d10_sim::setRowPitchAlignment(c.alignment);
        ID3D10Texture2D* source = texture(desc(c.width, 3, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_STAGING, 0, D3D10_CPU_ACCESS_READ | D3D10_CPU_ACCESS_WRITE));
        d3d10_sim::setRowPitchAlignment(1);
        ID3D10Texture2D* packed = texture(desc(c.width, 3, DXGI_FORMAT_R8G8B8A8_UNORM, D3D10_USAGE_STAGING, 0, D3D10_CPU_ACCESS_READ));
        D3D10_MAPPED_TEXTURE2D m{};
        ASSERT_EQ(source->Map(0, D3D10_MAP_WRITE, 0, &m), S_OK);
        EXPECT_EQ(m.RowPitch, c.pitch);
        auto* bytes = static_cast<uint8_t*>(m.pData);
        std::memset(bytes, 0xEE, static_cast<std::size_t>(m.RowPitch) * 3);
        for (UINT y = 0; y < 3; ++y)
            for (UINT i = 0; i < c.width * 4; ++i)
                bytes[y * m.RowPitch + i] = static_cast<uint8_t>(y * 50 + i);
        source->Unmap(0);
        device->CopyResource(packed, source);
        ASSERT_EQ(packed->Map(0, D3D10_MAP_READ, 0, &m), S_OK);
        EXPECT_EQ(m.RowPitch, c.width * 4);
        bytes = static_cast<uint8_t*>(m.pData);
        int wrong = 0;
        for (UINT y = 0; y < 3; ++y)
            for (UINT i = 0; i < c.width * 4; ++i)
                wrong += bytes[y * m.RowPitch + i] != static_cast<uint8_t>(y * 50 + i);
        EXPECT_EQ(wrong, 0);
        packed->Unmap(0);
        release(source);
        release(packed);
    }
}

// The input layout must feed every input of the pass's vertex function.
TEST_F(SimulatedD3d10, InputLayoutsFeedTheSignature)
{
    const char signature[] = "ISGN" "POSITION\0COLOR";
    const D3D10_INPUT_ELEMENT_DESC both[] = {{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D10_INPUT_PER_VERTEX_DATA, 0},
                                            {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, D3D10_INPUT_PER_VERTEX_DATA, 0}};
    ID3D10InputLayout* layout = nullptr;
    EXPECT_EQ(device->CreateInputLayout(both, 1, signature, sizeof(signature), &layout), E_INVALIDARG);
    EXPECT_EQ(layout, nullptr);
    EXPECT_EQ(device->CreateInputLayout(both, 2, "NOPE", 4, &layout), E_INVALIDARG);
    ASSERT_EQ(device->CreateInputLayout(both, 2, signature, sizeof(signature), &layout), S_OK);
    release(layout);
}

TEST_F(SimulatedD3d10, DeviceCreationChecksItsArguments)
{
    ID3D10Device* other = nullptr;
    EXPECT_EQ(D3D10CreateDevice(nullptr, D3D10_DRIVER_TYPE_HARDWARE, nullptr, 0, 28, &other), E_INVALIDARG);
    EXPECT_EQ(other, nullptr);
    injectFault("D3D10CreateDevice", hr(0x887A0004u));
    EXPECT_EQ(D3D10CreateDevice(nullptr, D3D10_DRIVER_TYPE_HARDWARE, nullptr, 0, D3D10_SDK_VERSION, &other), hr(0x887A0004u));
    EXPECT_EQ(other, nullptr);
}

TEST(SimulatedDxgi, FactoryListsItsAdaptersUntilNotFound)
{
    dxgi_sim::setAdapters({"One", "Two"});
    IDXGIFactory* factory = nullptr;
    const IID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(CreateDXGIFactory(other, reinterpret_cast<void**>(&factory)), E_NOINTERFACE);
    ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    std::vector<std::u16string> names;
    for (UINT i = 0;; ++i) {
        IDXGIAdapter* adapter = nullptr;
        const HRESULT result = factory->EnumAdapters(i, &adapter);
        if (result == DXGI_ERROR_NOT_FOUND) {
            EXPECT_EQ(adapter, nullptr);
            break;
        }
        ASSERT_EQ(result, S_OK);
        DXGI_ADAPTER_DESC desc;
        ASSERT_EQ(adapter->GetDesc(&desc), S_OK);
        names.emplace_back(desc.Description);
        adapter->Release();
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"One", u"Two"}));
    factory->Release();
    dxgi_sim::setAdapters({"Simulated Direct3D 10 Adapter"});
}

TEST(SimulatedModules, LibrariesAndEntryPointsByName)
{
    clearFaults();
    Module* d3d10 = d3d::LoadLibrary("D3D10.DLL");
    ASSERT_NE(d3d10, nullptr);
    EXPECT_EQ(d3d::GetProcAddress(d3d10, "D3D10CreateDevice"), reinterpret_cast<void*>(&D3D10CreateDevice));
    EXPECT_EQ(d3d::GetProcAddress(d3d10, "CreateDXGIFactory"), nullptr); // dxgi's, not d3d10's
    EXPECT_EQ(d3d::GetProcAddress(d3d10, "d3d10createdevice"), nullptr); // entry points keep their case
    EXPECT_EQ(d3d::LoadLibrary("d3d12.dll"), nullptr);
    injectFault("LoadLibrary dxgi.dll", E_FAIL);
    EXPECT_EQ(d3d::LoadLibrary("dxgi.dll"), nullptr);
    Module* dxgi = d3d::LoadLibrary("dxgi.dll");
    ASSERT_NE(dxgi, nullptr);
    injectFault("GetProcAddress CreateDXGIFactory", E_FAIL);
    EXPECT_EQ(d3d::GetProcAddress(dxgi, "CreateDXGIFactory"), nullptr);
    EXPECT_EQ(loadedModules(), 2);
    d3d::FreeLibrary(dxgi);
    d3d::FreeLibrary(d3d10);
    EXPECT_EQ(loadedModules(), 0);
    clearFaults();
}

} // namespace
