// The 2D mix (the capture picture with the camera in its bottom left corner) composed per
// frame by the Direct3D 10 and the software back ends, and by the renderer the effect stage
// chooses with the default settings, against ffmpeg's overlay filter doing the same work (the
// camera scaled to a quarter, placed over the capture) on the same frames in the same run.
// Milliseconds per frame, wall and CPU, the ratios, and the default renderer's frame rate are
// reported.
#include "bench/support/CpuTime.h"
#include "tests/video/render/RenderSceneSupport.h"
#include "core/settings/QuorvanSettings.h"
#include "core/settings/Sections.h"
#include "video/effects/EffectsCommander.h"
#include "video/effects/RendererFactory.h"
#include "video/render/RenderD3D10.h"
#include "video/render/RenderInstall.h"
#include "video/render/RenderEffectScene.h"
#include "video/render/RenderSoftware.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kDistinct = 8;
constexpr int kLoops = 4; // ffmpeg reads the distinct frames this many times
constexpr int kCameraW = 640, kCameraH = 360;

struct MixSize {
    int w, h;
};
constexpr MixSize kMixSizes[] = {{1280, 720}, {1920, 1080}};

struct MixInput {
    std::vector<std::vector<uint8_t>> capture, camera;
};

std::vector<uint8_t> frame(int w, int h, int seed)
{
    std::vector<uint8_t> p(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p[(static_cast<std::size_t>(y) * w + x) * 4];
            px[0] = static_cast<uint8_t>(x + seed * 9);
            px[1] = static_cast<uint8_t>(y * 2 + seed);
            px[2] = static_cast<uint8_t>((x ^ y) + seed * 3);
            px[3] = 255;
        }
    return p;
}

std::string writeFrames(const std::string& name, const std::vector<std::vector<uint8_t>>& frames)
{
    const std::string path = "/tmp/strevix_mixbench_" + std::to_string(getpid()) + "_" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return {};
    bool written = true;
    for (const auto& p : frames)
        written = written && std::fwrite(p.data(), 1, p.size(), f) == p.size();
    written = std::fclose(f) == 0 && written;
    if (!written) {
        std::remove(path.c_str());
        return {};
    }
    return path;
}

MixInput& mixInput(int index)
{
    static std::map<int, MixInput> inputs;
    MixInput& in = inputs[index];
    if (in.capture.empty()) {
        const MixSize s = kMixSizes[index];
        for (int i = 0; i < kDistinct; ++i) {
            in.capture.push_back(frame(s.w, s.h, i));
            in.camera.push_back(frame(kCameraW, kCameraH, 100 + i));
        }
    }
    return in;
}

struct Timing {
    double wallMs = 0, cpuMs = 0;
};
std::map<std::string, Timing> g_results;

std::string key(const char* what, int index)
{
    return std::string(what) + "/" + std::to_string(kMixSizes[index].h) + "p";
}

// Composes `frames` pictures of the 2D mix through the renderer, uploading both sources each
// frame and reading the picture back.
void composeMix(benchmark::State& state, RenderBase& renderer, const char* name)
{
    const int index = static_cast<int>(state.range(0));
    const MixSize s = kMixSizes[index];
    MixInput& in = mixInput(index);
    const float colours[12] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0, 0, 0, 0, 0, 0};
    renderer.SetBackgroundColors(colours);
    RenderEffectScene scene;
    scene.setRenderer(&renderer);
    const std::vector<SurfaceState> states = render_test::statesFor(2);
    for (int i = 0; i < static_cast<int>(states.size()); ++i)
        scene.setState(i, states[static_cast<std::size_t>(i)]);
    std::vector<uint8_t> out(static_cast<std::size_t>(s.w) * s.h * 4);
    bool bottomUp = true;
    auto compose = [&](int i) {
        scene.SetFrame(0, in.capture[static_cast<std::size_t>(i)].data(), s.w, s.h, 32, false);
        scene.SetFrame(1, in.camera[static_cast<std::size_t>(i)].data(), kCameraW, kCameraH, 32, false);
        renderer.Flush();
        renderer.BeginScene(out.data());
        scene.drawAll();
        renderer.EndScene();
        renderer.GetBuffer(out.data(), &bottomUp);
        benchmark::DoNotOptimize(out.data());
    };
    // The first frame makes the textures; the steady state is what a broadcast sees.
    compose(0);
    int n = 0;
    const double cpu0 = benchcpu::processSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        compose(n++ % kDistinct);
    Timing t;
    t.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count() / n;
    t.cpuMs = (benchcpu::processSeconds() - cpu0) * 1000.0 / n;
    g_results[key(name, index)] = t;
    state.counters["ms_per_frame"] = t.wallMs;
    state.counters["cpu_ms_per_frame"] = t.cpuMs;
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("frames");
}

void BM_Dx10Mix(benchmark::State& state)
{
    const MixSize s = kMixSizes[state.range(0)];
    RenderDx10Win r;
    if (!r.Initialize(s.w, s.h)) {
        state.SkipWithError("the Direct3D 10 renderer did not start");
        return;
    }
    composeMix(state, r, "dx10");
    r.Shutdown();
}

void BM_SoftwareMix(benchmark::State& state)
{
    const MixSize s = kMixSizes[state.range(0)];
    RenderSoftware r;
    r.Initialize(s.w, s.h);
    composeMix(state, r, "software");
}

// The renderer the effect stage starts with settings that were never changed: the first of the
// default code's candidates that initializes, as the stage walks them.
void BM_DefaultMix(benchmark::State& state)
{
    const MixSize s = kMixSizes[state.range(0)];
    char folder[] = "/tmp/strevix_mixbench_XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("cannot make a settings folder");
        return;
    }
    int preferred = 0;
    {
        settings::QuorvanSettings root(std::string(folder) + "/");
        preferred = static_cast<int>(root.getGlobalSettings()->getEffectRenderMothod());
    }
    std::filesystem::remove_all(folder);
    render_install::installBackEnds();
    std::unique_ptr<RenderBase> renderer;
    int code = 0;
    for (int candidate : EffectsCommander::platformRendererCandidates(preferred, false, false)) {
        RenderBase* made = candidate == RenderBase::KindDx10       ? effects_render::makeDx10Render()
                           : candidate == RenderBase::KindOpenGl   ? effects_render::makeOpenGlRender()
                           : candidate == RenderBase::KindSoftware ? effects_render::makeSoftwareRender()
                           : candidate == RenderBase::KindSimple   ? effects_render::makeSimpleRender()
                                                                   : nullptr;
        renderer.reset(made);
        if (renderer && renderer->Initialize(s.w, s.h)) {
            code = candidate;
            break;
        }
        renderer.reset();
    }
    if (!renderer) {
        render_install::removeBackEnds();
        state.SkipWithError("no renderer started");
        return;
    }
    composeMix(state, *renderer, "default");
    renderer->Shutdown();
    renderer.reset();
    render_install::removeBackEnds();
    const Timing& t = g_results[key("default", static_cast<int>(state.range(0)))];
    state.counters["renderer_code"] = code;
    state.counters["frames_per_second"] = t.wallMs > 0 ? 1000.0 / t.wallMs : 0.0;
    state.SetLabel("frames, renderer " + std::to_string(code));
}

// ffmpeg on the same frames: the camera scaled to a quarter of the output and laid over the
// capture's bottom left corner, blended in RGB as the renderers do and delivered as BGRA.
void BM_FfmpegOverlay(benchmark::State& state)
{
    const int index = static_cast<int>(state.range(0));
    const MixSize s = kMixSizes[index];
    MixInput& in = mixInput(index);
    // The same frames as raw files for ffmpeg, removed again when it has run.
    const std::string captureFile = writeFrames(std::to_string(s.w) + "_capture.raw", in.capture);
    const std::string cameraFile = writeFrames(std::to_string(s.w) + "_camera.raw", in.camera);
    struct Remove {
        std::string a, b;
        ~Remove()
        {
            std::remove(a.c_str());
            std::remove(b.c_str());
        }
    } remove{captureFile, cameraFile};
    if (captureFile.empty() || cameraFile.empty()) {
        state.SkipWithError("cannot write the input frames");
        return;
    }
    const std::string captureSize = std::to_string(s.w) + "x" + std::to_string(s.h);
    const std::string cameraSize = std::to_string(kCameraW) + "x" + std::to_string(kCameraH);
    const std::string graph = "[1:v]scale=" + std::to_string(s.w / 4) + ":" + std::to_string(s.h / 4) + "[c];[0:v][c]overlay=0:"
                              + std::to_string(s.h * 3 / 4) + ":format=rgb,format=bgra";
    const std::string loops = std::to_string(kLoops - 1);
    std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin",
                                     "-f", "rawvideo", "-pix_fmt", "bgra", "-s", captureSize, "-stream_loop", loops, "-i", captureFile,
                                     "-f", "rawvideo", "-pix_fmt", "bgra", "-s", cameraSize, "-stream_loop", loops, "-i", cameraFile,
                                     "-filter_complex", graph, "-f", "null", "-"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int frames = kDistinct * kLoops;
    Timing t;
    for (auto _ : state) {
        const auto wall0 = std::chrono::steady_clock::now();
        pid_t pid = -1;
        if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("ffmpeg cannot be started");
            return;
        }
        const double cpu = benchcpu::childSeconds(pid);
        if (cpu < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        t.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall0).count() / frames;
        t.cpuMs = cpu * 1000.0 / frames;
    }
    g_results[key("ffmpeg", index)] = t;
    state.counters["ms_per_frame"] = t.wallMs;
    state.counters["cpu_ms_per_frame"] = t.cpuMs;
    for (const char* name : {"dx10", "software", "default"}) {
        auto it = g_results.find(key(name, index));
        if (it == g_results.end() || t.wallMs <= 0 || t.cpuMs <= 0)
            continue;
        state.counters[std::string(name) + "_wall_ratio"] = it->second.wallMs / t.wallMs;
        state.counters[std::string(name) + "_cpu_ratio"] = it->second.cpuMs / t.cpuMs;
        std::printf("2D mix %dx%d: %s %.2f ms/frame (CPU %.2f, %.1f frames/s), ffmpeg overlay %.2f ms/frame (CPU %.2f), "
                    "ratio %.2f (CPU %.2f)\n",
                    s.w, s.h, name, it->second.wallMs, it->second.cpuMs, 1000.0 / it->second.wallMs, t.wallMs, t.cpuMs,
                    it->second.wallMs / t.wallMs, it->second.cpuMs / t.cpuMs);
    }
}

// Registered in this order so that ffmpeg, last, can print the ratios.
BENCHMARK(BM_Dx10Mix)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftwareMix)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefaultMix)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegOverlay)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
