// The program's start-up as a person meets it: from exec to its first window mapped on the X
// server, to the login window, and the memory the program holds while it idles at the login
// window. Each run starts bin/strevix on an Xvfb of the bench's own, with a session bus as a
// desktop has, for a fresh user (no settings folder yet) and for one who ran it before. The
// anchor is a bare Qt program (this bench with --bare-window): QApplication and one window of the
// first window's size. Prints the medians of the runs (7, or the number given) with their range;
// a second argument names another build of the program to measure.
#include "tests/core/support/XvfbServer.h"

#include <QApplication>
#include <QWidget>

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kFirstWidth = 396, kFirstHeight = 170; // the start-up progress window
constexpr int kLoginWidth = 396, kLoginHeight = 276;
constexpr auto kWindowTimeout = std::chrono::seconds(30);

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A session bus of the bench's own: without one the program's D-Bus connection starts dbus-launch.
struct SessionBus {
    std::string address;
    pid_t pid = -1;
    SessionBus()
    {
        FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 --nopidfile 2>/dev/null", "r");
        if (!out)
            return;
        char line[512];
        if (std::fgets(line, sizeof line, out))
            address = std::string(line, std::strcspn(line, "\n"));
        if (std::fgets(line, sizeof line, out))
            pid = std::atoi(line);
        pclose(out);
    }
    ~SessionBus()
    {
        if (pid > 0)
            ::kill(pid, SIGTERM);
    }
};

long rssKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}

// The wall-clock time of the last run's first timestamped line ("Program ver: ..."), in ms of
// the day.
std::optional<double> firstLogLineMs(const fs::path& log)
{
    std::ifstream in(log);
    std::string line;
    std::optional<double> last;
    while (std::getline(in, line)) {
        if (line.find("Program ver:") == std::string::npos)
            continue;
        int h = 0, m = 0;
        double s = 0;
        // "INFO - 12.18.2026 07:48:08.602  Program ver: ..."
        const size_t at = line.find(' ', line.find(" - ") + 3);
        if (at != std::string::npos && std::sscanf(line.c_str() + at, " %d:%d:%lf", &h, &m, &s) == 3)
            last = (h * 3600 + m * 60 + s) * 1000.0;
    }
    return last;
}

double wallMsOfDay()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const double ms = std::chrono::duration<double, std::milli>(now.time_since_epoch()).count();
    return (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000.0 + std::fmod(ms, 1000.0);
}

struct Run {
    double firstWindowMs = -1;
    double loginWindowMs = -1;
    double logStartMs = -1;
    double idleRssMib = -1;
};

// Starts the program, waits for its windows and its idle memory, and ends it with SIGTERM.
Run runOnce(const XvfbServer& xvfb, const std::vector<std::string>& args, std::vector<std::string> env,
            bool waitForLogin, const fs::path& log)
{
    Run run;
    Display* display = XOpenDisplay(xvfb.name().c_str());
    if (!display)
        return run;
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    std::vector<char*> argv, envp;
    std::vector<std::string> argsCopy = args;
    for (auto& a : argsCopy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // Its output (ALSA's complaints about a machine without sound cards) is not the bench's.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double wallAtStart = wallMsOfDay();
    const Clock::time_point start = Clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        XCloseDisplay(display);
        return run;
    }

    while (Clock::now() - start < kWindowTimeout && (run.firstWindowMs < 0 || (waitForLogin && run.loginWindowMs < 0))) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify)
                continue;
            const double at = msSince(start);
            if (run.firstWindowMs < 0)
                run.firstWindowMs = at;
            Window root;
            int x, y;
            unsigned width = 0, height = 0, border, depth;
            if (XGetGeometry(display, event.xmap.window, &root, &x, &y, &width, &height, &border, &depth) &&
                int(width) == kLoginWidth && int(height) == kLoginHeight && run.loginWindowMs < 0)
                run.loginWindowMs = at;
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, 5);
    }
    XCloseDisplay(display);

    // Idle: the resident size stops moving (five readings 100 ms apart within 1 %).
    std::vector<long> readings;
    for (int i = 0; i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        readings.push_back(rssKib(pid));
        if (readings.size() >= 10) {
            const auto last = readings.end() - 5;
            const auto [low, high] = std::minmax_element(last, readings.end());
            if (*high - *low <= *high / 100)
                break;
        }
    }
    if (!readings.empty() && readings.back() > 0)
        run.idleRssMib = double(readings.back()) / 1024.0;
    if (!log.empty())
        if (const auto logged = firstLogLineMs(log))
            run.logStartMs = *logged - wallAtStart;

    ::kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return run;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return run;
}

struct Figure {
    std::vector<double> values;
    void add(double v)
    {
        if (v >= 0)
            values.push_back(v);
    }
    double median() const
    {
        if (values.empty())
            return -1;
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    std::string text(const char* unit) const
    {
        if (values.empty())
            return "n/a";
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        char out[96];
        std::snprintf(out, sizeof out, "%.1f %s (%.1f-%.1f)", median(), unit, *low, *high);
        return out;
    }
};

struct Case {
    Figure logStart, firstWindow, loginWindow, idleRss;
    void add(const Run& run)
    {
        logStart.add(run.logStartMs);
        firstWindow.add(run.firstWindowMs);
        loginWindow.add(run.loginWindowMs);
        idleRss.add(run.idleRssMib);
    }
};

int bareWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(kFirstWidth, kFirstHeight);
    window.show();
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--bare-window")
        return bareWindow(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string program = argc > 2 ? argv[2] : STREVIX_PROGRAM;
    if (!fs::exists(program)) {
        std::fprintf(stderr, "no program at %s\n", program.c_str());
        return 1;
    }
    XvfbServer xvfb("1280x1024x24");
    SessionBus bus;
    if (!xvfb.ready() || bus.address.empty()) {
        std::fprintf(stderr, "Xvfb or dbus-daemon did not start\n");
        return 1;
    }
    char folderTemplate[] = "/tmp/strevix-startup-bench-XXXXXX";
    const fs::path top = mkdtemp(folderTemplate);

    auto environment = [&](const fs::path& home) {
        fs::create_directories(home / "run");
        fs::permissions(home / "run", fs::perms::owner_all);
        return std::vector<std::string>{
            "DISPLAY=" + xvfb.name(), "PATH=/usr/bin:/bin", "HOME=" + home.string(),
            "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
            "XDG_CACHE_HOME=" + (home / "cache").string(), "XDG_RUNTIME_DIR=" + (home / "run").string(),
            "DBUS_SESSION_BUS_ADDRESS=" + bus.address, "QT_QPA_PLATFORM=xcb", "LC_ALL=en_US.UTF-8"};
    };
    const fs::path existing = top / "existing";
    const auto existingEnv = environment(existing);
    const fs::path existingLog = existing / "data" / "Strevix" / "qt.log";
    const std::vector<std::string> programArgs{program};
    const std::vector<std::string> bareArgs{fs::read_symlink("/proc/self/exe").string(), "--bare-window"};

    // One run of each, not counted: the files are in the page cache and the user has settings.
    runOnce(xvfb, bareArgs, environment(top / "bare"), false, {});
    runOnce(xvfb, programArgs, existingEnv, true, existingLog);

    Case bare, fresh, known;
    for (int i = 0; i < runs; ++i) {
        bare.add(runOnce(xvfb, bareArgs, environment(top / "bare"), false, {}));
        const fs::path freshHome = top / ("fresh-" + std::to_string(i));
        fresh.add(runOnce(xvfb, programArgs, environment(freshHome), true, freshHome / "data" / "Strevix" / "qt.log"));
        known.add(runOnce(xvfb, programArgs, existingEnv, true, existingLog));
        fs::remove_all(freshHome);
    }
    fs::remove_all(top);

    std::printf("Start-up of %s on Xvfb, medians of %d runs (range):\n", program.c_str(), runs);
    std::printf("  anchor: a bare Qt program (QApplication, one %dx%d window): first window %s\n", kFirstWidth,
                kFirstHeight, bare.firstWindow.text("ms").c_str());
    for (const auto& [name, c] : {std::pair<const char*, const Case&>{"fresh user   ", fresh}, {"existing user", known}}) {
        const double ratio = bare.firstWindow.median() > 0 ? c.firstWindow.median() / bare.firstWindow.median() : -1;
        std::printf("  %s: log's first line %s, first window %s (%.2fx the anchor), login window %s\n", name,
                    c.logStart.text("ms").c_str(), c.firstWindow.text("ms").c_str(), ratio,
                    c.loginWindow.text("ms").c_str());
        std::printf("  %s: resident memory idle at the login window %s\n", name, c.idleRss.text("MiB").c_str());
    }
    return 0;
}
