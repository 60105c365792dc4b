// What the in-game HUD costs: building each standard font's glyph atlas, and one HUD frame with
// a full chat panel on Mesa (an Xvfb server the benchmark starts) beside the same game frame
// without the HUD, with the glyph quads the HUD draws per frame; and the indicator alone (the
// HUD hidden), drawn widget by widget on every frame against one quad of the texture it was
// drawn into once.
#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/backends/gl/KestruneOGL.h"
#include "tests/core/support/XvfbServer.h"
#include "tests/ludocap/gl/GlxWindow.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

struct StandardFont {
    const char* face;
    int size;
    bool bold;
};
constexpr StandardFont kFonts[] = {{"verdana", 15, true}, {"tahoma", 15, true}, {"arial", 20, true},
                                   {"arial", 25, false},  {"digital", 28, true}, {"Myriad Pro", 28, true}};

void BM_AtlasBuild(benchmark::State& state)
{
    const StandardFont& f = kFonts[state.range(0)];
    for (auto _ : state) {
        KRFontAtlas atlas;
        benchmark::DoNotOptimize(atlas.Build(static_cast<uint32_t>(f.size), f.face, f.bold));
    }
    state.SetLabel(std::string(f.face) + " " + std::to_string(f.size));
}
BENCHMARK(BM_AtlasBuild)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

void* resolver(const char* name)
{
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// A window, its context and a back end with a full chat list.
struct Scene {
    XvfbServer server {"1280x1024x24"};
    GlxWindow gl;
    SharedSection section {};
    CKestruneOGL backEnd;

    bool open()
    {
        if (!server.ready() || !gl.open(server.name(), 1280, 720))
            return false;
        std::memset(&section, 0, sizeof section);
        useSharedSection(&section);
        g_ogl.load(&resolver);
        sg_Dll->SetHUDVisible(true);
        sg_Dll->SetIndicatorPosition(IconTopLeft);
        for (int i = 0; i < 20; ++i) {
            ludocap::ChatEntry e;
            e.time = "12:34";
            e.user = "viewer" + std::to_string(i) + " : ";
            e.text = "a chat line long enough to wrap once or twice inside the panel's width, number " + std::to_string(i);
            e.colour = 0xFFFFFF00u;
            backEnd.channel().chatList().push_back(e);
        }
        return true;
    }
    // The game's own frame: a clear and a few hundred triangles.
    static void gameFrame()
    {
        glClearColor(0.1f, 0.2f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < 300; ++i) {
            const float x = (i % 20) / 10.0f - 1, y = (i / 20) / 7.5f - 1;
            glVertex2f(x, y);
            glVertex2f(x + 0.05f, y);
            glVertex2f(x, y + 0.05f);
        }
        glEnd();
    }
    ~Scene()
    {
        backEnd.ReleaseAllObjects();
        useSharedSection(nullptr);
    }
};

Scene* scene()
{
    static std::unique_ptr<Scene> s = [] {
        auto made = std::make_unique<Scene>();
        return made->open() ? std::move(made) : nullptr;
    }();
    return s.get();
}

void BM_GameFrame(benchmark::State& state)
{
    if (!scene()) {
        state.SkipWithError("no GL context");
        return;
    }
    for (auto _ : state) {
        Scene::gameFrame();
        glFinish();
    }
}
BENCHMARK(BM_GameFrame)->Unit(benchmark::kMicrosecond);

void BM_GameFrameWithHud(benchmark::State& state)
{
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no GL context");
        return;
    }
    s->backEnd.RenderOverlay(); // builds the fonts and the widgets once
    s->backEnd.textRenderer().takeQuadCount();
    int64_t quads = 0;
    for (auto _ : state) {
        Scene::gameFrame();
        s->backEnd.RenderOverlay();
        glFinish();
        quads += s->backEnd.textRenderer().takeQuadCount();
    }
    state.counters["glyph quads per frame"] =
        benchmark::Counter(static_cast<double>(quads) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GameFrameWithHud)->Unit(benchmark::kMicrosecond);

// A driver without framebuffer objects: the indicator is drawn widget by widget on every frame.
void* noFramebufferResolver(const char* name)
{
    return std::strstr(name, "Framebuffer") ? nullptr : resolver(name);
}

// The HUD hidden, the indicator alone on each frame: drawn widget by widget under the guard of
// the whole GL state (0), or one quad of the texture it was drawn into once (1).
void BM_GameFrameWithIndicator(benchmark::State& state)
{
    Scene* s = scene();
    if (!s) {
        state.SkipWithError("no GL context");
        return;
    }
    const bool texture = state.range(0) != 0;
    s->backEnd.ReleaseAllObjects();
    g_oglHud = OglHudEntryPoints {};
    g_ogl = OglEntryPoints {};
    g_ogl.load(texture ? &resolver : &noFramebufferResolver);
    sg_Dll->SetHUDVisible(false);
    s->backEnd.RenderOverlay(); // builds the fonts, the widgets and the texture once
    const int paints = s->backEnd.indicator().paints();
    for (auto _ : state) {
        Scene::gameFrame();
        s->backEnd.RenderOverlay();
        glFinish();
    }
    state.counters["texture paints"] = static_cast<double>(s->backEnd.indicator().paints() - paints);
    sg_Dll->SetHUDVisible(true);
}
BENCHMARK(BM_GameFrameWithIndicator)->ArgNames({"texture"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
