// The DXGI back ends' entry into a game (part of libludocap.so): the agent stands in front of
// the game's dlopen, and when a Direct3D 10 or 11 library (or dxgi.dll) has been loaded it
// decides about capturing, as a window event would: the back end of the library that came is
// started and the DXGI implants are planted before the game's first Present.
#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/backends/d3d10/KestruneDX10.h"
#include "ludocap/backends/d3d11/KestruneDX11.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" void* dlopen(const char* file, int mode);

namespace {

using DlopenFn = void* (*)(const char*, int);

DlopenFn realDlopen()
{
    static const DlopenFn next = reinterpret_cast<DlopenFn>(::dlsym(RTLD_NEXT, "dlopen"));
    return next;
}

// The loader searches a bare name along the paths of the object that called dlopen (its
// RUNPATH among them), and it now sees the agent as that caller: a bare name is looked for
// along the real caller's search path first, in the loader's order, then as the loader would
// for the agent (its cache of system libraries).
void* openForCaller(DlopenFn next, const char* file, int mode, const void* caller)
{
    if (!file || std::strchr(file, '/') || !caller)
        return next(file, mode);
    Dl_info info{};
    link_map* map = nullptr;
    Dl_serinfo size{};
    if (::dladdr1(caller, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) && map
        && ::dlinfo(map, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
        std::vector<unsigned char> storage(size.dls_size);
        auto* paths = reinterpret_cast<Dl_serinfo*>(storage.data());
        paths->dls_size = size.dls_size;
        paths->dls_cnt = size.dls_cnt;
        if (::dlinfo(map, RTLD_DI_SERINFO, paths) == 0)
            for (unsigned i = 0; i < paths->dls_cnt; ++i) {
                if (!paths->dls_serpath[i].dls_name)
                    continue;
                const std::string path = std::string(paths->dls_serpath[i].dls_name) + "/" + file;
                if (::access(path.c_str(), F_OK) != 0)
                    continue;
                if (void* handle = next(path.c_str(), mode))
                    return handle;
            }
    }
    return next(file, mode);
}

bool graphicsLibrary(const char* file)
{
    if (!file)
        return false;
    const char* slash = std::strrchr(file, '/');
    const char* name = slash ? slash + 1 : file;
    return strcasecmp(name, "dxgi.dll") == 0 || strcasecmp(name, "d3d10.dll") == 0 || strcasecmp(name, "d3d11.dll") == 0;
}

// The window a DXGI game's decision is made for: the libraries' swap chains name their own
// window later; the decision needs only one that is not null.
constexpr uint32_t kDecisionWindow = 1;

std::atomic<bool> g_deciding{false};

// After the agent's own objects and the OpenGL entry, before the game's code.
__attribute__((constructor(301))) void dxgiBackEnds()
{
    dx10BackEnd();
    dx11BackEnd();
}

} // namespace

extern "C" __attribute__((visibility("default"))) void* dlopen(const char* file, int mode)
{
    DlopenFn next = realDlopen();
    void* handle = next ? openForCaller(next, file, mode, __builtin_return_address(0)) : nullptr;
    // Lookups of what is loaded already (the agent's own among them) decide nothing.
    if (!handle || (mode & RTLD_NOLOAD) || !graphicsLibrary(file) || g_Proc.processId() == 0 || g_Proc.isActive())
        return handle;
    bool expected = false;
    if (g_deciding.compare_exchange_strong(expected, true)) {
        g_Proc.OnWindowEvent(EventCreate, kDecisionWindow);
        g_deciding.store(false);
    }
    return handle;
}
