#include "platform/lazy/LazyLibrary.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/macros.h>
}

#include <dlfcn.h>

#include <cstdio>

namespace lazy_library {
namespace {

// libcurl's soname has kept its number through the 7.x and 8.x releases.
constexpr const char* kCurlFile = "libcurl.so.4";

void* load(Library library)
{
    void* handle = dlopen(fileName(library), RTLD_NOW | RTLD_GLOBAL);
    if (!handle)
        std::fprintf(stderr, "lazy library: %s cannot be loaded: %s\n", fileName(library), dlerror());
    return handle;
}

} // namespace

const char* fileName(Library library)
{
    switch (library) {
    case Library::Codec:
        return "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
    case Library::Format:
        return "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
    case Library::Curl:
        return kCurlFile;
    }
    return "";
}

bool isLoaded(Library library)
{
    void* handle = dlopen(fileName(library), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        dlclose(handle);
    return handle != nullptr;
}

void* handleOf(Library library)
{
    // Each library is loaded at the first call of its own functions, never with another's.
    if (library == Library::Codec) {
        static void* const codec = load(Library::Codec);
        return codec;
    }
    if (library == Library::Format) {
        static void* const format = load(Library::Format);
        return format;
    }
    static void* const curl = load(Library::Curl);
    return curl;
}

void* resolveAddress(Library library, const char* name)
{
    void* handle = handleOf(library);
    if (!handle)
        return nullptr;
    void* address = dlsym(handle, name);
    if (!address)
        std::fprintf(stderr, "lazy library: %s has no %s\n", fileName(library), name);
    return address;
}

} // namespace lazy_library
