// The Direct3D 11 HUD in a process that loaded the simulated libraries as a game does: drawn
// into the presented back buffer after the frame went to the studio, the game's whole pipeline
// state as it was after every HUD draw, the shaders and states made once, each failure's log
// line and result, position code 8, and interactive mode (the dimmed picture, the agent's
// mouse and its pointer).
#include "tests/ludocap/agent/InteractiveHudSupport.h"
#include "DxgiBackEnds.h"

#include "ludocap/agent/DIWrapper.h"
#include "ludocap/agent/KeyboardHook.h"
#include "ludocap/core/SharedObjects.h"
#include "ludocap/hud/HudImages.h"
#include "ludocap/hud/KRWidgets.h"
#include "platform/d3d/dinput8/DInput8.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace dxgi_test {

namespace {

const D3D11_INPUT_ELEMENT_DESC kGameLayout[] = {
    {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
    {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
};

// Every object of a game's pipeline, made and bound on the immediate context: two render
// targets and a depth-stencil view, a viewport, vertex and index buffers, the topology, an
// input layout, vertex, geometry and pixel shaders, a view and a sampler at slot 0, rasterizer,
// blend and depth-stencil states.
struct GamePipeline {
    ID3D11Texture2D* targetTexture = nullptr;
    ID3D11RenderTargetView* target = nullptr;
    ID3D11RenderTargetView* second = nullptr;
    ID3D11Texture2D* depthTexture = nullptr;
    ID3D11DepthStencilView* depth = nullptr;
    ID3D11Buffer* vertices = nullptr;
    ID3D11Buffer* indices = nullptr;
    ID3D11InputLayout* layout = nullptr;
    ID3D11VertexShader* vs = nullptr;
    ID3D11GeometryShader* gs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    ID3D11ShaderResourceView* view = nullptr;
    ID3D11SamplerState* sampler = nullptr;
    ID3D11RasterizerState* rasterizer = nullptr;
    ID3D11BlendState* blend = nullptr;
    ID3D11DepthStencilState* depthState = nullptr;
    static constexpr D3D11_VIEWPORT kViewport{3, 4, 50, 60, 0.25f, 0.75f};
    static constexpr float kFactor[4] = {0.1f, 0.2f, 0.3f, 0.4f};

    void make(ID3D11Device* device, ID3D11DeviceContext* context)
    {
        const D3D11_TEXTURE2D_DESC td{64, 64, 1, 1, DXGI_FORMAT_R8G8B8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                      D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0, 0};
        ASSERT_EQ(device->CreateTexture2D(&td, nullptr, &targetTexture), S_OK);
        ASSERT_EQ(device->CreateRenderTargetView(targetTexture, nullptr, &target), S_OK);
        ASSERT_EQ(device->CreateRenderTargetView(targetTexture, nullptr, &second), S_OK);
        ASSERT_EQ(device->CreateShaderResourceView(targetTexture, nullptr, &view), S_OK);
        const D3D11_TEXTURE2D_DESC dd{64, 64, 1, 1, DXGI_FORMAT_D16_UNORM, {1, 0}, D3D11_USAGE_DEFAULT,
                                      D3D11_BIND_DEPTH_STENCIL, 0, 0};
        ASSERT_EQ(device->CreateTexture2D(&dd, nullptr, &depthTexture), S_OK);
        ASSERT_EQ(device->CreateDepthStencilView(depthTexture, nullptr, &depth), S_OK);
        const D3D11_BUFFER_DESC vb{280, D3D11_USAGE_DEFAULT, D3D11_BIND_VERTEX_BUFFER, 0, 0, 0};
        const D3D11_BUFFER_DESC ib{64, D3D11_USAGE_DEFAULT, D3D11_BIND_INDEX_BUFFER, 0, 0, 0};
        ASSERT_EQ(device->CreateBuffer(&vb, nullptr, &vertices), S_OK);
        ASSERT_EQ(device->CreateBuffer(&ib, nullptr, &indices), S_OK);
        const std::string vsCode = shaderBytecode("VS_PASS_COLOR"), psCode = shaderBytecode("PS_COPY_COLOR");
        const std::string gsCode = shaderBytecode("VS_SIMPLE");
        ASSERT_EQ(device->CreateInputLayout(kGameLayout, 2, vsCode.data(), vsCode.size(), &layout), S_OK);
        ASSERT_EQ(device->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, &vs), S_OK);
        ASSERT_EQ(device->CreateGeometryShader(gsCode.data(), gsCode.size(), nullptr, &gs), S_OK);
        ASSERT_EQ(device->CreatePixelShader(psCode.data(), psCode.size(), nullptr, &ps), S_OK);
        D3D11_SAMPLER_DESC sd{};
        sd.Filter = D3D11_FILTER_MIN_MAG_MIP_POINT;
        sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_WRAP;
        ASSERT_EQ(device->CreateSamplerState(&sd, &sampler), S_OK);
        const D3D11_RASTERIZER_DESC rd{D3D11_FILL_WIREFRAME, D3D11_CULL_BACK, 1, 2, 0, 0, 1, 1, 0, 0};
        ASSERT_EQ(device->CreateRasterizerState(&rd, &rasterizer), S_OK);
        D3D11_BLEND_DESC bd{};
        bd.RenderTarget[0].BlendEnable = 0;
        bd.RenderTarget[0].RenderTargetWriteMask = 0x3;
        ASSERT_EQ(device->CreateBlendState(&bd, &blend), S_OK);
        D3D11_DEPTH_STENCIL_DESC dsd{};
        dsd.DepthEnable = 1;
        ASSERT_EQ(device->CreateDepthStencilState(&dsd, &depthState), S_OK);

        ID3D11RenderTargetView* targets[2] = {target, second};
        context->OMSetRenderTargets(2, targets, depth);
        context->RSSetViewports(1, &kViewport);
        const UINT stride = 28, offset = 8;
        context->IASetVertexBuffers(0, 1, &vertices, &stride, &offset);
        context->IASetIndexBuffer(indices, DXGI_FORMAT_R16_UINT, 4);
        context->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        context->IASetInputLayout(layout);
        context->VSSetShader(vs, nullptr, 0);
        context->GSSetShader(gs, nullptr, 0);
        context->PSSetShader(ps, nullptr, 0);
        context->PSSetShaderResources(0, 1, &view);
        context->PSSetSamplers(0, 1, &sampler);
        context->RSSetState(rasterizer);
        context->OMSetBlendState(blend, kFactor, 0x00FF00FFu);
        context->OMSetDepthStencilState(depthState, 9);
    }

    // What the context has bound is the game's, each object held by as many references as
    // before (the HUD kept none).
    void expectBound(ID3D11DeviceContext* context, const std::vector<ULONG>& refs) const
    {
        ID3D11RenderTargetView* targets[2] = {};
        ID3D11DepthStencilView* boundDepth = nullptr;
        context->OMGetRenderTargets(2, targets, &boundDepth);
        EXPECT_EQ(targets[0], target);
        EXPECT_EQ(targets[1], second) << "render targets beyond the first";
        EXPECT_EQ(boundDepth, depth) << "the depth-stencil view is bound again";
        release(targets[0]);
        release(targets[1]);
        release(boundDepth);
        UINT count = 4;
        D3D11_VIEWPORT viewports[4] = {};
        context->RSGetViewports(&count, viewports);
        ASSERT_EQ(count, 1u);
        EXPECT_EQ(std::memcmp(&viewports[0], &kViewport, sizeof kViewport), 0) << "viewport";
        ID3D11Buffer* boundVertices = nullptr;
        UINT stride = 0, offset = 0;
        context->IAGetVertexBuffers(0, 1, &boundVertices, &stride, &offset);
        EXPECT_EQ(boundVertices, vertices);
        EXPECT_EQ(stride, 28u);
        EXPECT_EQ(offset, 8u);
        release(boundVertices);
        ID3D11Buffer* boundIndices = nullptr;
        DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
        context->IAGetIndexBuffer(&boundIndices, &format, &offset);
        EXPECT_EQ(boundIndices, indices);
        EXPECT_EQ(format, DXGI_FORMAT_R16_UINT);
        EXPECT_EQ(offset, 4u);
        release(boundIndices);
        D3D11_PRIMITIVE_TOPOLOGY topology = D3D11_PRIMITIVE_TOPOLOGY_UNDEFINED;
        context->IAGetPrimitiveTopology(&topology);
        EXPECT_EQ(topology, D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP);
        ID3D11InputLayout* boundLayout = nullptr;
        context->IAGetInputLayout(&boundLayout);
        EXPECT_EQ(boundLayout, layout);
        release(boundLayout);
        ID3D11VertexShader* boundVs = nullptr;
        ID3D11GeometryShader* boundGs = nullptr;
        ID3D11PixelShader* boundPs = nullptr;
        ID3D11HullShader* boundHs = nullptr;
        ID3D11DomainShader* boundDs = nullptr;
        context->VSGetShader(&boundVs, nullptr, nullptr);
        context->GSGetShader(&boundGs, nullptr, nullptr);
        context->PSGetShader(&boundPs, nullptr, nullptr);
        context->HSGetShader(&boundHs, nullptr, nullptr);
        context->DSGetShader(&boundDs, nullptr, nullptr);
        EXPECT_EQ(boundVs, vs);
        EXPECT_EQ(boundGs, gs) << "the geometry shader the HUD's draws clear";
        EXPECT_EQ(boundPs, ps);
        EXPECT_EQ(boundHs, nullptr);
        EXPECT_EQ(boundDs, nullptr);
        release(boundVs);
        release(boundGs);
        release(boundPs);
        ID3D11ShaderResourceView* boundView = nullptr;
        context->PSGetShaderResources(0, 1, &boundView);
        EXPECT_EQ(boundView, view);
        release(boundView);
        ID3D11SamplerState* boundSampler = nullptr;
        context->PSGetSamplers(0, 1, &boundSampler);
        EXPECT_EQ(boundSampler, sampler);
        release(boundSampler);
        ID3D11RasterizerState* boundRasterizer = nullptr;
        context->RSGetState(&boundRasterizer);
        EXPECT_EQ(boundRasterizer, rasterizer);
        release(boundRasterizer);
        ID3D11BlendState* boundBlend = nullptr;
        float factor[4] = {};
        UINT mask = 0;
        context->OMGetBlendState(&boundBlend, factor, &mask);
        EXPECT_EQ(boundBlend, blend);
        EXPECT_EQ(std::memcmp(factor, kFactor, sizeof factor), 0);
        EXPECT_EQ(mask, 0x00FF00FFu);
        release(boundBlend);
        ID3D11DepthStencilState* boundDepthState = nullptr;
        UINT ref = 0;
        context->OMGetDepthStencilState(&boundDepthState, &ref);
        EXPECT_EQ(boundDepthState, depthState);
        EXPECT_EQ(ref, 9u);
        release(boundDepthState);
        EXPECT_EQ(counts(), refs) << "no reference kept or given back by the HUD";
    }

    std::vector<IUnknown*> all() const
    {
        return {targetTexture, target, second, depthTexture, depth, vertices, indices, layout,
                vs,            gs,     ps,     view,         sampler, rasterizer, blend, depthState};
    }
    std::vector<ULONG> counts() const
    {
        std::vector<ULONG> refs;
        for (IUnknown* object : all()) {
            object->AddRef();
            refs.push_back(object->Release());
        }
        return refs;
    }
    void unbindAndRelease(ID3D11DeviceContext* context)
    {
        context->OMSetRenderTargets(0, nullptr, nullptr);
        context->IASetVertexBuffers(0, 1, nullptr, nullptr, nullptr);
        context->IASetIndexBuffer(nullptr, DXGI_FORMAT_UNKNOWN, 0);
        context->IASetInputLayout(nullptr);
        context->VSSetShader(nullptr, nullptr, 0);
        context->GSSetShader(nullptr, nullptr, 0);
        context->PSSetShader(nullptr, nullptr, 0);
        context->PSSetShaderResources(0, 1, nullptr);
        context->PSSetSamplers(0, 1, nullptr);
        context->RSSetState(nullptr);
        context->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
        context->OMSetDepthStencilState(nullptr, 0);
        for (IUnknown* object : all())
            object->Release();
    }
};

// Where the screen differs from frame n of the game: all of it, and right of the panels.
struct ScreenChange {
    int changed = 0;
    int outsidePanels = 0;
};

ScreenChange screenChange(UINT w, UINT h, int n, DXGI_FORMAT format, int panelsRight)
{
    const dxgi_sim::Screen screen = dxgi_sim::lastScreen();
    ScreenChange c;
    if (screen.rgba.size() != static_cast<std::size_t>(w) * h * 4)
        return {-1, -1};
    const std::vector<uint8_t> drawn = gamePicture(w, h, n, format);
    const bool bgra = format == DXGI_FORMAT_B8G8R8A8_UNORM;
    for (UINT y = 0; y < h; ++y)
        for (UINT x = 0; x < w; ++x) {
            const std::size_t at = (static_cast<std::size_t>(y) * w + x) * 4;
            const uint8_t rgb[3] = {drawn[at + (bgra ? 2 : 0)], drawn[at + 1], drawn[at + (bgra ? 0 : 2)]};
            if (std::memcmp(&screen.rgba[at], rgb, 3) != 0) {
                ++c.changed;
                if (static_cast<int>(x) >= panelsRight)
                    ++c.outsidePanels;
            }
        }
    return c;
}

// The screen as the player sees it, as a PNG in the build folder to look at; its path.
std::string keepScreen(const std::string& name)
{
    const dxgi_sim::Screen screen = dxgi_sim::lastScreen();
    const std::string ppm = besideTestProgram(name + ".ppm"), png = besideTestProgram(name + ".png");
    {
        std::ofstream out(ppm, std::ios::binary);
        out << "P6 " << screen.width << " " << screen.height << " 255\n";
        for (std::size_t i = 0; i + 3 < screen.rgba.size(); i += 4)
            out.write(reinterpret_cast<const char*>(&screen.rgba[i]), 3);
    }
    if (std::system(("convert " + ppm + " " + png + " 2>/dev/null").c_str()) != 0)
        return ppm;
    return png;
}

PointerState g_pointer;

class Hud11 : public DxgiBackEnds {
protected:
    void SetUp() override
    {
        DxgiBackEnds::SetUp();
        setStepObserver([this](const std::string& step) {
            if (step.rfind("ID3D11Device::Create", 0) == 0)
                ++m_created[step.substr(std::strlen("ID3D11Device::"))];
        });
    }
    void TearDown() override
    {
        sg_Dll->SetInteractiveMode(false);
        sg_Dll->SetHUDVisible(false);
        setPointerSource({});
        DxgiBackEnds::TearDown();
    }
    int created(const std::string& what) const
    {
        const auto it = m_created.find(what);
        return it == m_created.end() ? 0 : it->second;
    }
    bool logHas(const std::string& text) const { return agentLog().find(text) != std::string::npos; }
    // The HUD's page (0 chat, 1 Twitter, 2 hot keys), switched as its hot key switches it, one
    // page a frame: the back end keeps its page from one test to the next.
    void hudPage(int page)
    {
        for (int i = 0; i < 3 && dx11BackEnd().hudMode() != page; ++i) {
            sg_Dll->SwitchHudMode(true);
            ASSERT_EQ(frame(0), S_OK);
        }
        ASSERT_EQ(dx11BackEnd().hudMode(), page);
    }
    std::map<std::string, int> m_created;
};

} // namespace

// The first HUD draw builds the HUD, makes the shaders and states; after each draw the game's
// pipeline (render targets with a depth-stencil view, viewport, buffers, topology, layout,
// shaders, view, sampler, states) is as the game left it; the frames the studio gets hold none
// of the HUD, the screen does.
TEST_F(Hud11, TheGamesPipelineIsAsItWasAndTheHudIsOnlyOnTheScreen)
{
    hook();
    game11(400, 300, DXGI_FORMAT_R8G8B8A8_UNORM);
    GamePipeline game;
    game.make(m_device11, m_context);
    const std::vector<ULONG> refs = game.counts();
    m_created.clear();
    sg_Dll->SetIndicatorPosition(IconTopLeft);
    sg_Dll->SetHUDVisible(true);
    presentCaptured(2);
    EXPECT_EQ(mismatches(delivered(dx11BackEnd()), 400, 300, 1), 0) << "the delivered frame is the game's alone";
    const ScreenChange change = screenChange(400, 300, 2, DXGI_FORMAT_R8G8B8A8_UNORM, 8 + 287);
    const std::string shot = keepScreen("hud11-screen");
    EXPECT_GT(change.changed, 2000) << "the HUD panel is on the screen: " << shot;
    EXPECT_EQ(change.outsidePanels, 0) << "and only where its panels are: " << shot;
    EXPECT_GT(dx11BackEnd().hudObjectCount(), 0) << "fonts were made";
    game.expectBound(m_context, refs);

    EXPECT_EQ(created("CreateVertexShader"), 1) << "the textured shaders are made once";
    EXPECT_EQ(created("CreatePixelShader"), 1);
    EXPECT_EQ(created("CreateRasterizerState"), 1);
    EXPECT_EQ(created("CreateBlendState"), 1);
    EXPECT_EQ(created("CreateSamplerState"), 1);
    EXPECT_EQ(created("CreateInputLayout"), 3) << "an input layout for each draw";
    EXPECT_EQ(created("CreateRenderTargetView"), 3) << "a view of the back buffer for each draw";
    EXPECT_FALSE(logHas("FAILED")) << agentLog();
    game.unbindAndRelease(m_context);
    dx11BackEnd().RecordStop();
}

// The indicator while the HUD is hidden: drawn at the top-left, its label below it; with code 8
// nothing is drawn and DrawIndicator answers E_FAIL.
TEST_F(Hud11, TheIndicatorIsDrawnAndPositionCodeEightDrawsNothing)
{
    hook();
    game11(320, 240, DXGI_FORMAT_B8G8R8A8_UNORM);
    sg_Dll->SetKRTextColor(static_cast<KR_GameTextColor>(0));
    sg_Dll->SetIndicatorPosition(IconTopLeft);
    ASSERT_EQ(frame(0), S_OK);
    const ScreenChange shown = screenChange(320, 240, 0, DXGI_FORMAT_B8G8R8A8_UNORM, 120);
    const std::string shot = keepScreen("hud11-indicator");
    EXPECT_GT(shown.changed, 300) << "the icon and its label: " << shot;
    EXPECT_EQ(shown.outsidePanels, 0) << shot;
    // The label "Start: " and the hot key's text, 27 pixels below the icon's top (8), in the
    // text colour of code 0.
    const dxgi_sim::Screen screen = dxgi_sim::lastScreen();
    int label = 0;
    for (UINT y = 35; y < 52; ++y)
        for (UINT x = 8; x < 120; ++x) {
            const uint8_t* p = &screen.rgba[(static_cast<std::size_t>(y) * 320 + x) * 4];
            label += p[1] > 200 && p[0] < 120 && p[2] < 120; // green
        }
    EXPECT_GT(label, 20) << "the label under the icon: " << shot;

    sg_Dll->SetIndicatorPosition(IconTopLeftNoInteractive);
    ASSERT_EQ(frame(1), S_OK);
    EXPECT_EQ(screenChange(320, 240, 1, DXGI_FORMAT_B8G8R8A8_UNORM, 0).changed, 0) << "nothing drawn";
    EXPECT_EQ(dx11BackEnd().DrawIndicator(1), E_FAIL);
    EXPECT_TRUE(logHas("CKestruneGraphX: DrawIndicator FAILED 0x80004005")) << "the driver logs the answer";
    sg_Dll->SetHUDVisible(true);
    ASSERT_EQ(frame(2), S_OK);
    EXPECT_EQ(screenChange(320, 240, 2, DXGI_FORMAT_B8G8R8A8_UNORM, 0).changed, 0) << "no HUD at code 8 either";
    EXPECT_EQ(dx11BackEnd().DrawHUD(1), S_OK);
}

// Each failure of the draw: its log line and the draw's answer; a state that could not be made
// is drawn without and made at a later draw; a missing shader stops the draw.
TEST_F(Hud11, EachFailureIsLoggedWithItsResult)
{
    hook();
    game11(320, 240, DXGI_FORMAT_R8G8B8A8_UNORM);
    sg_Dll->SetIndicatorPosition(IconTopLeft);
    CKestruneDX11& dx11 = dx11BackEnd();

    injectFault("ID3D11Device::CreateVertexShader", E_OUTOFMEMORY);
    ASSERT_EQ(frame(0), S_OK);
    EXPECT_TRUE(logHas("CKestruneDX11::CreateVertexShader FAILED 0x8007000e\r\n"));
    EXPECT_TRUE(logHas("CKestruneGraphX: DrawIndicator FAILED 0x8007000e"));
    EXPECT_EQ(screenChange(320, 240, 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0).changed, 0) << "nothing drawn";
    injectFault("ID3D11Device::CreatePixelShader", E_OUTOFMEMORY);
    EXPECT_EQ(dx11.DrawIndicator(1), E_OUTOFMEMORY);
    EXPECT_TRUE(logHas("CKestruneDX11::CreatePixelShader FAILED 0x8007000e\r\n"));

    // States and the layout that cannot be made: logged, drawn without them.
    m_created.clear();
    for (const char* step : {"ID3D11Device::CreateRasterizerState", "ID3D11Device::CreateBlendState",
                             "ID3D11Device::CreateSamplerState", "ID3D11Device::CreateInputLayout"})
        injectFault(step, E_OUTOFMEMORY);
    EXPECT_EQ(dx11.DrawIndicator(1), S_OK);
    for (const char* text : {"CKestruneDX11::DrawIndicator CreateRasterizeState FAILED 0x8007000e\r\n",
                             "CKestruneDX11::DrawIndicator CreateBlendState FAILED 0x8007000e\r\n",
                             "CKestruneDX11::DrawIndicator CreateSamplerState FAILED 0x8007000e\r\n",
                             "CKestruneDX11::DrawIndicator CreateInputLayout FAILED 0x8007000e\r\n"})
        EXPECT_TRUE(logHas(text)) << text << " (every line of the agent's log ends)";
    EXPECT_EQ(dx11.DrawIndicator(1), S_OK);
    EXPECT_EQ(created("CreateRasterizerState"), 2) << "made at the next draw";
    EXPECT_EQ(created("CreateBlendState"), 2);
    EXPECT_EQ(created("CreateSamplerState"), 2);
    EXPECT_EQ(created("CreateVertexShader"), 0) << "made once, kept";

    const struct {
        const char* step;
        HRESULT result;
        const char* text;
    } steps[] = {
        {"ID3D11Device::GetImmediateContext", E_FAIL, "CKestruneDX11::DrawIndicator null device context\r\n"},
        {"IDXGISwapChain::GetBuffer", E_OUTOFMEMORY, "CKestruneDX11::DrawIndicator get backbuffer error 0x8007000e\r\n"},
        {"ID3D11Device::CreateRenderTargetView", E_OUTOFMEMORY,
         "CKestruneDX11::DrawIndicator CreateRenderTargetView error 0x8007000e\r\n"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        const int live = liveObjects();
        injectFault(s.step, E_OUTOFMEMORY);
        EXPECT_EQ(dx11.DrawIndicator(1), s.result);
        EXPECT_TRUE(logHas(s.text)) << agentLog();
        EXPECT_EQ(liveObjects(), live) << "what was got is given back";
    }

    IDXGISwapChain* chain = dx11.m_pSwapChain;
    dx11.m_pSwapChain = nullptr;
    EXPECT_EQ(dx11.DrawHUD(1), E_FAIL);
    EXPECT_TRUE(logHas("CKestruneDX11::DrawIndicator null swap chain\r\n"));
    dx11.m_pSwapChain = chain;
    ID3D11Device* device = dx11.m_pDevice;
    dx11.m_pDevice = nullptr;
    EXPECT_EQ(dx11.DrawHUD(1), E_FAIL);
    EXPECT_TRUE(logHas("CKestruneDX11::DrawIndicator null device\r\n"));
    EXPECT_EQ(dx11.CreateVertexShader(0), E_NOINTERFACE);
    EXPECT_TRUE(logHas("CKestruneDX11::CreateVertexShader null device\r\n"));
    EXPECT_EQ(dx11.CreatePixelShader(0), E_NOINTERFACE);
    EXPECT_TRUE(logHas("CKestruneDX11::CreatePixelShader null device\r\n"));
    dx11.m_pDevice = device;
    EXPECT_EQ(dx11.CreateVertexShader(2), E_NOINTERFACE) << "no shader of that kind";
    injectFault("ID3D11Device::CreateVertexShader", E_OUTOFMEMORY);
    EXPECT_EQ(dx11.CreateVertexShader(1), E_OUTOFMEMORY);
    EXPECT_TRUE(logHas("CKestruneDX11::CreateQuadVertexShader FAILED 0x8007000e\r\n"));
    injectFault("ID3D11Device::CreatePixelShader", E_OUTOFMEMORY);
    EXPECT_EQ(dx11.CreatePixelShader(1), E_OUTOFMEMORY);
    EXPECT_TRUE(logHas("CKestruneDX11::CreateQuadPixelShader FAILED 0x8007000e\r\n"));
}

// Interactive mode: the game's picture dimmed with 0x88000000 over the whole back buffer, the
// agent's DirectInput mouse bound to the swap chain's window, the pointer where that mouse is;
// leaving the mode, and code 8 with the mode off, give the mouse back.
TEST_F(Hud11, InteractiveModeDimsTheScreenAndThePointerFollowsTheAgentsMouse)
{
    sg_Dll->AllowAllInteractive(true);
    hook();
    ASSERT_TRUE(g_Proc.isInteractiveAllowed());
    g_pointer = {};
    setPointerSource([](PointerState& s) {
        s = g_pointer;
        return true;
    });
    diWrapper().resetCursor();
    game11(400, 300, DXGI_FORMAT_R8G8B8A8_UNORM);
    sg_Dll->SetIndicatorPosition(IconTopLeft);
    sg_Dll->SetHUDVisible(true);
    ASSERT_EQ(frame(0), S_OK); // a game's first frame starts with interactive mode off
    hudPage(2);
    sg_Dll->SetInteractiveMode(true);
    ASSERT_EQ(frame(0), S_OK);
    EXPECT_TRUE(dx11BackEnd().mouseInstalled());
    g_pointer = {250, 180, 0};
    ASSERT_EQ(frame(1), S_OK);
    ASSERT_EQ(frame(2), S_OK);
    const std::string shot = keepScreen("hud11-interactive");
    const dxgi_sim::Screen screen = dxgi_sim::lastScreen();
    ASSERT_EQ(screen.rgba.size(), 400u * 300 * 4);
    auto pixel = [&](int x, int y) { return &screen.rgba[(static_cast<std::size_t>(y) * 400 + x) * 4]; };
    uint8_t game[3];
    gamePixel(390, 290, 2, game);
    const float keep = 1.0f - 0x88 / 255.0f;
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(pixel(390, 290)[k], game[k] * keep, 2) << "dimmed, channel " << k << ": " << shot;
    const int mx = diWrapper().mouseX(), my = diWrapper().mouseY();
    EXPECT_GT(mx, 0);
    EXPECT_GT(my, 0);
    ASSERT_LT(mx + 4, 400);
    ASSERT_LT(my + 10, 300);
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(pixel(mx + 4, my + 10)[k], 240) << "the pointer's white inside at the mouse: " << shot;
    EXPECT_EQ(created("CreateVertexShader"), 2) << "the textured and the quad shader, each once";
    EXPECT_EQ(created("CreatePixelShader"), 2);

    // A click of the agent's mouse on the hot-key page's CHAT button opens the chat page.
    g_pointer = {55, 177, 1};
    ASSERT_EQ(frame(3), S_OK);
    g_pointer = {55, 177, 0};
    ASSERT_EQ(frame(3), S_OK);
    EXPECT_EQ(diWrapper().mouseX(), 55);
    EXPECT_EQ(dx11BackEnd().hudMode(), 0) << "the click reached the tab's button through the HUD manager";
    EXPECT_TRUE(logHas("TabHotKeysChatButton_OnClick"));

    sg_Dll->SetInteractiveMode(false);
    ASSERT_EQ(frame(3), S_OK);
    EXPECT_FALSE(dx11BackEnd().mouseInstalled()) << "the mouse is given back";
    uint8_t plain[3];
    gamePixel(390, 290, 3, plain);
    const std::string after = keepScreen("hud11-interactive-off");
    const dxgi_sim::Screen off = dxgi_sim::lastScreen();
    EXPECT_EQ(std::memcmp(&off.rgba[(290u * 400 + 390) * 4], plain, 3), 0) << "no longer dimmed: " << after;

    sg_Dll->SetInteractiveMode(true);
    ASSERT_EQ(frame(4), S_OK);
    ASSERT_TRUE(dx11BackEnd().mouseInstalled());
    sg_Dll->SetIndicatorPosition(IconTopLeftNoInteractive);
    sg_Dll->SetInteractiveMode(false);
    ASSERT_EQ(frame(5), S_OK);
    EXPECT_FALSE(dx11BackEnd().mouseInstalled()) << "code 8 with the mode off gives the mouse back";
}

// The label's place beside the indicator icon for each position code: centred under the icon
// for the centre codes, ending at its right edge on the right-hand side, at its edge elsewhere
// and when the label is narrower than the icon.
TEST(IndicatorLabel, ItsLeftEdgeForEachPositionCode)
{
    const struct {
        int code, iconX, w, x;
    } cases[] = {
        {IconTopLeft, 8, 60, 8},       {IconTopCentre, 189, 60, 170},  {IconBottomCentre, 189, 61, 170},
        {IconTopRight, 370, 60, 332},  {IconRightMiddle, 370, 60, 332}, {IconBottomRight, 370, 22, 370},
        {IconBottomLeft, 8, 60, 8},    {IconLeftMiddle, 8, 60, 8},     {IconTopCentre, 189, 21, 189},
        {IconTopRight, 370, 21, 370},
    };
    for (const auto& c : cases)
        EXPECT_EQ(indicatorLabelX(c.code, c.iconX, c.w), c.x) << c.code << " " << c.w;
}

// Where the back end puts a label: (0, 0) before its fonts exist and for codes outside 0 to 8,
// the icon itself for code 8, else 27 pixels below the icon's top (22 for the icon and 5 more).
TEST_F(Hud11, TheIndicatorTextPositionForEachCode)
{
    hook();
    CKestruneDX11& dx11 = dx11BackEnd();
    const Point none = dx11.GetIndicatorTextPos("Start: F9", nullptr, 10);
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f) << "no fonts yet";
    game11(400, 300, DXGI_FORMAT_R8G8B8A8_UNORM);
    auto at = [&](int code, const char* text) {
        sg_Dll->SetIndicatorPosition(static_cast<KR_GameIconPosition>(code));
        EXPECT_EQ(frame(0), S_OK);
        return dx11.GetIndicatorTextPos(text, nullptr, 10);
    };
    const Point topLeft = at(IconTopLeft, "Start: F9");
    EXPECT_EQ(topLeft.x, 8.0f);
    EXPECT_EQ(topLeft.y, 35.0f);
    const Point right = at(IconTopRight, "Start: F9");
    EXPECT_LT(right.x, 370.0f) << "a wide label ends at the icon's right edge";
    EXPECT_EQ(right.y, 35.0f);
    EXPECT_EQ(at(IconTopRight, ".").x, 370.0f) << "a narrow one starts at the icon";
    const Point bottom = at(IconBottomCentre, "Start: F9");
    EXPECT_EQ(bottom.y, 300.0f - 75 + 27);
    const Point icon = at(IconTopLeftNoInteractive, "Start: F9");
    EXPECT_EQ(icon.x, 8.0f);
    EXPECT_EQ(icon.y, 8.0f) << "code 8: the icon's own place";
    for (int code : {int(IconNotPlaced), -1}) {
        const Point none = at(code, "Start: F9");
        EXPECT_EQ(none.x, 0.0f) << code;
        EXPECT_EQ(none.y, 0.0f) << code;
    }
}

// The shaders go down the tree: a widget's sprite, its children, an edit box's caret, a status
// bar's icons, and only the selected tab of a tab control; a sprite without them draws nothing.
TEST_F(Hud11, TheShadersAreHandedDownTheWidgetTree)
{
    hook();
    game11(64, 64, DXGI_FORMAT_R8G8B8A8_UNORM);
    hud11() = {m_device11, m_chain};
    const std::string vsCode = shaderBytecode("VS_PASS"), psCode = shaderBytecode("PS_MODULATE");
    ID3D11VertexShader* vs = nullptr;
    ID3D11PixelShader* ps = nullptr;
    ASSERT_EQ(m_device11->CreateVertexShader(vsCode.data(), vsCode.size(), nullptr, &vs), S_OK);
    ASSERT_EQ(m_device11->CreatePixelShader(psCode.data(), psCode.size(), nullptr, &ps), S_OK);
    const KRApi& api = d3d11WidgetApi();
    auto picture = [&](KRWidgetX& w, int image) {
        w.SetImage(&HudImage(image), 0, 0);
        EXPECT_EQ(w.CreateDeviceObjects(), KR_OK);
    };
    {
        KRWidgetX root(api), child(api), hidden(api), shownTabChild(api), otherTabChild(api);
        KREdit edit(api);
        KRStatusInfoBarWidget bar(api);
        KRTabControl tabs(api);
        KRTab shownTab(api), otherTab(api);
        for (KRWidgetX* w : {&root, &child, &hidden, &shownTabChild, &otherTabChild})
            picture(*w, HudSmallGreenDot);
        edit.SetCaretImage(&HudImage(HudCaret));
        edit.SetImage(&HudImage(HudEditBox), 0, 0);
        ASSERT_EQ(edit.CreateDeviceObjects(), KR_OK);
        ASSERT_EQ(bar.CreateDeviceObjects(), KR_OK);
        hidden.SetVisible(false);
        root.AddChild(&child, 1, 1);
        root.AddChild(&hidden, 2, 2);
        root.AddChild(&edit, 3, 3);
        root.AddChild(&bar, 4, 4);
        root.AddChild(&tabs, 5, 5);
        shownTab.SetIndex(1);
        otherTab.SetIndex(0);
        shownTab.AddChild(&shownTabChild, 0, 0);
        otherTab.AddChild(&otherTabChild, 0, 0);
        tabs.AddTab(&otherTab);
        tabs.AddTab(&shownTab);
        tabs.SetIndex(1);
        EXPECT_EQ(child.sprite()->Draw(0, 0), KR_E_FAIL) << "no shaders yet";
        EXPECT_FALSE(root.Draw(0, 0)) << "the widget's image cannot be drawn";

        EXPECT_EQ(KRWidget11::SetVertexShader(root, vs), KR_OK);
        EXPECT_EQ(KRWidget11::SetPixelShader(root, ps), KR_OK);
        EXPECT_EQ(KRWidget11::SetVertexShader(root, nullptr), KR_E_INVALIDARG);
        for (KRWidgetX* w : {&root, &child, &hidden, &shownTabChild})
            EXPECT_EQ(w->sprite()->Draw(0, 0), KR_OK) << "given the shaders";
        EXPECT_EQ(edit.caret().sprite()->Draw(0, 0), KR_OK) << "the caret";
        for (int i = 0; i < KRStatusInfoBarWidget::kStatusCount; ++i)
            EXPECT_EQ(bar.icon(i).sprite()->Draw(0, 0), KR_OK) << "status icon " << i;
        EXPECT_EQ(otherTabChild.sprite()->Draw(0, 0), KR_E_FAIL) << "a tab not selected gets nothing";

        GuiManager11 gui;
        gui.RegisterWidget(&otherTab);
        gui.SetVertexShader(vs);
        gui.SetPixelShader(ps);
        EXPECT_EQ(otherTabChild.sprite()->Draw(0, 0), KR_OK) << "registered with the manager";
        gui.ClearWidgets();
    }
    release(vs);
    release(ps);
}

// What the HUD made on one device is not used on another: the HUD is built again there.
TEST_F(Hud11, AnotherDeviceGetsAHudOfItsOwn)
{
    hook();
    sg_Dll->SetIndicatorPosition(IconTopLeft);
    sg_Dll->SetHUDVisible(true);
    game11(400, 300, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(frame(0), S_OK);
    EXPECT_GT(screenChange(400, 300, 0, DXGI_FORMAT_R8G8B8A8_UNORM, 8 + 287).changed, 2000);
    m_created.clear();
    // A second device and swap chain while the first lives (its last Release would end the capture).
    ID3D11DeviceContext* firstContext = m_context;
    IDXGISwapChain* firstChain = m_chain;
    ID3D11Device* firstDevice = m_device11;
    m_context = nullptr;
    m_chain = nullptr;
    m_device11 = nullptr;
    game11(400, 300, DXGI_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(frame(1), S_OK);
    const ScreenChange change = screenChange(400, 300, 1, DXGI_FORMAT_R8G8B8A8_UNORM, 8 + 287);
    EXPECT_GT(change.changed, 2000) << "drawn on the new device's screen";
    EXPECT_EQ(change.outsidePanels, 0);
    EXPECT_EQ(created("CreateVertexShader"), 1) << "its own shaders";
    release(firstContext);
    release(firstDevice);
    release(firstChain);
}

// The send button's path: the chat edit box holds the typed text, the HUD manager's send signal
// reaches the back end, the text goes XML-escaped to the chat mailslot with the studio told; with
// no mailslot nothing is told, and the typed text is cleared either way.
TEST_F(Hud11, TheTypedChatTextIsSentThroughTheChannel)
{
    sg_Dll->AllowAllInteractive(true);
    hook();
    game11(400, 300, DXGI_FORMAT_R8G8B8A8_UNORM);
    sg_Dll->SetIndicatorPosition(IconTopLeft);
    sg_Dll->SetHUDVisible(true);
    ASSERT_EQ(frame(0), S_OK); // a game's first frame starts with interactive mode off
    sg_Dll->SetInteractiveMode(true);
    hudPage(0);
    studio.messages(50);

    {
        StudioChannel chat(studio, ludocap::kChatMailslot);
        for (char c : std::string("gg<3"))
            ludocap::typedText().append(c);
        ASSERT_EQ(frame(2), S_OK);
        EXPECT_EQ(dx11BackEnd().panels().chatEdit().GetText(), "gg<3") << "the edit box shows what was typed";
        dx11BackEnd().GetGuiManager()->OnSendChatMsg();
        EXPECT_EQ(chat.take(), std::string("gg&lt;3\0", 8));
        EXPECT_EQ(chat.notices(), 1);
    }
    EXPECT_EQ(ludocap::typedText().text(), "");

    ludocap::typedText().append('x');
    ASSERT_EQ(frame(3), S_OK);
    dx11BackEnd().GetGuiManager()->OnSendChatMsg();
    bool toldAgain = false;
    for (const ludocap::WindowMessage& m : studio.messages(100))
        toldAgain |= m.message == ludocap::MsgNewChat;
    EXPECT_FALSE(toldAgain) << "nobody listens: nothing told";
    EXPECT_EQ(ludocap::typedText().text(), "") << "the typed text is cleared all the same";
}

} // namespace dxgi_test
