#include "platform/ipp/IppLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <mutex>
#include <unistd.h>

namespace ipp {
namespace {
std::mutex g_mutex;
std::string g_directory; // empty: the program's folder
} // namespace

std::string libraryDirectory()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_directory.empty())
            return g_directory;
    }
    char exe[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return std::string();
    std::string path(exe, static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void setLibraryDirectory(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_directory = folder;
}

std::string libraryPath(const char* dllName)
{
    if (!dllName)
        return std::string();
    const std::string name(dllName);
    constexpr const char* kSuffix = ".dll";
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, kSuffix) != 0)
        return std::string();
    const std::string base = name.substr(0, name.size() - 4);
    for (char c : base)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return std::string();
    const std::string folder = libraryDirectory();
    if (folder.empty() || folder[0] != '/')
        return std::string();
    return folder + "/lib" + base + ".so";
}

void* openLibrary(const char* dllName)
{
    const std::string path = libraryPath(dllName);
    if (path.empty())
        return nullptr;
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* findSymbol(void* library, const char* name)
{
    return library && name ? dlsym(library, name) : nullptr;
}

void closeLibrary(void* library)
{
    if (library)
        dlclose(library);
}

} // namespace ipp
