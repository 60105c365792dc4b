#pragma once

// Starting and stopping the helper programs of the RTMP tests (nginx, ffmpeg, ffprobe, python)
// from an argument vector, never through a shell.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace rtmptest {

// Starts argv[0] (looked up in PATH) with stdout and stderr sent to the given files ("" keeps
// them); returns the process id or -1.
inline pid_t spawn(const std::vector<std::string>& argv, const std::string& out = {}, const std::string& err = {})
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!out.empty())
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!err.empty())
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the process; -1 when it was killed by a signal or could not be waited for.
inline int waitExit(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs to the end; its exit code.
inline int run(const std::vector<std::string>& argv, const std::string& out = {}, const std::string& err = {})
{
    const pid_t pid = spawn(argv, out, err);
    return pid < 0 ? -1 : waitExit(pid);
}

// Asks the process to end with sig, and kills it when it has not ended within the grace time.
inline void stop(pid_t pid, int sig = SIGTERM, std::chrono::milliseconds grace = std::chrono::milliseconds(5000))
{
    if (pid <= 0)
        return;
    kill(pid, sig);
    const auto until = std::chrono::steady_clock::now() + grace;
    while (std::chrono::steady_clock::now() < until) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

inline std::string readFile(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

inline std::string makeTempDir(const char* stem)
{
    std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) ? std::string(name.data()) : std::string();
}

inline void removeTree(const std::string& dir)
{
    if (dir.rfind("/tmp/", 0) == 0 && dir.size() > 5)
        run({"rm", "-rf", dir});
}

} // namespace rtmptest
