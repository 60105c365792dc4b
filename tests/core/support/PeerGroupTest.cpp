// A test program killed from outside takes its peers with it: the probe (PeerProbe.cpp) starts
// one peer of every kind, is killed with SIGKILL once they run, and then no process it started,
// nor any process those started, may remain.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct Process {
    pid_t parent = 0;
    std::string name;
};

// The living processes below this one (zombies left out), by process id.
std::map<pid_t, Process> descendants()
{
    std::map<pid_t, Process> all;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const pid_t pid = std::atoi(entry->d_name);
            if (pid <= 0)
                continue;
            std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
            std::string stat;
            std::getline(in, stat);
            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            const size_t open = stat.find('('), close = stat.rfind(')');
            if (open == std::string::npos || close == std::string::npos)
                continue;
            std::istringstream rest(stat.substr(close + 1));
            char state = 0;
            Process p;
            rest >> state >> p.parent;
            p.name = stat.substr(open + 1, close - open - 1);
            if (state != 'Z')
                all[pid] = p;
        }
        ::closedir(proc);
    }
    std::map<pid_t, Process> below;
    std::set<pid_t> parents{::getpid()};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, p] : all)
            if (parents.count(p.parent) && !below.count(pid)) {
                below[pid] = p;
                parents.insert(pid);
                grew = true;
            }
    }
    return below;
}

std::string names(const std::map<pid_t, Process>& processes)
{
    std::string text;
    for (const auto& [pid, p] : processes)
        text += " " + p.name + "(" + std::to_string(pid) + ")";
    return text;
}

bool anyNamed(const std::map<pid_t, Process>& processes, const std::string& name)
{
    for (const auto& [pid, p] : processes)
        if (p.name == name)
            return true;
    return false;
}

// The folders the peers under the probe work in (/tmp/strevix-<kind>-XXXXXX, named in their
// command lines and environments), leaving out any this process names itself: the probe is
// killed before it can remove them, so they are the test's to remove.
std::set<std::string> peerFolders(const std::map<pid_t, Process>& processes)
{
    const std::string stem = "/tmp/strevix-";
    const auto foldersIn = [&stem](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::set<std::string> found;
        for (size_t at = text.find(stem); at != std::string::npos; at = text.find(stem, at + 1)) {
            const size_t end = text.find_first_of(std::string("/=:;,\0 ", 7), at + stem.size());
            const std::string folder = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            const size_t dash = folder.rfind('-');
            if (dash != std::string::npos && folder.size() - dash == 7)
                found.insert(folder);
        }
        return found;
    };
    std::set<std::string> own = foldersIn("/proc/self/environ");
    for (const std::string& folder : foldersIn("/proc/self/cmdline"))
        own.insert(folder);
    std::set<std::string> folders;
    for (const auto& [pid, p] : processes)
        for (const char* part : {"/cmdline", "/environ"})
            for (const std::string& folder : foldersIn("/proc/" + std::to_string(pid) + part))
                if (!own.count(folder))
                    folders.insert(folder);
    return folders;
}

// The probe's word on its peers ("ready", or what did not start), waiting at most ms for it;
// the lines its peers write on the output they share with it are passed over.
std::string probeWord(int fd, int ms)
{
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd in{fd, POLLIN, 0};
        char c = 0;
        if (left.count() <= 0 || ::poll(&in, 1, static_cast<int>(left.count())) <= 0 || ::read(fd, &c, 1) != 1)
            return line;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line == "ready" || line.rfind("not started", 0) == 0)
            return line;
        line.clear();
    }
}

TEST(PeerGroup, NoPeerOutlivesATestProgramKilledWithSigkill)
{
    // Every process below this one stays below it when its parent ends (a daemon's double fork
    // too), so whatever the probe leaves behind is found here, and is this test's to end.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(STREVIX_PEER_PROBE), nullptr};
    pid_t probe = -1;
    ASSERT_EQ(::posix_spawn(&probe, argv[0], &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    // On a loaded two-core machine the keyring and the sound server take seconds each.
    const std::string said = probeWord(out[0], 120000);
    EXPECT_EQ(said, "ready");
    // A peer may still be on its way to its program (a shell's child between fork and exec).
    const std::vector<std::string> kinds{"Xvfb", "openbox", "nginx", "python3", "pulseaudio", "dbus-daemon",
                                         "gnome-keyring-d", "sleep"};
    const auto allRun = [&kinds](const std::map<pid_t, Process>& processes) {
        return std::all_of(kinds.begin(), kinds.end(), [&](const std::string& kind) { return anyNamed(processes, kind); });
    };
    std::map<pid_t, Process> started = descendants();
    for (int i = 0; i < 600 && said == "ready" && !allRun(started); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        started = descendants();
    }
    const std::set<std::string> folders = peerFolders(started);
    ::kill(probe, SIGKILL);
    ::waitpid(probe, nullptr, 0);
    for (const std::string& kind : kinds)
        EXPECT_TRUE(anyNamed(started, kind)) << kind << " did not run under the probe:" << names(started);

    // Bounded generously: the peers end as soon as the probe's end is seen.
    std::map<pid_t, Process> left = descendants();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!left.empty() && std::chrono::steady_clock::now() < until) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = descendants();
    }
    EXPECT_TRUE(left.empty()) << "left behind by the killed probe:" << names(left);
    for (const auto& [pid, p] : left)
        ::kill(pid, SIGKILL);
    while (::waitpid(-1, nullptr, 0) > 0) {
    }
    ::close(out[0]);
    for (const std::string& folder : folders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}

} // namespace
