#pragma once

// Starting and stopping the helper programs of the RTMP tests (nginx, ffmpeg, ffprobe, python)
// from an argument vector, never through a shell.
#include "tests/core/support/PeerGroup.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rtmptest {

// Starts argv[0] (looked up in PATH) as a peer of the test (tests/core/support/PeerGroup.h: it
// ends with the test program however that ends), input /dev/null, stdout and stderr sent to the
// given files ("" keeps them); returns the process id or -1.
inline pid_t spawn(const std::vector<std::string>& argv, const std::string& out = {}, const std::string& err = {})
{
    testpeer::Streams streams;
    streams.outFile = out;
    streams.errFile = err;
    return testpeer::spawn(argv, streams);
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
using testpeer::stop;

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
