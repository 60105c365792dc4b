// The Direct3D 8 back end on the simulated library: jump implants at the probe's offsets, a
// game presenting a known moving picture, the frames handed to the studio, the device's
// references around the agent's image surface.
#include "ludocap/backends/d3d8/KestruneDX8.h"
#include "tests/ludocap/d3d9/LegacyCapture.h"
#include "tests/ludocap/d3d9/ShownPictures.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

using namespace d3d;

namespace {

struct Dx8Library {
    using Direct3D = IDirect3D8;
    using Device = IDirect3DDevice8;
    using Parameters = D3DPRESENT_PARAMETERS8;
    using BackEnd = CKestruneDX8;
    static constexpr KESTRUNE_GRAPHX_TYPE kGraphics = GRAPHX_DX8;
    static constexpr HWND kFocus = 23;
    static constexpr const char* kModule = "d3d8.dll";
    static IDirect3D8* create() { return Direct3DCreate8(D3D_SDK_VERSION_8); }
};

class Dx8Capture : public LegacyCapture<Dx8Library> {
protected:
    void measureOffsets() override
    {
        IDirect3DDevice8* probe = makeDevice(64, 64, D3DFMT_X8R8G8B8, 5, 0);
        ASSERT_NE(probe, nullptr);
        sg_Dll->setHookOffset(HookD3D8Present, legacy_game::probeOffset(probe, &IDirect3DDevice8::Present));
        sg_Dll->setHookOffset(HookD3D8Reset, legacy_game::probeOffset(probe, &IDirect3DDevice8::Reset));
        release(probe);
    }
    void TearDown() override
    {
        releaseGame();
        g_Proc.clear(); // unhooks while the back end is there
        clearFaults();
    }
    HRESULT frame(int n, HWND window = 0)
    {
        legacy_game::drawFrame(device, n, width, height, [this](DWORD fvf) { device->SetVertexShader(fvf); });
        studio.sendReady.set();
        return device->Present(nullptr, nullptr, window, nullptr);
    }
    // Bytes blue, green, red of the frame buffer at screen (x, y): its rows are bottom first.
    static const uint8_t* at(const ludocap::SharedFrameBuffer& buffer, int x, int y, int height)
    {
        return buffer.frameView() + static_cast<std::size_t>(height - 1 - y) * buffer.stride + 3 * x;
    }
};

TEST_F(Dx8Capture, An800By600R5G6B5FrameIsCapturedWithItsImplantReplanted)
{
    startGame(800, 600, D3DFMT_R5G6B5);
    const uint8_t* target = static_cast<const uint8_t*>(CKestruneDX8::presentTarget());
    EXPECT_EQ(target[0], 0xE9) << "the implant is planted";
    studio.startCapture();
    for (int n = 1; n <= 3; ++n) {
        ASSERT_EQ(frame(n), S_OK);
        EXPECT_EQ(target[0], 0xE9) << "planted again after the game's Present";
        const ludocap::SharedFrameBuffer& buffer = delivered();
        ASSERT_NE(buffer.frameView(), nullptr);
        const uint8_t* mark = at(buffer, 0, height - 1, height);
        EXPECT_EQ(mark[0], 0x00);
        EXPECT_EQ(mark[1], 0xFC) << "the green corner, the screen's bottom row first";
        const uint8_t* white = at(buffer, legacy_game::squareX(n, width) + 8, height / 2, height);
        EXPECT_EQ(white[0], 0xF8) << "0xFFFF gives F8 FC F8, frame " << n;
        EXPECT_EQ(white[1], 0xFC);
        EXPECT_EQ(white[2], 0xF8);
    }
    EXPECT_EQ(backEnd.deliveryCount(), 3);
    EXPECT_TRUE(backEnd.hasImageSurface()) << "one image surface, made once";
    EXPECT_EQ(d3d8_sim::deviceReferences(device), 1u + backEnd.ownReferences())
        << "the agent counts every reference its objects hold";
    EXPECT_EQ(d3d8_sim::presentCount(device), 3);
}

// The implants are lifted around every Present and Reset of the game and planted again without
// a log line of their own: the game's log does not grow by lines a frame.
TEST_F(Dx8Capture, OffsetsOfAnotherBuildAreRefusedBeforeTheLibraryIsTouched)
{
    expectForeignOffsetsRefused(HookD3D8Present, "CKestruneDX8::HookFunctions 'Present'");
    expectForeignOffsetsRefused(HookD3D8Reset, "CKestruneDX8::HookFunctions 'Reset'");
}

TEST_F(Dx8Capture, TheImplantsComeBackAfterEachCallWithoutALineAFrame)
{
    startGame(64, 48, D3DFMT_X8R8G8B8);
    const uint8_t* present = static_cast<const uint8_t*>(CKestruneDX8::presentTarget());
    const auto installLines = [this] {
        std::ifstream in(studio.folder.logs() + "GCapture_game.log");
        const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int lines = 0;
        for (std::size_t at = log.find("InstallHook"); at != std::string::npos; at = log.find("InstallHook", at + 1))
            ++lines;
        return lines;
    };
    ASSERT_EQ(frame(1), S_OK);
    const int planted = installLines();
    EXPECT_GT(planted, 0) << "the planting itself is told";
    for (int n = 2; n <= 11; ++n) {
        ASSERT_EQ(frame(n), S_OK);
        EXPECT_EQ(present[0], 0xE9) << "planted again after frame " << n;
    }
    auto p = legacy_game::presentParameters<D3DPRESENT_PARAMETERS8>(64, 48, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device->Reset(&p), S_OK);
    EXPECT_EQ(static_cast<const uint8_t*>(CKestruneDX8::resetTarget())[0], 0xE9) << "planted again after the Reset";
    ASSERT_EQ(frame(12), S_OK);
    EXPECT_EQ(d3d8_sim::presentCount(device), 12) << "every Present reached the game's own";
    EXPECT_EQ(installLines(), planted);
}

TEST_F(Dx8Capture, AGrowingBackBufferIsReportedOnceAndTinyOnesNever)
{
    startGame(800, 600, D3DFMT_X8R8G8B8);
    studio.startCapture();
    ASSERT_EQ(frame(1), S_OK);
    auto p = legacy_game::presentParameters<D3DPRESENT_PARAMETERS8>(1024, 768, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device->Reset(&p), S_OK) << "the image surface was given back before the game's Reset";
    width = 1024;
    height = 768;
    ASSERT_EQ(frame(2), S_OK);
    EXPECT_EQ(sg_SharedFrame->m_bSizeChanged, 1);
    ASSERT_EQ(frame(3), S_OK);
    EXPECT_EQ(sg_SharedFrame->m_bSizeChanged, 0);
    EXPECT_EQ(delivered().width, 1024);
    const uint8_t* white = at(delivered(), legacy_game::squareX(3, width) + 8, height / 2, height);
    EXPECT_EQ(white[0], 0xFF);
    // A back buffer of 3 × 600 (a rounded width of 0) never asks for new mappings.
    auto tiny = legacy_game::presentParameters<D3DPRESENT_PARAMETERS8>(3, 600, D3DFMT_X8R8G8B8);
    ASSERT_EQ(device->Reset(&tiny), S_OK);
    width = 3;
    height = 600;
    device->Present(nullptr, nullptr, 0, nullptr);
    device->Present(nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(sg_SharedFrame->m_bSizeChanged, 0);
}

TEST_F(Dx8Capture, WithoutAFocusWindowTheWindowIsTheOnePresentedTo)
{
    startGame(64, 48, D3DFMT_X8R8G8B8, 0, 47);
    ASSERT_EQ(frame(1, 47), S_OK);
    EXPECT_TRUE(backEnd.frameInfoReady());
    EXPECT_EQ(g_Proc.gameWindow(), 47u);
}

TEST_F(Dx8Capture, TheLastReleaseGivesTheImageSurfaceBackAndCountsArePerDevice)
{
    startGame(64, 48, D3DFMT_X8R8G8B8);
    studio.startCapture();
    ASSERT_EQ(frame(1), S_OK);
    const int32_t own = backEnd.ownReferences();
    ASSERT_EQ(d3d8_sim::deviceReferences(device), 1u + own);
    IDirect3DDevice8* other = makeDevice(32, 32, D3DFMT_X8R8G8B8, 41, 0);
    for (int i = 0; i < 5; ++i)
        other->AddRef();
    EXPECT_EQ(backEnd.lastReferenceCount(other), 6u);
    EXPECT_EQ(device->AddRef(), 2u + own);
    EXPECT_EQ(device->Release(), 1u + own) << "the game still holds its own";
    EXPECT_EQ(backEnd.ownReferences(), own);
    EXPECT_EQ(device->Release(), 0u) << "its last: the agent's surface first, then the device";
    device = nullptr;
    EXPECT_EQ(backEnd.ownReferences(), 0);
    EXPECT_FALSE(CKestruneDX8::tablePatched());
    for (int i = 0; i < 5; ++i)
        other->Release();
    EXPECT_EQ(other->Release(), 0u);
}

TEST_F(Dx8Capture, FailuresOfTheCopyAreReportedAndTriedAgain)
{
    startGame(64, 48, D3DFMT_X8R8G8B8);
    studio.startCapture();
    injectFault("IDirect3DDevice8::CopyRects", D3DERR_INVALIDCALL);
    ASSERT_EQ(frame(1), S_OK) << "the game's frame goes on";
    EXPECT_FALSE(backEnd.frameInfoReady());
    ASSERT_EQ(frame(2), S_OK);
    EXPECT_TRUE(backEnd.frameInfoReady());
    const uint8_t* white = at(delivered(), legacy_game::squareX(2, width) + 8, height / 2, height);
    EXPECT_EQ(white[1], 0xFF);
}

TEST_F(Dx8Capture, TheIndicatorIsInTheWindowAndNotInTheFrames)
{
    sg_Dll->SetKRTextColor(TextColorWhite);
    startGame(320, 240, D3DFMT_X8R8G8B8);
    studio.startCapture();
    ASSERT_EQ(frame(1), S_OK);
    ASSERT_EQ(frame(2), S_OK);
    ShownPicture shown {};
    ASSERT_TRUE(d3d8_sim::lastPresented(device, shown));
    EXPECT_GT(countPixels(shown, 8, 8, 22, 22, [](uint32_t c) { return ((c >> 8) & 0xFF) > 0x90 && ((c >> 16) & 0xFF) < 0x60; }),
              150)
        << "the green button";
    EXPECT_GT(countPixels(shown, 8, 35, 60, 16, [](uint32_t c) { return c == 0xFFFFFFu; }), 10) << "\"Start: \" in white";
    const uint8_t* px = at(delivered(), 19, 19, height);
    EXPECT_EQ(px[2], (legacy_game::background(2) >> 16) & 0xFF) << "the studio's frame has no indicator";
    DWORD blend = 7;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &blend);
    EXPECT_EQ(blend, 0u) << "the game's states are given back";
    EXPECT_EQ(d3d8_sim::deviceReferences(device), 1u + backEnd.ownReferences());
}

TEST_F(Dx8Capture, AStatusIsShownInRedAndTheTextKeepsItsColour)
{
    sg_Dll->SetKRTextColor(TextColorWhite);
    startGame(320, 240, D3DFMT_X8R8G8B8);
    ASSERT_EQ(frame(1), S_OK);
    const uint32_t colour = backEnd.indicatorText().line().colour;
    // The studio's broadcast ends after the agent stopped recording: "Stopping" is shown.
    sg_Dll->SetRecordStateView(true);
    ASSERT_EQ(frame(2), S_OK);
    ShownPicture shown {};
    ASSERT_TRUE(d3d8_sim::lastPresented(device, shown));
    saveShown(shown, "d3d8-status");
    EXPECT_GT(countPixels(shown, 8, 35, 80, 16, [](uint32_t c) { return c == 0xFF0000u; }), 10) << "red, not blue";
    EXPECT_EQ(countPixels(shown, 8, 35, 80, 16, [](uint32_t c) { return c == 0x0000FFu; }), 0);
    EXPECT_EQ(backEnd.indicatorText().line().colour, colour) << "the colour is given back after the status";
    sg_Dll->SetRecordStateView(false);
}

TEST_F(Dx8Capture, TheHudIsDrawnOverTheGameButTheBroadcastHasTheGamesPicture)
{
    sg_Dll->SetHUDVisible(true);
    startGame(640, 480, D3DFMT_X8R8G8B8);
    studio.startCapture();
    for (int n = 1; n <= 3; ++n)
        ASSERT_EQ(frame(n), S_OK);
    ShownPicture shown {};
    ASSERT_TRUE(d3d8_sim::lastPresented(device, shown));
    saveShown(shown, "d3d8-hud");
    static uint32_t background;
    background = legacy_game::background(3) & 0xFFFFFF;
    EXPECT_GT(countPixels(shown, 20, 20, 260, 200, [](uint32_t c) { return c != background; }), 260 * 200 / 2)
        << "the main panel covers the game there";
    EXPECT_EQ(shownPixel(shown, 600, 400), background);
    const uint8_t* px = at(delivered(), 100, 100, height);
    EXPECT_EQ(px[2], (legacy_game::background(3) >> 16) & 0xFF) << "the studio's frame is the game's alone";
    EXPECT_EQ(d3d8_sim::deviceReferences(device), 1u + backEnd.ownReferences());
    // A reset gives everything back first; the last release frees the rest.
    auto p = legacy_game::presentParameters<D3DPRESENT_PARAMETERS8>(640, 480, D3DFMT_X8R8G8B8);
    EXPECT_EQ(device->Reset(&p), S_OK);
    EXPECT_EQ(backEnd.ownReferences(), 0);
    sg_Dll->SetHUDVisible(false);
}

} // namespace
