// The agent's entry into a game: the ELF constructor and destructor of libludocap.so, and the
// GLX and EGL functions it puts in front of the game's own, however the game reaches them (by
// its links, by dlsym or dlvsym on the GL library's handle, or by name through glXGetProcAddress
// or eglGetProcAddress). Each detour ends in the game's function and returns its result,
// whatever the agent did.
#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/backends/gl/KestruneOGL.h"
#include "ludocap/backends/gl/OglShareGroups.h"
#include "ludocap/core/AgentLog.h"
#include "ludocap/core/SharedObjects.h"
#include "ludocap/hook/ImportHook.h"

#include <EGL/egl.h>
#include <GL/glx.h>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <link.h>
#include <mutex>

extern "C" {
void glXSwapBuffers(Display* display, GLXDrawable drawable);
Bool glXMakeCurrent(Display* display, GLXDrawable drawable, GLXContext context);
Bool glXMakeContextCurrent(Display* display, GLXDrawable draw, GLXDrawable read, GLXContext context);
void glXDestroyContext(Display* display, GLXContext context);
GLXContext glXCreateContext(Display* display, XVisualInfo* visual, GLXContext share, Bool direct);
GLXContext glXCreateNewContext(Display* display, GLXFBConfig config, int type, GLXContext share, Bool direct);
GLXContext glXCreateContextAttribsARB(Display* display, GLXFBConfig config, GLXContext share, Bool direct,
                                      const int* attributes);
GLXWindow glXCreateWindow(Display* display, GLXFBConfig config, Window window, const int* attributes);
void glXDestroyWindow(Display* display, GLXWindow window);
void (*glXGetProcAddressARB(const GLubyte* name))();
void (*glXGetProcAddress(const GLubyte* name))();
EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface);
EGLBoolean eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read, EGLContext context);
EGLBoolean eglDestroyContext(EGLDisplay display, EGLContext context);
EGLContext eglCreateContext(EGLDisplay display, EGLConfig config, EGLContext share, const EGLint* attributes);
EGLSurface eglCreateWindowSurface(EGLDisplay display, EGLConfig config, EGLNativeWindowType window,
                                  const EGLint* attributes);
EGLSurface eglCreatePlatformWindowSurface(EGLDisplay display, EGLConfig config, void* window,
                                          const EGLAttrib* attributes);
EGLDisplay eglGetDisplay(EGLNativeDisplayType native);
EGLDisplay eglGetPlatformDisplay(EGLenum platform, void* native, const EGLAttrib* attributes);
__eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name);
EGLDisplay eglGetPlatformDisplayEXT(EGLenum platform, void* native, const EGLint* attributes);
EGLSurface eglCreatePlatformWindowSurfaceEXT(EGLDisplay display, EGLConfig config, void* window,
                                             const EGLint* attributes);
}

namespace {
using GetProcAddressFn = void (*(*)(const GLubyte*))();
using SwapBuffersFn = void (*)(Display*, GLXDrawable);
using MakeCurrentFn = Bool (*)(Display*, GLXDrawable, GLXContext);
using MakeContextCurrentFn = Bool (*)(Display*, GLXDrawable, GLXDrawable, GLXContext);
using DestroyContextFn = void (*)(Display*, GLXContext);
using CreateWindowFn = GLXWindow (*)(Display*, GLXFBConfig, Window, const int*);
using DestroyWindowFn = void (*)(Display*, GLXWindow);
using DlsymFn = void* (*)(void*, const char*);

ludocap::SharedSectionMapping& section()
{
    static auto& mapping = *new ludocap::SharedSectionMapping; // kept until the process ends
    return mapping;
}

// The functions the agent puts in front of the game's, by name: the agent's detour and the
// game's own function, found once and kept.
enum Detour {
    SwapBuffers,
    MakeCurrent,
    MakeContextCurrent,
    DestroyContext,
    CreateWindow,
    DestroyWindow,
    CreateContext,
    CreateNewContext,
    CreateContextAttribsARB,
    GetProcAddressARB,
    GetProcAddress,
    EglSwapBuffers,
    EglMakeCurrent,
    EglDestroyContext,
    EglCreateWindowSurface,
    EglCreatePlatformWindowSurface,
    EglGetDisplay,
    EglGetPlatformDisplay,
    EglGetProcAddress,
    EglCreateContext,
    EglGetPlatformDisplayEXT,
    EglCreatePlatformWindowSurfaceEXT,
    kDetours
};
// Constant tables: detours are looked up from ELF constructors, before dynamic initialisation.
constexpr const char* kDetourNames[kDetours] = {
    "glXSwapBuffers",   "glXMakeCurrent",   "glXMakeContextCurrent", "glXDestroyContext",
    "glXCreateWindow",  "glXDestroyWindow", "glXCreateContext",      "glXCreateNewContext",
    "glXCreateContextAttribsARB",           "glXGetProcAddressARB",  "glXGetProcAddress",
    "eglSwapBuffers",   "eglMakeCurrent",   "eglDestroyContext",     "eglCreateWindowSurface",
    "eglCreatePlatformWindowSurface",       "eglGetDisplay",         "eglGetPlatformDisplay",
    "eglGetProcAddress",                    "eglCreateContext",      "eglGetPlatformDisplayEXT",
    "eglCreatePlatformWindowSurfaceEXT",
};
std::atomic<void*> g_reals[kDetours] = {};

void* detourAddress(int d)
{
    switch (d) {
    case SwapBuffers: return reinterpret_cast<void*>(&glXSwapBuffers);
    case MakeCurrent: return reinterpret_cast<void*>(&glXMakeCurrent);
    case MakeContextCurrent: return reinterpret_cast<void*>(&glXMakeContextCurrent);
    case DestroyContext: return reinterpret_cast<void*>(&glXDestroyContext);
    case CreateWindow: return reinterpret_cast<void*>(&glXCreateWindow);
    case DestroyWindow: return reinterpret_cast<void*>(&glXDestroyWindow);
    case CreateContext: return reinterpret_cast<void*>(&glXCreateContext);
    case CreateNewContext: return reinterpret_cast<void*>(&glXCreateNewContext);
    case CreateContextAttribsARB: return reinterpret_cast<void*>(&glXCreateContextAttribsARB);
    case GetProcAddressARB: return reinterpret_cast<void*>(&glXGetProcAddressARB);
    case GetProcAddress: return reinterpret_cast<void*>(&glXGetProcAddress);
    case EglSwapBuffers: return reinterpret_cast<void*>(&eglSwapBuffers);
    case EglMakeCurrent: return reinterpret_cast<void*>(&eglMakeCurrent);
    case EglDestroyContext: return reinterpret_cast<void*>(&eglDestroyContext);
    case EglCreateWindowSurface: return reinterpret_cast<void*>(&eglCreateWindowSurface);
    case EglCreatePlatformWindowSurface: return reinterpret_cast<void*>(&eglCreatePlatformWindowSurface);
    case EglGetDisplay: return reinterpret_cast<void*>(&eglGetDisplay);
    case EglGetPlatformDisplay: return reinterpret_cast<void*>(&eglGetPlatformDisplay);
    case EglGetProcAddress: return reinterpret_cast<void*>(&eglGetProcAddress);
    case EglCreateContext: return reinterpret_cast<void*>(&eglCreateContext);
    case EglGetPlatformDisplayEXT: return reinterpret_cast<void*>(&eglGetPlatformDisplayEXT);
    case EglCreatePlatformWindowSurfaceEXT: return reinterpret_cast<void*>(&eglCreatePlatformWindowSurfaceEXT);
    default: return nullptr;
    }
}

// Names compared by hand: the lookups below run before the process's C library functions may be
// called (another preloaded library may own strcmp and not be ready yet).
bool sameName(const char* a, const char* b)
{
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

int detourOf(const char* name)
{
    if (!name || !((name[0] == 'g' && name[1] == 'l' && name[2] == 'X') ||
                   (name[0] == 'e' && name[1] == 'g' && name[2] == 'l')))
        return -1;
    for (int i = 0; i < kDetours; ++i)
        if (sameName(name, kDetourNames[i]))
            return i;
    return -1;
}

} // namespace

namespace {
// A function defined in a loaded object, by the object's ELF symbol table (its GNU hash table),
// with no call to any other function: this runs when a library preloaded beside the agent asks
// for dlsym before its own start-up is done.
void* definedIn(const link_map* map, const char* name)
{
    const ElfW(Sym)* symbols = nullptr;
    const char* strings = nullptr;
    const uint32_t* hashes = nullptr;
    // The loader may have moved the dynamic section's addresses to where the object sits.
    auto at = [map](ElfW(Addr) address) { return address < map->l_addr ? address + map->l_addr : address; };
    for (const ElfW(Dyn)* d = map->l_ld; d && d->d_tag != DT_NULL; ++d) {
        if (d->d_tag == DT_SYMTAB)
            symbols = reinterpret_cast<const ElfW(Sym)*>(at(d->d_un.d_ptr));
        else if (d->d_tag == DT_STRTAB)
            strings = reinterpret_cast<const char*>(at(d->d_un.d_ptr));
        else if (d->d_tag == DT_GNU_HASH)
            hashes = reinterpret_cast<const uint32_t*>(at(d->d_un.d_ptr));
    }
    if (!symbols || !strings || !hashes || hashes[0] == 0)
        return nullptr;
    // The GNU hash table: bucket count, first hashed symbol, Bloom filter words (skipped), then
    // the buckets and the hash chain.
    const uint32_t buckets = hashes[0], first = hashes[1], bloomWords = hashes[2];
    const uint32_t* bucket = hashes + 4 + bloomWords * (sizeof(ElfW(Addr)) / 4);
    const uint32_t* chain = bucket + buckets;
    uint32_t hash = 5381;
    for (const char* c = name; *c; ++c)
        hash = hash * 33 + static_cast<unsigned char>(*c);
    for (uint32_t i = bucket[hash % buckets]; i >= first; ++i) {
        const uint32_t h = chain[i - first];
        if ((h | 1) == (hash | 1) && symbols[i].st_value != 0 && symbols[i].st_shndx != SHN_UNDEF &&
            sameName(strings + symbols[i].st_name, name))
            return reinterpret_cast<void*>(map->l_addr + symbols[i].st_value);
        if (h & 1)
            break;
    }
    return nullptr;
}

// A function of the C library, found without dlsym, dlvsym, dladdr or dlopen (the agent puts its
// own in front of some, and another preloaded library may own the others): the C library is the
// loaded object whose gnu_get_libc_version is the one the loader bound for the agent.
void* libcFunction(const char* name)
{
    void* const probe = reinterpret_cast<void*>(&::gnu_get_libc_version);
    for (const link_map* map = _r_debug.r_map; map; map = map->l_next)
        if (definedIn(map, "gnu_get_libc_version") == probe)
            return definedIn(map, name);
    return nullptr;
}
} // namespace

// The C library's dlsym and dlvsym, for the agent's own lookups, and the ones that stood where
// the agent's stand (another preloaded library's, or the C library's), which the agent's pass
// the game's calls on to. Found on first need, with no call through the agent's PLT before.
extern "C" {
__attribute__((visibility("hidden"))) void* ludocapRealDlsym = nullptr;
__attribute__((visibility("hidden"))) void* ludocapRealDlvsym = nullptr;
__attribute__((visibility("hidden"))) void* ludocapNextDlsym = nullptr;
__attribute__((visibility("hidden"))) void* ludocapNextDlvsym = nullptr;
}

extern "C" __attribute__((visibility("hidden"))) void* ludocapFindRealDlsym()
{
    if (!ludocapRealDlsym)
        ludocapRealDlsym = libcFunction("dlsym");
    return ludocapRealDlsym;
}

extern "C" __attribute__((visibility("hidden"))) void* ludocapFindRealDlvsym()
{
    if (!ludocapRealDlvsym)
        ludocapRealDlvsym = libcFunction("dlvsym");
    return ludocapRealDlvsym;
}

namespace {
// The definition of a name after the agent's in the loader's order, by the C library's dlsym
// called from here; the C library's own when there is none.
void* nextDefinition(const char* name, void* libc)
{
    auto real = reinterpret_cast<DlsymFn>(ludocapFindRealDlsym());
    void* next = real ? real(RTLD_NEXT, name) : nullptr;
    return next ? next : libc;
}
} // namespace

extern "C" __attribute__((visibility("hidden"))) void* ludocapFindNextDlsym()
{
    if (!ludocapNextDlsym)
        ludocapNextDlsym = nextDefinition("dlsym", ludocapFindRealDlsym());
    return ludocapNextDlsym;
}

extern "C" __attribute__((visibility("hidden"))) void* ludocapFindNextDlvsym()
{
    if (!ludocapNextDlvsym)
        ludocapNextDlvsym = nextDefinition("dlvsym", ludocapFindRealDlvsym());
    return ludocapNextDlvsym;
}

namespace {
// What a lookup on a library's handle found: the agent's detour in place of a function it puts
// in front of the game's, which the agent then knows as the game's own.
void* detourInPlaceOf(void* found, const char* name)
{
    const int i = found ? detourOf(name) : -1;
    if (i < 0 || found == detourAddress(i))
        return found;
    void* expected = nullptr;
    g_reals[i].compare_exchange_strong(expected, found);
    return detourAddress(i);
}
} // namespace

// A lookup on a library's own handle (SDL and GLFW load the GL library themselves and take its
// GLX functions from it): the game gets the agent's detour, and the agent learns the game's
// function from the same library.
extern "C" __attribute__((visibility("hidden"))) void* ludocapDlsymByHandle(void* handle, const char* name)
{
    auto real = reinterpret_cast<DlsymFn>(ludocapFindNextDlsym());
    return detourInPlaceOf(real ? real(handle, name) : nullptr, name);
}

// The same by name and version (dlvsym).
extern "C" __attribute__((visibility("hidden"))) void* ludocapDlvsymByHandle(void* handle, const char* name,
                                                                            const char* version)
{
    using DlvsymFn = void* (*)(void*, const char*, const char*);
    auto real = reinterpret_cast<DlvsymFn>(ludocapFindNextDlvsym());
    return detourInPlaceOf(real ? real(handle, name, version) : nullptr, name);
}

// dlsym itself. RTLD_DEFAULT and RTLD_NEXT go on unchanged to the dlsym that stood where the
// agent's stands, by a jump, so that it sees its caller's own return address (both searches
// start from the calling library); they find the agent's detours without help. A lookup on a
// handle goes through ludocapDlsymByHandle.
asm(R"(
    .text
    .globl dlsym
    .type dlsym, @function
dlsym:
    cmpq $-1, %rdi
    je 1f
    testq %rdi, %rdi
    je 1f
    jmp ludocapDlsymByHandle
1:
    movq ludocapNextDlsym(%rip), %rax
    testq %rax, %rax
    jz 2f
    jmp *%rax
2:
    pushq %rdi
    pushq %rsi
    subq $8, %rsp
    call ludocapFindNextDlsym
    addq $8, %rsp
    popq %rsi
    popq %rdi
    jmp *%rax
    .size dlsym, .-dlsym
)");

// dlvsym likewise: RTLD_DEFAULT and RTLD_NEXT by a jump to the one before the agent's, a handle through
// ludocapDlvsymByHandle.
asm(R"(
    .text
    .globl dlvsym
    .type dlvsym, @function
dlvsym:
    cmpq $-1, %rdi
    je 1f
    testq %rdi, %rdi
    je 1f
    jmp ludocapDlvsymByHandle
1:
    movq ludocapNextDlvsym(%rip), %rax
    testq %rax, %rax
    jz 2f
    jmp *%rax
2:
    pushq %rdi
    pushq %rsi
    pushq %rdx
    call ludocapFindNextDlvsym
    popq %rdx
    popq %rsi
    popq %rdi
    jmp *%rax
    .size dlvsym, .-dlvsym
)");

namespace {

void* lookup(void* handle, const char* name)
{
    auto real = reinterpret_cast<DlsymFn>(ludocapFindRealDlsym());
    return real ? real(handle, name) : nullptr;
}

GetProcAddressFn realGetProcAddress();

// The function a detour passes the game's call on to: the one the process finds first where
// that is not the agent's (a library loaded before the agent that stands in front of the
// graphics library, or the graphics library itself when the agent came after it), else the next
// one after the agent, else the one the game's library hands out by name. Looked for again
// while it is not found.
template <typename F>
F real(Detour d)
{
    void* found = g_reals[d].load();
    if (found)
        return reinterpret_cast<F>(found);
    void* const detour = detourAddress(d);
    found = lookup(RTLD_DEFAULT, kDetourNames[d]);
    if (!found || found == detour)
        found = lookup(RTLD_NEXT, kDetourNames[d]);
    if (!found && d >= EglSwapBuffers && d != EglGetProcAddress) {
        using EglProc = void* (*)(const char*);
        if (auto get = real<EglProc>(EglGetProcAddress))
            found = get(kDetourNames[d]);
    }
    if (!found && d < EglSwapBuffers && d != GetProcAddressARB && d != GetProcAddress)
        if (GetProcAddressFn get = realGetProcAddress())
            found = reinterpret_cast<void*>(get(reinterpret_cast<const GLubyte*>(kDetourNames[d])));
    if (found == detour)
        found = nullptr;
    if (found)
        g_reals[d].store(found);
    return reinterpret_cast<F>(found);
}

GetProcAddressFn realGetProcAddress()
{
    GetProcAddressFn found = real<GetProcAddressFn>(GetProcAddressARB);
    return found ? found : real<GetProcAddressFn>(GetProcAddress);
}

// A GL or GLX function of the game's libraries: the next after the agent, else by name from GLX.
void* resolveGlxOrNull(const char* name)
{
    if (void* direct = lookup(RTLD_NEXT, name))
        return direct;
    GetProcAddressFn get = realGetProcAddress();
    return get ? reinterpret_cast<void*>(get(reinterpret_cast<const GLubyte*>(name))) : nullptr;
}

// The X objects behind the game's EGL ones: its displays and window surfaces.
struct EglPair {
    std::atomic<void*> egl {nullptr};
    std::atomic<unsigned long> x {0};
};
EglPair g_eglDisplays[8];
EglPair g_eglSurfaces[32];

template <std::size_t N>
void notePair(EglPair (&table)[N], void* egl, unsigned long x)
{
    if (!egl || !x)
        return;
    for (EglPair& pair : table) {
        void* expected = nullptr;
        if (pair.egl.load() == egl || pair.egl.compare_exchange_strong(expected, egl)) {
            pair.x.store(x);
            return;
        }
    }
}
template <std::size_t N>
unsigned long pairOf(const EglPair (&table)[N], void* egl)
{
    for (const EglPair& pair : table)
        if (egl && pair.egl.load() == egl)
            return pair.x.load();
    return 0;
}

// The current context, drawable and display, of GLX or, when no GLX context is current, of
// EGL: the back end asks these for "the current one" whichever way the game made it current.
// An EGL function of the game's: by the loader's search, else from EGL by name (a game may load
// EGL itself with RTLD_LOCAL, out of the loader's search).
template <typename F>
F realByName(const char* name)
{
    static_assert(sizeof(F) == sizeof(void*));
    void* found = lookup(RTLD_NEXT, name);
    if (!found)
        found = lookup(RTLD_DEFAULT, name);
    using EglProc = void* (*)(const char*);
    if (!found)
        if (EglProc get = real<EglProc>(EglGetProcAddress))
            found = get(name);
    return reinterpret_cast<F>(found);
}
void* eglCurrent(int which) // 0 context, 1 draw surface, 2 display
{
    // Looked for until found: a game may load EGL after its first frames.
    static EGLContext (*context)() = nullptr;
    static EGLSurface (*surface)(EGLint) = nullptr;
    static EGLDisplay (*display)() = nullptr;
    if (!context || !surface || !display) {
        context = realByName<EGLContext (*)()>("eglGetCurrentContext");
        surface = realByName<EGLSurface (*)(EGLint)>("eglGetCurrentSurface");
        display = realByName<EGLDisplay (*)()>("eglGetCurrentDisplay");
        if (!context || !surface || !display)
            return nullptr;
    }
    return which == 0 ? context() : which == 1 ? surface(EGL_DRAW) : display();
}
GLXContext (*glxCurrentContext)() = nullptr;
GLXDrawable (*glxCurrentDrawable)() = nullptr;
Display* (*glxCurrentDisplay)() = nullptr;
void findGlxCurrent()
{
    if (!glxCurrentContext)
        glxCurrentContext = reinterpret_cast<GLXContext (*)()>(resolveGlxOrNull("glXGetCurrentContext"));
    if (!glxCurrentDrawable)
        glxCurrentDrawable = reinterpret_cast<GLXDrawable (*)()>(resolveGlxOrNull("glXGetCurrentDrawable"));
    if (!glxCurrentDisplay)
        glxCurrentDisplay = reinterpret_cast<Display* (*)()>(resolveGlxOrNull("glXGetCurrentDisplay"));
}
void* anyCurrentContext()
{
    findGlxCurrent();
    if (void* glx = glxCurrentContext ? glxCurrentContext() : nullptr)
        return glx;
    return eglCurrent(0);
}
unsigned long anyCurrentDrawable()
{
    findGlxCurrent();
    if (glxCurrentContext && glxCurrentContext())
        return glxCurrentDrawable ? glxCurrentDrawable() : 0;
    return pairOf(g_eglSurfaces, eglCurrent(1));
}
void* anyCurrentDisplay()
{
    findGlxCurrent();
    if (glxCurrentContext && glxCurrentContext())
        return glxCurrentDisplay ? glxCurrentDisplay() : nullptr;
    return reinterpret_cast<void*>(pairOf(g_eglDisplays, eglCurrent(2)));
}

// The size of the current EGL draw surface, while no GLX context is current.
bool currentSurfaceSize(int& width, int& height)
{
    findGlxCurrent();
    if (glxCurrentContext && glxCurrentContext())
        return false;
    static EGLBoolean (*query)(EGLDisplay, EGLSurface, EGLint, EGLint*) = nullptr;
    if (!query)
        query = realByName<decltype(query)>("eglQuerySurface");
    void* const surface = eglCurrent(1);
    void* const display = eglCurrent(2);
    EGLint w = 0, h = 0;
    if (!query || !surface || !display || !query(display, surface, EGL_WIDTH, &w) ||
        !query(display, surface, EGL_HEIGHT, &h) || w <= 0 || h <= 0)
        return false;
    width = w;
    height = h;
    return true;
}

void* resolveGl(const char* name)
{
    if (sameName(name, "glXGetCurrentContext"))
        return reinterpret_cast<void*>(&anyCurrentContext);
    if (sameName(name, "glXGetCurrentDrawable"))
        return reinterpret_cast<void*>(&anyCurrentDrawable);
    if (sameName(name, "glXGetCurrentDisplay"))
        return reinterpret_cast<void*>(&anyCurrentDisplay);
    if (void* found = resolveGlxOrNull(name))
        return found;
    using EglProc = void* (*)(const char*);
    EglProc egl = real<EglProc>(EglGetProcAddress);
    return egl ? egl(name) : nullptr;
}

void ludocapDetach()
{
    g_Proc.OnDllProcessDetach();
}

// Whether the agent works in this process: it waits for the studio's section (a game may
// start before the studio), attaches once it is there, and stays inert after a refusal.
enum class AgentState { Waiting, Attached, Refused };
std::atomic<AgentState> g_state {AgentState::Waiting};
std::atomic<double> g_lastAttempt {-1.0};

void tryAttach()
{
    static auto& lock = *new std::mutex; // kept until the process ends
    std::lock_guard guard(lock);
    if (g_state.load() != AgentState::Waiting)
        return;
    g_lastAttempt.store(FpsCounter::now());
    if (!section().open())
        return;
    if (!g_Proc.OnDllProcessAttach()) {
        section().close();
        g_state.store(AgentState::Refused);
        return;
    }
    g_ogl.load(&resolveGl);
    g_ogl.WindowSize = &agentWindowSize;
    g_ogl.SurfaceSize = &currentSurfaceSize;
    g_state.store(AgentState::Attached);
    // The release runs at exit (or unload) before the objects it uses are destroyed: exit
    // handlers run in the reverse order of their registration, and those objects registered
    // theirs before this one.
    std::atexit(&ludocapDetach);
}

// True while the agent works in this process; a waiting agent looks again once a second.
bool ready()
{
    const AgentState state = g_state.load();
    if (state == AgentState::Attached) {
        g_ogl.load(&resolveGl); // fills what a library loaded since then offers
        return true;
    }
    if (state == AgentState::Waiting && FpsCounter::now() - g_lastAttempt.load() >= 1.0)
        tryAttach();
    return g_state.load() == AgentState::Attached;
}

// A library preloaded before the agent that defines GLX or EGL entry points too (another
// overlay) receives the game's calls first and ends them in the graphics library, past the
// agent. The agent then takes the game's import entries that the loader bound to that library's
// functions, and its detours end in them: the game's call meets the agent, then the other library.
void standInFrontOfEarlierLibraries()
{
    constexpr const char* kGlxLibraries[] = {"libGL.so.1", "libGLX.so.0", nullptr};
    constexpr const char* kEglLibraries[] = {"libEGL.so.1", nullptr};
    for (int d = 0; d < kDetours; ++d) {
        void* const first = lookup(RTLD_DEFAULT, kDetourNames[d]);
        void* const next = lookup(RTLD_NEXT, kDetourNames[d]);
        if (!first || first == detourAddress(d) || !next || next == first)
            continue; // the agent is first, or is not where the game's calls are bound
        void* expected = nullptr;
        g_reals[d].compare_exchange_strong(expected, first);
        for (const char* const* library = d >= EglSwapBuffers ? kEglLibraries : kGlxLibraries; *library; ++library) {
            ImportHook hook;
            hook.InitBound(*library, kDetourNames[d], first, detourAddress(d));
            hook.PatchAllModules(true);
        }
        Dl_info owner {};
        Debug_Info("GlxHooks: %s of %s comes before the agent's; the game's calls meet the agent first",
                   kDetourNames[d], ::dladdr(first, &owner) && owner.dli_fname ? owner.dli_fname : "?");
    }
}

// After the agent's own objects (init priority 200), before the game's code runs.
__attribute__((constructor(300))) void ludocapAttach()
{
    oglBackEnd();
    standInFrontOfEarlierLibraries();
    tryAttach();
}
} // namespace

bool agentAttached()
{
    return g_state.load() == AgentState::Attached;
}

extern "C" {

__attribute__((visibility("default"))) void glXSwapBuffers(Display* display, GLXDrawable drawable)
{
    const SwapBuffersFn next = real<SwapBuffersFn>(SwapBuffers);
    if (ready()) {
        pollGameKeys(display);
        oglBackEnd().onSwap();
    }
    if (next)
        next(display, drawable);
}

__attribute__((visibility("default"))) Bool glXMakeCurrent(Display* display, GLXDrawable drawable, GLXContext context)
{
    const MakeCurrentFn next = real<MakeCurrentFn>(MakeCurrent);
    const Bool result = next ? next(display, drawable, context) : False;
    if (ready())
        oglBackEnd().onMakeCurrent(drawable, result == True);
    return result;
}

__attribute__((visibility("default"))) Bool glXMakeContextCurrent(Display* display, GLXDrawable draw, GLXDrawable read,
                                                                  GLXContext context)
{
    const MakeContextCurrentFn next = real<MakeContextCurrentFn>(MakeContextCurrent);
    const Bool result = next ? next(display, draw, read, context) : False;
    if (ready())
        oglBackEnd().onMakeCurrent(draw, result == True);
    return result;
}

__attribute__((visibility("default"))) void glXDestroyContext(Display* display, GLXContext context)
{
    const DestroyContextFn next = real<DestroyContextFn>(DestroyContext);
    if (g_state.load() == AgentState::Attached)
        oglBackEnd().onDestroyContext(context);
    noteContextGone(context);
    if (next)
        next(display, context);
}

// The context creators: whatever the agent's state, a context made with a share context is
// noted beside it, so that what the agent leaves in a shared namespace is given back there.
__attribute__((visibility("default"))) GLXContext glXCreateContext(Display* display, XVisualInfo* visual,
                                                                   GLXContext share, Bool direct)
{
    using Fn = GLXContext (*)(Display*, XVisualInfo*, GLXContext, Bool);
    const Fn next = real<Fn>(CreateContext);
    const GLXContext made = next ? next(display, visual, share, direct) : nullptr;
    noteContextMade(made, share);
    return made;
}

__attribute__((visibility("default"))) GLXContext glXCreateNewContext(Display* display, GLXFBConfig config, int type,
                                                                      GLXContext share, Bool direct)
{
    using Fn = GLXContext (*)(Display*, GLXFBConfig, int, GLXContext, Bool);
    const Fn next = real<Fn>(CreateNewContext);
    const GLXContext made = next ? next(display, config, type, share, direct) : nullptr;
    noteContextMade(made, share);
    return made;
}

__attribute__((visibility("default"))) GLXContext glXCreateContextAttribsARB(Display* display, GLXFBConfig config,
                                                                             GLXContext share, Bool direct,
                                                                             const int* attributes)
{
    using Fn = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    const Fn next = real<Fn>(CreateContextAttribsARB);
    const GLXContext made = next ? next(display, config, share, direct, attributes) : nullptr;
    noteContextMade(made, share);
    return made;
}

__attribute__((visibility("default"))) GLXWindow glXCreateWindow(Display* display, GLXFBConfig config, Window window,
                                                                 const int* attributes)
{
    const CreateWindowFn next = real<CreateWindowFn>(CreateWindow);
    const GLXWindow made = next ? next(display, config, window, attributes) : 0;
    glxwindows::add(made, window);
    return made;
}

__attribute__((visibility("default"))) void glXDestroyWindow(Display* display, GLXWindow window)
{
    const DestroyWindowFn next = real<DestroyWindowFn>(DestroyWindow);
    glxwindows::remove(window);
    if (next)
        next(display, window);
}

__attribute__((visibility("default"))) void (*glXGetProcAddressARB(const GLubyte* name))()
{
    // A game that asks for the entry points by name gets the agent's too.
    const int i = detourOf(reinterpret_cast<const char*>(name));
    if (i >= 0)
        return reinterpret_cast<void (*)()>(detourAddress(i));
    GetProcAddressFn next = realGetProcAddress();
    return next ? next(name) : nullptr;
}

__attribute__((visibility("default"))) void (*glXGetProcAddress(const GLubyte* name))()
{
    return glXGetProcAddressARB(name);
}

__attribute__((visibility("default"))) EGLBoolean eglSwapBuffers(EGLDisplay display, EGLSurface surface)
{
    using Fn = EGLBoolean (*)(EGLDisplay, EGLSurface);
    const Fn next = real<Fn>(EglSwapBuffers);
    if (ready()) {
        pollGameKeys(reinterpret_cast<void*>(pairOf(g_eglDisplays, display)));
        oglBackEnd().onSwap();
    }
    return next ? next(display, surface) : EGL_FALSE;
}

__attribute__((visibility("default"))) EGLBoolean eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read,
                                                                 EGLContext context)
{
    using Fn = EGLBoolean (*)(EGLDisplay, EGLSurface, EGLSurface, EGLContext);
    const Fn next = real<Fn>(EglMakeCurrent);
    const EGLBoolean result = next ? next(display, draw, read, context) : EGL_FALSE;
    if (ready())
        oglBackEnd().onMakeCurrent(pairOf(g_eglSurfaces, draw), result == EGL_TRUE);
    return result;
}

__attribute__((visibility("default"))) EGLBoolean eglDestroyContext(EGLDisplay display, EGLContext context)
{
    using Fn = EGLBoolean (*)(EGLDisplay, EGLContext);
    const Fn next = real<Fn>(EglDestroyContext);
    if (g_state.load() == AgentState::Attached)
        oglBackEnd().onDestroyContext(context);
    noteContextGone(context);
    return next ? next(display, context) : EGL_FALSE;
}

__attribute__((visibility("default"))) EGLContext eglCreateContext(EGLDisplay display, EGLConfig config,
                                                                   EGLContext share, const EGLint* attributes)
{
    using Fn = EGLContext (*)(EGLDisplay, EGLConfig, EGLContext, const EGLint*);
    const Fn next = real<Fn>(EglCreateContext);
    const EGLContext made = next ? next(display, config, share, attributes) : EGL_NO_CONTEXT;
    noteContextMade(made, share);
    return made;
}

__attribute__((visibility("default"))) EGLSurface eglCreateWindowSurface(EGLDisplay display, EGLConfig config,
                                                                         EGLNativeWindowType window,
                                                                         const EGLint* attributes)
{
    using Fn = EGLSurface (*)(EGLDisplay, EGLConfig, EGLNativeWindowType, const EGLint*);
    const Fn next = real<Fn>(EglCreateWindowSurface);
    const EGLSurface made = next ? next(display, config, window, attributes) : EGL_NO_SURFACE;
    notePair(g_eglSurfaces, made, static_cast<unsigned long>(window));
    return made;
}

__attribute__((visibility("default"))) EGLSurface eglCreatePlatformWindowSurface(EGLDisplay display, EGLConfig config,
                                                                                 void* window,
                                                                                 const EGLAttrib* attributes)
{
    using Fn = EGLSurface (*)(EGLDisplay, EGLConfig, void*, const EGLAttrib*);
    const Fn next = real<Fn>(EglCreatePlatformWindowSurface);
    const EGLSurface made = next ? next(display, config, window, attributes) : EGL_NO_SURFACE;
    // On X11 the native window is a pointer to the Window.
    if (window)
        notePair(g_eglSurfaces, made, *static_cast<const Window*>(window));
    return made;
}

__attribute__((visibility("default"))) EGLDisplay eglGetDisplay(EGLNativeDisplayType native)
{
    using Fn = EGLDisplay (*)(EGLNativeDisplayType);
    const Fn next = real<Fn>(EglGetDisplay);
    const EGLDisplay made = next ? next(native) : EGL_NO_DISPLAY;
    notePair(g_eglDisplays, made, reinterpret_cast<unsigned long>(native));
    return made;
}

__attribute__((visibility("default"))) EGLDisplay eglGetPlatformDisplay(EGLenum platform, void* native,
                                                                        const EGLAttrib* attributes)
{
    using Fn = EGLDisplay (*)(EGLenum, void*, const EGLAttrib*);
    const Fn next = real<Fn>(EglGetPlatformDisplay);
    const EGLDisplay made = next ? next(platform, native, attributes) : EGL_NO_DISPLAY;
    if (platform == 0x31D5 /* EGL_PLATFORM_X11_KHR */)
        notePair(g_eglDisplays, made, reinterpret_cast<unsigned long>(native));
    return made;
}

// The extension's forms of the two above (EGL_EXT_platform_base), asked for by name.
__attribute__((visibility("default"))) EGLDisplay eglGetPlatformDisplayEXT(EGLenum platform, void* native,
                                                                           const EGLint* attributes)
{
    using Fn = EGLDisplay (*)(EGLenum, void*, const EGLint*);
    const Fn next = real<Fn>(EglGetPlatformDisplayEXT);
    const EGLDisplay made = next ? next(platform, native, attributes) : EGL_NO_DISPLAY;
    if (platform == 0x31D5 /* EGL_PLATFORM_X11_EXT */)
        notePair(g_eglDisplays, made, reinterpret_cast<unsigned long>(native));
    return made;
}

__attribute__((visibility("default"))) EGLSurface eglCreatePlatformWindowSurfaceEXT(EGLDisplay display, EGLConfig config,
                                                                                    void* window,
                                                                                    const EGLint* attributes)
{
    using Fn = EGLSurface (*)(EGLDisplay, EGLConfig, void*, const EGLint*);
    const Fn next = real<Fn>(EglCreatePlatformWindowSurfaceEXT);
    const EGLSurface made = next ? next(display, config, window, attributes) : EGL_NO_SURFACE;
    if (window)
        notePair(g_eglSurfaces, made, *static_cast<const Window*>(window));
    return made;
}

__attribute__((visibility("default"))) __eglMustCastToProperFunctionPointerType eglGetProcAddress(const char* name)
{
    const int i = detourOf(name);
    if (i >= 0)
        return reinterpret_cast<__eglMustCastToProperFunctionPointerType>(detourAddress(i));
    using Fn = __eglMustCastToProperFunctionPointerType (*)(const char*);
    const Fn next = real<Fn>(EglGetProcAddress);
    return next ? next(name) : nullptr;
}
}
