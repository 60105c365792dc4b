// The DXGI hooks and the Direct3D 10 and 11 back ends in a process that loaded the simulated
// dxgi.dll, d3d10.dll and d3d11.dll as a game does: the implants are planted in the libraries'
// code at the offsets measured as the studio measures them, the game's Presents run the agent's
// driver, and the delivered frames are compared with what the game drew.
#include "ludocap/hud/HudImages.h"
#include "platform/ludolink/Ludolink.h"
#include "DxgiBackEnds.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace dxgi_test {

// Pixels of the screen inside a box that pass a test, and those inside and outside it that
// differ from frame n of a w x h game (R, G, B, A).
struct ScreenCount {
    int inside = 0, changedInside = 0, changedOutside = 0;
};
template <class Test>
ScreenCount screenCount(UINT w, UINT h, int n, int left, int top, int boxW, int boxH, Test test)
{
    const dxgi_sim::Screen screen = dxgi_sim::lastScreen();
    const std::vector<uint8_t> drawn = gamePicture(w, h, n, DXGI_FORMAT_R8G8B8A8_UNORM);
    if (screen.rgba.size() != drawn.size())
        return {-1, -1, -1};
    ScreenCount c;
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x) {
            const uint8_t* p = &screen.rgba[(std::size_t(y) * w + x) * 4];
            const bool changed = std::memcmp(p, &drawn[(std::size_t(y) * w + x) * 4], 3) != 0;
            if (x >= left && x < left + boxW && y >= top && y < top + boxH) {
                c.inside += test(p[0], p[1], p[2]);
                c.changedInside += changed;
            } else {
                c.changedOutside += changed;
            }
        }
    return c;
}

// The screen as the player sees it, kept in the build folder to look at.
void saveScreen(const char* name)
{
    const dxgi_sim::Screen screen = dxgi_sim::lastScreen();
    std::ofstream ppm(besideTestProgram(name), std::ios::binary);
    ppm << "P6 " << screen.width << " " << screen.height << " 255\n";
    for (std::size_t i = 0; i + 3 < screen.rgba.size(); i += 4)
        ppm.write(reinterpret_cast<const char*>(&screen.rgba[i]), 3);
}

// The studio's status message of that type and text, as the channel hands it to the back end.
void statusMessage(CKestruneGraphX& backEnd, int type, const char* text)
{
    LulkMessage message{};
    message.type = type;
    std::snprintf(message.text, sizeof message.text, "%s", text);
    message.length = static_cast<uint32_t>(std::strlen(message.text));
    backEnd.OnStatusMessage(&message, false);
}

// A device that makes back buffers (through a real Direct3D 11 device) but answers neither
// device interface.
class ForeignDevice final : public RefCounted<IUnknown> {
public:
    explicit ForeignDevice(ID3D11Device* inner) : m_inner(inner) { m_inner->AddRef(); }
    ~ForeignDevice() override { m_inner->Release(); }
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_SwapChainHost)
            return m_inner->QueryInterface(riid, object);
        return answer(riid, object) ? S_OK : E_NOINTERFACE;
    }

private:
    ID3D11Device* m_inner;
};

// The conversion into the handoff's layout: bottom row first, B, G, R, rows at the buffer's
// stride; each format's byte order; only the texture's own pixels read.
TEST(ConvertMappedFrame, FormatsAndBounds)
{
    RuntimeFolder folder;
    const struct {
        DXGI_FORMAT format;
        UINT texWidth, texHeight; // the mapped copy
        int bufWidth, bufHeight;  // the frame buffer (width rounded down to 4)
        long result;
    } cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, 16, 8, 16, 8, S_OK},
        {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, 16, 8, 16, 8, S_OK},
        {DXGI_FORMAT_B8G8R8A8_UNORM, 16, 8, 16, 8, S_OK},
        {DXGI_FORMAT_R8G8B8A8_UNORM, 18, 8, 18, 8, S_OK}, // two right-most columns not in the buffer
        {DXGI_FORMAT_B8G8R8A8_UNORM, 10, 5, 16, 8, S_OK}, // a smaller copy: black beyond it
        {DXGI_FORMAT_R32G32B32A32_FLOAT, 16, 8, 16, 8, E_FAIL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.texWidth << "x" << c.texHeight);
        const UINT pitch = c.texWidth * 4 + 12; // rows padded as a driver pads them
        std::vector<uint8_t> texture(static_cast<std::size_t>(pitch) * c.texHeight, 0xEE);
        const std::vector<uint8_t> packed = gamePicture(c.texWidth, c.texHeight, 5, c.format);
        for (UINT y = 0; y < c.texHeight; ++y)
            std::memcpy(&texture[static_cast<std::size_t>(y) * pitch], &packed[static_cast<std::size_t>(y) * c.texWidth * 4],
                        c.texWidth * 4);
        ludocap::SharedFrameBuffer buffer;
        ludocap::makeFrameMappingName("Frame_convert", buffer.name, sizeof buffer.name);
        ASSERT_TRUE(buffer.Create(c.bufWidth, c.bufHeight, 3));
        std::memset(buffer.frameView(), 0x77, buffer.frameBytes());
        EXPECT_EQ(convertMappedFrame(c.format, texture.data(), pitch, c.texWidth, c.texHeight, buffer), c.result);
        if (c.result == S_OK)
            EXPECT_EQ(mismatches(buffer, c.texWidth, c.texHeight, 5), 0);
        else
            EXPECT_EQ(buffer.frameView()[0], 0x77) << "nothing written";
        buffer.Close();
    }
    ludocap::SharedFrameBuffer none;
    uint8_t pixel[4] = {};
    EXPECT_EQ(convertMappedFrame(DXGI_FORMAT_R8G8B8A8_UNORM, pixel, 4, 1, 1, none), E_FAIL) << "no mapping";
}


TEST_F(DxgiBackEnds, AMissingOffsetIsNamedAndNothingIsPlanted)
{
    const uint8_t before = m_presentCode[0];
    const HookOffsetSlot order[] = {HookDxgiPresent, HookDxgiCreateSwapChain, HookDxgiResizeBuffers};
    const char* names[] = {"'Present'", "'CreateSwapChain'", "'ResizeBuffers'"};
    const uint32_t kept[] = {sg_Dll->hookOffset(HookDxgiPresent), sg_Dll->hookOffset(HookDxgiCreateSwapChain),
                             sg_Dll->hookOffset(HookDxgiResizeBuffers)};
    for (int missing = 0; missing < 3; ++missing) {
        for (int i = 0; i < 3; ++i)
            sg_Dll->setHookOffset(order[i], i >= missing ? 0 : kept[i]);
        ASSERT_TRUE(dx10BackEnd().FindDll("d3d10.dll"));
        EXPECT_FALSE(dx10BackEnd().HookFunctions());
        EXPECT_FALSE(dxgiWrapper().hooked());
        EXPECT_EQ(m_presentCode[0], before) << "no implant";
        const std::string log = agentLog();
        EXPECT_NE(log.find(std::string("DXGIWrapper::HookFunctions: No info on ") + names[missing]), std::string::npos)
            << names[missing];
        if (missing < 2) {
            EXPECT_EQ(log.find(std::string("No info on ") + names[missing + 1]), std::string::npos)
                << "only the first missing one is named";
        }
    }
}

// Offsets of another build of dxgi.dll: each of the three is refused before any implant is
// planted, whichever of them is wrong, and the line names it.
TEST_F(DxgiBackEnds, OffsetsOfAnotherBuildAreRefusedBeforeAnyImplant)
{
    IDXGIFactory* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    auto* base = static_cast<uint8_t*>(moduleLoadAddress(m_dxgi));
    const auto table = static_cast<uint32_t>(*reinterpret_cast<uint8_t**>(factory) - base);
    factory->Release();
    const struct {
        HookOffsetSlot slot;
        const char* name;
    } slots[] = {{HookDxgiPresent, "'Present'"}, {HookDxgiCreateSwapChain, "'CreateSwapChain'"},
                 {HookDxgiResizeBuffers, "'ResizeBuffers'"}};
    std::array<uint8_t, 8> present;
    std::memcpy(present.data(), m_presentCode, present.size());
    for (const auto& s : slots) {
        const uint32_t measured = sg_Dll->hookOffset(s.slot);
        const struct {
            const char* name;
            uint32_t offset;
        } wrong[] = {{"one byte into the method", measured + 1}, {"the factory's interface table", table},
                     {"past the library", 0x7FFF0000u}};
        for (const auto& w : wrong) {
            SCOPED_TRACE(std::string(s.name) + ", " + w.name);
            sg_Dll->setHookOffset(s.slot, w.offset);
            ASSERT_TRUE(dx10BackEnd().FindDll("d3d10.dll"));
            EXPECT_FALSE(dx10BackEnd().HookFunctions());
            EXPECT_FALSE(dxgiWrapper().hooked());
            EXPECT_EQ(std::memcmp(m_presentCode, present.data(), present.size()), 0) << "no implant";
            char line[160];
            std::snprintf(line, sizeof line, "DXGIWrapper::HookFunctions %s: offset 0x%x is ", s.name, w.offset);
            EXPECT_NE(agentLog().find(line), std::string::npos) << line;
        }
        sg_Dll->setHookOffset(s.slot, measured);
    }
    hook();
    EXPECT_EQ(m_presentCode[0], 0xE9) << "the measured offsets are taken";
}

TEST_F(DxgiBackEnds, TheSecondBackEndsHookFunctionsIsFalseAndFramesOfBothAreServed)
{
    hook();
    EXPECT_EQ(m_presentCode[0], 0xE9) << "the five-byte jump sits on the library's Present";
    EXPECT_TRUE(g_Proc.isStarted(GRAPHX_DX10));
    EXPECT_FALSE(g_Proc.isStarted(GRAPHX_DX11)) << "the implants were the first back end's";
    EXPECT_FALSE(dx11BackEnd().HookFunctions());
    EXPECT_FALSE(dx10BackEnd().HookFunctions());

    game11(64, 32, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(frame(0), S_OK);
    EXPECT_EQ(dx11BackEnd().m_pSwapChain, m_chain);
    EXPECT_TRUE(dx11BackEnd().frameInfoReady());
    EXPECT_EQ(g_Proc.frameSize().width, 64);
}

// Whatever the device, the game's frame reaches the screen exactly once per Present.
TEST_F(DxgiBackEnds, EveryPresentReachesTheGamesPresentOnce)
{
    hook();
    game11(32, 16, DXGI_FORMAT_R8G8B8A8_UNORM);
    IDXGIFactory* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    auto* foreign = new ForeignDevice(m_device11);
    DXGI_SWAP_CHAIN_DESC d = chainDesc(16, 8, DXGI_FORMAT_R8G8B8A8_UNORM);
    IDXGISwapChain* neither = nullptr;
    ASSERT_EQ(factory->CreateSwapChain(foreign, &d, &neither), S_OK) << "through the CreateSwapChain detour";
    EXPECT_TRUE(dxgiWrapper().hooked()) << "the implants stay";
    foreign->Release();
    factory->Release();
    ID3D10Device* device10 = nullptr;
    IDXGISwapChain* chain10 = nullptr;
    DXGI_SWAP_CHAIN_DESC d10 = chainDesc(16, 8, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(D3D10CreateDeviceAndSwapChain(nullptr, D3D10_DRIVER_TYPE_HARDWARE, nullptr, 0, D3D10_SDK_VERSION, &d10,
                                            &chain10, &device10),
              S_OK);
    for (IDXGISwapChain* chain : {m_chain, neither, chain10, m_chain}) {
        const UINT shown = dxgi_sim::presentCount();
        const int seen = dxgiWrapper().presentsSeen();
        ASSERT_EQ(chain->Present(0, 0), S_OK);
        EXPECT_EQ(dxgi_sim::presentCount(), shown + 1);
        EXPECT_EQ(dxgiWrapper().presentsSeen(), seen + 1) << "through the detour";
        EXPECT_EQ(m_presentCode[0], 0xE9) << "the implant is back after the call";
    }
    EXPECT_EQ(dx10BackEnd().m_pSwapChain, chain10);
    chain10->Release();
    device10->Release();
    neither->Release();
}

// The process's present-busy event is clear while a Present is in the agent's hands (its own
// frame work and the game's Present) and set again when the call returns, failed or not; the
// game's own calls before its Present find it set.
TEST_F(DxgiBackEnds, ThePresentBusyEventIsClearForTheLengthOfEachPresent)
{
    ludocap::LocalEvent* busy = g_Proc.presentBusy();
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isSet()) << "made set at attach";
    hook();
    game11(32, 16, DXGI_FORMAT_R8G8B8A8_UNORM);
    std::vector<std::pair<std::string, bool>> steps;
    setStepObserver([&](const std::string& step) { steps.emplace_back(step, busy->isSet()); });
    ASSERT_EQ(frame(0), S_OK);
    injectFault("IDXGISwapChain::Present", DXGI_ERROR_INVALID_CALL);
    EXPECT_EQ(m_chain->Present(0, 0), DXGI_ERROR_INVALID_CALL);
    setStepObserver({});
    EXPECT_TRUE(busy->isSet()) << "set again after the failed Present";
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front().first, "IDXGISwapChain::GetDesc") << "the game's own first call";
    EXPECT_TRUE(steps.front().second) << "the game's drawing before its Present is outside the busy span";
    int presents = 0, deviceQueries = 0;
    for (const auto& [step, set] : steps) {
        if (step == "IDXGISwapChain::Present") {
            ++presents;
            EXPECT_FALSE(set) << "the game's Present runs inside the busy span";
        } else if (step == "IDXGISwapChain::GetDevice") {
            ++deviceQueries;
            EXPECT_FALSE(set) << "so does the agent's own work";
        }
    }
    EXPECT_EQ(presents, 2);
    EXPECT_GT(deviceQueries, 0);
}

// Formats 28 and 29 (R, G, B, A) and 87 (B, G, R, A) give the same delivered picture, and the
// staging copies are made once per size and format, not per frame.
TEST_F(DxgiBackEnds, EachByteOrderIsDeliveredAsThePictureTheGameDrew)
{
    hook();
    game11(48, 20, DXGI_FORMAT_R8G8B8A8_UNORM);
    studio.startCapture();
    ASSERT_EQ(frame(0), S_OK);
    ASSERT_TRUE(dx11BackEnd().isRecording());
    int n = 1;
    for (DXGI_FORMAT format : {DXGI_FORMAT_R8G8B8A8_UNORM_SRGB, DXGI_FORMAT_B8G8R8A8_UNORM, DXGI_FORMAT_R8G8B8A8_UNORM}) {
        SCOPED_TRACE(format);
        ASSERT_EQ(m_chain->ResizeBuffers(0, 0, 0, format, 0), S_OK);
        m_format = format;
        studio.sendReady.set();
        ASSERT_EQ(frame(n), S_OK);
        EXPECT_EQ(mismatches(delivered(dx11BackEnd()), 48, 20, n), 0) << "the first readback copies and reads A";
        const ID3D11Texture2D* a = dx11BackEnd().stagingA();
        studio.sendReady.set();
        ASSERT_EQ(frame(n + 1), S_OK);
        EXPECT_EQ(mismatches(delivered(dx11BackEnd()), 48, 20, n), 0) << "then the copy of the frame before";
        studio.sendReady.set();
        ASSERT_EQ(frame(n + 2), S_OK);
        EXPECT_EQ(mismatches(delivered(dx11BackEnd()), 48, 20, n + 1), 0);
        EXPECT_TRUE(dx11BackEnd().frameInfoReady()) << "no failed readback";
        EXPECT_EQ(dx11BackEnd().stagingA(), a) << "not made again";
        n += 3;
    }
    dx11BackEnd().RecordStop();
}

// A multisampled back buffer is resolved, copied into A and read at once, every frame.
void DxgiBackEnds::resolvedFrames(bool eleven)
{
    hook();
    if (eleven)
        game11(40, 24, DXGI_FORMAT_R8G8B8A8_UNORM, 4);
    else
        game10(40, 24, DXGI_FORMAT_R8G8B8A8_UNORM, 4);
    CKestruneDXGI& backEnd = eleven ? static_cast<CKestruneDXGI&>(dx11BackEnd()) : dx10BackEnd();
    studio.startCapture();
    ASSERT_EQ(frame(0), S_OK);
    for (int n = 1; n <= 3; ++n) {
        studio.sendReady.set();
        ASSERT_EQ(frame(n), S_OK);
        EXPECT_EQ(mismatches(delivered(backEnd), 40, 24, n), 0) << "frame " << n << " is read in its own Present";
    }
    EXPECT_EQ(eleven ? dx11BackEnd().ringCounter() : dx10BackEnd().ringCounter(), 1);
    EXPECT_TRUE(backEnd.frameInfoReady());
    backEnd.RecordStop();
}
TEST_F(DxgiBackEnds, MultisampledBuffersAreResolvedOnDirect3D10) { resolvedFrames(false); }
TEST_F(DxgiBackEnds, MultisampledBuffersAreResolvedOnDirect3D11) { resolvedFrames(true); }

// A back buffer smaller than the frame buffers (a new swap chain the driver has not read yet) is
// copied within its own rows; the frame information follows it at the next frame.
void DxgiBackEnds::shrunkReadback(bool eleven)
{
    // The back buffer is read here after its Present, which drew the indicator into it: the
    // indicator is off, so that what is read is the game's picture alone.
    sg_Dll->SetIndicatorPosition(IconTopLeftNoInteractive);
    hook();
    if (eleven)
        game11(64, 40, DXGI_FORMAT_R8G8B8A8_UNORM);
    else
        game10(64, 40, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(frame(0), S_OK); // frame information at 64 x 40
    CKestruneDXGI& backEnd = eleven ? static_cast<CKestruneDXGI&>(dx11BackEnd()) : dx10BackEnd();
    ASSERT_TRUE(backEnd.frameInfoReady());
    ludocap::SharedFrameBuffer buffer;
    ludocap::makeFrameMappingName("Frame_test", buffer.name, sizeof buffer.name);
    ASSERT_TRUE(buffer.Create(64, 40, 3));
    std::memset(buffer.frameView(), 0xAB, buffer.frameBytes());
    // A second, smaller swap chain on the same device.
    IDXGIFactory* factory = nullptr;
    ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
    DXGI_SWAP_CHAIN_DESC d = chainDesc(30, 10, DXGI_FORMAT_R8G8B8A8_UNORM);
    IDXGISwapChain* small = nullptr;
    ASSERT_EQ(factory->CreateSwapChain(eleven ? static_cast<IUnknown*>(m_device11) : m_device10, &d, &small), S_OK);
    factory->Release();
    IDXGISwapChain* first = m_chain;
    m_chain = small;
    frame(7);
    m_chain = first;
    backEnd.m_pSwapChain = small; // as the next Present stores it, before any frame information
    sg_SharedFrame->m_bSizeChanged = 0;
    EXPECT_EQ(backEnd.GetFrameRing(buffer, 0), S_OK);
    EXPECT_EQ(mismatches(buffer, 30, 10, 7), 0) << "the picture where it has pixels, black beyond";
    EXPECT_FALSE(backEnd.frameInfoReady()) << "the frame information is read again";
    EXPECT_EQ(sg_SharedFrame->m_bSizeChanged, 1) << "and the mappings made again";
    backEnd.m_pSwapChain = m_chain;
    small->Release();
    buffer.Close();
}
TEST_F(DxgiBackEnds, ASmallerBackBufferIsNotReadPastItsRowsOnDirect3D10) { shrunkReadback(false); }
TEST_F(DxgiBackEnds, ASmallerBackBufferIsNotReadPastItsRowsOnDirect3D11) { shrunkReadback(true); }

// A resize through the detour makes the next frame read the frame information of either API.
TEST_F(DxgiBackEnds, AResizeIsFollowedByTheNextFrame)
{
    hook();
    game11(64, 40, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(frame(0), S_OK);
    ASSERT_TRUE(dx11BackEnd().frameInfoReady());
    sg_SharedFrame->m_bSizeChanged = 0;
    ASSERT_EQ(m_chain->ResizeBuffers(1, 32, 24, DXGI_FORMAT_UNKNOWN, 0), S_OK);
    EXPECT_FALSE(dx11BackEnd().frameInfoReady());
    EXPECT_EQ(sg_SharedFrame->m_bSizeChanged, 1);
    ASSERT_EQ(frame(1), S_OK);
    EXPECT_EQ(g_Proc.frameSize().width, 32);
    EXPECT_EQ(g_Proc.frameSize().height, 24);
}

// Without an immediate context nothing is copied: the readback fails instead of handing on the
// old picture as new.
TEST_F(DxgiBackEnds, AFrameThatCannotBeCopiedIsReportedNotPassedOn)
{
    hook();
    game11(32, 16, DXGI_FORMAT_R8G8B8A8_UNORM);
    studio.startCapture();
    ASSERT_EQ(frame(0), S_OK);
    studio.sendReady.set();
    ASSERT_EQ(frame(1), S_OK);
    ASSERT_EQ(mismatches(dx11BackEnd().frameBufferA(), 32, 16, 1), 0);
    injectFault("ID3D11Device::GetImmediateContext", E_FAIL);
    EXPECT_LT(dx11BackEnd().GetFrameRing(dx11BackEnd().frameBufferB(), 0), 0);
    EXPECT_NE(agentLog().find("FAILED GetFrameRing::GetImmediateContext FAILED"), std::string::npos);
    injectFault("ID3D11Device::GetImmediateContext", E_FAIL);
    studio.sendReady.set();
    ASSERT_EQ(frame(2), S_OK) << "the game's frame is shown all the same";
    EXPECT_FALSE(dx11BackEnd().frameInfoReady()) << "the driver saw the failure";
    dx11BackEnd().RecordStop();
}

// The swap chain's end is told by the real Release: a Release that leaves references does not
// tear down, another swap chain's end does not either, the captured one's does.
TEST_F(DxgiBackEnds, OnlyTheCapturedSwapChainsLastReleaseUnhooks)
{
    game11(32, 16, DXGI_FORMAT_R8G8B8A8_UNORM);
    const uint8_t unhooked = m_presentCode[0];
    m_chain->AddRef(); // taken before the agent patched the table
    IDXGISwapChain* other = nullptr;
    {
        IDXGIFactory* factory = nullptr;
        ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
        DXGI_SWAP_CHAIN_DESC d = chainDesc(16, 8, DXGI_FORMAT_R8G8B8A8_UNORM);
        ASSERT_EQ(factory->CreateSwapChain(m_device11, &d, &other), S_OK);
        factory->Release();
    }
    hook();
    ASSERT_EQ(frame(0), S_OK);
    ASSERT_TRUE(dxgiWrapper().refCountHooked());
    ASSERT_NE(dx11BackEnd().stagingA(), nullptr);

    EXPECT_EQ(m_chain->Release(), 1u) << "the first Release through the detour is not the last";
    EXPECT_TRUE(dxgiWrapper().hooked());
    EXPECT_EQ(dxgiWrapper().lastRefCount(m_chain), 1u);
    EXPECT_EQ(other->Release(), 0u);
    EXPECT_TRUE(dxgiWrapper().hooked()) << "another swap chain's end leaves the capture alone";
    EXPECT_EQ(m_chain->AddRef(), 2u);
    EXPECT_EQ(dxgiWrapper().lastRefCount(m_chain), 2u) << "counted per swap chain";
    EXPECT_EQ(m_chain->Release(), 1u);
    EXPECT_TRUE(dxgiWrapper().hooked());

    EXPECT_EQ(m_chain->Release(), 0u);
    m_chain = nullptr;
    EXPECT_FALSE(dxgiWrapper().hooked());
    EXPECT_EQ(m_presentCode[0], unhooked) << "the library's code is its own again";
    EXPECT_EQ(dx11BackEnd().stagingA(), nullptr) << "the staging copies went with it";
    EXPECT_FALSE(dxgiWrapper().refCountHooked());
}

// The HUD is drawn into the presented back buffer after the frame went to the studio: the
// player sees it, the delivered frame does not hold it, and the game's device state is as the
// game left it.
TEST_F(DxgiBackEnds, TheHudIsOnTheScreenAndNotInTheFrames)
{
    hook();
    game10(400, 300, DXGI_FORMAT_R8G8B8A8_UNORM);
    bindGameState10();

    sg_Dll->SetIndicatorPosition(IconTopLeft);
    sg_Dll->SetHUDVisible(true);
    // The HUD's own colours, as the studio sets them (a block without them draws its numbers in
    // transparent black).
    sg_Dll->SetKRTextColor(static_cast<KR_GameTextColor>(0));
    presentCaptured(2);
    EXPECT_EQ(mismatches(delivered(dx10BackEnd()), 400, 300, 1), 0) << "the delivered frame is the game's alone";
    const dxgi_sim::Screen screen = dxgi_sim::lastScreen();
    ASSERT_EQ(screen.rgba.size(), 400u * 300 * 4);
    const std::vector<uint8_t> drawn = gamePicture(400, 300, 2, DXGI_FORMAT_R8G8B8A8_UNORM);
    int changed = 0, changedOutsidePanel = 0;
    for (UINT y = 0; y < 300; ++y)
        for (UINT x = 0; x < 400; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * 400 + x) * 4;
            if (std::memcmp(&screen.rgba[at], &drawn[at], 3) != 0) {
                ++changed;
                if (x >= 8 + 287) // right of the panels (the HUD panel and the chat below it)
                    ++changedOutsidePanel;
            }
        }
    {
        // The screen as the player sees it, kept in the build folder to look at.
        std::ofstream ppm(besideTestProgram("hud10-screen.ppm"), std::ios::binary);
        ppm << "P6 400 300 255\n";
        for (std::size_t i = 0; i < screen.rgba.size(); i += 4)
            ppm.write(reinterpret_cast<const char*>(&screen.rgba[i]), 3);
    }
    EXPECT_GT(changed, 2000) << "the HUD panel is on the screen";
    EXPECT_EQ(changedOutsidePanel, 0) << "and only where its panels are";
    EXPECT_GT(dx10BackEnd().hudObjectCount(), 0) << "fonts were made";

    expectGameState10();
    releaseGameState10();
    dx10BackEnd().RecordStop();
    sg_Dll->SetHUDVisible(false);
}

// While the HUD is hidden the indicator is drawn into the presented back buffer after the frame
// went to the studio: the green round icon at its place with the "Start: " label 27 pixels below
// its top, the red one while recording; nothing else of the game's picture changes, the studio's
// frames never hold it, and position 8 shows none.
TEST_F(DxgiBackEnds, TheIndicatorIsOnTheScreenAndNotInTheFrames)
{
    constexpr UINT kW = 320, kH = 240;
    sg_Dll->SetKRTextColor(TextColorWhite);
    sg_Dll->SetIndicatorPosition(IconTopLeft);
    sg_Dll->SetHUDVisible(false);
    hook();
    game10(kW, kH, DXGI_FORMAT_R8G8B8A8_UNORM);
    const auto count = [&](int n, int left, int top, int w, int h, auto test) {
        return screenCount(kW, kH, n, left, top, w, h, test);
    };
    const auto shot = [](const char* name) { saveScreen(name); };
    const auto green = [](int r, int g, int b) { return g > 0x90 && r < 0x60 && b < 0x60; };
    const auto red = [](int r, int g, int b) { return r > 0x90 && g < 0x60 && b < 0x60; };
    const auto white = [](int r, int g, int b) { return r > 240 && g > 240 && b > 240; };

    ASSERT_EQ(frame(0), S_OK);
    shot("indicator10-idle.ppm");
    const Point icon = dx10BackEnd().placement().indicator;
    EXPECT_EQ(icon.x, 8.0f);
    EXPECT_EQ(icon.y, 8.0f);
    EXPECT_GT(count(0, 8, 8, 22, 22, green).inside, 150) << "the green icon";
    const ScreenCount label = count(0, 8, 35, 80, 16, white);
    EXPECT_GT(label.inside, 10) << "\"Start: \" in white below it";
    const ScreenCount around = count(0, 0, 0, 90, 52, white);
    EXPECT_EQ(around.changedOutside, 0) << "the game's picture around it";

    studio.startCapture();
    for (int n = 1; n <= 2; ++n) {
        studio.sendReady.set();
        ASSERT_EQ(frame(n), S_OK);
    }
    shot("indicator10-recording.ppm");
    EXPECT_GT(count(2, 8, 8, 22, 22, red).inside, 150) << "the red icon while recording";
    EXPECT_EQ(count(2, 0, 0, 90, 52, white).changedOutside, 0);
    EXPECT_EQ(mismatches(delivered(dx10BackEnd()), kW, kH, 1), 0) << "the studio's frame is the game's alone";

    // On the right the label's right end stands under the icon's.
    sg_Dll->SetIndicatorPosition(IconTopRight);
    studio.sendReady.set();
    ASSERT_EQ(frame(3), S_OK);
    const Point right = dx10BackEnd().placement().indicator;
    EXPECT_EQ(right.x, float(kW - 8 - 22));
    const char* wide = "Start: CTRL+F9";
    const int w = static_cast<int>(dx10BackEnd().textRenderer().GetTextWidth(wide, dx10BackEnd().fonts().verdana, 10));
    ASSERT_GE(w, 22);
    const Point at = dx10BackEnd().GetIndicatorTextPos(wide, nullptr, 10);
    EXPECT_EQ(at.x, right.x - float(w) + 22);
    EXPECT_EQ(at.y, right.y + 27) << "below the icon: downwards";
    EXPECT_EQ(dx10BackEnd().GetIndicatorTextPos("i", nullptr, 10).x, right.x) << "a narrow label starts with the icon";

    // Position 8: no indicator.
    sg_Dll->SetIndicatorPosition(IconTopLeftNoInteractive);
    studio.sendReady.set();
    ASSERT_EQ(frame(4), S_OK);
    EXPECT_EQ(count(4, 0, 0, 0, 0, white).changedOutside, 0) << "the screen is the game's picture";
    EXPECT_EQ(dx10BackEnd().DrawIndicator(1), KR_E_FAIL);
    dx10BackEnd().RecordStop();

    // Between the agent's stop and the studio's end of the broadcast, "Stopping" in red beside
    // the icon.
    sg_Dll->SetIndicatorPosition(IconTopLeft);
    sg_Dll->SetRecordStateView(true);
    ASSERT_EQ(frame(5), S_OK);
    shot("indicator10-status.ppm");
    const auto pureRed = [](int r, int g, int b) { return r > 200 && g < 40 && b < 40; };
    EXPECT_GT(count(5, 8, 35, 80, 16, pureRed).inside, 10) << "the status in red";
    EXPECT_EQ(count(5, 8, 35, 80, 16, white).inside, 0) << "not in the text colour";
    sg_Dll->SetRecordStateView(false);
    statusMessage(dx10BackEnd(), LulkStatusFinish, "");
    ASSERT_FALSE(dx10BackEnd().channel().statusShown());
}

// In a game with interactive mode the indicator is the small logo panel at its place, not the
// round icon.
TEST_F(DxgiBackEnds, InAnInteractiveGameTheIndicatorIsTheLogoPanel)
{
    constexpr UINT kW = 320, kH = 240;
    g_Proc.clear();
    ludocap::SharedMapping interactive;
    const std::vector<std::string> names{"game"};
    ASSERT_TRUE(interactive.create(ludocap::kProcessListNames[ludocap::ListInteractiveGames], ludocap::encodedListSize(names),
                                   true));
    ludocap::encodeProcessList(names, static_cast<uint8_t*>(interactive.data()));
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
    ASSERT_TRUE(g_Proc.isInteractiveAllowed());
    sg_Dll->SetIndicatorPosition(IconTopLeft);
    sg_Dll->SetHUDVisible(false);
    hook();
    game10(kW, kH, DXGI_FORMAT_R8G8B8A8_UNORM);
    statusMessage(dx10BackEnd(), LulkStatusFinish, "");
    ASSERT_EQ(frame(0), S_OK);
    saveScreen("indicator10-interactive.ppm");
    const Point panel = dx10BackEnd().placement().smallPanel;
    ASSERT_EQ(panel.x, 8.0f);
    ASSERT_EQ(panel.y, 8.0f);
    const auto green = [](int r, int g, int b) { return g > 0x90 && r < 0x60 && b < 0x60; };
    const ScreenCount c = screenCount(kW, kH, 0, 8, 8, 227, 76, green);
    EXPECT_EQ(c.changedOutside, 0) << "nothing beside the panel";
    EXPECT_GT(c.changedInside, 227 * 76 / 2) << "the panel covers its place";
    EXPECT_LT(c.inside, 150) << "not the green round icon";
    // A status shows the message panel there, the status written in it below its title.
    statusMessage(dx10BackEnd(), LulkStatusLine, "Bitrate low");
    ASSERT_EQ(frame(1), S_OK);
    saveScreen("indicator10-interactive-status.ppm");
    const KRImage& black = HudImage(HudBlackPanel);
    EXPECT_EQ(screenCount(kW, kH, 1, 8, 8, int(black.width), int(black.height), green).changedOutside, 0);
    // Its letters (red, or the text colour the panel took when it was built) on the dark panel.
    const auto letter = [](int r, int g, int b) { return r > 200 && ((g > 200 && b > 200) || (g < 40 && b < 40)); };
    EXPECT_GT(screenCount(kW, kH, 1, 8 + 12, 8 + 31, 120, 14, letter).inside, 20) << "the status text";
    statusMessage(dx10BackEnd(), LulkStatusFinish, "");
}

// A game that puts the real AddRef and Release back in the table finds the detours there again
// after its next Present.
TEST_F(DxgiBackEnds, TableEntriesTheGamePutBackAreTakenAgain)
{
    hook();
    game11(32, 16, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(frame(0), S_OK);
    void** table = *reinterpret_cast<void***>(m_chain);
    void* detour = table[1];
    IDXGISwapChain* other = nullptr;
    {
        IDXGIFactory* factory = nullptr;
        ASSERT_EQ(CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void**>(&factory)), S_OK);
        DXGI_SWAP_CHAIN_DESC d = chainDesc(8, 8, DXGI_FORMAT_R8G8B8A8_UNORM);
        ASSERT_EQ(factory->CreateSwapChain(m_device11, &d, &other), S_OK);
        factory->Release();
    }
    EXPECT_EQ(*reinterpret_cast<void***>(other), table) << "one table for every swap chain of the library";
    other->Release();
    dxgiWrapper().UnhookFunctions(); // what a game restoring the entries leaves
    EXPECT_NE(table[1], detour);
    void* real = table[1];
    ASSERT_TRUE(dxgiWrapper().HookSwapChainRefCount(m_chain));
    EXPECT_EQ(table[1], detour);
    ASSERT_TRUE(ludocap::writeData(&table[1], &real, sizeof real, ludocap::pageProtection(&table[1])));
    ASSERT_TRUE(dxgiWrapper().HookFunctions());
    ASSERT_EQ(frame(1), S_OK);
    EXPECT_EQ(table[1], detour) << "the Present detour wrote it back";
}

// In a special game the captured swap chain's last Release is passed through and the hooks stay.
TEST_F(DxgiBackEnds, ASpecialGamesLastReleaseKeepsTheHooks)
{
    g_Proc.clear();
    ludocap::SharedMapping specialGames;
    const std::vector<std::string> names{"game"};
    ASSERT_TRUE(specialGames.create(ludocap::kProcessListNames[ludocap::ListSpecialGames], ludocap::encodedListSize(names), true));
    ludocap::encodeProcessList(names, static_cast<uint8_t*>(specialGames.data()));
    ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
    ASSERT_TRUE(g_Proc.isSpecialGame());
    hook();
    game11(32, 16, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(frame(0), S_OK);
    EXPECT_EQ(m_chain->Release(), 0u);
    m_chain = nullptr;
    EXPECT_TRUE(dxgiWrapper().hooked());
    EXPECT_EQ(m_presentCode[0], 0xE9);
    EXPECT_EQ(dx11BackEnd().m_pSwapChain, nullptr) << "the swap chain that went is forgotten";
    std::ifstream shared(studio.folder.logs() + "Ludocap.log");
    std::stringstream text;
    text << shared.rdbuf();
    EXPECT_NE(text.str().find("Try release "), std::string::npos);
}

} // namespace
