// The render back ends: a full-frame textured quad through the software rasteriser against
// Mesa's llvmpipe drawing the same quad, and the OpenGL read-back, synchronous and through the
// PBO ring, against memcpy of the same bytes. Pixels per second are reported as items.
#include "video/effects/TextureBase.h"
#include "video/render/RenderGl.h"
#include "video/render/RenderSoftware.h"

#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct Size {
    int w, h;
};
constexpr Size kSizes[] = {{1280, 720}, {1920, 1080}};

std::vector<uint8_t> picture(int w, int h)
{
    std::vector<uint8_t> p(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    return p;
}

// The full-picture quad with its texture, drawn once per iteration.
void drawQuad(benchmark::State& state, RenderBase& r, bool finish)
{
    const Size s = kSizes[state.range(0)];
    const std::vector<uint8_t> pixels = picture(s.w, s.h);
    std::vector<uint8_t> frame(pixels.size());
    std::unique_ptr<TextureBase> texture(r.CreateTexture());
    texture->Create(s.w, s.h, 32);
    texture->NewImage(pixels.data());
    const float quad[20] = {-1, -1, 0, 0, texture->vExtent(), -1, 1, 0, 0, 0, 1, 1, 0, texture->uExtent(), 0,
                            1, -1, 0, texture->uExtent(), texture->vExtent()};
    r.SetColor(255, 255, 255, 255);
    for (auto _ : state) {
        r.BeginScene(frame.data());
        r.DrawTexture(quad, texture.get());
        r.EndScene();
        if (finish)
            glFinish();
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetItemsProcessed(state.iterations() * s.w * s.h);
    state.SetLabel("pixels");
}

void BM_SoftwareQuad(benchmark::State& state)
{
    const Size s = kSizes[state.range(0)];
    RenderSoftware r;
    r.Initialize(s.w, s.h);
    drawQuad(state, r, false);
}

std::unique_ptr<RenderGlWin> glRenderer(const Size& s, bool pbo)
{
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    auto r = std::make_unique<RenderGlWin>();
    r->setQuiet(true);
    r->setCheckErrors(false);
    r->setUsePbo(pbo);
    if (!r->Initialize(s.w, s.h))
        return nullptr;
    return r;
}

void BM_LlvmpipeQuad(benchmark::State& state)
{
    auto r = glRenderer(kSizes[state.range(0)], false);
    if (!r) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    drawQuad(state, *r, true);
}

void readBack(benchmark::State& state, bool pbo)
{
    const Size s = kSizes[state.range(0)];
    auto r = glRenderer(s, pbo);
    if (!r) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    std::vector<uint8_t> frame(static_cast<std::size_t>(s.w) * s.h * 4);
    bool bottomUp = true;
    for (auto _ : state) {
        r->GetBuffer(frame.data(), &bottomUp);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(frame.size()));
}

void BM_ReadBackSynchronous(benchmark::State& state)
{
    readBack(state, false);
}

void BM_ReadBackPbo(benchmark::State& state)
{
    readBack(state, true);
}

void BM_MemcpyFloor(benchmark::State& state)
{
    const Size s = kSizes[state.range(0)];
    const std::vector<uint8_t> src = picture(s.w, s.h);
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}

BENCHMARK(BM_SoftwareQuad)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LlvmpipeQuad)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBackSynchronous)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBackPbo)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFloor)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
