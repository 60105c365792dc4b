// The simulated Direct3D 9 and 8 devices: what a game and a capture agent rely on.
#include "platform/d3d/common/Faults.h"
#include "platform/d3d/d3d8/D3d8.h"
#include "platform/d3d/d3d9/D3d9.h"
#include "tools/d3dgame/LegacyGame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>

using namespace d3d;

namespace {

struct Device9Fixture : ::testing::Test {
    void SetUp() override
    {
        clearFaults();
        d3d = Direct3DCreate9(D3D_SDK_VERSION_9);
        ASSERT_NE(d3d, nullptr);
    }
    void TearDown() override
    {
        release(device);
        release(d3d);
        EXPECT_EQ(liveObjects(), 0) << "everything made was given back";
        clearFaults();
    }
    void make(UINT w, UINT h, D3DFORMAT format, HWND focus = 7, HWND window = 0,
              D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE)
    {
        auto p = legacy_game::presentParameters<D3DPRESENT_PARAMETERS>(w, h, format, window, samples);
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, focus, 0, &p, &device), S_OK);
    }
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
};

TEST_F(Device9Fixture, EveryReferenceToASurfaceHoldsTheDevice)
{
    make(64, 48, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d9_sim::deviceReferences(device), 1u);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(64, 48, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), S_OK);
    EXPECT_EQ(d3d9_sim::deviceReferences(device), 3u);
    EXPECT_EQ(d3d9_sim::liveDefaultPoolObjects(device), 1);
    // The game's last reference goes while its surfaces are held: the device lives on.
    EXPECT_EQ(device->Release(), 2u);
    EXPECT_EQ(back->Release(), 0u);
    EXPECT_GT(liveObjects(), 0);
    EXPECT_EQ(target->Release(), 0u) << "the last surface takes the device with it";
    device = nullptr;
}

TEST_F(Device9Fixture, ResetIsRefusedWhileADefaultPoolObjectOrTheBackBufferLives)
{
    make(64, 48, D3DFMT_X8R8G8B8);
    D3DPRESENT_PARAMETERS p {};
    p.BackBufferWidth = 80;
    p.BackBufferHeight = 60;
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), S_OK);
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL);
    release(target);
    IDirect3DSurface9* system = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), S_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    EXPECT_EQ(device->Reset(&p), D3DERR_INVALIDCALL) << "the back buffer is still held";
    release(back);
    EXPECT_EQ(device->Reset(&p), S_OK) << "system-memory surfaces survive a reset";
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    D3DSURFACE_DESC desc {};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 80u);
    EXPECT_EQ(desc.Height, 60u);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8) << "an unknown format becomes the desktop's";
    release(back);
    release(system);
}

TEST_F(Device9Fixture, RenderTargetDataNeedsAMatchingSystemMemorySurface)
{
    make(16, 8, D3DFMT_R5G6B5, 7, 0);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0), S_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    IDirect3DSurface9 *wrongSize = nullptr, *wrongPool = nullptr, *right = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &wrongSize, nullptr), S_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 8, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, &wrongPool, nullptr), S_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(16, 8, D3DFMT_R5G6B5, D3DPOOL_SYSTEMMEM, &right, nullptr), S_OK);
    EXPECT_EQ(device->GetRenderTargetData(back, wrongSize), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderTargetData(back, wrongPool), D3DERR_INVALIDCALL);
    EXPECT_EQ(device->GetRenderTargetData(right, back), D3DERR_INVALIDCALL) << "the source is no render target";
    ASSERT_EQ(device->GetRenderTargetData(back, right), S_OK);
    D3DLOCKED_RECT locked {};
    EXPECT_EQ(back->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL) << "the back buffer cannot be locked";
    ASSERT_EQ(right->LockRect(&locked, nullptr, D3DLOCK_DONOTWAIT), S_OK);
    uint16_t pixel = 0;
    std::memcpy(&pixel, static_cast<uint8_t*>(locked.pBits) + locked.Pitch * 7 + 2 * 15, 2);
    EXPECT_EQ(pixel, 0xFFFF);
    EXPECT_EQ(right->LockRect(&locked, nullptr, 0), D3DERR_INVALIDCALL) << "locked once at a time";
    right->UnlockRect();
    for (IDirect3DSurface9* s : {back, wrongSize, wrongPool, right})
        s->Release();
}

TEST_F(Device9Fixture, AMultisampledBackBufferIsReadThroughAStretch)
{
    make(40, 20, D3DFMT_A8R8G8B8, 7, 0, D3DMULTISAMPLE_4_SAMPLES);
    const RECT left {0, 0, 20, 20};
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), S_OK);
    ASSERT_EQ(device->Clear(1, &left, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0), S_OK);
    IDirect3DSurface9 *back = nullptr, *target = nullptr, *system = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    ASSERT_EQ(device->CreateRenderTarget(20, 20, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr), S_OK);
    ASSERT_EQ(device->CreateOffscreenPlainSurface(20, 20, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), S_OK);
    EXPECT_EQ(device->GetRenderTargetData(back, system), D3DERR_INVALIDCALL) << "multisampled";
    ASSERT_EQ(device->ColorFill(target, nullptr, 0xFF000000u), S_OK);
    const RECT to {0, 5, 20, 15};
    ASSERT_EQ(device->StretchRect(back, nullptr, target, &to, D3DTEXF_LINEAR), S_OK);
    ASSERT_EQ(device->GetRenderTargetData(target, system), S_OK);
    D3DLOCKED_RECT locked {};
    ASSERT_EQ(system->LockRect(&locked, nullptr, 0), S_OK);
    auto at = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, static_cast<uint8_t*>(locked.pBits) + locked.Pitch * y + 4 * x, 4);
        return v;
    };
    EXPECT_EQ(at(10, 2), 0xFF000000u) << "the bars keep the fill";
    EXPECT_EQ(at(2, 10), 0xFFFF0000u) << "left half red";
    EXPECT_EQ(at(17, 10), 0xFF0000FFu) << "right half blue";
    system->UnlockRect();
    for (IDirect3DSurface9* s : {back, target, system})
        s->Release();
}

TEST_F(Device9Fixture, TrianglesAreDrawnAtPixelCentresAndPresented)
{
    make(32, 32, D3DFMT_X8R8G8B8);
    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;
    };
    const Vertex quad[] = {{8, 8, 0, 1, 0xFF00FF00u}, {24, 8, 0, 1, 0xFF00FF00u}, {8, 24, 0, 1, 0xFF00FF00u},
                           {24, 8, 0, 1, 0xFF00FF00u}, {24, 24, 0, 1, 0xFF00FF00u}, {8, 24, 0, 1, 0xFF00FF00u}};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF101010u, 1.0f, 0);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex)), D3DERR_INVALIDCALL)
        << "outside a scene";
    ASSERT_EQ(device->BeginScene(), S_OK);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex)), S_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3DERR_INVALIDCALL) << "inside a scene";
    ASSERT_EQ(device->EndScene(), S_OK);
    ShownPicture shown {};
    EXPECT_FALSE(d3d9_sim::lastPresented(device, shown));
    ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), S_OK);
    ASSERT_TRUE(d3d9_sim::lastPresented(device, shown));
    EXPECT_EQ(d3d9_sim::presentCount(device), 1);
    auto at = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, shown.pixels + shown.pitch * y + 4 * x, 4);
        return v & 0xFFFFFFu;
    };
    EXPECT_EQ(at(8, 8), 0x00FF00u);
    EXPECT_EQ(at(23, 23), 0x00FF00u);
    EXPECT_EQ(at(24, 16), 0x101010u) << "right edge not covered";
    EXPECT_EQ(at(7, 16), 0x101010u);
}

TEST_F(Device9Fixture, FailuresOnDemandAndWindowsAreChecked)
{
    D3DPRESENT_PARAMETERS p {};
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 0, 0, &p, &device), D3DERR_INVALIDCALL) << "no window at all";
    make(16, 16, D3DFMT_R5G6B5, 0, 31);
    D3DDEVICE_CREATION_PARAMETERS creation {};
    ASSERT_EQ(device->GetCreationParameters(&creation), S_OK);
    EXPECT_EQ(creation.hFocusWindow, 0u);
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device->GetSwapChain(0, &chain), S_OK);
    D3DPRESENT_PARAMETERS got {};
    chain->GetPresentParameters(&got);
    EXPECT_EQ(got.hDeviceWindow, 31u);
    release(chain);
    injectFault("IDirect3DDevice9::Present", D3DERR_DEVICELOST, 1, 1);
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(device->Present(nullptr, nullptr, 0, nullptr), S_OK);
    injectFault("Direct3DCreate9", E_FAIL);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION_9), nullptr);
    EXPECT_EQ(Direct3DCreate9(31), nullptr) << "another SDK version";
}

TEST_F(Device9Fixture, TexturedQuadsBlendAndStateBlocksGiveTheGameItsStatesBack)
{
    make(16, 16, D3DFMT_X8R8G8B8);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
    // A 2 × 2 texture, half-transparent red, filled in system memory and copied to video memory.
    IDirect3DTexture9 *system = nullptr, *texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &system, nullptr), S_OK);
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr), S_OK);
    D3DLOCKED_RECT locked {};
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL) << "video memory is not locked";
    ASSERT_EQ(system->LockRect(0, &locked, nullptr, 0), S_OK);
    for (int y = 0; y < 2; ++y)
        for (uint32_t& p : std::span(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch), 2))
            p = 0x80FF0000u;
    system->UnlockRect(0);
    ASSERT_EQ(device->UpdateTexture(system, texture), S_OK);
    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;
        float u, v;
    } quad[] = {{0, 8, 0, 1, 0xFFFFFFFFu, 0, 1}, {0, 0, 0, 1, 0xFFFFFFFFu, 0, 0}, {8, 8, 0, 1, 0xFFFFFFFFu, 1, 1},
                {8, 0, 0, 1, 0xFFFFFFFFu, 1, 0}};
    const uint16_t indices[] = {0, 1, 2, 2, 1, 3};
    IDirect3DVertexBuffer9* vertices = nullptr;
    IDirect3DIndexBuffer9* index = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, 0x144, D3DPOOL_DEFAULT, &vertices, nullptr), S_OK);
    ASSERT_EQ(device->CreateIndexBuffer(sizeof indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &index, nullptr), S_OK);
    void* data = nullptr;
    ASSERT_EQ(vertices->Lock(0, sizeof quad, &data, 0), S_OK);
    std::memcpy(data, quad, sizeof quad);
    vertices->Unlock();
    ASSERT_EQ(index->Lock(0, sizeof indices, &data, 0), S_OK);
    std::memcpy(data, indices, sizeof indices);
    index->Unlock();
    // The game's own states, then a pair of blocks: one to take them, one with the drawing's.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetFVF(D3DFVF_XYZRHW);
    IDirect3DStateBlock9 *saved = nullptr, *drawing = nullptr;
    for (IDirect3DStateBlock9** block : {&saved, &drawing}) {
        ASSERT_EQ(device->BeginStateBlock(), S_OK);
        device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        device->SetStreamSource(0, vertices, 0, sizeof(Vertex));
        device->SetIndices(index);
        device->SetTexture(0, texture);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        ASSERT_EQ(device->EndStateBlock(block), S_OK);
    }
    EXPECT_EQ(device->Reset(nullptr), D3DERR_INVALIDCALL);
    ASSERT_EQ(saved->Capture(), S_OK);
    ASSERT_EQ(drawing->Apply(), S_OK);
    ASSERT_EQ(device->BeginScene(), S_OK);
    ASSERT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), S_OK);
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 2, 2), D3DERR_INVALIDCALL)
        << "indices past the buffer";
    device->EndScene();
    ASSERT_EQ(saved->Apply(), S_OK);
    DWORD blend = 1;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, 0u) << "the game's state is back";
    ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), S_OK);
    ShownPicture shown {};
    ASSERT_TRUE(d3d9_sim::lastPresented(device, shown));
    auto at = [&](int x, int y) {
        uint32_t v;
        std::memcpy(&v, shown.pixels + shown.pitch * y + 4 * x, 4);
        return v & 0xFFFFFFu;
    };
    const uint32_t mixed = at(4, 4);
    EXPECT_NEAR(int(mixed >> 16), 0x80, 2) << "half red over blue";
    EXPECT_NEAR(int(mixed & 0xFF), 0x7F, 2);
    EXPECT_EQ(at(12, 12), 0x0000FFu) << "outside the quad";
    for (IUnknown* o : std::initializer_list<IUnknown*>{saved, drawing, vertices, index, texture, system})
        o->Release();
    EXPECT_EQ(d3d9_sim::liveDefaultPoolObjects(device), 0);
}

struct Device8Fixture : ::testing::Test {
    void TearDown() override
    {
        release(device);
        release(d3d);
        EXPECT_EQ(liveObjects(), 0);
        clearFaults();
    }
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION_8);
    IDirect3DDevice8* device = nullptr;
};

TEST_F(Device8Fixture, ImageSurfacesTakeCopiedRectsAndResetWaitsForRenderTargets)
{
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS8 p {};
    p.BackBufferWidth = 20;
    p.BackBufferHeight = 10;
    p.BackBufferFormat = D3DFMT_X1R5G5B5;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, 9, 0, &p, &device), S_OK);
    const RECT corner {18, 8, 20, 10};
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    device->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    IDirect3DSurface8 *back = nullptr, *image = nullptr, *target = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), S_OK);
    ASSERT_EQ(device->CreateImageSurface(20, 10, D3DFMT_X1R5G5B5, &image), S_OK);
    const RECT whole {0, 0, 20, 10};
    const POINT origin {0, 0};
    ASSERT_EQ(device->CopyRects(back, &whole, 1, image, &origin), S_OK);
    D3DLOCKED_RECT locked {};
    ASSERT_EQ(image->LockRect(&locked, nullptr, 0), S_OK);
    uint16_t pixel = 0;
    std::memcpy(&pixel, static_cast<uint8_t*>(locked.pBits) + locked.Pitch * 9 + 2 * 19, 2);
    EXPECT_EQ(pixel, 0xFFFF);
    std::memcpy(&pixel, locked.pBits, 2);
    EXPECT_EQ(pixel, 0x8000);
    image->UnlockRect();
    const RECT outside {10, 5, 30, 10};
    EXPECT_EQ(device->CopyRects(back, &outside, 1, image, &origin), D3DERR_INVALIDCALL);
    ASSERT_EQ(device->CreateRenderTarget(4, 4, D3DFMT_X1R5G5B5, D3DMULTISAMPLE_NONE, 0, &target), S_OK);
    release(back);
    D3DPRESENT_PARAMETERS8 again {};
    EXPECT_EQ(device->Reset(&again), D3DERR_INVALIDCALL);
    release(target);
    EXPECT_EQ(device->Reset(&again), S_OK);
    EXPECT_EQ(d3d8_sim::deviceReferences(device), 2u) << "the image surface still holds the device";
    release(image);
    ASSERT_EQ(device->Present(nullptr, nullptr, 0, nullptr), S_OK);
    ShownPicture shown {};
    ASSERT_TRUE(d3d8_sim::lastPresented(device, shown));
    EXPECT_EQ(shown.width, 20);
}

} // namespace
