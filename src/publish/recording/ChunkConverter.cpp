#include "publish/recording/ChunkConverter.h"

#include "platform/ipp/IppLibrary.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

std::string ChunkConverter::toolPath()
{
    const std::string folder = ipp::libraryDirectory();
    if (folder.empty() || folder[0] != '/')
        return std::string();
    return folder + "/" + kToolName;
}

bool ChunkConverter::convert(const std::string& mp4Path, const std::string& tsPath, double startMs, std::string& why)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(mp4Path, ec)) {
        why = "the chunk " + mp4Path + " was not written";
        return false;
    }
    const std::string tool = toolPath();
    if (tool.empty() || access(tool.c_str(), X_OK) != 0) {
        why = "the merge tool " + (tool.empty() ? std::string(kToolName) : tool) + " is missing";
        return false;
    }
    fs::create_directories(fs::path(tsPath).parent_path(), ec);
    fs::remove(tsPath, ec);

    char start[32];
    std::snprintf(start, sizeof start, "%.3f", startMs);
    std::vector<std::string> args = {tool, "-a", "-c", "ts", "-i", mp4Path, "-o", tsPath, "-s", start};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (const int err = posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ); err != 0) {
        why = "the merge tool cannot be started: " + std::string(std::strerror(err));
        return false;
    }
    int status = 0;
    bool done = false;
    for (int waited = 0; waited < kTimeoutMs; waited += 5) {
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            done = r == pid;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!done) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        fs::remove(tsPath, ec);
        why = "the merge tool did not finish " + tsPath + " in time";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fs::remove(tsPath, ec);
        why = "the merge tool failed on " + mp4Path + " (exit status " +
              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) + ")";
        return false;
    }
    if (!fs::is_regular_file(tsPath, ec) || fs::file_size(tsPath, ec) == 0) {
        why = "the merge tool wrote no " + tsPath;
        return false;
    }
    return true;
}
