// The Direct3D 9 back end on the simulated library: its trampolines planted on the library's
// own code at the probe's offsets, a game presenting a known moving picture, the frames the
// agent hands to the studio, and the device's references around the agent's own objects.
#include "ludocap/backends/d3d9/KestruneDX9.h"
#include "tests/ludocap/agent/InteractiveHudSupport.h"
#include "tests/ludocap/d3d9/LegacyCapture.h"
#include "tests/ludocap/d3d9/ShownPictures.h"

#include <filesystem>
#include <fstream>
#include <vector>

using namespace d3d;

namespace {

TEST(Dx9FitRect, KeepsTheAspectAndCentres)
{
    const struct {
        int A, B, C, D;
        CKestruneDX9::Placement want;
    } cases[] = {
        {640, 480, 1920, 1080, {0, 60, 640, 360}},  // wider: bars above and below
        {640, 480, 1024, 768, {0, 0, 640, 480}},    // same aspect, scaled down
        {640, 480, 320, 200, {160, 140, 320, 200}}, // smaller: not scaled, centred
        {640, 480, 640, 480, {0, 0, 640, 480}},
        {640, 480, 600, 1000, {176, 0, 288, 480}},  // taller and narrower: bars left and right
        {640, 480, 800, 400, {0, 80, 640, 320}},    // wider, lower than the target
        {640, 480, 2000, 500, {0, 160, 640, 160}},  // too wide once fitted to the height
    };
    for (const auto& c : cases) {
        const CKestruneDX9::Placement got = CKestruneDX9::FitRect(c.A, c.B, c.C, c.D);
        EXPECT_EQ(got.x, c.want.x) << c.C << "x" << c.D;
        EXPECT_EQ(got.y, c.want.y) << c.C << "x" << c.D;
        EXPECT_EQ(got.width, c.want.width) << c.C << "x" << c.D;
        EXPECT_EQ(got.height, c.want.height) << c.C << "x" << c.D;
    }
}

TEST(Dx9ConvertFrame, EachFormatGivesBottomUpBgrWithinThreeBytesAPixel)
{
    const struct {
        D3DFORMAT format;
        std::vector<uint8_t> pixel; // one source pixel
        uint8_t b, g, r;
    } cases[] = {
        {D3DFMT_R5G6B5, {0xFF, 0xFF}, 0xF8, 0xFC, 0xF8},
        {D3DFMT_R5G6B5, {0x1F, 0x00}, 0xF8, 0x00, 0x00},
        {D3DFMT_R5G6B5, {0xE0, 0x07}, 0x00, 0xFC, 0x00},
        {D3DFMT_X1R5G5B5, {0xFF, 0x7F}, 0xF8, 0xF8, 0xF8},
        {D3DFMT_X1R5G5B5, {0x00, 0x7C}, 0x00, 0x00, 0xF8},
        {D3DFMT_A8R8G8B8, {0x11, 0x22, 0x33, 0x44}, 0x11, 0x22, 0x33},
        {D3DFMT_X8R8G8B8, {0x55, 0x66, 0x77, 0x00}, 0x55, 0x66, 0x77},
        {D3DFMT_R8G8B8, {0x01, 0x02, 0x03}, 0x01, 0x02, 0x03},
    };
    for (const auto& c : cases) {
        // Three pixels by two rows; the source's top row holds the pixel, its bottom row zeros.
        const int w = 3, h = 2, bpp = static_cast<int>(c.pixel.size()), pitch = 16;
        std::vector<uint8_t> source(pitch * h, 0);
        for (int x = 0; x < w; ++x)
            std::copy(c.pixel.begin(), c.pixel.end(), source.begin() + x * bpp);
        const int stride = 3 * w; // no padding: a byte past 3 × width belongs to what follows
        std::vector<uint8_t> frame(stride * h + 8, 0xAB);
        const D3DLOCKED_RECT locked {pitch, source.data()};
        ASSERT_EQ(CKestruneDX9::ConvertFrame(locked, w, h, c.format, frame.data(), w, h, stride), 0) << c.format;
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(frame[0 * stride + 3 * x], 0) << "the bottom row comes first";
            EXPECT_EQ(frame[1 * stride + 3 * x], c.b) << c.format;
            EXPECT_EQ(frame[1 * stride + 3 * x + 1], c.g) << c.format;
            EXPECT_EQ(frame[1 * stride + 3 * x + 2], c.r) << c.format;
        }
        for (std::size_t i = stride * h; i < frame.size(); ++i)
            EXPECT_EQ(frame[i], 0xAB) << "nothing written past the frame, format " << c.format;
    }
    uint8_t source[4] = {}, frame[3] = {7, 7, 7};
    const D3DLOCKED_RECT locked {4, source};
    EXPECT_EQ(CKestruneDX9::ConvertFrame(locked, 1, 1, D3DFMT_A1R5G5B5, frame, 1, 1, 3),
              CKestruneDX9::kConvertFormatNotSupported);
    EXPECT_EQ(frame[0], 7) << "an unknown format writes nothing";
    uint8_t big[64 * 3 * 4] = {};
    EXPECT_EQ(CKestruneDX9::ConvertFrame(locked, 1, 1, D3DFMT_X8R8G8B8, big, 64, 4, 64 * 3), 0)
        << "a buffer larger than the surface reads only what the surface has";
}

TEST(Dx9ReleaseRule, ALastReleaseIsOneThatLeavesTheAgentsOwnOnly)
{
    const struct {
        uint32_t count;
        int32_t own;
        bool last;
    } cases[] = {{7, 5, false}, {6, 5, true}, {1, 0, true}, {2, 0, false}, {5, 5, true}};
    for (const auto& c : cases)
        EXPECT_EQ(ludocap::mayBeLastRelease(c.count, c.own), c.last) << c.count << " with " << c.own;
}

struct Dx9Library {
    using Direct3D = IDirect3D9;
    using Device = IDirect3DDevice9;
    using Parameters = D3DPRESENT_PARAMETERS;
    using BackEnd = CKestruneDX9;
    static constexpr KESTRUNE_GRAPHX_TYPE kGraphics = GRAPHX_DX9;
    static constexpr HWND kFocus = 21;
    static constexpr const char* kModule = "d3d9.dll";
    static IDirect3D9* create() { return Direct3DCreate9(D3D_SDK_VERSION_9); }
};

class Dx9Capture : public LegacyCapture<Dx9Library> {
protected:
    void TearDown() override
    {
        releaseGame();
        clearFaults();
    }
    void measureOffsets() override
    {
        IDirect3DDevice9* probe = makeDevice(64, 64, D3DFMT_X8R8G8B8, 5, 0, D3DMULTISAMPLE_NONE);
        ASSERT_NE(probe, nullptr);
        IDirect3DSwapChain9* chain = nullptr;
        ASSERT_EQ(probe->GetSwapChain(0, &chain), S_OK);
        using legacy_game::probeOffset;
        sg_Dll->setHookOffset(HookD3D9Present, probeOffset(probe, &IDirect3DDevice9::Present));
        sg_Dll->setHookOffset(HookD3D9Reset, probeOffset(probe, &IDirect3DDevice9::Reset));
        sg_Dll->setHookOffset(HookD3D9SwapChainPresent, probeOffset(chain, &IDirect3DSwapChain9::Present));
        sg_Dll->setHookOffset(HookD3D9ShowCursor, probeOffset(probe, &IDirect3DDevice9::ShowCursor));
        sg_Dll->setHookOffset(HookD3D9SetCursorProperties, probeOffset(probe, &IDirect3DDevice9::SetCursorProperties));
        sg_Dll->setHookOffset(HookD3D9SetCursorPosition, probeOffset(probe, &IDirect3DDevice9::SetCursorPosition));
        release(chain);
        release(probe);
    }
    // One frame of the game; the studio is ready for it when asked.
    HRESULT frame(int n, bool studioReady = true)
    {
        legacy_game::drawFrame(device, n, width, height, [this](DWORD fvf) { device->SetFVF(fvf); });
        if (studioReady)
            studio.sendReady.set();
        return device->Present(nullptr, nullptr, 0, nullptr);
    }
    // The frame buffer holds frame n: rows bottom first, blue, green, red (of the bits the
    // back buffer's format keeps: mask).
    void expectFrame(const ludocap::SharedFrameBuffer& buffer, int n, const char* what, uint32_t mask = 0xFFFFFFu)
    {
        ASSERT_NE(buffer.frameView(), nullptr) << what;
        const int sx = legacy_game::squareX(n, width);
        const struct {
            int x, y;
        } probes[] = {{1, height - 1}, {sx + 8, height / 2}, {sx + 20 < width ? sx + 20 : sx - 4, height / 2},
                      {buffer.width - 1, 0}};
        for (const auto& p : probes) {
            const uint8_t* px = buffer.frameView() + static_cast<std::size_t>(height - 1 - p.y) * buffer.stride + 3 * p.x;
            const uint32_t want = legacy_game::colourAt(n, p.x, p.y, width, height) & mask;
            EXPECT_EQ(px[0], want & 0xFF) << what << " at " << p.x << "," << p.y;
            EXPECT_EQ(px[1], (want >> 8) & 0xFF) << what << " at " << p.x << "," << p.y;
            EXPECT_EQ(px[2], (want >> 16) & 0xFF) << what << " at " << p.x << "," << p.y;
        }
    }
};

TEST_F(Dx9Capture, TheTrampolinesSitOnTheLibrarysOwnMethods)
{
    startGame(64, 48);
    for (auto h : {CKestruneDX9::PresentHook, CKestruneDX9::ResetHook, CKestruneDX9::SwapChainPresentHook,
                   CKestruneDX9::ShowCursorHook, CKestruneDX9::SetCursorPropertiesHook,
                   CKestruneDX9::SetCursorPositionHook})
        EXPECT_TRUE(CKestruneDX9::hook(h).installed()) << "hook " << h;
    EXPECT_TRUE(backEnd.HookFunctions()) << "a later start takes the planted detours";
    ASSERT_EQ(frame(1), S_OK);
    EXPECT_TRUE(backEnd.tablePatched());
    EXPECT_EQ(backEnd.device(), device);
    EXPECT_EQ(d3d9_sim::presentCount(device), 1) << "the game's frame is presented";
}

TEST_F(Dx9Capture, WithoutTheOffsetsNothingIsHooked)
{
    sg_Dll->setHookOffset(HookD3D9Reset, 0);
    device = makeDevice(64, 48, D3DFMT_X8R8G8B8, kFocus, 0, D3DMULTISAMPLE_NONE);
    EXPECT_FALSE(backEnd.HookFunctions());
    EXPECT_FALSE(g_Proc.OnWindowEvent(EventCreate, kFocus));
}

TEST_F(Dx9Capture, OffsetsOfAnotherBuildAreRefusedBeforeTheLibraryIsTouched)
{
    expectForeignOffsetsRefused(HookD3D9Present, "CKestruneDX9::HookFunctions 'Present'");
}

TEST_F(Dx9Capture, AForeignSwapChainOffsetIsRefusedToo)
{
    expectForeignOffsetsRefused(HookD3D9SwapChainPresent, "CKestruneDX9::HookFunctions swap chain 'Present'");
}

TEST_F(Dx9Capture, FramesReachTheStudioOneFrameLateThroughTheSurfacePair)
{
    startGame(160, 120);
    studio.startCapture();
    ASSERT_EQ(frame(1), S_OK);
    ASSERT_TRUE(backEnd.isRecording());
    EXPECT_EQ(backEnd.readbackSurfaces(), 4) << "two render targets and two image surfaces";
    EXPECT_EQ(d3d9_sim::deviceReferences(device), 1u + backEnd.ownReferences())
        << "the agent counts every reference its objects hold";
    EXPECT_TRUE(backEnd.hasSecondImageSurface());
    EXPECT_EQ(backEnd.deliveryCount(), 1);
    expectFrame(delivered(), 1, "the first readback is read at once");
    for (int n = 2; n <= 5; ++n) {
        ASSERT_EQ(frame(n), S_OK);
        EXPECT_EQ(backEnd.readbackCounter(), n);
        expectFrame(delivered(), n - 1, "later ones read the surface of the frame before");
    }
    EXPECT_EQ(backEnd.deliveryCount(), 5);
    EXPECT_EQ(d3d9_sim::presentCount(device), 5);
    EXPECT_EQ(backEnd.driverRuns(), 5) << "the device's Present presents through its swap chain: one run a frame";
}

TEST_F(Dx9Capture, TheSwapChainsPresentDrivesItsOwnFrames)
{
    startGame(64, 48);
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device->GetSwapChain(0, &chain), S_OK);
    const ULONG before = d3d9_sim::deviceReferences(device);
    for (int n = 1; n <= 3; ++n) {
        legacy_game::drawFrame(device, n, width, height, [this](DWORD fvf) { device->SetFVF(fvf); });
        ASSERT_EQ(chain->Present(nullptr, nullptr, 0, nullptr, 0), S_OK);
    }
    EXPECT_EQ(backEnd.driverRuns(), 3);
    EXPECT_EQ(d3d9_sim::presentCount(device), 3);
    EXPECT_EQ(d3d9_sim::deviceReferences(device), before + backEnd.ownReferences())
        << "the temporary device references are given back";
    EXPECT_EQ(backEnd.readbackSurfaces(), 4);
    release(chain);
}

TEST_F(Dx9Capture, TheGamesCursorIsHeldWhileTheHudHasTheMouse)
{
    startGame(64, 48);
    sg_Dll->SetInteractiveMode(true);
    device->ShowCursor(1);
    EXPECT_EQ(device->ShowCursor(1), 0) << "the game cannot show its cursor";
    IDirect3DSurface9* bitmap = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &bitmap, nullptr), S_OK);
    injectFault("IDirect3DDevice9::SetCursorProperties", E_FAIL);
    EXPECT_EQ(device->SetCursorProperties(0, 0, bitmap), S_OK) << "whatever the library answered";
    release(bitmap);
    sg_Dll->SetInteractiveMode(false);
    device->ShowCursor(1);
    EXPECT_EQ(device->ShowCursor(1), 1);
}

TEST_F(Dx9Capture, AWindowWithoutFocusWindowIsTheDeviceWindow)
{
    startGame(64, 48, D3DFMT_X8R8G8B8, 0, 33);
    ASSERT_EQ(frame(1), S_OK);
    EXPECT_TRUE(backEnd.frameInfoReady());
    EXPECT_EQ(g_Proc.gameWindow(), 33u);
}

TEST_F(Dx9Capture, AWidthOf1282Gives1280AndAResetToAnotherSizeIsReportedOnce)
{
    startGame(1282, 720, D3DFMT_R5G6B5);
    studio.startCapture();
    ASSERT_EQ(frame(1), S_OK);
    EXPECT_EQ(g_Proc.frameSize().width, 1282);
    EXPECT_EQ(backEnd.frameBufferA().width, 1280);
    expectFrame(delivered(), 1, "565 frames", 0xF8FCF8u);
    EXPECT_EQ(sg_SharedFrame->m_bSizeChanged, 0);
    // The game resets its device to 800 × 600 while the agent's render targets live: the
    // detour gives them back first, or the library would refuse.
    EXPECT_GE(d3d9_sim::liveDefaultPoolObjects(device), 2);
    D3DPRESENT_PARAMETERS p {};
    p.BackBufferWidth = 800;
    p.BackBufferHeight = 600;
    p.BackBufferFormat = D3DFMT_R5G6B5;
    ASSERT_EQ(device->Reset(&p), S_OK);
    EXPECT_EQ(backEnd.ownReferences(), 0);
    width = 800;
    height = 600;
    ASSERT_EQ(frame(2), S_OK);
    EXPECT_EQ(sg_SharedFrame->m_bSizeChanged, 1) << "the mappings are of the old size";
    EXPECT_FALSE(backEnd.frameInfoReady());
    ASSERT_EQ(frame(3), S_OK);
    EXPECT_EQ(sg_SharedFrame->m_bSizeChanged, 0) << "reported once, the mappings are remade";
    EXPECT_EQ(delivered().width, 800);
    expectFrame(delivered(), 3, "after the reset", 0xF8FCF8u);
}

TEST_F(Dx9Capture, WithGpuScalingTheFrameIsFittedIntoTheBroadcastSize)
{
    sg_Dll->SetGPUResize(true);
    sg_Dll->SetBcastWidth(320);
    sg_Dll->SetBcastHeight(240);
    startGame(640, 360, D3DFMT_A8R8G8B8);
    studio.startCapture();
    ASSERT_EQ(frame(1), S_OK);
    const ludocap::SharedFrameBuffer& buffer = delivered();
    ASSERT_EQ(buffer.width, 320);
    ASSERT_EQ(buffer.height, 240);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = buffer.frameView() + static_cast<std::size_t>(239 - y) * buffer.stride + 3 * x;
        return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    };
    EXPECT_EQ(pixel(160, 10), 0u) << "a black bar above (FitRect gives 0, 30, 320, 180)";
    EXPECT_EQ(pixel(160, 230), 0u) << "and below";
    EXPECT_EQ(pixel(300, 100), legacy_game::background(1) & 0xFFFFFF) << "the picture between";
    sg_Dll->SetGPUResize(false);
}

TEST_F(Dx9Capture, AMultisampledBackBufferHasOneImageSurfaceReadAtOnce)
{
    startGame(64, 48, D3DFMT_X8R8G8B8, kFocus, 0, D3DMULTISAMPLE_4_SAMPLES);
    studio.startCapture();
    for (int n = 1; n <= 3; ++n) {
        ASSERT_EQ(frame(n), S_OK);
        expectFrame(delivered(), n, "each frame is its own");
    }
    EXPECT_FALSE(backEnd.hasSecondImageSurface());
    EXPECT_EQ(backEnd.readbackSurfaces(), 3);
}

TEST_F(Dx9Capture, AFailedReadbackMakesTheSurfacesAgainNextFrame)
{
    startGame(64, 48);
    studio.startCapture();
    ASSERT_EQ(frame(1), S_OK);
    ASSERT_EQ(frame(2), S_OK);
    injectFault("IDirect3DSurface9::LockRect", D3DERR_WASSTILLDRAWING);
    ASSERT_EQ(frame(3), S_OK) << "the game's frame goes on";
    EXPECT_FALSE(backEnd.frameInfoReady());
    ASSERT_EQ(frame(4), S_OK);
    EXPECT_EQ(backEnd.readbackCounter(), 1) << "new surfaces, the counter restarted";
    expectFrame(delivered(), 4, "read at once again");
    EXPECT_EQ(backEnd.readbackSurfaces(), 4);
    EXPECT_EQ(d3d9_sim::deviceReferences(device), 1u + backEnd.ownReferences()) << "the old surfaces were given back";
}

TEST_F(Dx9Capture, TheGamesLastReleaseFreesTheAgentsObjectsFirst)
{
    startGame(64, 48);
    studio.startCapture();
    ASSERT_EQ(frame(1), S_OK);
    const int32_t own = backEnd.ownReferences();
    ASSERT_GE(own, 4);
    const ULONG held = d3d9_sim::deviceReferences(device);
    ASSERT_EQ(held, 1u + own);
    // The game takes two more references and gives them back: they pass straight through.
    EXPECT_EQ(device->AddRef(), held + 1);
    EXPECT_EQ(device->AddRef(), held + 2);
    EXPECT_EQ(backEnd.lastReferenceCount(device), held + 2);
    EXPECT_EQ(device->Release(), held + 1);
    EXPECT_EQ(device->Release(), held);
    EXPECT_EQ(backEnd.ownReferences(), own);
    // Its last one: the agent lets go of all of its own, then the device goes.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    EXPECT_EQ(backEnd.ownReferences(), 0);
    EXPECT_FALSE(backEnd.tablePatched()) << "the next device is patched afresh";
    EXPECT_EQ(backEnd.device(), nullptr);
}

TEST_F(Dx9Capture, ReferencesAreCountedPerDevice)
{
    startGame(64, 48);
    studio.startCapture();
    ASSERT_EQ(frame(1), S_OK);
    // A second device of the same library (the same interface table) that never presents.
    IDirect3DDevice9* other = makeDevice(32, 32, D3DFMT_X8R8G8B8, 40, 0, D3DMULTISAMPLE_NONE);
    ASSERT_NE(other, nullptr);
    for (int i = 0; i < 5; ++i)
        other->AddRef();
    EXPECT_EQ(backEnd.lastReferenceCount(other), 6u);
    // The first device's last release is known as such whatever the other device counted.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    EXPECT_EQ(backEnd.ownReferences(), 0);
    // And the other's releases, none of which the agent's objects hold, pass on to its end.
    for (int i = 0; i < 5; ++i)
        other->Release();
    EXPECT_EQ(other->Release(), 0u);
}

TEST_F(Dx9Capture, TheIndicatorIsInTheWindowAndNotInTheFrames)
{
    sg_Dll->SetKRTextColor(TextColorWhite);
    startGame(320, 240);
    studio.startCapture();
    ASSERT_EQ(frame(1), S_OK);
    ASSERT_EQ(frame(2), S_OK);
    ShownPicture shown {};
    ASSERT_TRUE(d3d9_sim::lastPresented(device, shown));
    saveShown(shown, "indicator");
    // The green button at the top-left position (8, 8), 22 pixels wide, and below it the
    // start line in the text colour.
    auto count = [&](int left, int top, int w, int h, auto test) { return countPixels(shown, left, top, w, h, test); };
    EXPECT_GT(count(8, 8, 22, 22, [](uint32_t c) { return ((c >> 8) & 0xFF) > 0x90 && ((c >> 16) & 0xFF) < 0x60; }), 150);
    EXPECT_GT(count(8, 35, 60, 16, [](uint32_t c) { return c == 0xFFFFFFu; }), 10) << "\"Start: \" in white";
    EXPECT_EQ(shownPixel(shown, 100, 100), legacy_game::background(2) & 0xFFFFFF) << "the game's picture around it";
    expectFrame(delivered(), 1, "the frame the studio gets has no indicator");
    const uint8_t* px = delivered().frameView() + static_cast<std::size_t>(height - 1 - 19) * delivered().stride + 3 * 19;
    EXPECT_EQ(px[2], (legacy_game::background(1) >> 16) & 0xFF);
    DWORD blend = 7;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, 0u) << "the game's states are given back";
    D3DVIEWPORT viewport {};
    device->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, 320u);
    // Position 8 shows no indicator.
    sg_Dll->SetIndicatorPosition(IconTopLeftNoInteractive);
    ASSERT_EQ(frame(3), S_OK);
    ASSERT_TRUE(d3d9_sim::lastPresented(device, shown));
    EXPECT_EQ(count(8, 8, 22, 22, [](uint32_t c) { return c != (legacy_game::background(3) & 0xFFFFFF); }), 0);
    sg_Dll->SetIndicatorPosition(IconTopLeft);
}

TEST_F(Dx9Capture, TheHudIsDrawnOverTheGameButTheBroadcastHasTheGamesPicture)
{
    sg_Dll->SetHUDVisible(true);
    startGame(640, 480);
    studio.startCapture();
    for (int n = 1; n <= 3; ++n)
        ASSERT_EQ(frame(n), S_OK);
    ShownPicture shown {};
    ASSERT_TRUE(d3d9_sim::lastPresented(device, shown));
    saveShown(shown, "hud");
    // The main panel (279 × 224 at (8, 8)) covers the game there; elsewhere the game shows.
    int covered = 0;
    for (int y = 20; y < 220; y += 10)
        for (int x = 20; x < 280; x += 10)
            covered += shownPixel(shown, x, y) != (legacy_game::background(3) & 0xFFFFFF);
    EXPECT_GT(covered, 20 * 26 / 2) << "most of the panel's area is the HUD's";
    EXPECT_EQ(shownPixel(shown, 600, 400), legacy_game::background(3) & 0xFFFFFF);
    expectFrame(delivered(), 2, "the studio's frame is the game's alone");
    for (int y = 20; y < 220; y += 25)
        for (int x = 20; x < 280; x += 25) {
            const uint8_t* px = delivered().frameView() + static_cast<std::size_t>(height - 1 - y) * delivered().stride + 3 * x;
            EXPECT_EQ(px[2], (legacy_game::background(2) >> 16) & 0xFF) << x << "," << y;
        }
    EXPECT_EQ(d3d9_sim::deviceReferences(device), 1u + backEnd.ownReferences());
    sg_Dll->SetHUDVisible(false);
}

// A game that allows the interactive HUD, shown with interactive mode on; the agent's mouse is
// moved and clicked through the simulated system mouse.
class Dx9InteractiveHud : public Dx9Capture {
protected:
    static constexpr int kWidth = 640, kHeight = 480;

    void SetUp() override
    {
        Dx9Capture::SetUp();
        if (HasFatalFailure())
            return;
        startGame(kWidth, kHeight);
        ASSERT_TRUE(g_Proc.isInteractiveAllowed());
        next();
        ASSERT_FALSE(backEnd.interactiveHudActive()) << "the first frame is without interactive mode";
        sg_Dll->SetInteractiveMode(true);
    }
    void next() { ASSERT_EQ(frame(++n), S_OK); }
    void moveTo(int x, int y) { mouse.moveTo(x, y); }
    void clickAt(int x, int y) { mouse.clickAt(x, y); }
    // Where the interactive panel's parts are: the panel at its place, its tab pages 157 below.
    int panelX() const { return static_cast<int>(backEnd.placement().chatPanel.x); }
    int panelY() const { return static_cast<int>(backEnd.placement().chatPanel.y); }
    int tabY() const { return panelY() + 157; }
    ShownPicture shown()
    {
        ShownPicture picture {};
        EXPECT_TRUE(d3d9_sim::lastPresented(device, picture));
        return picture;
    }
    static uint32_t dimmed(uint32_t c) { return dimmedColour(c); }
    static bool near(uint32_t a, uint32_t b) { return nearColour(a, b); }
    InteractiveSettings settings;
    int n = 0;
    ScriptedMouse mouse {[this] { next(); }};
};

TEST_F(Dx9InteractiveHud, TheGameIsDimmedBehindThePanelAndTheCursorStartsInTheMiddle)
{
    studio.startCapture();
    next();
    next();
    ASSERT_TRUE(backEnd.interactiveHudActive());
    EXPECT_TRUE(diWrapper().installed()) << "the agent's own mouse serves the HUD";
    EXPECT_EQ(diWrapper().mouseX(), kWidth / 2);
    EXPECT_EQ(diWrapper().mouseY(), kHeight / 2);
    const ShownPicture picture = shown();
    saveShown(picture, "interactive-hud");
    const uint32_t game = legacy_game::background(n) & 0xFFFFFF;
    EXPECT_TRUE(near(shownPixel(picture, 600, 460), dimmed(game)))
        << std::hex << shownPixel(picture, 600, 460) << " against " << dimmed(game);
    EXPECT_TRUE(near(shownPixel(picture, 1, kHeight - 1), dimmed(0x00FF00))) << "the whole back buffer is dimmed";
    // The panel (287 x 473) at its place; the cursor's arrow (32 x 32) at the middle.
    int panel = 0;
    for (int y = panelY() + 10; y < panelY() + 460; y += 10)
        for (int x = panelX() + 10; x < panelX() + 280; x += 10)
            panel += !near(shownPixel(picture, x, y), dimmed(game));
    EXPECT_GT(panel, 27 * 45 / 2) << "most of the panel's area is the HUD's";
    EXPECT_GT(countPixels(picture, kWidth / 2, kHeight / 2, 32, 32,
                          [&](uint32_t c) { return !near(c, dimmed(game)); }),
              60)
        << "the HUD cursor";
    EXPECT_EQ(countPixels(picture, kWidth / 2 + 40, kHeight / 2 - 40, 40, 80,
                          [&](uint32_t c) { return !near(c, dimmed(game)); }),
              0)
        << "nothing else beside it";
    expectFrame(delivered(), n - 1, "the studio's frame has neither the dimmer nor the panel");
    const uint8_t* px = delivered().frameView() + static_cast<std::size_t>(kHeight - 1 - 460) * delivered().stride + 3 * 600;
    EXPECT_EQ(px[2], (legacy_game::background(n - 1) >> 16) & 0xFF);
    EXPECT_TRUE(backEnd.dimmer().IsCreated());
    EXPECT_EQ(d3d9_sim::deviceReferences(device), 1u + backEnd.ownReferences())
        << "the dimmer's buffers are counted among the agent's references";
    DWORD fvf = 0;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &fvf);
    EXPECT_EQ(fvf, 0u) << "the game's states are given back";
}

TEST_F(Dx9InteractiveHud, TheCursorFollowsTheMouseAndAClickOnATabSwitchesToIt)
{
    next();
    EXPECT_EQ(backEnd.hudMode(), 2) << "the panel opens on the hot keys";
    moveTo(100, 50);
    next();
    EXPECT_GT(countPixels(shown(), 100, 50, 32, 32, [&](uint32_t c) { return !near(c, dimmed(legacy_game::background(n) & 0xFFFFFF)); }),
              0)
        << "the cursor is drawn where the mouse is";
    // The hot-keys page has the CHAT tab button at (1, 0) and the TWITTER one at (96, 0).
    clickAt(panelX() + 1 + 30, tabY() + 10);
    EXPECT_EQ(backEnd.hudMode(), 0) << "the chat page";
    EXPECT_TRUE(sg_Dll->GetKeyboardFocus()) << "the chat edit box takes the keyboard";
    EXPECT_EQ(sg_Dll->GetKeyboardCaptureControl(), CaptureChat);
    // A click beside every button changes nothing; the chat page's TWITTER button at (96, 0).
    clickAt(panelX() + 60, tabY() + 120);
    EXPECT_EQ(backEnd.hudMode(), 0);
    clickAt(panelX() + 96 + 30, tabY() + 10);
    EXPECT_EQ(backEnd.hudMode(), 1) << "the Twitter page";
    EXPECT_FALSE(sg_Dll->GetKeyboardFocus()) << "not logged in to Twitter: no edit box has the keyboard";
    EXPECT_EQ(sg_Dll->GetKeyboardCaptureControl(), CaptureNowhere);
}

TEST_F(Dx9InteractiveHud, TheChatButtonSendsTheTypedTextToTheStudioOnceAndAnEmptyOneNothing)
{
    next();
    clickAt(panelX() + 1 + 30, tabY() + 10);
    ASSERT_EQ(backEnd.hudMode(), 0);
    StudioChannel chat(studio, ludocap::kChatMailslot);
    // The chat page's Chat button (85 x 44) at (192, 243).
    const int sendX = panelX() + 192 + 40, sendY = tabY() + 243 + 20;
    clickAt(sendX, sendY);
    EXPECT_EQ(chat.take(), "") << "nothing typed, nothing sent";
    EXPECT_EQ(chat.notices(), 0);
    for (char c : {'h', 'i', '<'})
        EXPECT_TRUE(ludocap::HookKeyboardProc(ludocap::KeyEventRemoved, 0x41, 0, c, 0)) << "the HUD has the keys";
    next();
    EXPECT_EQ(backEnd.panels().chatEdit().GetText(), std::string("hi<")) << "the edit box shows the typed text";
    saveShown(shown(), "interactive-chat");
    clickAt(sendX, sendY);
    EXPECT_EQ(chat.take(), std::string("hi&lt;", 7)) << "the line, escaped, with its NUL";
    EXPECT_EQ(chat.take(), "") << "sent once";
    EXPECT_EQ(chat.notices(), 1) << "the studio is told of the new line";
    EXPECT_EQ(ludocap::typedText().text(), "") << "the buffer is emptied";
    next();
    EXPECT_EQ(backEnd.panels().chatEdit().GetText(), std::string());
}

TEST_F(Dx9InteractiveHud, LeavingInteractiveModeGivesTheMouseAndTheKeyboardBack)
{
    next();
    clickAt(panelX() + 1 + 30, tabY() + 10);
    ASSERT_TRUE(sg_Dll->GetKeyboardFocus());
    ludocap::typedText().append('x');
    sg_Dll->SetInteractiveMode(false);
    next();
    EXPECT_FALSE(backEnd.interactiveHudActive());
    EXPECT_FALSE(diWrapper().installed()) << "the agent's mouse is given back";
    EXPECT_FALSE(sg_Dll->GetKeyboardFocus()) << "the edit box lets the keyboard go";
    EXPECT_EQ(sg_Dll->GetKeyboardCaptureControl(), CaptureNowhere);
    EXPECT_EQ(ludocap::typedText().text(), "");
    const ShownPicture picture = shown();
    EXPECT_EQ(shownPixel(picture, 600, 460), legacy_game::background(n) & 0xFFFFFF) << "no dimmer";
    EXPECT_EQ(countPixels(picture, kWidth / 2, kHeight / 2, 32, 32,
                          [&](uint32_t c) { return c != (legacy_game::background(n) & 0xFFFFFF); }),
              0)
        << "no HUD cursor";
    // Back on, then the HUD hidden: the indicator's frame gives the mouse back too.
    sg_Dll->SetInteractiveMode(true);
    next();
    ASSERT_TRUE(diWrapper().installed());
    sg_Dll->SetHUDVisible(false);
    next();
    EXPECT_FALSE(diWrapper().installed());
    EXPECT_FALSE(backEnd.interactiveHudActive());
    // And at position code 8 once interactive mode is off.
    sg_Dll->SetHUDVisible(true);
    sg_Dll->SetInteractiveMode(true);
    next();
    ASSERT_TRUE(diWrapper().installed());
    sg_Dll->SetIndicatorPosition(IconTopLeftNoInteractive);
    sg_Dll->SetInteractiveMode(false);
    next();
    EXPECT_FALSE(diWrapper().installed());
    sg_Dll->SetIndicatorPosition(IconTopLeft);
}

TEST_F(Dx9InteractiveHud, WhileTheHudIsHiddenTheGameShowsTheSmallLogoPanel)
{
    sg_Dll->SetHUDVisible(false);
    next();
    next();
    const ShownPicture picture = shown();
    saveShown(picture, "interactive-indicator");
    const uint32_t game = legacy_game::background(n) & 0xFFFFFF;
    // The panel (227 x 76) at the HUD icon position, its hot-key line centred at y 41; the
    // game's picture around it, not dimmed.
    const int x = static_cast<int>(backEnd.placement().smallPanel.x), y = static_cast<int>(backEnd.placement().smallPanel.y);
    EXPECT_GT(countPixels(picture, x + 40, y + 10, 180, 60, [&](uint32_t c) { return c != game; }), 180 * 60 / 2);
    EXPECT_GT(countPixels(picture, x + 60, y + 41, 110, 14, [](uint32_t c) { return c == 0xFFFFFFu; }), 10)
        << "\"Start: \" in white";
    EXPECT_EQ(shownPixel(picture, 600, 460), game);
    EXPECT_EQ(d3d9_sim::deviceReferences(device), 1u + backEnd.ownReferences());
}

TEST_F(Dx9InteractiveHud, AResetGivesBackTheDimmerAndTheNextFrameMakesItAgain)
{
    next();
    ASSERT_TRUE(backEnd.dimmer().IsCreated());
    auto p = legacy_game::presentParameters<D3DPRESENT_PARAMETERS>(800, 600, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device->Reset(&p), S_OK) << "no default-pool object of the agent lives on";
    EXPECT_FALSE(backEnd.dimmer().IsCreated());
    width = 800;
    height = 600;
    next();
    EXPECT_TRUE(backEnd.dimmer().IsCreated());
    EXPECT_TRUE(near(shownPixel(shown(), 790, 590), dimmed(legacy_game::background(n) & 0xFFFFFF)))
        << "over the whole new back buffer";
    EXPECT_EQ(d3d9_sim::deviceReferences(device), 1u + backEnd.ownReferences());
}

} // namespace
