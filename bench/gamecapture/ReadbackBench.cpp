// The OpenGL back end's read-back of one game frame into the shared mapping, as the agent does it
// inside the game's swap: a synchronous glReadPixels (24-bit, a driver without buffer objects)
// against the pair of pixel-pack buffers (32-bit, the picture of the frame before mapped while
// this one is read), at 720p and 1080p on Mesa under an Xvfb server. Each frame is drawn (a
// clear) and swapped before it is read, so both forms wait for the same rendering. The same
// frames drawn and swapped with no read-back give what a read costs the game's thread, and the
// share of a second that the studio's 30 pictures a second take of it.
#include "PrivateFolders.h"
#include "tests/core/support/XvfbServer.h"
#include "ludocap/backends/gl/KestruneOGL.h"
#include "ludocap/core/SharedFrameBuffer.h"
#include "ludocap/core/SharedSection.h"
#include "tests/ludocap/gl/GlxWindow.h"
#include "tests/ludocap/gl/GlResolvers.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

namespace {

XvfbServer& screen()
{
    static XvfbServer server("1920x1080x24");
    return server;
}

enum Form { Synchronous = 0, PixelBufferPair = 1, NoReadback = 2 };
// Nanoseconds per frame, by form and height.
std::map<std::pair<int, int>, double> g_frameNs;

void BM_GlReadback(benchmark::State& state)
{
    folders();
    const Form form = static_cast<Form>(state.range(0));
    const int width = static_cast<int>(state.range(1)), height = static_cast<int>(state.range(2));
    if (!screen().ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    GlxWindow gl;
    if (!gl.open(screen().name(), width, height)) {
        state.SkipWithError("no GLX context");
        return;
    }
    SharedSection section {};
    useSharedSection(&section);
    {
        g_ogl = OglEntryPoints {};
        rendererAnswer() = RendererAnswer::Accelerated; // the pair is taken as on a graphics processor
        g_ogl.load(form == PixelBufferPair ? &answeringResolver : &noBufferResolver);
        CKestruneOGL backEnd;
        backEnd.InitCaps();
        FrameSize size;
        ludocap::SharedFrameBuffer buffer;
        ludocap::makeFrameMappingName("Frame_game", buffer.name, sizeof buffer.name);
        if (backEnd.pixelBufferReadback() != (form == PixelBufferPair) || backEnd.GetFrameInfo(size) == 0 ||
            !buffer.Create(size.width, size.height, sg_Dll->GetBPP() / 8, 4)) {
            state.SkipWithError("the back end did not take this form");
        } else {
            float shade = 0.0f;
            const auto t0 = std::chrono::steady_clock::now();
            std::int64_t frames = 0;
            for (auto _ : state) {
                shade = shade > 1.0f ? 0.0f : shade + 0.01f;
                glClearColor(shade, 0.5f, 1.0f - shade, 1.0f);
                glClear(GL_COLOR_BUFFER_BIT);
                if (form != NoReadback && backEnd.GetFrame(buffer, 0) != 0) {
                    state.SkipWithError("a read-back failed");
                    break;
                }
                glXSwapBuffers(gl.display, gl.window);
                benchmark::DoNotOptimize(buffer.frameView()[0]);
                ++frames;
            }
            g_frameNs[{form, height}] =
                std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
                double(std::max<std::int64_t>(frames, 1));
            if (form != NoReadback)
                state.SetBytesProcessed(state.iterations() * std::int64_t(buffer.frameBytes()));
        }
        backEnd.ReleaseAllObjects();
        g_ogl = OglEntryPoints {};
    }
    useSharedSection(nullptr);
}
BENCHMARK(BM_GlReadback)
    ->Args({NoReadback, 1280, 720})
    ->Args({Synchronous, 1280, 720})
    ->Args({PixelBufferPair, 1280, 720})
    ->Args({NoReadback, 1920, 1080})
    ->Args({Synchronous, 1920, 1080})
    ->Args({PixelBufferPair, 1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int height : {720, 1080}) {
        const auto sync = g_frameNs.find({Synchronous, height}), pair = g_frameNs.find({PixelBufferPair, height});
        if (sync != g_frameNs.end() && pair != g_frameNs.end() && sync->second > 0)
            std::printf("%dp frame with read-back: pixel-buffer pair %.2f x the synchronous glReadPixels "
                        "(%.2f ms against %.2f ms)\n",
                        height, pair->second / sync->second, pair->second / 1e6, sync->second / 1e6);
        const auto bare = g_frameNs.find({NoReadback, height});
        if (sync != g_frameNs.end() && bare != g_frameNs.end()) {
            // What one read adds to the game's frame, and 30 of them to each second of its thread.
            const double readMs = (sync->second - bare->second) / 1e6;
            std::printf("%dp read-back on this renderer: %.2f ms of the game's thread per picture (a frame %.2f ms "
                        "with it, %.2f ms without); the studio's 30 pictures a second take %.3f of each second\n",
                        height, readMs, sync->second / 1e6, bare->second / 1e6, readMs * 30 / 1000);
        }
    }
    return 0;
}
