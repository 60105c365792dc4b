// Game capture's costs: the frame rate of glxgears and of the SDL2 test game (vblank_mode=0,
// 1280x720) bare, with the agent loaded and game mode on, and while the studio takes its
// pictures at 30 per second, each against the bare rate of the same program; and the studio's pull of one 1080p picture out of the agent's
// mapping (the handshake with the agent and the copy into a pooled buffer) against a memcpy of
// the same bytes between warm buffers. glxgears writes its reports line by line (stdbuf)
// so they come through the pipe before it is stopped.
#include "PrivateFolders.h"
#include "tests/core/support/XvfbServer.h"
#include "core/Command.h"
#include "core/CommandPacket.h"
#include "core/Commands.h"
#include "core/MemoryAllocator.h"
#include "core/VideoFrame.h"
#include "gamehost/GameCaptureCommander.h"
#include "gamehost/GameFrameIntake.h"
#include "ludocap/core/AgentHandles.h"
#include "ludocap/core/SharedSection.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "gamecapture_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);
    return *instance;
}

XvfbServer& screen()
{
    static XvfbServer server("1280x800x24");
    return server;
}

class Root : public CommandTarget {
public:
    Root() : CommandTarget(nullptr, "Root", false) {}
    void ReceivePacket(Packet* packet, int) override { delete packet; }
    void execCommand(Command*) override {}
};

class FrameSink : public CommandTarget {
public:
    FrameSink() : CommandTarget(nullptr, "Sink", false) {}
    void ReceivePacket(Packet* packet, int) override
    {
        ++frames;
        delete packet;
    }
    void ReceiveCommandPacket(CommandPacket* packet, int) override { delete packet; }
    int frames = 0;
};

enum Mode { Bare = 0, AgentIdle = 1, AgentRecording = 2 };
enum Program { Glxgears = 0, Sdl2Game = 1 };
const char* const kProgramCommand[] = {"glxgears -geometry 1280x720+0+0", STREVIX_BINARY_DIR "/bin/sdl2_game --bench"};
double g_rate[2][3] = {};

// The program's last five-second report after the first (which holds the start-up); 0 when
// none came.
double programRate(Program program, Mode mode, FrameSink* sink, GameCaptureCommander* commander)
{
    const std::string launcher = std::string(STREVIX_SOURCE_DIR) + "/tools/game/strevix-game";
    std::string command = "DISPLAY=" + screen().name() + " vblank_mode=0 XDG_RUNTIME_DIR=" + folders().root +
                          "/run XDG_DATA_HOME=" + folders().root + "/data STREVIX_AGENT=" STREVIX_BINARY_DIR
                          "/bin/libludocap.so timeout -s INT 17 stdbuf -oL " +
                          (mode == Bare ? std::string() : launcher + " ") + kProgramCommand[program] + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    std::atomic<bool> done {false};
    std::vector<double> reports;
    std::thread reader([&] {
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            double frames = 0, seconds = 0, fps = 0;
            if (std::sscanf(line, "%lf frames in %lf seconds = %lf FPS", &frames, &seconds, &fps) == 3)
                reports.push_back(fps);
        }
        done = true;
    });
    bool started = false;
    // Ticks on a fixed 30-per-second grid, as the studio's frame grabber paces them: the time a
    // pull takes does not stretch the period. Between ticks the studio side sleeps, as an idle
    // event loop does, so it takes no processor from the game that the bare run would have.
    const auto period = std::chrono::microseconds(33333);
    auto due = std::chrono::steady_clock::now() + period;
    while (!done) {
        app().processEvents();
        std::this_thread::sleep_until(due);
        due += period;
        if (mode == AgentRecording && commander) {
            if (!started && sg_SharedFrame->m_dwProcessId != 0) {
                auto* start = new CommandPacket();
                start->kind = CommandPacket::Start;
                commander->deliverCommandPacket(start, 0);
                started = true;
            }
            if (started) {
                auto* tick = new CommandPacket();
                tick->kind = CommandPacket::Tick;
                commander->deliverCommandPacket(tick, 0);
            }
        }
    }
    reader.join();
    ::pclose(pipe);
    if (started) {
        auto* stop = new CommandPacket();
        stop->kind = CommandPacket::Stop;
        commander->deliverCommandPacket(stop, 0);
    }
    (void)sink;
    return reports.size() >= 2 ? reports.back() : (reports.empty() ? 0 : reports.front());
}

void BM_GameRate(benchmark::State& state)
{
    app();
    folders();
    if (!screen().ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const Mode mode = static_cast<Mode>(state.range(0));
    const Program program = static_cast<Program>(state.range(1));
    Root root;
    FrameSink sink;
    std::unique_ptr<GameCaptureCommander> commander;
    if (mode != Bare) {
        CommandTarget::setPoster([](Command* command) { delete command; });
        GameCaptureCommander::Seams seams;
        seams.values = [] { return GameCaptureValues {}; };
        seams.commandRoot = &root;
        commander = std::make_unique<GameCaptureCommander>(nullptr, "GameCaptureCommander", seams);
        commander->connect(&sink, GameCaptureCommander::kFramePin, 0);
        EnableGameModeCmd enable;
        commander->execCommand(&enable);
    }
    double rate = 0;
    for (auto _ : state)
        rate = programRate(program, mode, &sink, commander.get());
    commander.reset();
    CommandTarget::setPoster(nullptr);
    g_rate[program][mode] = rate;
    state.counters["fps"] = rate;
    if (mode != Bare && g_rate[program][Bare] > 0)
        state.counters["of_bare"] = rate / g_rate[program][Bare];
    if (mode == AgentRecording)
        state.counters["pictures_taken"] = sink.frames;
}
BENCHMARK(BM_GameRate)
    ->ArgNames({"mode", "program"})
    ->ArgsProduct({{Bare, AgentIdle, AgentRecording}, {Glxgears, Sdl2Game}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

constexpr int kWidth = 1920, kHeight = 1080, kBpp = 32;
constexpr std::size_t kBytes = std::size_t(kWidth) * kHeight * kBpp / 8;
double g_pullNs = 0, g_memcpyNs = 0;

// The agent's side of the handshake, answering each pull at once from filled mappings.
class AnsweringAgent {
public:
    AnsweringAgent()
    {
        m_a.create("Frame_game-bench-1", kBytes, true);
        m_b.create("Frame_send-bench-1", kBytes, true);
        std::memset(m_a.data(), 0x40, kBytes);
        std::memset(m_b.data(), 0x80, kBytes);
        std::strcpy(sg_SharedFrame->m_nameA, "Frame_game-bench-1");
        std::strcpy(sg_SharedFrame->m_nameB, "Frame_send-bench-1");
        sg_SharedFrame->m_width = kWidth;
        sg_SharedFrame->m_height = kHeight;
        sg_SharedFrame->m_bufferIndex = 0;
        sg_Dll->SetBPP(kBpp);
        m_sendReady.open(ludocap::kSendReadyEvent);
        m_gameReady.open(ludocap::kGameReadyEvent);
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (!m_sendReady.wait(20))
                    continue;
                std::atomic_ref<uint8_t> index(sg_SharedFrame->m_bufferIndex);
                index.store(index.load() ? 0 : 1);
                m_gameReady.set();
            }
        });
    }
    ~AnsweringAgent()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    ludocap::SharedMapping m_a, m_b;
    ludocap::NamedEvent m_sendReady, m_gameReady;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
};

void BM_HandoffPull1080p(benchmark::State& state)
{
    folders();
    SharedSection section {};
    useSharedSection(&section);
    {
        // Pictures come from a pool as in the program, so each pull copies into a buffer already
        // in use, as the memcpy does: neither pays for fresh pages.
        MemoryAllocator pool(kBytes);
        GameFrameIntake intake(GameFrameIntake::Setup {&pool, [] { return 0.0; }});
        intake.start(false, false);
        AnsweringAgent agent;
        const auto t0 = std::chrono::steady_clock::now();
        std::int64_t n = 0;
        for (auto _ : state) {
            std::unique_ptr<VideoFrame> frame(intake.getFrame());
            if (!frame) {
                state.SkipWithError("the pull brought no picture");
                break;
            }
            benchmark::DoNotOptimize(frame->data);
            ++n;
        }
        g_pullNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
                   double(std::max<std::int64_t>(n, 1));
        delete intake.stop();
    }
    useSharedSection(nullptr);
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBytes));
}
BENCHMARK(BM_HandoffPull1080p)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_Memcpy1080p(benchmark::State& state)
{
    std::vector<std::uint8_t> from(kBytes, 0x40), to(kBytes);
    const auto t0 = std::chrono::steady_clock::now();
    std::int64_t n = 0;
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        ++n;
    }
    g_memcpyNs = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
                 double(std::max<std::int64_t>(n, 1));
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBytes));
}
BENCHMARK(BM_Memcpy1080p)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const char* const names[] = {"glxgears", "sdl2_game"};
    for (int program : {Glxgears, Sdl2Game}) {
        const double* rate = g_rate[program];
        if (rate[Bare] <= 0)
            continue;
        if (rate[AgentIdle] > 0)
            std::printf("%s, agent loaded, not recording: %.3f of the bare rate (at least 0.95 wanted)\n",
                        names[program], rate[AgentIdle] / rate[Bare]);
        if (rate[AgentRecording] > 0)
            std::printf("%s, agent recording at 30 pictures a second: %.3f of the bare rate (at least 0.90 wanted)\n",
                        names[program], rate[AgentRecording] / rate[Bare]);
    }
    if (g_pullNs > 0 && g_memcpyNs > 0)
        std::printf("1080p pull: %.2f x a memcpy of the same bytes\n", g_pullNs / g_memcpyNs);
    return 0;
}
