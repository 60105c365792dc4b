// Game capture's costs: the frame rate of glxgears and of the SDL2 test game (vblank_mode=0,
// 1280x720) bare, with the agent loaded and game mode on (nothing captured, the HUD hidden), and
// while the studio takes its 720p pictures at 30 per second, each as the fraction of the bare
// rate that the game keeps; what the idle agent adds to each frame, in time from frame to frame
// and in the game's processor time;
// and the studio's pull of one 1080p picture out of the agent's frame file (the handshake with
// the agent and the copy into a pooled buffer) against a memcpy of the same bytes between warm
// buffers, in alternating rounds. glxgears writes its reports line by line (stdbuf) so they come through the pipe
// before it is stopped.
//
// On a shared machine one run of each says little: the three runs of a program go in rounds
// (bare, agent idle, agent recording, back to back), each round gives its own fractions against
// its own bare run, and the median of the rounds is printed with their range. Every process of
// the bench (the X server, the games, the studio's side) runs on the same few processors: the
// ones the bench was started on with taskset, else the last four it may use. While recording,
// the processor time of the studio's side (this process) and of the game (the launched program
// and its children) are each printed as a share of one processor, so that what the studio
// costs on the shared processors stands beside what the game spends.
//
// Run from the build folder (Xvfb and glxgears installed; the agent, sdl2_game and this program
// built): bench/gamecapture/gamecapture_bench, or one part of it with --benchmark_filter:
// 'BM_GameRate/program:0' glxgears alone, 'BM_HandoffPull1080p' the pull alone. GAMECAPTURE_ROUNDS
// sets the number of rounds (4), GAMECAPTURE_IDLE_ONLY=1 runs only the bare and the idle run of
// each round; taskset -c picks the processors. The lines after the table give the fractions, the
// idle agent's cost per frame and the pull's ratio against its wanted bound.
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
#include "ludocap/core/SharedFrameBuffer.h"
#include "ludocap/core/SharedSection.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <ctime>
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

enum Mode { Bare = 0, AgentIdle = 1, AgentRecording = 2, kModes = 3 };
enum Program { Glxgears = 0, Sdl2Game = 1, kPrograms = 2 };
const char* const kProgramName[kPrograms] = {"glxgears", "sdl2_game"};
const char* const kProgramCommand[kPrograms] = {"glxgears -geometry 1280x720+0+0",
                                                STREVIX_BINARY_DIR "/bin/sdl2_game --bench"};
// Rounds of the three runs per program; GAMECAPTURE_ROUNDS sets another number.
constexpr int kRounds = 4;
// Each round's fraction of its bare rate kept by the agent's two modes.
std::vector<double> g_kept[kPrograms][kModes];
// Each recording run's processor time per second of the studio's side and of the game.
std::vector<double> g_studioShare[kPrograms], g_gameShare[kPrograms];
// What each round's idle agent adds to a frame of the game over the round's bare run: the time
// from one frame to the next, and the processor time the game (every thread of it) spends on it,
// in microseconds.
std::vector<double> g_idleFrameUs[kPrograms], g_idleProcessorUs[kPrograms];

// One run of a program: its frame rate, and the processor time of the game per frame in
// microseconds (0 when unknown).
struct RunRate {
    double fps = 0;
    double processorUs = 0;
};

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Processor seconds of this process, and of the children it has waited for.
double ownSeconds()
{
    timespec t {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
double childSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int rounds()
{
    const char* set = std::getenv("GAMECAPTURE_ROUNDS");
    const int n = set ? std::atoi(set) : 0;
    return n > 0 ? n : kRounds;
}

// The modes each round runs: all three, or with GAMECAPTURE_IDLE_ONLY=1 the bare and the idle
// run alone (the idle agent's cost in half the time).
int modes()
{
    const char* set = std::getenv("GAMECAPTURE_IDLE_ONLY");
    return set && set[0] == '1' ? AgentIdle + 1 : kModes;
}

// The processors the bench and its children run on, as text ("8-11", "0,2,5").
std::string pinToFewProcessors()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return "unknown processors";
    std::vector<int> cpus;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &allowed))
            cpus.push_back(i);
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    if (static_cast<long>(cpus.size()) >= online && cpus.size() > 4) {
        // Not pinned by the caller: the last four.
        cpus.erase(cpus.begin(), cpus.end() - 4);
        cpu_set_t few;
        CPU_ZERO(&few);
        for (int cpu : cpus)
            CPU_SET(cpu, &few);
        ::sched_setaffinity(0, sizeof few, &few);
    }
    std::string text;
    for (std::size_t i = 0; i < cpus.size(); ++i) {
        std::size_t j = i;
        while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1)
            ++j;
        text += (text.empty() ? "" : ",") + std::to_string(cpus[i]) + (j > i ? "-" + std::to_string(cpus[j]) : "");
        i = j;
    }
    return text;
}

// The program's last five-second report after the first (which holds the start-up), 0 when none
// came; and the processor time of the game over the run (start-up included, in every mode alike)
// per frame, the frames of the time after the last report counted at its rate.
RunRate programRate(Program program, Mode mode, FrameSink* sink, GameCaptureCommander* commander)
{
    const std::string launcher = std::string(STREVIX_SOURCE_DIR) + "/tools/game/strevix-game";
    std::string command = "DISPLAY=" + screen().name() + " vblank_mode=0 XDG_RUNTIME_DIR=" + folders().root +
                          "/run XDG_DATA_HOME=" + folders().root + "/data STREVIX_AGENT=" STREVIX_BINARY_DIR
                          "/bin/libludocap.so timeout -s INT 12 stdbuf -oL " +
                          (mode == Bare ? std::string() : launcher + " ") + kProgramCommand[program] + " 2>&1";
    const double own0 = ownSeconds(), children0 = childSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return {};
    std::atomic<bool> done {false};
    std::vector<double> reports;
    double reportedFrames = 0, reportedSeconds = 0;
    std::thread reader([&] {
        char line[256];
        while (std::fgets(line, sizeof line, pipe)) {
            double frames = 0, seconds = 0, fps = 0;
            if (std::sscanf(line, "%lf frames in %lf seconds = %lf FPS", &frames, &seconds, &fps) == 3) {
                reports.push_back(fps);
                reportedFrames += frames;
                reportedSeconds += seconds;
            }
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
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    const double gameSeconds = childSeconds() - children0;
    if (mode == AgentRecording && wall > 0) {
        g_studioShare[program].push_back((ownSeconds() - own0) / wall);
        g_gameShare[program].push_back(gameSeconds / wall);
    }
    if (started) {
        auto* stop = new CommandPacket();
        stop->kind = CommandPacket::Stop;
        commander->deliverCommandPacket(stop, 0);
    }
    (void)sink;
    RunRate run;
    run.fps = reports.size() >= 2 ? reports.back() : (reports.empty() ? 0 : reports.front());
    const double frames = reportedFrames + run.fps * std::max(0.0, wall - reportedSeconds);
    run.processorUs = frames > 0 ? gameSeconds * 1e6 / frames : 0;
    return run;
}

// One run of a program in a mode: its frame rate and, while recording, the pictures taken. The
// agent finds the studio in game mode with the HUD hidden, as the shipped settings have it.
RunRate runOnce(Program program, Mode mode, int& picturesTaken)
{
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
        sg_Dll->SetHUDVisible(false);
    }
    const RunRate rate = programRate(program, mode, &sink, commander.get());
    commander.reset();
    CommandTarget::setPoster(nullptr);
    picturesTaken = sink.frames;
    return rate;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_GameRate(benchmark::State& state)
{
    app();
    folders();
    if (!screen().ready()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    const Program program = static_cast<Program>(state.range(0));
    std::vector<double> rates[kModes];
    int pictures = 0;
    for (auto _ : state)
        for (int round = 0; round < rounds(); ++round) {
            RunRate run[kModes] = {};
            for (int mode = Bare; mode < modes(); ++mode) {
                int taken = 0;
                run[mode] = runOnce(program, static_cast<Mode>(mode), taken);
                rates[mode].push_back(run[mode].fps);
                if (mode == AgentRecording)
                    pictures += taken;
            }
            if (run[Bare].fps <= 0)
                continue;
            for (int mode : {AgentIdle, AgentRecording})
                if (run[mode].fps > 0)
                    g_kept[program][mode].push_back(run[mode].fps / run[Bare].fps);
            if (run[AgentIdle].fps > 0) {
                g_idleFrameUs[program].push_back(1e6 / run[AgentIdle].fps - 1e6 / run[Bare].fps);
                g_idleProcessorUs[program].push_back(run[AgentIdle].processorUs - run[Bare].processorUs);
            }
        }
    state.counters["bare_fps"] = median(rates[Bare]);
    state.counters["idle_fps"] = median(rates[AgentIdle]);
    state.counters["recording_fps"] = median(rates[AgentRecording]);
    state.counters["idle_of_bare"] = median(g_kept[program][AgentIdle]);
    state.counters["idle_frame_us"] = median(g_idleFrameUs[program]);
    state.counters["idle_processor_us"] = median(g_idleProcessorUs[program]);
    state.counters["recording_of_bare"] = median(g_kept[program][AgentRecording]);
    state.counters["pictures_taken"] = pictures;
}
BENCHMARK(BM_GameRate)
    ->ArgNames({"program"})
    ->Arg(Glxgears)
    ->Arg(Sdl2Game)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

constexpr int kWidth = 1920, kHeight = 1080, kBpp = 32;
constexpr std::size_t kBytes = std::size_t(kWidth) * kHeight * kBpp / 8;
std::vector<double> g_pullNs, g_memcpyNs, g_handshakeNs, g_pullRatio, g_alternatingRatio;

// The agent's side of the handshake, answering each pull at once from two filled frame files
// (sealed ones, found among this process's descriptors as the studio finds a game's), each answer
// the hand-over the agent makes with every delivery: the geometry of the picture handed over,
// then the index that names its file. While pulls are timed it looks for a request without
// sleeping, as the agent does at each present of a game that draws without pause; otherwise it
// sleeps on the request, so that the memcpy runs share the processors with nothing of it. Told
// that its files hold no picture, it hands them over as the agent hands over a file not yet
// filled: the studio's pull is then the handshake alone.
class AnsweringAgent {
public:
    AnsweringAgent()
    {
        copyFieldText(m_a.name, sizeof m_a.name, "Frame_game-bench-1");
        copyFieldText(m_b.name, sizeof m_b.name, "Frame_send-bench-1");
        m_a.Create(kWidth, kHeight, kBpp / 8);
        m_b.Create(kWidth, kHeight, kBpp / 8);
        if (m_a.frameView() && m_b.frameView()) {
            std::memset(m_a.frameView(), 0x40, m_a.frameBytes());
            std::memset(m_b.frameView(), 0x80, m_b.frameBytes());
        }
        copyFieldText(sg_SharedFrame->m_nameA, sizeof sg_SharedFrame->m_nameA, m_a.name);
        copyFieldText(sg_SharedFrame->m_nameB, sizeof sg_SharedFrame->m_nameB, m_b.name);
        sg_SharedFrame->m_dwProcessId = static_cast<uint32_t>(::getpid());
        sg_SharedFrame->m_bufferIndex = 0;
        m_sendReady.open(ludocap::kSendReadyEvent);
        m_gameReady.open(ludocap::kGameReadyEvent);
        m_thread = std::thread([this] {
            while (!m_stop) {
                if (!m_sendReady.wait(m_polling ? 0 : 20)) {
                    if (m_polling)
                        std::this_thread::yield();
                    continue;
                }
                m_a.filled = m_b.filled = m_pictures;
                ludocap::handOverFrame(m_a, m_b);
                m_gameReady.set();
            }
        });
    }
    ~AnsweringAgent()
    {
        m_stop = true;
        m_thread.join();
    }

    // The bytes of one picture, and the view of frame file A (0) or B (1).
    bool ready() const { return m_a.frameBytes() == kBytes && m_a.frameView() && m_b.frameView(); }
    const void* view(int index) const { return index ? m_b.frameView() : m_a.frameView(); }
    void setPolling(bool polling) { m_polling = polling; }
    void setPictures(bool pictures) { m_pictures = pictures; }

private:
    ludocap::SharedFrameBuffer m_a, m_b;
    ludocap::NamedEvent m_sendReady, m_gameReady;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    std::atomic<bool> m_polling {false};
    std::atomic<bool> m_pictures {true};
};

// Mean time of one call of body over n calls.
template <typename Body>
double nsPerCall(int n, Body body)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i)
        body();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / n;
}

// Each round times a run of pulls, then a run of memcpys of the same bytes between warm buffers,
// so that both meet the same load of the machine; each round gives its own ratio. A third run
// copies from the agent's two frame files in turn, as the pulls do: what that costs over the warm
// memcpy is the two buffers' larger footprint in the caches, not the handoff. A fourth run pulls
// from an agent whose files hold no picture yet: the handshake with the agent alone.
void BM_HandoffPull1080p(benchmark::State& state)
{
    constexpr int kCallsPerRound = 200;
    folders();
    SharedSection section {};
    useSharedSection(&section);
    {
        // Pictures come from a pool as in the program, so each pull copies into a buffer already
        // in use, as the memcpy does: neither pays for fresh pages.
        MemoryAllocator pool(kBytes);
        GameFrameIntake::Setup setup;
        setup.allocator = &pool;
        setup.now = [] { return 0.0; };
        GameFrameIntake intake(setup);
        intake.start(false, false);
        AnsweringAgent agent;
        if (!agent.ready())
            state.SkipWithError("the agent's frame files could not be made");
        std::vector<std::uint8_t> from(kBytes, 0x40), to(kBytes);
        // Every pull brings a picture while the agent's files hold one, and none (the agent's
        // word that there is none yet) while they do not.
        bool pulled = true;
        const auto pulls = [&](bool pictures) {
            agent.setPictures(pictures);
            agent.setPolling(true);
            const double ns = nsPerCall(kCallsPerRound, [&] {
                std::unique_ptr<VideoFrame> frame(intake.getFrame());
                pulled = pulled && (frame != nullptr) == pictures;
                benchmark::DoNotOptimize(frame.get());
            });
            agent.setPolling(false);
            agent.setPictures(true);
            return ns;
        };
        for (auto _ : state) {
            if (!agent.ready())
                break;
            const double pull = pulls(true);
            const double copy = nsPerCall(kCallsPerRound, [&] {
                std::memcpy(to.data(), from.data(), kBytes);
                benchmark::DoNotOptimize(to.data());
                benchmark::ClobberMemory();
            });
            int next = 0;
            const double alternating = nsPerCall(kCallsPerRound, [&] {
                std::memcpy(to.data(), agent.view(next++ & 1), kBytes);
                benchmark::DoNotOptimize(to.data());
                benchmark::ClobberMemory();
            });
            const double handshake = pulls(false);
            if (!pulled) {
                state.SkipWithError("a pull brought no picture from a filled file, or one from a file without");
                break;
            }
            g_handshakeNs.push_back(handshake);
            g_pullNs.push_back(pull);
            g_memcpyNs.push_back(copy);
            g_pullRatio.push_back(pull / copy);
            g_alternatingRatio.push_back(alternating / copy);
        }
        delete intake.stop();
    }
    useSharedSection(nullptr);
    if (!g_pullRatio.empty()) {
        state.counters["pull_us"] = median(g_pullNs) / 1000.0;
        state.counters["memcpy_us"] = median(g_memcpyNs) / 1000.0;
    }
}
BENCHMARK(BM_HandoffPull1080p)->Iterations(9)->Unit(benchmark::kMillisecond);

// "0.962 of the bare rate (median of 4 rounds, 0.951 to 0.970)"
std::string keptText(const std::vector<double>& kept)
{
    char text[128];
    std::snprintf(text, sizeof text, "%.3f of the bare rate (median of %zu rounds, %.3f to %.3f)", median(kept),
                  kept.size(), *std::min_element(kept.begin(), kept.end()), *std::max_element(kept.begin(), kept.end()));
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string processors = pinToFewProcessors();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bool rates = false;
    for (int program : {Glxgears, Sdl2Game}) {
        const std::vector<double>* kept = g_kept[program];
        if (!kept[AgentIdle].empty()) {
            std::printf("%s, agent loaded, not recording: %s; at least 0.95 wanted\n", kProgramName[program],
                        keptText(kept[AgentIdle]).c_str());
            std::printf("%s, what the idle agent adds to each frame: %.1f us from frame to frame, %.1f us of the "
                        "game's processor time (medians)\n",
                        kProgramName[program], median(g_idleFrameUs[program]), median(g_idleProcessorUs[program]));
        }
        if (!kept[AgentRecording].empty())
            std::printf("%s, agent recording, the studio taking 720p pictures at 30 a second: %s; at least 0.90 "
                        "wanted\n",
                        kProgramName[program], keptText(kept[AgentRecording]).c_str());
        if (!g_studioShare[program].empty())
            std::printf("%s, while recording: the studio's side took %.3f of a processor, the game %.3f (medians)\n",
                        kProgramName[program], median(g_studioShare[program]), median(g_gameShare[program]));
        rates = rates || !kept[AgentIdle].empty();
    }
    if (rates)
        std::printf("every process on processors %s\n", processors.c_str());
    if (!g_pullRatio.empty())
        std::printf("1080p pull: %.2f x a memcpy of the same bytes (median of %zu rounds, %.2f to %.2f; %.0f us against "
                    "%.0f us; the handshake with the agent alone %.0f us); under 1.30 wanted\n",
                    median(g_pullRatio), g_pullRatio.size(), *std::min_element(g_pullRatio.begin(), g_pullRatio.end()),
                    *std::max_element(g_pullRatio.begin(), g_pullRatio.end()), median(g_pullNs) / 1000.0,
                    median(g_memcpyNs) / 1000.0, median(g_handshakeNs) / 1000.0);
    if (!g_alternatingRatio.empty())
        std::printf("  a memcpy from the agent's two frame files in turn, as the pulls read them: %.2f x (median, %.2f "
                    "to %.2f)\n",
                    median(g_alternatingRatio), *std::min_element(g_alternatingRatio.begin(), g_alternatingRatio.end()),
                    *std::max_element(g_alternatingRatio.begin(), g_alternatingRatio.end()));
    return 0;
}
