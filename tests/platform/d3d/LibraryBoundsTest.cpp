// The simulated libraries as a game loads them, from bin/d3d/: each defines its own entry points
// and test hooks and no other library's. A program that links or loads several of them reaches
// each name in the first library of its load order that defines it, so a second copy of DXGI
// carried inside d3d9.dll would answer the program's CreateDXGIFactory and dxgi_sim calls in
// place of dxgi.dll's, while the agent's hooks sit in dxgi.dll.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string kFolder = std::string(STREVIX_BINARY_DIR) + "/bin/d3d/";

struct Name {
    const char* symbol;
    const char* owner; // the library whose file defines it
};

// Entry points by their C names, test hooks by their mangled ones.
const Name kNames[] = {
    {"CreateDXGIFactory", "dxgi.dll"},
    {"_ZN3d3d8dxgi_sim12presentCountEv", "dxgi.dll"}, // d3d::dxgi_sim::presentCount()
    {"_ZN3d3d8dxgi_sim10lastScreenEv", "dxgi.dll"},   // d3d::dxgi_sim::lastScreen()
    {"D3D10CreateDevice", "d3d10.dll"},
    {"D3D10CreateDeviceAndSwapChain", "d3d10.dll"},
    {"D3D10CreateEffectFromMemory", "d3d10.dll"},
    {"_ZN3d3d9d3d10_sim17rowPitchAlignmentEv", "d3d10.dll"}, // d3d::d3d10_sim::rowPitchAlignment()
    {"D3D11CreateDevice", "d3d11.dll"},
    {"D3D11CreateDeviceAndSwapChain", "d3d11.dll"},
    {"Direct3DCreate9", "d3d9.dll"},
    // d3d::d3d9_sim::presentCount(d3d::IDirect3DDevice9*)
    {"_ZN3d3d8d3d9_sim12presentCountEPNS_16IDirect3DDevice9E", "d3d9.dll"},
    {"Direct3DCreate8", "d3d8.dll"},
    // d3d::d3d8_sim::presentCount(d3d::IDirect3DDevice8*)
    {"_ZN3d3d8d3d8_sim12presentCountEPNS_16IDirect3DDevice8E", "d3d8.dll"},
    // The in-process loader of the studio's renderer, d3d::LoadLibrary(const char*): in none.
    {"_ZN3d3d11LoadLibraryEPKc", nullptr},
};

// The file a symbol found through handle (the library and what it links) lies in; empty when
// it has no such symbol.
std::string fileDefining(void* handle, const char* symbol)
{
    void* address = ::dlsym(handle, symbol);
    Dl_info info{};
    if (!address || !::dladdr(address, &info) || !info.dli_fname)
        return {};
    const std::string path = info.dli_fname;
    return path.substr(path.find_last_of('/') + 1);
}

// Every name reached from any of the libraries lies in its owner: in the owner itself, or in
// dxgi.dll for the Direct3D 10 and 11 libraries that link it; a library neither owning a name
// nor linking its owner has none.
TEST(SimulatedLibraries, EachNameLiesInTheLibraryThatOwnsIt)
{
    struct Library {
        const char* file;
        std::vector<std::string> links;
    };
    const Library libraries[] = {{"dxgi.dll", {}},
                                 {"d3d10.dll", {"dxgi.dll"}},
                                 {"d3d11.dll", {"dxgi.dll"}},
                                 {"d3d9.dll", {}},
                                 {"d3d8.dll", {}}};
    for (const Library& library : libraries) {
        SCOPED_TRACE(library.file);
        void* handle = ::dlopen((kFolder + library.file).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << ::dlerror();
        for (const Name& name : kNames) {
            const std::string owner = name.owner ? name.owner : "";
            const bool reaches = owner == library.file
                                 || std::find(library.links.begin(), library.links.end(), owner) != library.links.end();
            EXPECT_EQ(fileDefining(handle, name.symbol), reaches ? owner : "") << name.symbol;
        }
        ::dlclose(handle);
    }
}

} // namespace
