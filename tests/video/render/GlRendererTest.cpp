// The OpenGL back end on Mesa's software driver, against the software renderer.
#include "tests/core/support/LogCapture.h"
#include "tests/video/effects/EffectsTestSupport.h"
#include "tests/video/render/SceneTable.h"
#include "os/Clock.h"
#include "video/effects/EffectsCommander.h"
#include "video/render/RenderGl.h"
#include "video/render/RenderInstall.h"
#include "video/render/RenderSoftware.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

using namespace render_test;

bool contains(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

class GlRenderer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Mesa's llvmpipe, with no X server needed.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    }
    // A started renderer, or a skip where this machine has no OpenGL at all.
    std::unique_ptr<RenderGlWin> started(bool usePbo, int w = kW, int h = kH, RenderGlWin::Seams seams = {},
                                         bool quiet = true)
    {
        auto r = std::make_unique<RenderGlWin>(std::move(seams));
        r->setUsePbo(usePbo);
        r->setMipmapMode(0);
        r->setQuiet(quiet);
        if (!r->Initialize(w, h))
            return nullptr;
        return r;
    }
};

// Every scene of the table, with synchronous and with PBO read-back and upload, the pictures
// handed over or written in place, matches the software renderer at the chosen points and
// wherever the picture is flat, within a small tolerance (OpenGL samples colours at pixel
// centres and filters textures linearly).
TEST_F(GlRenderer, DrawsTheSceneTableLikeTheSoftwareRenderer)
{
    for (bool pbo : {false, true}) {
        for (bool inPlace : {false, true}) {
            for (const SceneCase& c : sceneCases()) {
                SCOPED_TRACE(c.scene.name + (pbo ? " with PBO" : " synchronous") + (inPlace ? ", in place" : ""));
                auto gl = started(pbo);
                if (!gl)
                    GTEST_SKIP() << "no OpenGL context on this machine";
                EXPECT_EQ(gl->pboSupported(), pbo && gl->pboSupported());
                expectDrawsLikeSoftware<RenderSoftware>(*gl, c, 2, inPlace);
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

// With upload buffers a 32-bit texture offers its buffer to write in place (one at a time, until
// committed); without, or at 24 bits, it offers none and takes pictures through NewImage only.
TEST_F(GlRenderer, TexturesOfferTheirUploadBufferOnlyWithBuffers)
{
    for (bool pbo : {false, true}) {
        SCOPED_TRACE(pbo ? "with PBO" : "synchronous");
        auto gl = started(pbo, 8, 8);
        if (!gl)
            GTEST_SKIP() << "no OpenGL context on this machine";
        std::unique_ptr<TextureBase> rgb32(gl->CreateTexture());
        std::unique_ptr<TextureBase> rgb24(gl->CreateTexture());
        rgb32->Create(5, 3, 32);
        rgb24->Create(5, 3, 24);
        EXPECT_EQ(rgb24->MapImage(), nullptr);
        uint8_t* mapped = rgb32->MapImage();
        EXPECT_EQ(mapped != nullptr, gl->pboSupported());
        if (mapped) {
            EXPECT_EQ(rgb32->MapImage(), nullptr) << "mapped twice before its commit";
            std::fill(mapped, mapped + 5 * 3 * 4, uint8_t{7});
            rgb32->CommitImage();
            EXPECT_NE(rgb32->MapImage(), nullptr) << "the buffer again after the commit";
            rgb32->CommitImage();
        }
        rgb32->Release(); // with the context current
        rgb24->Release();
    }
}

// With PBOs the picture comes one call late: nothing after the start or a reset, then the
// picture drawn at the call before.
TEST_F(GlRenderer, PboReadBackHandsOutThePreviousPicture)
{
    auto gl = started(true, 8, 8);
    if (!gl)
        GTEST_SKIP() << "no OpenGL context on this machine";
    if (!gl->pboSupported())
        GTEST_SKIP() << "driver without pixel buffer objects";
    std::vector<uint8_t> frame(8 * 8 * 4, 0);
    bool bottomUp = false;
    auto paint = [&](float grey) {
        const float colours[12] = {grey, grey, grey, grey, grey, grey, grey, grey, grey, grey, grey, grey};
        gl->SetBackgroundColors(colours);
        RenderEffectScene scene;
        scene.setRenderer(gl.get());
        gl->BeginScene(frame.data());
        scene.drawAll();
        gl->EndScene();
        std::fill(frame.begin(), frame.end(), 0x11);
        return gl->GetBuffer(frame.data(), &bottomUp);
    };
    EXPECT_TRUE(gl->deliversPreviousPicture());
    EXPECT_FALSE(paint(1.0f));
    EXPECT_EQ(frame[0], 0x11); // left alone
    EXPECT_TRUE(paint(0.0f));
    EXPECT_EQ(frame[0], 255); // the white picture of the call before
    EXPECT_TRUE(bottomUp);
    EXPECT_TRUE(paint(1.0f));
    EXPECT_EQ(frame[0], 0);
    gl->ResetReadback();
    EXPECT_FALSE(paint(0.0f));
    EXPECT_TRUE(paint(0.0f));
    EXPECT_EQ(frame[0], 0);
}

TEST_F(GlRenderer, PboSwitchOffReadsBackAtOnce)
{
    LogCapture logs;
    auto gl = started(false, 8, 8, {}, false);
    if (!gl)
        GTEST_SKIP() << "no OpenGL context on this machine";
    EXPECT_FALSE(gl->pboSupported());
    EXPECT_FALSE(gl->deliversPreviousPicture());
    EXPECT_TRUE(contains(logs.lines(), "RenderGl: Disable PBO because of not using"));
    std::vector<uint8_t> frame(8 * 8 * 4, 0x11);
    const float white[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    gl->SetBackgroundColors(white);
    RenderEffectScene scene;
    scene.setRenderer(gl.get());
    gl->BeginScene(frame.data());
    scene.drawAll();
    gl->EndScene();
    bool bottomUp = false;
    EXPECT_TRUE(gl->GetBuffer(frame.data(), &bottomUp));
    EXPECT_EQ(frame[0], 255);
}

// Only the exact version text "1.1.0" turns mipmaps and the buffer objects off.
TEST_F(GlRenderer, OldestVersionTextDisablesMipmapsAndBuffers)
{
    struct Case {
        const char* version;
        bool disabled;
    };
    for (const Case& c : {Case{"1.1.0", true}, Case{"1.1.0 Mesa", false}}) {
        SCOPED_TRACE(c.version);
        LogCapture logs;
        RenderGlWin::Seams seams;
        seams.version = c.version;
        auto gl = started(true, 8, 8, seams, false);
        if (!gl)
            GTEST_SKIP() << "no OpenGL context on this machine";
        EXPECT_EQ(gl->version(), c.version);
        EXPECT_EQ(contains(logs.lines(), "MipMap Disabled (To old OpenGl version)"), c.disabled);
        EXPECT_EQ(gl->mipmapMode(), 0);
    }
}

// A failing step of the start answers false, says which step and leaves nothing behind.
TEST_F(GlRenderer, FailedStartStepsAreLoggedAndAnswerFalse)
{
    struct Case {
        const char* step;
        const char* label;
    };
    for (const Case& c : {Case{"display", "GlRenderWin::eglInitialize"},
                          Case{"surface", "GlRenderWin::eglCreatePbufferSurface"},
                          Case{"context", "GlRenderWin::wglCreateContext"},
                          Case{"current", "GlRenderWin::wglMakeCurrent"}}) {
        SCOPED_TRACE(c.step);
        LogCapture logs;
        RenderGlWin::Seams seams;
        seams.fail = [&](const std::string& step) { return step == c.step; };
        RenderGlWin gl(seams);
        EXPECT_FALSE(gl.Initialize(8, 8));
        EXPECT_TRUE(contains(logs.lines(), c.label));
        gl.Shutdown();
        gl.Shutdown(); // a second call does nothing
    }
}

// In the effect stage: OpenGL preferred, its context creation failing, the next back end in the
// order (the software renderer: Direct3D 10 is tried only when the user picks it) takes over; the
// crash flag set around the attempt is cleared again. Without the failure the OpenGL back end is
// chosen.
TEST_F(GlRenderer, EffectStageFallsBackWhenTheContextCannotBeMade)
{
    struct Case {
        const char* name;
        bool failContext;
        bool glCrashFlag;
        int chosen;
    };
    const Case cases[] = {{"Works", false, false, 3}, {"ContextFails", true, false, 2}, {"CrashedBefore", false, true, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            RenderGlWin probe;
            if (!probe.Initialize(8, 8))
                GTEST_SKIP() << "no OpenGL context on this machine";
        }
        render_install::installBackEnds();
        int attempts = 0;
        effects_render::installRenderer(RenderBase::KindOpenGl, [&] {
            ++attempts;
            RenderGlWin::Seams seams;
            if (c.failContext)
                seams.fail = [](const std::string& step) { return step == "context"; };
            return new RenderGlWin(seams);
        });
        Clock clock;
        clock.reset(0.0);
        PostedCommands posts;
        SourceCommandRoot root;
        CollectingSink sink;
        EffectsSettings settings(32, 32);
        settings.global().setEffectRenderMothod(3);
        settings.global().setOpenglCrashFail(c.glCrashFlag);
        EffectsCommander::Seams parts;
        parts.settings = [&] { return &settings.root; };
        EffectsCommander stage(&root, "EffectsCommander", std::move(parts));
        stage.setClock(&clock);
        stage.connect(&sink, 0, 0);
        startAMix(stage);
        EXPECT_EQ(settings.global().getEffectRenderMothod(), c.chosen);
        EXPECT_EQ(attempts, c.glCrashFlag ? 0 : 1);
        EXPECT_EQ(static_cast<bool>(settings.saved()->getOpenglCrashFail()), c.glCrashFlag);
        stage.deliverCommandPacket(stopMarker(), 1);
        effects_render::installRenderer(RenderBase::KindOpenGl, nullptr);
        render_install::removeBackEnds();
    }
}

} // namespace
