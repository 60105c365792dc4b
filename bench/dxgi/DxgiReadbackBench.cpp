// The DXGI back ends' per-frame conversion of a mapped 1920 x 1080 back-buffer copy (rows padded
// as a driver pads them) into the handoff's layout (bottom row first, B, G, R), for R8G8B8A8 and
// B8G8R8A8, against libswscale doing the same conversion and flip (RGBA or BGRA to BGR24 with
// a negative destination stride) and against a memcpy of the source bytes.
#include "ludocap/backends/dxgi/KestruneDXGI.h"
#include "ludocap/core/SharedFrameBuffer.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kPitch = kWidth * 4 + 256;

std::vector<uint8_t> source()
{
    std::vector<uint8_t> bytes(static_cast<std::size_t>(kPitch) * kHeight);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    return bytes;
}

// The frame buffers live in the agent's private runtime folder, made here for the run.
struct Folder {
    std::string root;
    Folder()
    {
        char pattern[] = "/tmp/dxgi-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        std::filesystem::create_directory(root + "/run");
        std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (root + "/run").c_str(), 1);
    }
    ~Folder() { std::filesystem::remove_all(root); }
};

void convertInto(benchmark::State& state, d3d::DXGI_FORMAT format)
{
    Folder folder;
    const std::vector<uint8_t> in = source();
    ludocap::SharedFrameBuffer buffer;
    ludocap::makeFrameMappingName("Frame_bench", buffer.name, sizeof buffer.name);
    if (!buffer.Create(kWidth, kHeight, 3)) {
        state.SkipWithError("no frame buffer");
        return;
    }
    for (auto _ : state) {
        convertMappedFrame(format, in.data(), kPitch, kWidth, kHeight, buffer);
        benchmark::DoNotOptimize(buffer.frameView());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight * 4);
    buffer.Close();
}

void BM_Convert_R8G8B8A8(benchmark::State& state) { convertInto(state, d3d::DXGI_FORMAT_R8G8B8A8_UNORM); }
void BM_Convert_B8G8R8A8(benchmark::State& state) { convertInto(state, d3d::DXGI_FORMAT_B8G8R8A8_UNORM); }

void swscaleInto(benchmark::State& state, AVPixelFormat from)
{
    const std::vector<uint8_t> in = source();
    const int stride = (kWidth * 3 + 3) / 4 * 4;
    std::vector<uint8_t> out(static_cast<std::size_t>(stride) * kHeight);
    SwsContext* sws = sws_getContext(kWidth, kHeight, from, kWidth, kHeight, AV_PIX_FMT_BGR24, SWS_POINT, nullptr,
                                     nullptr, nullptr);
    if (!sws) {
        state.SkipWithError("no swscale context");
        return;
    }
    const uint8_t* src[1] = {in.data()};
    const int srcStride[1] = {kPitch};
    // The last output row first, stepping back: the picture lands bottom-up.
    uint8_t* dst[1] = {out.data() + static_cast<std::size_t>(kHeight - 1) * stride};
    const int dstStride[1] = {-stride};
    for (auto _ : state) {
        sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kWidth) * kHeight * 4);
    sws_freeContext(sws);
}

void BM_Swscale_RGBA(benchmark::State& state) { swscaleInto(state, AV_PIX_FMT_RGBA); }
void BM_Swscale_BGRA(benchmark::State& state) { swscaleInto(state, AV_PIX_FMT_BGRA); }

void BM_Memcpy(benchmark::State& state)
{
    const std::vector<uint8_t> in = source();
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), in.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}

BENCHMARK(BM_Convert_R8G8B8A8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Convert_B8G8R8A8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Swscale_RGBA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Swscale_BGRA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
