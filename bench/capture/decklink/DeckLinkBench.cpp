// A simulated DeckLink board at 1080p60 10-bit YUV (v210): frames through the device's input
// callback and its video handler into pooled frames, against a plain memcpy of the same bytes.
#include "capture/CaptureEnvironment.h"
#include "capture/decklink/DeckLinkDevices.h"
#include "core/CommandTarget.h"
#include "core/GlobalMemoryAllocator.h"
#include "core/Packet.h"
#include "platform/decklink/DeckLinkSimulator.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

double g_deviceNs = 0, g_memcpyNs = 0;
constexpr int kWidth = 1920, kHeight = 1080;

class Recycler : public CommandTarget {
public:
    Recycler() : CommandTarget(nullptr, "Recycler", false) {}
    void ReceivePacket(Packet* p, int) override { delete p; }
    void AddPacket(Packet* p) override
    {
        benchmark::DoNotOptimize(p->data);
        delete p;
    }
};

void BM_DeckLinkV210Into1080p60PooledFrames(benchmark::State& state)
{
    decklink_sim::reset();
    decklink_sim::setManualClock(true);
    GlobalMemoryAllocator pool;
    capture_env::setAllocator(&pool);
    // Program time runs with the board's clock, as it does when frames come at 60 a second, so
    // the handler keeps to the device clock instead of falling back from a run-away one.
    double nowMs = 0;
    capture_env::setTimeSource([&nowMs] { return nowMs; });
    decklink_sim::BoardSpec plan;
    plan.modelName = "DeckLink Bench Sim";
    auto board = decklink_sim::plugBoard(plan);
    board->setMovingPicture(false); // the board's own drawing is not what is measured
    CardDevices devices;
    IDeckLinkIterator* iterator = createDeckLinkIterator();
    AppendBlackMagicDevices(devices, iterator);
    iterator->Release();
    if (devices.size() != 1) {
        state.SkipWithError("no simulated board");
        return;
    }
    auto& device = devices[0];
    Recycler target;
    device->SetVideoCallbackTarget(&target, 0);
    device->SetMediaType(std::make_shared<BlackMagicMediaType>(bmdModeHD1080p6000, bmdFormat10BitYUV, 0));
    if (!device->Start()) {
        state.SkipWithError("the device did not start");
        return;
    }
    board->deliverVideoOnly(); // the picture is drawn once, here
    const long bytes = decklink_sim::rowBytesOf(bmdFormat10BitYUV, kWidth) * kHeight;
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        nowMs += 1000.0 / 60.0;
        board->deliverVideoOnly();
        ++n;
    }
    g_deviceNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / double(n);
    device->Stop();
    devices.clear();
    capture_env::setAllocator(nullptr);
    capture_env::setTimeSource(nullptr);
    decklink_sim::reset();
    state.SetBytesProcessed(n * bytes);
    state.counters["frames_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DeckLinkV210Into1080p60PooledFrames)->MinTime(2.0);

void BM_Memcpy1080pV210(benchmark::State& state)
{
    const std::size_t bytes = std::size_t(decklink_sim::rowBytesOf(bmdFormat10BitYUV, kWidth)) * kHeight;
    std::vector<std::uint8_t> frame(bytes, 0x55), out(bytes);
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        std::memcpy(out.data(), frame.data(), bytes);
        benchmark::DoNotOptimize(out.data());
        ++n;
    }
    g_memcpyNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / double(n);
    state.SetBytesProcessed(n * std::int64_t(bytes));
    state.counters["frames_per_s"] = benchmark::Counter(double(n), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Memcpy1080pV210)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (g_deviceNs > 0 && g_memcpyNs > 0)
        std::printf("DeckLink 1920x1080 v210: %.0f frames/s through the device, memcpy %.0f frames/s, ratio %.2f "
                    "(real time needs 60)\n",
                    1e9 / g_deviceNs, 1e9 / g_memcpyNs, g_deviceNs / g_memcpyNs);
    benchmark::Shutdown();
    return 0;
}
