// The whole program on air against ffmpeg doing the same job. bin/strevix runs as a person runs
// it (its own Xvfb, the local service, a private keyring and sound server whose speakers play a
// tone, an nginx ingest, all on loopback and in folders of the bench's own): logged in, the test
// camera picked in camera mode, GO LIVE at one profile (the HD level), at three (HD, Medium and
// Mobile) and at four (HD, High, Medium and Mobile). Against it, ffmpeg reads the pictures the test camera sent (its JPEG
// pictures, looped) and a sine, in real time, decodes and scales them to each profile's size,
// codes them with libx264 at each profile's settings and each stream's sound with AAC at its
// level's bitrate, and publishes FLV over RTMP to the same kind of ingest, one stream per profile.
//
// Compared, in back-to-back pairs with both sides on the same processors: CPU seconds (user and
// system, the process and all its children) per second on air, over a window after both have
// settled, with what the test camera itself spends (drawing its picture and coding it as JPEG,
// inside the program) measured apart, the camera running alone on those processors, and taken
// off the program's figure; the peak resident size on air (the program's VmHWM, ffmpeg's
// maxrss); and the proportional set size (PSS, as a system monitor counts it) of each side's
// whole process tree at the window's end: the program with its web engine's processes, and where
// it lies (anonymous pages, pages of mapped files, the web engine's library among those); and the
// tree's resident pages each counted once (from the page maps), which holds whatever else runs
// beside. At one profile a third run, the program with the Software render method, tells apart
// what the OpenGL effects renderer costs (made only when a show draws, it costs a camera show
// nothing). What reached the ingest is checked, each stream against its own level's frame rate
// (ffmpeg keeps as many pictures of a slower level as the program does): a side that fell
// behind is named.
// Not counted on either side: the peers (the X server drawing the program's windows and its
// preview, the sound server, nginx).
//
// The capture-to-ingest delay of the program beside ffmpeg's is ProgramDelay.cpp's case.
//
//   program_bench [--cpus 8-11] [--pairs 3] [--seconds 30] [--settle 10] [--case hd|three|four|delay]
//                 [--no-render-cost] [--other-program PATH]
// --other-program: at one profile, the same show on another build of the program too (e.g. one
// from before the effects renderer was made only when a show draws).
#include "tests/broadcast/RecordingProbe.h"

#include "bench/chain/ChainShared.h"
#include "bench/chain/ProgramOnAir.h"
#include "core/LogFile.h"
#include "core/settings/QualityLevels.h"
#include "core/settings/QuorvanSettings.h"

#include <QCoreApplication>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace programtest;
using namespace programbench;
using chainbench::Profile;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- what the kernel counts for a process ----

// What /proc/<pid>/stat tells of each process alive now: its parent and the CPU seconds (user
// and system) that it and its ended and waited-for children used.
struct ProcessEntry {
    pid_t parent;
    double seconds;
};

std::map<pid_t, ProcessEntry> allProcesses()
{
    std::map<pid_t, ProcessEntry> all;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream in(entry.path() / "stat");
        std::string text;
        std::getline(in, text);
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 2));
        std::string state;
        long parent = 0;
        fields >> state >> parent;
        std::string skip;
        for (int field = 5; field < 14; ++field)
            fields >> skip;
        unsigned long long user = 0, system = 0;
        long long childUser = 0, childSystem = 0;
        fields >> user >> system >> childUser >> childSystem;
        if (fields)
            all[pid_t(std::atol(name.c_str()))] = {pid_t(parent), double(user + system + childUser + childSystem) / tick};
    }
    return all;
}

// The process and its descendants alive now, the process first.
std::vector<pid_t> processTree(pid_t root, const std::map<pid_t, ProcessEntry>& all)
{
    std::vector<pid_t> tree;
    std::vector<pid_t> pending{root};
    std::set<pid_t> seen;
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        if (!all.count(pid) || !seen.insert(pid).second)
            continue;
        tree.push_back(pid);
        for (const auto& [child, entry] : all)
            if (entry.parent == pid)
                pending.push_back(child);
    }
    return tree;
}

// CPU seconds of the process and its descendants alive now, with what their ended and
// waited-for children used; processes: how many there are.
double treeSeconds(pid_t root, int* processes = nullptr)
{
    const std::map<pid_t, ProcessEntry> all = allProcesses();
    const std::vector<pid_t> tree = processTree(root, all);
    double seconds = 0;
    for (pid_t pid : tree)
        seconds += all.at(pid).seconds;
    if (processes)
        *processes = int(tree.size());
    return seconds;
}

// A "Key:  N kB" line of a /proc/<pid> file ("status", "smaps_rollup"), -1 when missing.
long procKib(pid_t pid, const char* file, const char* key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/" + file);
    std::string name;
    long value = -1;
    while (status >> name) {
        if (name == key) {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

// Where a process tree's proportional set size lies, in MiB: its anonymous pages (heaps,
// stacks, picture and coder buffers), its pages of mapped files (libraries and data files),
// and of those the web engine's library.
struct PssKinds {
    double anonymous = 0, files = 0, webEngineLibrary = 0;
    // Processes outside the tree that map the web engine's library too (another studio or its
    // renderers running beside): its pages' shares are then smaller than the tree's alone.
    int othersMappingWebEngine = 0;
};

// The PSS of the mappings of the file whose name holds name, in KiB.
long mappedFilePssKib(pid_t pid, const char* name)
{
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::string line;
    bool inFile = false;
    long kib = 0;
    while (std::getline(smaps, line)) {
        // A mapping's first line starts with its address range ("7f12-7f34 r-xp ...").
        if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find(':') > line.find(' '))
            inFile = line.find(name) != std::string::npos;
        else if (inFile && line.rfind("Pss:", 0) == 0)
            kib += std::atol(line.c_str() + 4);
    }
    return kib;
}

// How many processes other than those of tree map a file whose name holds name.
int othersMapping(const std::vector<pid_t>& tree, const char* name)
{
    int others = 0;
    for (const auto& [pid, entry] : allProcesses()) {
        if (std::find(tree.begin(), tree.end(), pid) != tree.end())
            continue;
        std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
        std::string line;
        while (std::getline(maps, line)) {
            if (line.find(name) != std::string::npos) {
                ++others;
                break;
            }
        }
    }
    return others;
}

// The proportional set size (each shared page divided among the processes that map it, as a
// system monitor counts) of the process and its descendants now, in MiB; parts gets each
// process's own, by name, largest first; kinds where it lies.
double treePssMib(pid_t root, std::string* parts = nullptr, PssKinds* kinds = nullptr)
{
    std::vector<std::pair<double, std::string>> each;
    double total = 0;
    const std::vector<pid_t> tree = processTree(root, allProcesses());
    if (kinds)
        kinds->othersMappingWebEngine = othersMapping(tree, "libQt6WebEngineCore");
    for (pid_t pid : tree) {
        const long kib = procKib(pid, "smaps_rollup", "Pss:");
        if (kib < 0)
            continue;
        total += double(kib) / 1024.0;
        if (kinds) {
            kinds->anonymous += double(std::max(0L, procKib(pid, "smaps_rollup", "Pss_Anon:"))) / 1024.0;
            kinds->files += double(std::max(0L, procKib(pid, "smaps_rollup", "Pss_File:"))) / 1024.0;
            kinds->webEngineLibrary += double(mappedFilePssKib(pid, "libQt6WebEngineCore")) / 1024.0;
        }
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        // A web engine process says what it is in its arguments ("--type=renderer").
        std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
        const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        // (its arguments may be rewritten into one line).
        const std::size_t type = args.find("--type=");
        if (type != std::string::npos)
            name += " " + args.substr(type + 7, args.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", type + 7) - type - 7);
        each.emplace_back(double(kib) / 1024.0, name);
    }
    if (parts) {
        std::sort(each.rbegin(), each.rend());
        parts->clear();
        for (const auto& [mib, name] : each) {
            char text[160];
            std::snprintf(text, sizeof text, "%s%s %.1f", parts->empty() ? "" : ", ", name.c_str(), mib);
            *parts += text;
        }
    }
    return total;
}

// The resident pages of a process tree, each counted once however many of the tree's processes
// map it (a page shared with a process outside the tree counts whole): read from each process's
// page map, the frame numbers of its present pages (root reads them), deduplicated. Unlike the
// PSS it holds whatever else runs beside, another studio with the same libraries included.
struct UniquePages {
    double mib = -1;
    double glMib = 0;    // of those, pages of the software OpenGL libraries (the rasterizer, its code generator)
    bool readable = false; // the page map gave frame numbers (it gives zeros without the right)
};

UniquePages treeUniquePages(pid_t root)
{
    UniquePages out;
    static const char* const glLibraries[] = {"libLLVM", "swrast_dri", "libgallium", "libGLX_mesa", "libEGL_mesa"};
    std::set<uint64_t> frames, glFrames;
    const long pageBytes = sysconf(_SC_PAGESIZE);
    std::vector<uint64_t> entries(1 << 16);
    for (pid_t pid : processTree(root, allProcesses())) {
        const std::string base = "/proc/" + std::to_string(pid);
        std::ifstream smaps(base + "/smaps");
        std::FILE* pagemap = std::fopen((base + "/pagemap").c_str(), "rb");
        if (!pagemap)
            continue;
        std::string line;
        uint64_t start = 0, end = 0;
        bool gl = false;
        while (std::getline(smaps, line)) {
            // A mapping's first line starts with its address range ("7f12-7f34 r-xp ...").
            if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find(':') > line.find(' ')) {
                start = std::strtoull(line.c_str(), nullptr, 16);
                end = std::strtoull(line.c_str() + line.find('-') + 1, nullptr, 16);
                gl = std::any_of(std::begin(glLibraries), std::end(glLibraries),
                                 [&](const char* name) { return line.find(name) != std::string::npos; });
                continue;
            }
            // Only a mapping with resident pages is read page by page (the web engine reserves
            // gigabytes it never touches).
            if (line.rfind("Rss:", 0) != 0 || std::atol(line.c_str() + 4) <= 0)
                continue;
            for (uint64_t page = start / uint64_t(pageBytes); page < end / uint64_t(pageBytes);) {
                const std::size_t count = std::min<uint64_t>(entries.size(), end / uint64_t(pageBytes) - page);
                if (std::fseek(pagemap, long(page * 8), SEEK_SET) != 0)
                    break;
                const std::size_t read = std::fread(entries.data(), 8, count, pagemap);
                for (std::size_t i = 0; i < read; ++i) {
                    const uint64_t e = entries[i];
                    if (!(e & (1ULL << 63)))
                        continue; // not present (swapped or never touched)
                    const uint64_t frame = e & ((1ULL << 55) - 1);
                    if (frame == 0)
                        continue;
                    out.readable = true;
                    frames.insert(frame);
                    if (gl)
                        glFrames.insert(frame);
                }
                if (read < count)
                    break;
                page += count;
            }
        }
        std::fclose(pagemap);
    }
    if (out.readable) {
        out.mib = double(frames.size()) * double(pageBytes) / 1048576.0;
        out.glMib = double(glFrames.size()) * double(pageBytes) / 1048576.0;
    }
    return out;
}

// One side on air, measured over the window.
struct Side {
    double cpuPerSecond = -1; // whole process tree
    double hwmMib = -1;
    double hwmBeforeMib = -1;           // the peak before going on air (the program: at GO LIVE)
    double rssStartMib = -1, rssEndMib = -1; // resident at the window's start and end
    double pssMib = -1;   // the whole process tree's proportional set size at the window's end
    std::string pssParts; // each process's share of it
    PssKinds pssKinds;    // where it lies
    UniquePages unique;   // the whole process tree's resident pages, each once, at the window's end
    int processes = 0;
    double mediaSeconds = 0; // coded in the window
    long dropped = 0;        // the program's camera pictures dropped in the window (from its log)
    double logBytesPerSecond = -1; // what the program's log grew by in the window, per second
    std::string streams; // what the ingest got, one entry per stream
    bool behind = false; // a stream below 97 % of the frame rate
};

// The media seconds coded so far: a function of the side (the program is paced by its camera,
// ffmpeg tells its progress).
using MediaClock = std::function<double()>;

// Measures the running process over the window that starts after the settling time; media() is
// read at the window's start and end.
void measureWindow(pid_t pid, Side& side, const MediaClock& media)
{
    std::this_thread::sleep_for(std::chrono::seconds(g_options.settle));
    const double cpu0 = treeSeconds(pid);
    const double media0 = media();
    side.rssStartMib = double(procKib(pid, "status", "VmRSS:")) / 1024.0;
    std::this_thread::sleep_for(std::chrono::seconds(g_options.seconds));
    const double cpu = treeSeconds(pid, &side.processes) - cpu0;
    side.mediaSeconds = media() - media0;
    side.cpuPerSecond = side.mediaSeconds > 0 ? cpu / side.mediaSeconds : -1;
    side.hwmMib = double(procKib(pid, "status", "VmHWM:")) / 1024.0;
    side.rssEndMib = double(procKib(pid, "status", "VmRSS:")) / 1024.0;
    side.pssMib = treePssMib(pid, &side.pssParts, &side.pssKinds);
    side.unique = treeUniquePages(pid);
}

// Wall-clock seconds: the program codes in real time, paced by its camera.
double wallSeconds()
{
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// The last "out_time_us=" of ffmpeg's progress file, in seconds.
double progressSeconds(const std::string& file)
{
    const std::string text = rtmptest::readFile(file);
    const std::size_t at = text.rfind("out_time_us=");
    return at == std::string::npos ? 0.0 : std::atof(text.c_str() + at + 12) / 1e6;
}

// The highest "total Drop N" the program's camera stage logged (it logs at most every 5 s).
long droppedSoFar(const QString& log)
{
    long most = 0;
    for (qsizetype at = log.indexOf("total Drop "); at >= 0; at = log.indexOf("total Drop ", at + 1))
        most = std::max(most, log.mid(at + 11, 12).section(QChar('\n'), 0, 0).trimmed().toLong());
    return most;
}

// The frame rate each stream of a level is coded at, by its picture size (the streams of one
// level differ in size): a stream at a level of its own runs at that level's rate.
using RatesBySize = std::map<std::pair<int, int>, double>;

// The width and height of a recording's first video stream (0, 0 when it has none).
std::pair<int, int> videoSize(const std::string& file, const std::string& work)
{
    const std::string out = work + "/size.csv";
    rtmptest::run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height", "-of",
                   "csv=p=0", file},
                  out);
    int width = 0, height = 0;
    if (std::sscanf(rtmptest::readFile(out).c_str(), "%d,%d", &width, &height) != 2)
        return {0, 0};
    return {width, height};
}

// What the ingest recorded of each stream (but those whose names start with `except`): its span
// and pictures per second, each against its own level's frame rate (a stream of a size no level
// has against the slowest rate); the recordings are removed.
void checkRecordings(const std::string& folder, const std::string& work, const RatesBySize& rates, Side& side,
                     const std::string& except = {})
{
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".flv" &&
            (except.empty() || e.path().filename().string().rfind(except, 0) != 0))
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::vector<broadcasttest::PacketInfo> video = broadcasttest::probePackets(file.string(), work, "v");
        const double span = video.size() > 1 ? video.back().time - video.front().time : 0.0;
        const double rate = span > 0 ? double(video.size() - 1) / span : 0.0;
        const std::pair<int, int> size = videoSize(file.string(), work);
        double expected = 0;
        for (const auto& [levelSize, levelRate] : rates)
            if (expected == 0 || levelRate < expected)
                expected = levelRate;
        if (const auto found = rates.find(size); found != rates.end())
            expected = found->second;
        char text[200];
        std::snprintf(text, sizeof text, "%s%s %dx%d %.1f s at %.2f/s (of %.0f)", side.streams.empty() ? "" : ", ",
                      file.stem().c_str(), size.first, size.second, span, rate, expected);
        side.streams += text;
        if (rate < expected * 0.97)
            side.behind = true;
        fs::remove(file);
    }
    if (files.empty()) {
        side.streams = "nothing reached the ingest";
        side.behind = true;
    }
}

class ProgramBench : public OnAirProgram {
protected:
    ProgramBench() : OnAirProgram("program-bench") {}

    // The program from its start to the end of the window, at the level, from the test camera;
    // softwareEffects: its effects drawn by the software renderer, not the OpenGL one it makes
    // by default (when the show first draws).
    Side runProgram(int level, bool softwareEffects = false)
    {
        Side side;
        if (!goLiveAt(level, softwareEffects))
            return side;
        const pid_t pid = pid_t(program.processId());
        side.hwmBeforeMib = double(procKib(pid, "status", "VmHWM:")) / 1024.0;
        if (!waitFor([&] { return onAir(); }, 60000)) {
            ADD_FAILURE() << "not on air\n" << log().toStdString();
            return side;
        }
        long dropped0 = -1;
        qint64 logBytes0 = -1;
        double wall0 = 0;
        measureWindow(pid, side, [&] {
            const qint64 logBytes = QFileInfo(data + "qt.log_old.log").size() + QFileInfo(data + "qt.log").size();
            if (logBytes0 < 0) {
                logBytes0 = logBytes;
                wall0 = wallSeconds();
            } else {
                side.logBytesPerSecond = double(logBytes - logBytes0) / std::max(1.0, wallSeconds() - wall0);
            }
            const long dropped = droppedSoFar(wholeLog());
            if (dropped0 < 0)
                dropped0 = dropped;
            else
                side.dropped = dropped - dropped0;
            return wallSeconds();
        });
        endProgram();
        checkRecordings(nginx.dir() + "/rec", folder.toStdString(), ratesOf(level), side, "anchor");
        return side;
    }

    // ffmpeg doing the same job for the window, on `pictures` (the camera's JPEG pictures in a
    // Matroska file).
    Side runAnchor(int level, const std::vector<Profile>& profiles, const std::string& pictures)
    {
        Side side;
        // The files as they are now: the process keeps the document it first read of a path.
        settings::QuorvanSettings levels(data.toStdString());
        levels.reloadAll();
        auto first = levels.getGeneralSettings(profiles.front().level);
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-nostdin", "-re", "-stream_loop", "-1", "-i", pictures,
                                      "-re", "-f", "lavfi", "-i",
                                      "sine=frequency=1000:sample_rate=" +
                                          std::to_string(first->getAudioSamplesPerSeconds()),
                                      "-filter_complex",
                                      chainbench::scaleGraph("[0:v]", "format=yuv420p", m_cameraWidth, m_cameraHeight,
                                                             profiles, kCameraFps)};
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            argv.push_back("-map");
            argv.push_back("[o" + std::to_string(i) + "]");
            for (const std::string& a : chainbench::x264Arguments(profiles[i], ":v:" + std::to_string(i)))
                argv.push_back(a);
        }
        // Each stream's sound coded at its level's bitrate, as the program codes one per stream.
        for (std::size_t i = 0; i < profiles.size(); ++i) {
            auto general = levels.getGeneralSettings(profiles[i].level);
            const std::string stream = ":a:" + std::to_string(i);
            argv.insert(argv.end(), {"-map", "1:a", "-c" + stream, "aac", "-b" + stream,
                                     std::to_string(general->getAudioBitrate()) + "k", "-ac" + stream,
                                     std::to_string(general->getAudioNumChannels())});
        }
        // One FLV stream per profile, each with its pictures and its sound.
        if (profiles.size() == 1) {
            argv.insert(argv.end(), {"-f", "flv", nginx.url("live") + "/anchor"});
        } else {
            std::string slaves;
            for (std::size_t i = 0; i < profiles.size(); ++i)
                slaves += (i ? "|" : "") + std::string("[f=flv:select=\\'v:") + std::to_string(i) + ",a:" +
                          std::to_string(i) + "\\']" + nginx.url("live") + "/anchor" + std::to_string(i);
            argv.insert(argv.end(), {"-f", "tee", slaves});
        }
        const std::string errors = folder.toStdString() + "/ffmpeg.err";
        const std::string progress = folder.toStdString() + "/ffmpeg.progress";
        argv.insert(argv.begin() + 1, {"-progress", progress, "-stats_period", "0.5"});
        pid_t pid = -1;
        {
            OnBenchCpus pinned;
            pid = rtmptest::spawn(argv, "/dev/null", errors);
        }
        if (pid <= 0) {
            ADD_FAILURE() << "ffmpeg does not start";
            return side;
        }
        measureWindow(pid, side, [&] { return progressSeconds(progress); });
        ::kill(pid, SIGINT);
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid)
            side.hwmMib = std::max(side.hwmMib, double(usage.ru_maxrss) / 1024.0);
        const std::string said = rtmptest::readFile(errors);
        if (!said.empty())
            std::printf("  ffmpeg said: %s\n", said.substr(0, 600).c_str());
        checkRecordings(nginx.dir() + "/rec", folder.toStdString(), ratesOf(level), side);
        return side;
    }

    // The level's profiles, printed.
    std::vector<Profile> describedProfiles(int level)
    {
        settings::QuorvanSettings levels(data.toStdString());
        levels.reloadAll();
        const std::vector<Profile> profiles = chainbench::profilesOf(levels, level, data.toStdString());
        std::printf("  profiles:");
        for (const Profile& p : profiles)
            std::printf(" %dx%d %d kbps (cap %d) %s %s g%d, x264 %d threads;", p.width, p.height, p.kbps, p.maxKbps,
                        chainbench::presetName(p.speed), chainbench::profileName(p.profileIdc), p.keyInterval,
                        p.x264Threads);
        std::printf("\n");
        return profiles;
    }

    RatesBySize ratesOf(int level)
    {
        settings::QuorvanSettings levels(data.toStdString());
        levels.reloadAll();
        std::vector<int> streams = levels.getStreamLevels(level);
        if (streams.empty())
            streams = {level};
        RatesBySize rates;
        for (int l : streams) {
            auto general = levels.getGeneralSettings(l);
            rates[{general->getWidgetWidth(), general->getWidgetHeight()}] = general->getFramesPerSecond();
        }
        return rates;
    }

    double frameRate(int level)
    {
        settings::QuorvanSettings levels(data.toStdString());
        levels.reloadAll();
        const int first = levels.getStreamLevels(level).empty() ? level : levels.getStreamLevels(level).front();
        return levels.getGeneralSettings(first)->getFramesPerSecond();
    }

    int m_cameraWidth = 1920, m_cameraHeight = 1080;
    static constexpr int kCameraFps = 30; // the loop of the camera's pictures (writeLoop)
};

// The pictures in one file ffmpeg reads in a loop with its time stamps going on: the JPEG
// pictures as a Matroska file.
bool writeLoop(const std::vector<chainbench::Bytes>& pictures, const std::string& work, std::string& file)
{
    const std::string raw = work + "/camera.mjpeg";
    {
        std::ofstream out(raw, std::ios::binary);
        for (const chainbench::Bytes& p : pictures)
            out.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
    }
    file = work + "/camera.mkv";
    return rtmptest::run({"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "mjpeg", "-framerate", "30", "-i", raw,
                          "-c", "copy", file}) == 0;
}

TEST_F(ProgramBench, OnAirAgainstFfmpeg)
{
    if (!g_options.hd && !g_options.three && !g_options.four)
        GTEST_SKIP() << "not asked for";
    const chainbench::CameraFormat camera{"MJPEG", MEDIASUBTYPE_MJPG, m_cameraWidth, m_cameraHeight};
    std::vector<chainbench::Bytes> pictures;
    {
        OnBenchCpus pinned;
        pictures = chainbench::runCameraAlone(camera, 60).pictures;
    }
    ASSERT_FALSE(pictures.empty()) << "the test camera sent nothing";
    std::string loop;
    ASSERT_TRUE(writeLoop(pictures, folder.toStdString(), loop));

    std::printf("processors: %s; %d pairs, each side measured over %d s after %d s on air\n",
                g_options.cpuText.c_str(), g_options.pairs, g_options.seconds, g_options.settle);
    std::printf("anchor: ffmpeg -re reads the test camera's %dx%d JPEG pictures (%zu, looped) and a 1 kHz sine, "
                "decodes (libavcodec) and scales (swscale, the filter nearest ours) the pictures, codes each profile "
                "with libx264 at its settings and each stream's sound with AAC at its level's bitrate, and publishes "
                "FLV over RTMP to nginx, one stream per profile (tee), CPU counted per second it coded; the "
                "program's test camera's own drawing and JPEG coding, measured with the camera alone on the same "
                "processors, taken off the program's figure\n",
                m_cameraWidth, m_cameraHeight, pictures.size());

    struct Case {
        const char* name;
        int level;
        bool run;
        bool softwareToo; // a third run: the program with the Software render method
    };
    for (const Case& c : {Case{"one profile (HD)", settings::LevelHd, g_options.hd, g_options.renderCost},
                          Case{"three profiles (HD+Medium+Mobile)", settings::LevelHdMediumMobile, g_options.three,
                               false},
                          Case{"four profiles (HD+High+Medium+Mobile)", settings::LevelHdHighMediumMobile,
                               g_options.four, false}}) {
        if (!c.run)
            continue;
        std::printf("%s:\n", c.name);
        std::fflush(stdout);
        // The profiles as the program codes them, with the encoder files it put in its data
        // folder: known once it has run (the first pair's program goes first).
        std::vector<Profile> profiles;
        Figures cpuRatio, rssRatio, ours, theirs, cameraFigures, ourRss, theirRss, ourPss, theirPss, pssRatio,
            softwarePss, openGlCost, ourUnique, theirUnique, uniqueRatio, otherUnique;
        for (int pair = 0; pair < g_options.pairs; ++pair) {
            double cameraAlone = -1;
            {
                OnBenchCpus pinned;
                cameraAlone = chainbench::runCameraAlone(camera, 1).cpuPerSecond;
            }
            // Which side goes first alternates, so a drift of the machine's load favours neither.
            Side program, anchor;
            if (pair % 2 == 0) {
                program = runProgram(c.level);
                if (profiles.empty())
                    profiles = describedProfiles(c.level);
                anchor = runAnchor(c.level, profiles, loop);
            } else {
                anchor = runAnchor(c.level, profiles, loop);
                program = runProgram(c.level);
            }
            if (HasFatalFailure())
                return;
            const double programCpu = program.cpuPerSecond - cameraAlone;
            const double ratio = anchor.cpuPerSecond > 0 ? programCpu / anchor.cpuPerSecond : -1;
            const double rss = anchor.hwmMib > 0 ? program.hwmMib / anchor.hwmMib : -1;
            std::printf("  pair %d: program %.3f s per s on air (%d processes, %.1f s on air, %ld camera pictures "
                        "dropped), less the camera alone %.3f = %.3f; ffmpeg %.3f (%.1f s coded); ratio %.2f\n",
                        pair + 1, program.cpuPerSecond, program.processes, program.mediaSeconds, program.dropped,
                        cameraAlone, programCpu, anchor.cpuPerSecond, anchor.mediaSeconds, ratio);
            std::printf("          peak RSS program %.1f MiB (%.1f at GO LIVE; resident %.1f-%.1f over the window), "
                        "ffmpeg %.1f MiB; ratio %.2f\n",
                        program.hwmMib, program.hwmBeforeMib, program.rssStartMib, program.rssEndMib, anchor.hwmMib,
                        rss);
            const double pss = anchor.pssMib > 0 ? program.pssMib / anchor.pssMib : -1;
            std::printf("          PSS on air, the whole process tree: program %.1f MiB (%s), ffmpeg %.1f MiB; "
                        "ratio %.2f\n",
                        program.pssMib, program.pssParts.c_str(), anchor.pssMib, pss);
            const auto kindsText = [](const Side& side) {
                char text[160];
                std::snprintf(text, sizeof text, "anonymous %.1f, mapped files %.1f (the web engine's library %.1f)",
                              side.pssKinds.anonymous, side.pssKinds.files, side.pssKinds.webEngineLibrary);
                return std::string(text);
            };
            std::printf("          where it lies: program %s; ffmpeg %s\n", kindsText(program).c_str(),
                        kindsText(anchor).c_str());
            const double unique = anchor.unique.mib > 0 ? program.unique.mib / anchor.unique.mib : -1;
            std::printf("          resident pages on air, the whole process tree, each counted once: program %.1f MiB "
                        "(the software OpenGL libraries %.1f), ffmpeg %.1f MiB; ratio %.2f\n",
                        program.unique.mib, program.unique.glMib, anchor.unique.mib, unique);
            // A program sharing the web engine's pages with processes beside the run: its PSS is
            // left out of the medians.
            const auto sayIfNotAlone = [](const Side& side) {
                if (side.pssKinds.othersMappingWebEngine > 0)
                    std::printf("          not alone: %d other processes mapped the web engine's library, so the "
                                "program's share of its pages was smaller than alone (left out of the PSS medians)\n",
                                side.pssKinds.othersMappingWebEngine);
            };
            const auto alone = [](const Side& side) { return side.pssKinds.othersMappingWebEngine == 0; };
            sayIfNotAlone(program);
            // What the OpenGL effects renderer costs: the same show with the software renderer.
            Side software;
            if (c.softwareToo) {
                software = runProgram(c.level, true);
                if (HasFatalFailure())
                    return;
                std::printf("          with the Software render method: PSS %.1f MiB (%s); the OpenGL effects "
                            "renderer %.1f MiB of the program's; resident pages, each once, %.1f MiB (the OpenGL "
                            "render method's run %+.1f)\n",
                            software.pssMib, software.pssParts.c_str(), program.pssMib - software.pssMib,
                            software.unique.mib, program.unique.mib - software.unique.mib);
                sayIfNotAlone(software);
            }
            // The same show on another build of the program (one that makes its effects renderer
            // at every start of a show): what that renderer holds in a show that draws nothing.
            Side other;
            if (c.softwareToo && !g_options.otherProgram.empty()) {
                programFile = QString::fromStdString(g_options.otherProgram);
                other = runProgram(c.level);
                programFile = QStringLiteral(STREVIX_PROGRAM);
                if (HasFatalFailure())
                    return;
                std::printf("          %s: resident pages, each once, %.1f MiB (the software OpenGL libraries "
                            "%.1f); this build %+.1f MiB against it\n",
                            g_options.otherProgram.c_str(), other.unique.mib, other.unique.glMib,
                            program.unique.mib - other.unique.mib);
            }
            std::printf("          ingest: program %s; ffmpeg %s\n", program.streams.c_str(), anchor.streams.c_str());
            // The log keeps its file and one older generation: right after a rotation, the older
            // one alone holds the history.
            if (program.logBytesPerSecond > 0)
                std::printf("          log: %.1f bytes per s on air; at least %.1f h of show kept\n",
                            program.logBytesPerSecond, LogFile::rotationLimit / program.logBytesPerSecond / 3600.0);
            // A program that drops its camera's pictures does less work than its show asks for.
            const double pictures = program.mediaSeconds * frameRate(c.level);
            if (program.dropped > pictures * 0.03)
                program.behind = true;
            if (anchor.mediaSeconds < g_options.seconds * 0.97)
                std::printf("          ffmpeg ran slower than real time on these processors\n");
            for (const auto& [side, name] : {std::pair<const Side&, const char*>{program, "the program"},
                                             {anchor, "ffmpeg"}})
                if (side.behind)
                    std::printf("          %s fell behind its frame rate: this pair's figure is not comparable\n",
                                name);
            std::fflush(stdout);
            if (program.behind || anchor.behind)
                continue;
            cpuRatio.add(ratio);
            rssRatio.add(rss);
            ours.add(programCpu);
            theirs.add(anchor.cpuPerSecond);
            cameraFigures.add(cameraAlone);
            ourRss.add(program.hwmMib);
            theirRss.add(anchor.hwmMib);
            if (program.unique.mib > 0 && anchor.unique.mib > 0) {
                ourUnique.add(program.unique.mib);
                theirUnique.add(anchor.unique.mib);
                uniqueRatio.add(unique);
            }
            if (!other.behind && other.unique.mib > 0)
                otherUnique.add(other.unique.mib);
            if (alone(program)) {
                ourPss.add(program.pssMib);
                theirPss.add(anchor.pssMib);
                pssRatio.add(pss);
            }
            if (!software.behind && software.pssMib > 0 && alone(program) && alone(software)) {
                softwarePss.add(software.pssMib);
                openGlCost.add(program.pssMib - software.pssMib);
            }
        }
        std::printf("  %s: CPU per second on air, camera coding taken off: program %s s, ffmpeg %s s, "
                    "the camera alone %s s\n",
                    c.name, ours.text("%.3f").c_str(), theirs.text("%.3f").c_str(), cameraFigures.text("%.3f").c_str());
        std::printf("  %s: ratio program/ffmpeg %s\n", c.name, cpuRatio.text().c_str());
        std::printf("  %s: peak RSS on air: program %s MiB, ffmpeg %s MiB, ratio %s\n", c.name,
                    ourRss.text("%.1f").c_str(), theirRss.text("%.1f").c_str(), rssRatio.text().c_str());
        std::printf("  %s: PSS on air, the whole process tree: program %s MiB, ffmpeg %s MiB, ratio %s\n", c.name,
                    ourPss.text("%.1f").c_str(), theirPss.text("%.1f").c_str(), pssRatio.text().c_str());
        std::printf("  %s: resident pages on air, the whole process tree, each counted once: program %s MiB, "
                    "ffmpeg %s MiB, ratio %s\n",
                    c.name, ourUnique.text("%.1f").c_str(), theirUnique.text("%.1f").c_str(),
                    uniqueRatio.text().c_str());
        if (c.softwareToo)
            std::printf("  %s: PSS with the Software render method %s MiB; the OpenGL effects renderer %s MiB\n",
                        c.name, softwarePss.text("%.1f").c_str(), openGlCost.text("%.1f").c_str());
        if (c.softwareToo && !g_options.otherProgram.empty())
            std::printf("  %s: resident pages, each once, of %s: %s MiB\n", c.name, g_options.otherProgram.c_str(),
                        otherUnique.text("%.1f").c_str());
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--cpus" && hasValue)
            g_options.cpuText = argv[++i];
        else if (arg == "--pairs" && hasValue)
            g_options.pairs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--seconds" && hasValue)
            g_options.seconds = std::max(5, std::atoi(argv[++i]));
        else if (arg == "--settle" && hasValue)
            g_options.settle = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--case" && hasValue) {
            const std::string which = argv[++i];
            g_options.hd = which == "hd";
            g_options.three = which == "three";
            g_options.four = which == "four";
            g_options.delay = which == "delay";
        } else if (arg == "--no-render-cost") {
            g_options.renderCost = false;
        } else if (arg == "--other-program" && hasValue) {
            g_options.otherProgram = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--cpus 8-11] [--pairs N] [--seconds N] [--settle N] [--case hd|three|four|delay] "
                         "[--no-render-cost] [--other-program PATH]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!parseCpus(g_options.cpuText, g_options.cpus)) {
        std::fprintf(stderr, "--cpus names no processor: %s\n", g_options.cpuText.c_str());
        return 2;
    }
    return RUN_ALL_TESTS();
}
