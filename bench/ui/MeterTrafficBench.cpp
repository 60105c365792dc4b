// The GUI thread's cost of the level-meter traffic while the show is on air: 33 sources and the
// master, ten readings a second each, posted from a producer thread as the meter stage posts
// them and handled by the mixer's controller on the GUI thread. Prints, with the mixer open and
// closed: the GUI thread's CPU share, the post-to-handled latency (median and p99) and the heap
// allocations made while handling the readings (none expected with the mixer closed).
#include "core/Commands.h"
#include "core/settings/QuorvanSettings.h"
#include "dialogs/mixer/AudioMixerCommander.h"
#include "os/Keyring.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/dialogs/mixer/AudioMixerTestSupport.h"

#include <QApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<long> g_allocations{0};

constexpr int kSources = 33;       // mixer sources 0..32 and the master
constexpr int kMasterId = 65536;
constexpr int kReadingsPerSecond = 10;
constexpr int kSeconds = 5;

using Clock = std::chrono::steady_clock;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

struct Result {
    double cpuShare = 0;
    double medianUs = 0;
    double p99Us = 0;
    long allocations = 0;
    int handled = 0;
};

Result run(AudioMixerCommander& controller)
{
    std::vector<double> latencies;
    long allocations = 0;
    int handled = 0;
    const double cpu0 = threadCpuSeconds();
    const auto wall0 = Clock::now();
    const int total = kSeconds * kReadingsPerSecond * (kSources + 1);
    QEventLoop loop;
    std::thread producer([&] {
        const auto period = std::chrono::microseconds(1000000 / kReadingsPerSecond);
        auto next = Clock::now();
        for (int round = 0; round < kSeconds * kReadingsPerSecond; ++round) {
            for (int source = 0; source <= kSources; ++source) {
                auto* reading = new AudioMixerUvMeterValueCmd;
                reading->sourceId = source == kSources ? kMasterId : source;
                reading->channels = 2;
                reading->levelLeft = -12.0 - (round % 20);
                reading->levelRight = -14.0 - (round % 20);
                reading->peakLeft = -6.0;
                reading->peakRight = -7.0;
                const auto posted = Clock::now();
                QMetaObject::invokeMethod(
                    &controller,
                    [&, reading, posted] {
                        const long before = g_allocations.load(std::memory_order_relaxed);
                        controller.execCommand(reading);
                        allocations += g_allocations.load(std::memory_order_relaxed) - before;
                        latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - posted).count());
                        delete reading;
                        if (++handled == total)
                            loop.quit();
                    },
                    Qt::QueuedConnection);
            }
            next += period;
            std::this_thread::sleep_until(next);
        }
    });
    loop.exec();
    producer.join();
    Result r;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    r.cpuShare = (threadCpuSeconds() - cpu0) / wall;
    std::sort(latencies.begin(), latencies.end());
    r.medianUs = latencies[latencies.size() / 2];
    r.p99Us = latencies[latencies.size() * 99 / 100];
    r.allocations = allocations;
    r.handled = handled;
    return r;
}

void print(const char* name, const Result& r)
{
    std::printf("%-14s %9d %10.2f %10.0f %10.0f %12ld\n", name, r.handled, r.cpuShare * 100.0, r.medianUs, r.p99Us,
                r.allocations);
}

} // namespace

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    TempFolder folder;
    settings::QuorvanSettings store(folder.path(), std::make_shared<os::MemoryKeyring>());
    store.loadAll();
    FakeGrabber grabber;
    for (int source = 0; source < kSources - 1; ++source) {
        const std::string id = "device-" + std::to_string(source);
        grabber.addDevice(id, "Source " + std::to_string(source));
        grabber.addInUse(id, source);
    }
    AudioMixerCommander::Seams seams;
    seams.execute = [&](Command& c) { grabber.execute(c); };
    seams.post = [&](Command* c) { grabber.posted.push_back(c); };
    seams.settings = [&] { return &store; };
    seams.warn = [](const QString&, const QString&) {};
    AudioMixerCommander controller(nullptr, "AudioMixerCommander", std::move(seams));

    std::printf("%d sources and the master, %d readings a second each, %d s\n", kSources, kReadingsPerSecond, kSeconds);
    std::printf("%-14s %9s %10s %10s %10s %12s\n", "mixer", "readings", "GUI cpu %", "median us", "p99 us",
                "allocations");
    print("closed", run(controller));
    ShowAudioMixerCmd show;
    show.show = true;
    controller.execCommand(&show);
    QCoreApplication::processEvents();
    print("open", run(controller));
    ShowAudioMixerCmd hide;
    controller.execCommand(&hide);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
