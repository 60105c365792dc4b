#pragma once
// What the graphics probe's parts share: a library loaded for one probe and freed after it, and
// the error text with a result code.
#include "platform/d3d/common/Com.h"

#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <string>

namespace probe_detail {

// The window the probe's devices are made for: a token the simulated libraries only check for
// being set (no window is shown).
constexpr d3d::HWND kProbeWindow = 1;

struct Library {
    void* handle = nullptr;
    explicit Library(const std::string& path) : handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~Library()
    {
        if (handle)
            ::dlclose(handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    template <class F> F entry(const char* name) const { return reinterpret_cast<F>(::dlsym(handle, name)); }
};

// "<text> 0x<code>", the code in lower-case hexadecimal.
inline std::string hexError(const char* text, std::int32_t result)
{
    char line[128];
    std::snprintf(line, sizeof line, "%s 0x%x", text, static_cast<unsigned>(result));
    return line;
}

} // namespace probe_detail
