// The Direct3D 10 back end over the simulated Direct3D 10: the scene table against the software
// renderer, the read-back and upload strides, each failing start step with its log line, and
// the effect stage falling back when a step fails.
#include "tests/core/support/LogCapture.h"
#include "tests/video/effects/EffectsTestSupport.h"
#include "tests/video/render/SceneTable.h"
#include "os/Clock.h"
#include "platform/d3d/common/Faults.h"
#include "platform/d3d/common/Modules.h"
#include "video/effects/EffectsCommander.h"
#include "video/render/RenderD3D10.h"
#include "video/render/RenderGl.h"
#include "video/render/RenderInstall.h"
#include "video/render/RenderSoftware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using namespace render_test;

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Result codes are compared whatever the case of their hex digits.
bool contains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return lower(l).find(lower(text)) != std::string::npos; });
}

// Every test starts and ends with no faults, packed-by-default pitches restored and nothing of
// the simulated libraries alive.
class D3d10Renderer : public ::testing::Test {
protected:
    void SetUp() override
    {
        d3d::clearFaults();
        d3d::dxgi_sim::setAdapters({"Simulated Direct3D 10 Adapter"});
        d3d::d3d10_sim::setRowPitchAlignment(256);
        m_liveBefore = d3d::liveObjects();
    }
    void TearDown() override
    {
        d3d::clearFaults();
        d3d::d3d10_sim::setRowPitchAlignment(256);
        EXPECT_EQ(d3d::liveObjects(), m_liveBefore) << "objects of the simulated libraries left alive";
        EXPECT_EQ(d3d::loadedModules(), 0) << "libraries left loaded";
    }

    int m_liveBefore = 0;
};

TEST_F(D3d10Renderer, DrawsTheSceneTableLikeTheSoftwareRenderer)
{
    for (const SceneCase& c : sceneCases()) {
        SCOPED_TRACE(c.scene.name);
        RenderDx10Win dx;
        ASSERT_TRUE(dx.Initialize(kW, kH));
        EXPECT_EQ(dx.kind(), RenderBase::KindDx10);
        EXPECT_FALSE(dx.IsSoftware());
        expectDrawsLikeSoftware<RenderSoftware>(dx, c, 1);
        if (::testing::Test::HasFailure())
            return;
    }
}

// A picture drawn 1:1 over the whole output comes back pixel for pixel, whatever the row pitch
// of the device's textures: the read-back and the upload skip the padding, and the destination
// (exactly width x height x 4 bytes) is never written past.
TEST_F(D3d10Renderer, ReadBackAndUploadSkipTheRowPadding)
{
    struct Case {
        int width, height, bits;
        unsigned alignment;
    };
    const Case cases[] = {{61, 7, 32, 256}, {61, 7, 32, 1}, {64, 4, 32, 1024}, {33, 9, 24, 64}, {8, 8, 32, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bits) + " pitch "
                     + std::to_string(c.alignment));
        d3d::d3d10_sim::setRowPitchAlignment(c.alignment);
        const int bytes = c.bits / 8;
        std::vector<uint8_t> picture(static_cast<std::size_t>(c.width * c.height * bytes));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < bytes; ++k)
                    picture[static_cast<std::size_t>((y * c.width + x) * bytes + k)] = static_cast<uint8_t>(x * 4 + y * 29 + k * 70);
        RenderDx10Win dx;
        ASSERT_TRUE(dx.Initialize(c.width, c.height));
        std::unique_ptr<TextureBase> texture(dx.CreateTexture());
        ASSERT_TRUE(texture->Create(c.width, c.height, c.bits));
        texture->NewImage(picture.data());
        const float u = texture->uExtent(), v = texture->vExtent();
        const float quad[20] = {-1, -1, 0, 0, v, -1, 1, 0, 0, 0, 1, 1, 0, u, 0, 1, -1, 0, u, v};
        std::vector<uint8_t> frame(static_cast<std::size_t>(c.width * c.height * 4));
        dx.SetColor(255, 255, 255, 255);
        dx.BeginScene(frame.data());
        dx.DrawTexture(quad, texture.get());
        dx.EndScene();
        bool bottomUp = false;
        ASSERT_TRUE(dx.GetBuffer(frame.data(), &bottomUp));
        EXPECT_TRUE(bottomUp);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const uint8_t* got = &frame[static_cast<std::size_t>(((c.height - 1 - y) * c.width + x) * 4)];
                const uint8_t* want = &picture[static_cast<std::size_t>((y * c.width + x) * bytes)];
                for (int k = 0; k < 3; ++k)
                    wrong += got[k] != want[k];
            }
        EXPECT_EQ(wrong, 0);
    }
}

// The texture of a picture is the next power of two in each direction; the device takes
// textures up to 8192 and the renderer says so.
TEST_F(D3d10Renderer, TextureSizesAndTheLargestOutput)
{
    RenderDx10Win dx;
    ASSERT_TRUE(dx.Initialize(16, 16));
    std::unique_ptr<TextureBase> texture(dx.CreateTexture());
    ASSERT_TRUE(texture->Create(1000, 600, 32));
    EXPECT_EQ(texture->textureWidth(), 1024);
    EXPECT_EQ(texture->textureHeight(), 1024);
    EXPECT_FALSE(texture->Create(100, 100, 16));
    EXPECT_TRUE(dx.supportsSize(8192, 8192));
    EXPECT_FALSE(dx.supportsSize(8193, 100));
    std::vector<uint8_t> wide(8193 * 4, 0);
    EXPECT_FALSE(dx.SetBackgroundImage(wide.data(), 8193, 1, 32));
}

// Each failing step of the start answers false with its log line, and nothing of it is left:
// every object released, both libraries freed.
TEST_F(D3d10Renderer, EachFailedStartStepIsLoggedAndLeavesNothing)
{
    struct Case {
        const char* step;
        int skip;
        d3d::HRESULT result;
        std::vector<std::string> lines;
    };
    const d3d::HRESULT oom = d3d::E_OUTOFMEMORY;
    const std::vector<Case> cases = {
        {"LoadLibrary d3d10.dll", 0, d3d::E_FAIL, {"DX10 not supported"}},
        {"LoadLibrary dxgi.dll", 0, d3d::E_FAIL, {"DX10 not supported"}},
        {"GetProcAddress CreateDXGIFactory", 0, d3d::E_FAIL, {"D3D10: can't find CreateDXGIFactory method", "DX10 not supported"}},
        {"GetProcAddress D3D10CreateEffectFromMemory", 0, d3d::E_FAIL,
         {"D3D10: can't find D3D10CreateEffectFromMemory method", "DX10 not supported"}},
        {"GetProcAddress D3D10CompileEffectFromMemory", 0, d3d::E_FAIL,
         {"D3D10: can't find D3D10CompileEffectFromMemory method", "DX10 not supported"}},
        {"GetProcAddress D3D10CreateDevice", 0, d3d::E_FAIL, {"D3D10: can't find D3D10CreateDevice method", "DX10 not supported"}},
        {"CreateDXGIFactory", 0, oom, {"DX10: Error creating IID_IDXGIFactory 8007000e"}},
        {"IDXGIFactory::EnumAdapters", 0, oom, {"DX10: GetAdaptersList Error 8007000e"}},
        {"IDXGIAdapter::GetDesc", 0, oom, {"DX10: GetAdaptersList Error 8007000e"}},
        {"D3D10CreateDevice", 0, oom, {"D3D10: Can't create D3D10 device 8007000e", "DX10: Error Initializing Dx10"}},
        {"D3D10CompileEffectFromMemory", 0, d3d::E_FAIL,
         {"D3D10: error compiling shader 80004005 [DrawShader: error X0000: compiler failure]", "DX10: Error Initializing Dx10"}},
        {"D3D10CreateEffectFromMemory", 0, oom, {"D3D10: error creating shader 8007000e", "DX10: Error Initializing Dx10"}},
        {"ID3D10EffectPass::GetDesc", 0, d3d::E_FAIL, {"D3D10: error getting effect desc 80004005", "DX10: Error Initializing Dx10"}},
        {"ID3D10Device::CreateInputLayout", 0, oom, {"D3D10: error creating input layout 8007000e", "DX10: Error Initializing Dx10"}},
        {"ID3D10Device::CreateTexture2D", 0, oom, {"D3D10: Creating depth texture fail 8007000e", "DX10: Error Initializing RenderTarget"}},
        {"ID3D10Device::CreateDepthStencilView", 0, oom, {"D3D10: Creating depth buffer fail 8007000e"}},
        {"ID3D10Device::CreateTexture2D", 1, oom, {"D3D10: Could not create the render target D3DX10 texture hr=(8007000E)"}},
        {"ID3D10Device::CreateTexture2D", 2, oom, {"D3D10: Could not create readable D3DX10 texture hr=(8007000E)"}},
        {"ID3D10Device::CreateRenderTargetView", 0, oom, {"D3D10: CreateRenderTargetView fail hr=(8007000E)"}},
        {"ID3D10Device::CreateShaderResourceView", 0, oom, {"D3D10: ShaderResourceView fail hr=(8007000E)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " after " + std::to_string(c.skip));
        d3d::clearFaults();
        d3d::injectFault(c.step, c.result, 1, c.skip);
        LogCapture logs;
        {
            RenderDx10Win dx;
            EXPECT_FALSE(dx.Initialize(32, 32));
            for (const std::string& line : c.lines)
                EXPECT_TRUE(contains(logs.lines(), line)) << line;
            dx.Shutdown();
        }
        EXPECT_EQ(d3d::liveObjects(), m_liveBefore);
        EXPECT_EQ(d3d::loadedModules(), 0);
    }
}

TEST_F(D3d10Renderer, NoAdapterFailsTheStart)
{
    d3d::dxgi_sim::setAdapters({});
    LogCapture logs;
    RenderDx10Win dx;
    EXPECT_FALSE(dx.Initialize(32, 32));
    EXPECT_TRUE(contains(logs.lines(), "DX10: GetAdaptersList Error 80004005"));
}

// The states of the pipeline are only logged when they cannot be made; the renderer still
// draws. Every adapter is listed and the first one is used.
TEST_F(D3d10Renderer, StateFailuresAreLoggedOnlyAndAdaptersAreListed)
{
    d3d::dxgi_sim::setAdapters({"First card", "Second card"});
    d3d::injectFault("ID3D10Device::CreateRasterizerState", d3d::E_FAIL);
    d3d::injectFault("ID3D10Device::CreateDepthStencilState", d3d::E_FAIL);
    LogCapture logs;
    RenderDx10Win dx;
    ASSERT_TRUE(dx.Initialize(kW, kH));
    EXPECT_TRUE(contains(logs.lines(), "D3D10: error creating Rasterizer State 80004005"));
    EXPECT_TRUE(contains(logs.lines(), "   0 : First card"));
    EXPECT_TRUE(contains(logs.lines(), "   1 : Second card"));
    EXPECT_TRUE(contains(logs.lines(), "DX10: Initialize device for First card"));
    EXPECT_EQ(dx.adapterNames(), (std::vector<std::string>{"First card", "Second card"}));
    const Output out = draw(dx, sceneCases()[2].scene, kW, kH);
    ASSERT_TRUE(out.delivered);
    expectPixels(out, sceneCases()[2].software, 4);
}

// Failures while drawing cost that draw or that frame, and say so.
TEST_F(D3d10Renderer, DrawingFailuresAreLoggedAndCostTheirPart)
{
    const std::vector<SceneCase> scenes = sceneCases();
    const SceneCase& mix = scenes[2]; // camera at (8, 55) over the capture
    struct Case {
        const char* name;
        const char* step;
        int skip;
        const char* line;
        bool delivered;
        Bgr at8x55;
    };
    // Counted from the first upload: the textures and uploads are the capture's, then the
    // camera's; the draws the background, the reflection, the floor, the capture, the camera.
    const Case cases[] = {
        {"CameraVertexBuffer", "ID3D10Device::CreateBuffer", 4, "D3D10: Create vertex buffer error 80004005", true, kCapture},
        {"CameraTexture", "ID3D10Device::CreateTexture2D", 1, "D3D10: Could not create the D3DX10 texture hr=(80004005)", true,
         {0, 0, 0}},
        {"CameraUpload", "ID3D10Texture2D::Map", 1, "D3D10: Can't map texture", true, {0, 0, 0}},
        {"ReadBack", "ID3D10Texture2D::Map", 2, "D3D10: Can't map texture", false, kCamera},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d3d::clearFaults();
        LogCapture logs;
        RenderDx10Win dx;
        ASSERT_TRUE(dx.Initialize(kW, kH));
        d3d::injectFault(c.step, d3d::E_FAIL, 1, c.skip);
        const Output out = draw(dx, mix.scene, kW, kH);
        EXPECT_TRUE(contains(logs.lines(), c.line));
        EXPECT_EQ(out.delivered, c.delivered);
        if (c.delivered) {
            expectPixels(out, {{8, 55, c.at8x55, 4}, {40, 20, kCapture, 4}}, 0);
        }
    }
}

TEST_F(D3d10Renderer, TextureBeforeTheDeviceIsLogged)
{
    LogCapture logs;
    RenderDx10Win dx;
    std::unique_ptr<TextureBase> texture(dx.CreateTexture());
    EXPECT_TRUE(contains(logs.lines(), "D3D10: Texture allocating ERROR. No D3D10 device yet"));
    EXPECT_FALSE(texture->Create(8, 8, 32));
    std::vector<uint8_t> frame(8 * 8 * 4);
    bool bottomUp = false;
    EXPECT_FALSE(dx.GetBuffer(frame.data(), &bottomUp));
}

// ---- in the effect stage ----------------------------------------------------------------------

class D3d10InTheStage : public D3d10Renderer {
protected:
    void SetUp() override
    {
        D3d10Renderer::SetUp();
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        clock.reset(0.0);
        render_install::installBackEnds();
    }
    void TearDown() override
    {
        stage.reset();
        render_install::removeBackEnds();
        D3d10Renderer::TearDown();
    }
    void start(bool dx10Crash)
    {
        settings = std::make_unique<EffectsSettings>(32, 32);
        settings->global().setEffectRenderMothod(RenderBase::KindDx10);
        settings->global().setDirectx10RenderCrashFail(dx10Crash);
        EffectsCommander::Seams parts;
        parts.settings = [this] { return &settings->root; };
        stage = std::make_unique<EffectsCommander>(&root, "EffectsCommander", std::move(parts));
        stage->setClock(&clock);
        stage->connect(&sink, 0, 0);
        startAMix(*stage);
    }

    Clock clock;
    PostedCommands posts;
    SourceCommandRoot root;
    CollectingSink sink;
    std::unique_ptr<EffectsSettings> settings;
    std::unique_ptr<EffectsCommander> stage;
};

bool openGlAvailable()
{
    RenderGlWin probe;
    probe.setQuiet(true);
    return probe.Initialize(8, 8);
}

// Direct3D 10 is tried first; when one of its steps fails the next back end in the order takes
// over (OpenGL, or the software renderer on a machine without it), the failure is said once,
// and the crash flag, set and saved before the risky step, is cleared again.
TEST_F(D3d10InTheStage, AFailingStepFallsBackAndClearsTheFlag)
{
    const int next = openGlAvailable() ? RenderBase::KindOpenGl : RenderBase::KindSoftware;
    struct Case {
        const char* step;
        int skip;
    };
    const Case cases[] = {{"", 0},
                          {"LoadLibrary d3d10.dll", 0},
                          {"D3D10CreateDevice", 0},
                          {"D3D10CompileEffectFromMemory", 0},
                          {"ID3D10Device::CreateTexture2D", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        d3d::clearFaults();
        if (*c.step)
            d3d::injectFault(c.step, d3d::E_FAIL, 1, c.skip);
        // The flag is on disk when the device is made.
        bool flagSavedAtDevice = false;
        d3d::setStepObserver([&](const std::string& step) {
            if (step == "D3D10CreateDevice")
                flagSavedAtDevice = settings->saved()->getDirectx10RenderCrashFail();
        });
        LogCapture logs;
        start(false);
        const bool fails = *c.step != 0;
        EXPECT_EQ(settings->global().getEffectRenderMothod(), fails ? next : RenderBase::KindDx10);
        EXPECT_TRUE(contains(logs.lines(), "EffectsCommander: Initialize DX10 render"));
        const auto lines = logs.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Initialize DX10 render failed") != std::string::npos; }),
                  fails ? 1 : 0);
        if (std::string(c.step) != "LoadLibrary d3d10.dll") {
            EXPECT_TRUE(flagSavedAtDevice);
        }
        EXPECT_FALSE(static_cast<bool>(settings->saved()->getDirectx10RenderCrashFail()));
        stage->deliverCommandPacket(stopMarker(), 1);
        stage.reset();
        d3d::setStepObserver(nullptr);
    }
}

// A crash flag left by the previous run keeps Direct3D 10 out: not even its library is loaded.
TEST_F(D3d10InTheStage, ACrashFlagFromThePreviousRunSkipsIt)
{
    LogCapture logs;
    start(true);
    EXPECT_NE(settings->global().getEffectRenderMothod(), RenderBase::KindDx10);
    EXPECT_TRUE(contains(logs.lines(), "EffectsCommander: *** Previous run crashed *** DirectX10 Disable"));
    const auto steps = d3d::stepsSeen();
    EXPECT_EQ(std::find(steps.begin(), steps.end(), "LoadLibrary d3d10.dll"), steps.end());
    EXPECT_TRUE(static_cast<bool>(settings->saved()->getDirectx10RenderCrashFail()));
    stage->deliverCommandPacket(stopMarker(), 1);
}

} // namespace
