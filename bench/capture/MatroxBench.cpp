// The Matrox event task pool's dispatch latency (event signalled → job running, p50 and p99)
// with 10 and 200 registered events, against a plain eventfd + poll ping-pong over the same
// number of descriptors; and the board-to-host copy of a 1080p frame against memcpy.
#include "capture/matrox/EventTaskPool.h"
#include "capture/matrox/MatroxEngine.h"
#include "platform/matrox/MvSimulation.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double>& v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size() - 1)))];
}

matrox::Ref<IMvFlexEngine> benchEngine()
{
    static const int board = mvsim::addBoard(mvsim::BoardSpec{});
    (void)board;
    auto factory = matrox::CreateEngineFactory();
    return matrox::CreateEngine(factory.get(), 5, 1, {28, 720, 486, 8, 1, 5, 2});
}

struct Dispatch {
    int done = ::eventfd(0, EFD_CLOEXEC);
    std::atomic<std::int64_t> ranAt{0};
    ~Dispatch() { ::close(done); }
    static void job(void* p)
    {
        auto* d = static_cast<Dispatch*>(p);
        d->ranAt = Clock::now().time_since_epoch().count();
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(d->done, &one, sizeof one);
    }
};

double g_poolP50[2], g_pollP50[2];

void BM_EventPoolDispatch(benchmark::State& state)
{
    const int events = int(state.range(0));
    auto engine = benchEngine();
    std::vector<std::unique_ptr<matrox::CEventGuard>> idle;
    matrox::CEventTaskPool pool(engine.get());
    Dispatch d;
    for (int i = 0; i < events - 1; ++i) {
        idle.push_back(std::make_unique<matrox::CEventGuard>(engine.get(), false));
        pool.Schedule(idle.back()->handle(), [](void*) {}, nullptr);
    }
    matrox::CEventGuard active(engine.get(), false);
    std::vector<double> samples;
    for (auto _ : state) {
        active.Reset();
        pool.Schedule(active.handle(), &Dispatch::job, &d);
        const auto set = Clock::now().time_since_epoch().count();
        active.Set();
        std::uint64_t value;
        [[maybe_unused]] ssize_t n = ::read(d.done, &value, sizeof value);
        samples.push_back(double(d.ranAt.load() - set) / 1000.0);
    }
    const double p50 = percentile(samples, 0.5);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = percentile(samples, 0.99);
    g_poolP50[events > 10] = p50;
    pool.CancelAll();
}
BENCHMARK(BM_EventPoolDispatch)->Arg(10)->Arg(200)->Iterations(5000)->UseRealTime();

void BM_EventfdPollPingPong(benchmark::State& state)
{
    const int count = int(state.range(0));
    std::vector<int> fds;
    for (int i = 0; i < count; ++i)
        fds.push_back(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    const int reply = ::eventfd(0, EFD_CLOEXEC);
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> wokeAt{0};
    std::thread waiter([&] {
        std::vector<pollfd> p;
        for (int fd : fds)
            p.push_back({fd, POLLIN, 0});
        while (!stop) {
            if (::poll(p.data(), p.size(), 100) <= 0)
                continue;
            wokeAt = Clock::now().time_since_epoch().count();
            for (auto& e : p)
                if (e.revents & POLLIN) {
                    std::uint64_t v;
                    [[maybe_unused]] ssize_t n = ::read(e.fd, &v, sizeof v);
                }
            std::uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(reply, &one, sizeof one);
        }
    });
    std::vector<double> samples;
    for (auto _ : state) {
        const auto set = Clock::now().time_since_epoch().count();
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(fds.back(), &one, sizeof one);
        std::uint64_t value;
        n = ::read(reply, &value, sizeof value);
        samples.push_back(double(wokeAt.load() - set) / 1000.0);
    }
    stop = true;
    waiter.join();
    for (int fd : fds)
        ::close(fd);
    ::close(reply);
    const double p50 = percentile(samples, 0.5);
    state.counters["p50_us"] = p50;
    state.counters["p99_us"] = percentile(samples, 0.99);
    g_pollP50[count > 10] = p50;
    if (g_poolP50[count > 10] > 0 && p50 > 0)
        state.counters["pool_over_poll_p50"] = g_poolP50[count > 10] / p50;
}
BENCHMARK(BM_EventfdPollPingPong)->Arg(10)->Arg(200)->Iterations(5000)->UseRealTime();

constexpr std::uint32_t kWidth = 1920, kHeight = 1080, kBytes = kWidth * kHeight * 2;
double g_copyNs = 0;

void BM_HostBufferCopy1080p(benchmark::State& state)
{
    auto engine = benchEngine();
    SMvCreateSurfaceDescription create{};
    create.words[1] = kWidth;
    create.words[2] = kHeight;
    auto board = matrox::CreateSurface(engine.get(), create, 3);
    auto host = matrox::CreateSurfaceForUserBuffer(engine.get());
    std::vector<std::uint8_t> memory(kBytes + 16);
    SMvUserBufferSurfaceDescription record{};
    record.width = kWidth;
    record.height = kHeight;
    record.rowPitch = kWidth * 2;
    record.bufferSize = kBytes;
    record.buffer = memory.data();
    matrox::AssignUserBuffer(host.get(), record);
    const auto t0 = Clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        matrox::CopySurface(engine.get(), host.get(), board.get());
        benchmark::DoNotOptimize(memory.data());
        ++n;
    }
    g_copyNs = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / double(n);
    state.SetBytesProcessed(n * kBytes);
}
BENCHMARK(BM_HostBufferCopy1080p);

void BM_Memcpy1080p(benchmark::State& state)
{
    std::vector<std::uint8_t> from(kBytes, 1), to(kBytes);
    const auto t0 = Clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes);
        benchmark::DoNotOptimize(to.data());
        ++n;
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / double(n);
    state.SetBytesProcessed(n * kBytes);
    if (g_copyNs > 0)
        state.counters["copy_over_memcpy"] = g_copyNs / ns;
}
BENCHMARK(BM_Memcpy1080p);

} // namespace

BENCHMARK_MAIN();
