#pragma once
// The fixture of the DXGI back-end tests: a process that loaded the simulated dxgi.dll,
// d3d10.dll and d3d11.dll as a game does, a studio stand-in in game mode, the offsets measured
// as the studio measures them, and a game of either API that draws its moving picture.
#include "ludocap/backends/d3d10/KestruneDX10.h"
#include "ludocap/backends/d3d11/KestruneDX11.h"
#include "ludocap/backends/dxgi/DXGIWrapper.h"
#include "ludocap/core/ProcessLists.h"
#include "ludocap/hook/CodeMemory.h"
#include "platform/d3d/common/Faults.h"
#include "platform/d3d/common/LoadAddress.h"
#include "platform/d3d/common/Surface.h"
#include "tests/ludocap/agent/StudioStandIn.h"
#include "GamePicture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <vector>

namespace dxgi_test {

using namespace d3d;

// The window the game draws to, by its id.
constexpr d3d::HWND g_window = 0x2a00007;

// The published interface-table numbers the studio's probe reads.
constexpr int kPresent = 8, kResizeBuffers = 13, kCreateSwapChain = 10, kRelease = 2;

inline DXGI_SWAP_CHAIN_DESC chainDesc(UINT w, UINT h, DXGI_FORMAT format, UINT samples = 1)
{
    return swapChainDesc(g_window, w, h, format, samples);
}

// Pixels of a delivered frame that differ from frame n of the game.
inline int mismatches(const ludocap::SharedFrameBuffer& buffer, UINT w, UINT h, int n)
{
    return pictureMismatches(buffer.frameView(), buffer.width, buffer.height, buffer.stride, w, h, n);
}

class DxgiBackEnds : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearFaults();
        m_live = liveObjects();
        dx10BackEnd();
        dx11BackEnd();
        studio.enableGameMode();
        m_dxgi = ::dlopen("dxgi.dll", RTLD_LAZY | RTLD_NOLOAD);
        ASSERT_NE(m_dxgi, nullptr) << "the test links the simulated dxgi.dll";
        measureOffsets();
        ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
    }
    void TearDown() override
    {
        release(m_context);
        release(m_chain);
        release(m_device11);
        release(m_device10);
        dx10BackEnd().FreeDll();
        dx11BackEnd().FreeDll();
        dxgiWrapper().FreeDll();
        g_Proc.clear();
        clearFaults();
        EXPECT_EQ(liveObjects(), m_live) << "objects left alive";
        if (m_dxgi)
            ::dlclose(m_dxgi);
    }
    // As the studio's probe does: a device and a swap chain, their methods' distances from
    // the library's load address.
    void measureOffsets()
    {
        IDXGIFactory* factory = nullptr;
        ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
        ID3D10Device* device = nullptr;
        ASSERT_EQ(D3D10CreateDevice(nullptr, D3D10_DRIVER_TYPE_HARDWARE, nullptr, 0, D3D10_SDK_VERSION, &device), S_OK);
        DXGI_SWAP_CHAIN_DESC d = chainDesc(0, 0, DXGI_FORMAT_R8G8B8A8_UNORM);
        IDXGISwapChain* chain = nullptr;
        ASSERT_EQ(factory->CreateSwapChain(device, &d, &chain), S_OK);
        const void* base = moduleLoadAddress(m_dxgi);
        sg_Dll->setHookOffset(HookDxgiPresent, methodOffset(chain, kPresent, base));
        sg_Dll->setHookOffset(HookDxgiRelease, methodOffset(chain, kRelease, base));
        sg_Dll->setHookOffset(HookDxgiCreateSwapChain, methodOffset(factory, kCreateSwapChain, base));
        sg_Dll->setHookOffset(HookDxgiResizeBuffers, methodOffset(chain, kResizeBuffers, base));
        m_presentCode = static_cast<uint8_t*>(methodAddress(chain, kPresent));
        for (HookOffsetSlot slot : {HookDxgiPresent, HookDxgiCreateSwapChain, HookDxgiResizeBuffers})
            ASSERT_NE(sg_Dll->hookOffset(slot), 0u) << slot;
        chain->Release();
        device->Release();
        factory->Release();
    }
    void game11(UINT w, UINT h, DXGI_FORMAT format, UINT samples = 1)
    {
        DXGI_SWAP_CHAIN_DESC d = chainDesc(w, h, format, samples);
        ASSERT_EQ(D3D11CreateDeviceAndSwapChain(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                                &d, &m_chain, &m_device11, nullptr, &m_context),
                  S_OK);
        m_format = format;
    }
    void game10(UINT w, UINT h, DXGI_FORMAT format, UINT samples = 1)
    {
        DXGI_SWAP_CHAIN_DESC d = chainDesc(w, h, format, samples);
        ASSERT_EQ(D3D10CreateDeviceAndSwapChain(nullptr, D3D10_DRIVER_TYPE_HARDWARE, nullptr, 0, D3D10_SDK_VERSION, &d,
                                                &m_chain, &m_device10),
                  S_OK);
        m_format = format;
    }
    // The game draws frame n into its back buffer and presents it.
    HRESULT frame(int n)
    {
        DXGI_SWAP_CHAIN_DESC d{};
        m_chain->GetDesc(&d);
        const std::vector<uint8_t> bytes = gamePicture(d.BufferDesc.Width, d.BufferDesc.Height, n, m_format);
        if (m_device11) {
            ID3D11Texture2D* back = nullptr;
            m_chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&back));
            m_context->UpdateSubresource(back, 0, nullptr, bytes.data(), d.BufferDesc.Width * 4, 0);
            back->Release();
        } else {
            ID3D10Texture2D* back = nullptr;
            m_chain->GetBuffer(0, IID_ID3D10Texture2D, reinterpret_cast<void**>(&back));
            m_device10->UpdateSubresource(back, 0, nullptr, bytes.data(), d.BufferDesc.Width * 4, 0);
            back->Release();
        }
        return m_chain->Present(0, 0);
    }
    // With the studio capturing: frames 0 to last, each but the first asked for by the studio.
    void presentCaptured(int last)
    {
        studio.startCapture();
        ASSERT_EQ(frame(0), S_OK);
        for (int n = 1; n <= last; ++n) {
            studio.sendReady.set();
            ASSERT_EQ(frame(n), S_OK);
        }
    }
    void hook()
    {
        ASSERT_TRUE(g_Proc.OnWindowEvent(EventCreate, 9));
        ASSERT_TRUE(dxgiWrapper().hooked());
        studio.messages(20);
    }
    // The frame buffer the last delivery wrote (A while the index is 1).
    static ludocap::SharedFrameBuffer& delivered(CKestruneGraphX& backEnd)
    {
        return sg_SharedFrame->m_bufferIndex == 1 ? backEnd.frameBufferA() : backEnd.frameBufferB();
    }
    // The game's own Direct3D 10 state, which no HUD draw may change: a render target of its
    // back buffer, a viewport, no topology, a vertex buffer and no input layout.
    void bindGameState10()
    {
        ID3D10Texture2D* back = nullptr;
        ASSERT_EQ(m_chain->GetBuffer(0, IID_ID3D10Texture2D, reinterpret_cast<void**>(&back)), S_OK);
        ASSERT_EQ(m_device10->CreateRenderTargetView(back, nullptr, &m_gameTarget), S_OK);
        back->Release();
        m_device10->OMSetRenderTargets(1, &m_gameTarget, nullptr);
        const D3D10_VIEWPORT viewport {3, 4, 50, 60, 0.0f, 1.0f};
        m_device10->RSSetViewports(1, &viewport);
        m_device10->IASetPrimitiveTopology(D3D10_PRIMITIVE_TOPOLOGY_UNDEFINED);
        const D3D10_BUFFER_DESC vertices {64, D3D10_USAGE_DEFAULT, D3D10_BIND_VERTEX_BUFFER, 0, 0};
        ASSERT_EQ(m_device10->CreateBuffer(&vertices, nullptr, &m_gameVertices), S_OK);
        const UINT stride = 16, offset = 4;
        m_device10->IASetVertexBuffers(0, 1, &m_gameVertices, &stride, &offset);
    }
    void expectGameState10()
    {
        ID3D10RenderTargetView* target = nullptr;
        ID3D10DepthStencilView* depth = nullptr;
        m_device10->OMGetRenderTargets(1, &target, &depth);
        EXPECT_EQ(target, m_gameTarget);
        release(target);
        release(depth);
        D3D10_VIEWPORT viewport {};
        UINT count = 1;
        m_device10->RSGetViewports(&count, &viewport);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(viewport.TopLeftX, 3);
        EXPECT_EQ(viewport.Width, 50u);
        EXPECT_EQ(viewport.Height, 60u);
        D3D10_PRIMITIVE_TOPOLOGY topology = D3D10_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
        m_device10->IAGetPrimitiveTopology(&topology);
        EXPECT_EQ(topology, D3D10_PRIMITIVE_TOPOLOGY_UNDEFINED) << "the HUD draws triangle lists";
        ID3D10Buffer* bound = nullptr;
        UINT stride = 0, offset = 0;
        m_device10->IAGetVertexBuffers(0, 1, &bound, &stride, &offset);
        EXPECT_EQ(bound, m_gameVertices);
        EXPECT_EQ(stride, 16u);
        EXPECT_EQ(offset, 4u);
        release(bound);
        ID3D10InputLayout* layout = nullptr;
        m_device10->IAGetInputLayout(&layout);
        EXPECT_EQ(layout, nullptr) << "the game had none";
        release(layout);
    }
    void releaseGameState10()
    {
        ID3D10Buffer* none = nullptr;
        const UINT zero = 0;
        m_device10->IASetVertexBuffers(0, 1, &none, &zero, &zero);
        m_device10->OMSetRenderTargets(0, nullptr, nullptr);
        release(m_gameVertices);
        release(m_gameTarget);
    }
    void resolvedFrames(bool eleven);
    void shrunkReadback(bool eleven);
    std::string agentLog() const
    {
        std::ifstream in(studio.folder.logs() + "GCapture_game.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    StudioStandIn studio;
    void* m_dxgi = nullptr;
    uint8_t* m_presentCode = nullptr;
    ID3D10Device* m_device10 = nullptr;
    ID3D11Device* m_device11 = nullptr;
    ID3D11DeviceContext* m_context = nullptr;
    IDXGISwapChain* m_chain = nullptr;
    DXGI_FORMAT m_format = DXGI_FORMAT_R8G8B8A8_UNORM;
    int m_live = 0;
    ID3D10RenderTargetView* m_gameTarget = nullptr;
    ID3D10Buffer* m_gameVertices = nullptr;
};

} // namespace dxgi_test
