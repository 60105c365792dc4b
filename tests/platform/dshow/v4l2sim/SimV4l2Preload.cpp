#include "tests/platform/dshow/v4l2sim/SimV4l2.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void removeFolder()
{
    const char* dir = std::getenv("STREVIX_V4L2_DIR");
    if (!dir)
        return;
    simv4l2::unplugAll();
    rmdir(dir);
}

// Before main: without the camera library in place the program starts again with it, so that
// its calls are seen before anything opens a device. The peers the tests start (servers,
// players) do not inherit it.
__attribute__((constructor)) void preloadCameras()
{
    const char* library = STREVIX_SIM_V4L2_LIBRARY;
    const char* preload = std::getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, library)) {
        setenv("LD_PRELOAD", (std::string(library) + (preload && *preload ? std::string(":") + preload : "")).c_str(), 1);
        std::vector<std::string> args;
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        for (std::string a; std::getline(cmdline, a, '\0');)
            args.push_back(a);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        std::perror("the simulated camera library cannot be preloaded");
        std::_Exit(127);
    }
    unsetenv("LD_PRELOAD");
    char folder[] = "/tmp/strevix-v4l2-XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("no camera folder");
        std::_Exit(127);
    }
    setenv("STREVIX_V4L2_DIR", folder, 1);
    std::atexit(removeFolder);
}

} // namespace

namespace simv4l2 {

std::string folder()
{
    const char* dir = std::getenv("STREVIX_V4L2_DIR");
    return dir ? dir : "";
}

std::string node(int n) { return folder() + "/video" + std::to_string(n); }

void plug(int n, const std::string& description)
{
    // Written beside and renamed, so the camera appears whole.
    const std::string part = folder() + "/.part" + std::to_string(n);
    {
        std::ofstream out(part, std::ios::trunc);
        out << description;
    }
    std::rename(part.c_str(), node(n).c_str());
}

bool unplug(int n) { return std::remove(node(n).c_str()) == 0; }

void unplugAll()
{
    if (DIR* dir = opendir(folder().c_str())) {
        std::vector<std::string> names;
        while (const dirent* e = readdir(dir))
            if (e->d_name[0] != '.' || std::strncmp(e->d_name, ".part", 5) == 0 || std::strcmp(e->d_name, ".streams") == 0 ||
                std::strcmp(e->d_name, ".lost") == 0)
                names.push_back(e->d_name);
        closedir(dir);
        for (const auto& name : names)
            std::remove((folder() + "/" + name).c_str());
    }
}

} // namespace simv4l2

std::vector<std::string> simv4l2::streams()
{
    std::vector<std::string> out;
    std::ifstream in(folder() + "/.streams");
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

std::uint64_t simv4l2::framesLost()
{
    std::uint64_t total = 0;
    std::ifstream in(folder() + "/.lost");
    std::string camera;
    for (std::uint64_t count = 0; in >> camera >> count;)
        total += count;
    return total;
}
