// The simulated DXGI swap chains over Direct3D 10 and 11 devices and the Direct3D 11 device:
// methods at their published numbers in the interface tables, back buffers that the program
// must let go of before a resize, multisampled textures that only a resolve reads, the screen
// a Present shows, and failures on demand.
#include "platform/d3d/common/Faults.h"
#include "platform/d3d/common/LoadAddress.h"
#include "platform/d3d/d3d10/D3d10.h"
#include "platform/d3d/d3d11/D3d11.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace d3d;

// The window the game draws to, by its id.
constexpr d3d::HWND g_window = 0x2a00007;

DXGI_SWAP_CHAIN_DESC chainDesc(UINT w, UINT h, DXGI_FORMAT format, UINT samples = 1)
{
    return swapChainDesc(g_window, w, h, format, samples);
}

class SwapChains : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearFaults();
        m_live = liveObjects();
    }
    void TearDown() override
    {
        release(context);
        release(chain);
        release(device11);
        release(device10);
        clearFaults();
        EXPECT_EQ(liveObjects(), m_live) << "objects left alive";
    }
    void make11(UINT w, UINT h, DXGI_FORMAT format, UINT samples = 1)
    {
        DXGI_SWAP_CHAIN_DESC d = chainDesc(w, h, format, samples);
        ASSERT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                                &d, &chain, &device11, nullptr, &context),
                  S_OK);
    }
    ID3D11Texture2D* backBuffer11()
    {
        ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&t)), S_OK);
        return t;
    }
    ID3D11Texture2D* staging11(UINT w, UINT h, DXGI_FORMAT format)
    {
        const D3D11_TEXTURE2D_DESC d{w, h, 1, 1, format, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
        ID3D11Texture2D* t = nullptr;
        EXPECT_EQ(device11->CreateTexture2D(&d, nullptr, &t), S_OK);
        return t;
    }
    // Fills a texture with pixels whose bytes tell their place: x, y, 7, 255.
    void fill(ID3D11Texture2D* t, UINT w, UINT h)
    {
        std::vector<uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x) {
                uint8_t* p = &pixels[(static_cast<std::size_t>(y) * w + x) * 4];
                p[0] = static_cast<uint8_t>(x);
                p[1] = static_cast<uint8_t>(y);
                p[2] = 7;
                p[3] = 255;
            }
        context->UpdateSubresource(t, 0, nullptr, pixels.data(), w * 4, 0);
    }

    ID3D10Device* device10 = nullptr;
    ID3D11Device* device11 = nullptr;
    ID3D11DeviceContext* context = nullptr;
    IDXGISwapChain* chain = nullptr;
    int m_live = 0;
};

// Callers that find methods by number: Present is 8, GetDesc 12, ResizeBuffers 13 of the swap
// chain, CreateSwapChain 10 of the factory.
TEST_F(SwapChains, MethodsSitAtTheirPublishedNumbers)
{
    IDXGIFactory* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    ASSERT_EQ(D3D10CreateDevice(nullptr, D3D10_DRIVER_TYPE_HARDWARE, nullptr, 0, D3D10_SDK_VERSION, &device10), S_OK);
    using CreateFn = HRESULT (*)(IDXGIFactory*, IUnknown*, DXGI_SWAP_CHAIN_DESC*, IDXGISwapChain**);
    DXGI_SWAP_CHAIN_DESC d = chainDesc(0, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(reinterpret_cast<CreateFn>(methodAddress(factory, 10))(factory, device10, &d, &chain), S_OK);
    factory->Release();

    using PresentFn = HRESULT (*)(IDXGISwapChain*, UINT, UINT);
    const UINT before = dxgi_sim::presentCount();
    EXPECT_EQ(reinterpret_cast<PresentFn>(methodAddress(chain, 8))(chain, 0, 0), S_OK);
    EXPECT_EQ(dxgi_sim::presentCount(), before + 1);

    using ResizeFn = HRESULT (*)(IDXGISwapChain*, UINT, UINT, UINT, DXGI_FORMAT, UINT);
    EXPECT_EQ(reinterpret_cast<ResizeFn>(methodAddress(chain, 13))(chain, 0, 320, 200, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    using DescFn = HRESULT (*)(IDXGISwapChain*, DXGI_SWAP_CHAIN_DESC*);
    DXGI_SWAP_CHAIN_DESC got{};
    ASSERT_EQ(reinterpret_cast<DescFn>(methodAddress(chain, 12))(chain, &got), S_OK);
    EXPECT_EQ(got.BufferDesc.Width, 320u);
    EXPECT_EQ(got.BufferDesc.Height, 200u);
    EXPECT_EQ(got.BufferDesc.Format, DXGI_FORMAT_R8G8B8A8_UNORM) << "format 0 keeps the old one";

    using CountFn = ULONG (*)(IUnknown*);
    EXPECT_EQ(reinterpret_cast<CountFn>(methodAddress(chain, 1))(chain), 2u) << "AddRef is method 1";
    EXPECT_EQ(reinterpret_cast<CountFn>(methodAddress(chain, 2))(chain), 1u) << "Release is method 2";
}

TEST_F(SwapChains, TheDeviceAnswersItsOwnInterfaceOnly)
{
    make11(64, 32, DXGI_FORMAT_R8G8B8A8_UNORM);
    ID3D10Device* as10 = nullptr;
    EXPECT_EQ(chain->GetDevice(IID_ID3D10Device, reinterpret_cast<void**>(&as10)), E_NOINTERFACE);
    EXPECT_EQ(as10, nullptr);
    ID3D11Device* as11 = nullptr;
    ASSERT_EQ(chain->GetDevice(IID_ID3D11Device, reinterpret_cast<void**>(&as11)), S_OK);
    EXPECT_EQ(as11, device11);
    as11->Release();
    ID3D11Texture2D* wrongKind = nullptr;
    EXPECT_EQ(chain->GetBuffer(0, IID_ID3D10Texture2D, reinterpret_cast<void**>(&wrongKind)), E_NOINTERFACE);
    EXPECT_EQ(chain->GetBuffer(1, IID_ID3D11Texture2D, reinterpret_cast<void**>(&wrongKind)), DXGI_ERROR_INVALID_CALL);
}

TEST_F(SwapChains, ResizeIsRefusedWhileTheProgramHoldsABackBuffer)
{
    make11(64, 32, DXGI_FORMAT_R8G8B8A8_UNORM);
    ID3D11Texture2D* held = backBuffer11();
    EXPECT_EQ(chain->ResizeBuffers(1, 32, 16, DXGI_FORMAT_UNKNOWN, 0), DXGI_ERROR_INVALID_CALL);
    held->Release();
    ASSERT_EQ(chain->ResizeBuffers(1, 32, 16, DXGI_FORMAT_B8G8R8A8_UNORM, 0), S_OK);
    ID3D11Texture2D* resized = backBuffer11();
    D3D11_TEXTURE2D_DESC d{};
    resized->GetDesc(&d);
    EXPECT_EQ(d.Width, 32u);
    EXPECT_EQ(d.Height, 16u);
    EXPECT_EQ(d.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    resized->Release();
    injectFault("IDXGISwapChain::ResizeBuffers", E_OUTOFMEMORY);
    EXPECT_EQ(chain->ResizeBuffers(1, 8, 8, DXGI_FORMAT_UNKNOWN, 0), E_OUTOFMEMORY);
}

// The screen shows R, G, B, A whatever the buffer's byte order.
TEST_F(SwapChains, PresentShowsTheBackBufferInEitherByteOrder)
{
    for (DXGI_FORMAT format : {DXGI_FORMAT_R8G8B8A8_UNORM, DXGI_FORMAT_B8G8R8A8_UNORM}) {
        make11(4, 2, format);
        ID3D11Texture2D* back = backBuffer11();
        const uint8_t pixel[4] = {10, 20, 30, 255}; // in the buffer's own order
        const D3D11_BOX box{3, 1, 0, 4, 2, 1};
        context->UpdateSubresource(back, 0, &box, pixel, 4, 0);
        back->Release();
        ASSERT_EQ(chain->Present(0, 0), S_OK);
        const dxgi_sim::Screen screen = dxgi_sim::lastScreen();
        EXPECT_EQ(screen.window, g_window);
        ASSERT_EQ(screen.rgba.size(), 4u * 2 * 4);
        const uint8_t* shown = &screen.rgba[(1 * 4 + 3) * 4];
        const bool bgra = format == DXGI_FORMAT_B8G8R8A8_UNORM;
        EXPECT_EQ(shown[0], bgra ? 30 : 10) << format;
        EXPECT_EQ(shown[2], bgra ? 10 : 30) << format;
        EXPECT_EQ(screen.rgba[0], 0) << "the rest stays clear";
        release(context);
        release(chain);
        release(device11);
    }
}

// A multisampled back buffer cannot be copied into a staging texture; resolved it can.
TEST_F(SwapChains, AMultisampledBufferIsReadOnlyThroughAResolve)
{
    make11(16, 8, DXGI_FORMAT_R8G8B8A8_UNORM, 4);
    ID3D11Texture2D* back = backBuffer11();
    fill(back, 16, 8);
    ID3D11Texture2D* staging = staging11(16, 8, DXGI_FORMAT_R8G8B8A8_UNORM);
    context->CopyResource(staging, back);
    D3D11_MAPPED_SUBRESOURCE m{};
    ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &m), S_OK);
    EXPECT_EQ(static_cast<uint8_t*>(m.pData)[3], 0) << "the direct copy did nothing";
    context->Unmap(staging, 0);

    const D3D11_TEXTURE2D_DESC single{16, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, 0, 0, 0};
    ID3D11Texture2D* resolved = nullptr;
    ASSERT_EQ(device11->CreateTexture2D(&single, nullptr, &resolved), S_OK);
    context->ResolveSubresource(resolved, 0, back, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
    context->CopyResource(staging, resolved);
    ASSERT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &m), S_OK);
    EXPECT_GE(m.RowPitch, 16u * 4);
    const uint8_t* p = static_cast<uint8_t*>(m.pData) + 5 * m.RowPitch + 9 * 4;
    EXPECT_EQ(p[0], 9);
    EXPECT_EQ(p[1], 5);
    EXPECT_EQ(p[3], 255);
    EXPECT_EQ(context->Map(staging, 0, D3D11_MAP_READ, 0, &m), E_INVALIDARG) << "mapped twice";
    context->Unmap(staging, 0);
    EXPECT_EQ(context->Map(resolved, 0, D3D11_MAP_READ, 0, &m), E_INVALIDARG) << "no CPU access";
    resolved->Release();
    staging->Release();
    back->Release();
}

TEST_F(SwapChains, FailuresOnDemand)
{
    make11(16, 8, DXGI_FORMAT_R8G8B8A8_UNORM);
    injectFault("ID3D11Device::GetImmediateContext", E_FAIL);
    ID3D11DeviceContext* none = nullptr;
    device11->GetImmediateContext(&none);
    EXPECT_EQ(none, nullptr);
    ID3D11DeviceContext* again = nullptr;
    device11->GetImmediateContext(&again);
    EXPECT_EQ(again, context) << "one context per device";
    release(again);
    injectFault("IDXGISwapChain::GetBuffer", E_OUTOFMEMORY);
    ID3D11Texture2D* t = nullptr;
    EXPECT_EQ(chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&t)), E_OUTOFMEMORY);
    const D3D11_TEXTURE2D_DESC bad{16, 8, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {4, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
    EXPECT_EQ(device11->CreateTexture2D(&bad, nullptr, &t), E_INVALIDARG) << "staging textures have one sample";
    DXGI_SWAP_CHAIN_DESC noWindow = chainDesc(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM);
    noWindow.OutputWindow = 0;
    IDXGISwapChain* refused = nullptr;
    ID3D11Device* dev = nullptr;
    EXPECT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                            &noWindow, &refused, &dev, nullptr, nullptr),
              DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(dev, nullptr) << "the device made for it is gone again";
}

} // namespace
