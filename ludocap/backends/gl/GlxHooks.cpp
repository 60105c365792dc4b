// The agent's entry into a game: the ELF constructor and destructor of libludocap.so, and the
// GLX functions it puts in front of the game's own. Each detour ends in the game's function
// and returns its result, whatever the agent did.
#include "ludocap/backends/gl/KestruneOGL.h"
#include "ludocap/core/AgentLog.h"
#include "ludocap/core/KestruneProcess.h"
#include "ludocap/core/SharedObjects.h"

#include <GL/glx.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

extern "C" {
void glXSwapBuffers(Display* display, GLXDrawable drawable);
Bool glXMakeCurrent(Display* display, GLXDrawable drawable, GLXContext context);
void glXDestroyContext(Display* display, GLXContext context);
void (*glXGetProcAddressARB(const GLubyte* name))();
void (*glXGetProcAddress(const GLubyte* name))();
}

namespace {
using GetProcAddressFn = void (*(*)(const GLubyte*))();
using SwapBuffersFn = void (*)(Display*, GLXDrawable);
using MakeCurrentFn = Bool (*)(Display*, GLXDrawable, GLXContext);
using DestroyContextFn = void (*)(Display*, GLXContext);

ludocap::SharedSectionMapping& section()
{
    static auto& mapping = *new ludocap::SharedSectionMapping; // kept until the process ends
    return mapping;
}

// The game's own function of that name: the next one after the agent, or, where the agent was
// loaded after the graphics library, the first one that is not the agent's.
template <typename F>
F real(const char* name, F self)
{
    void* next = ::dlsym(RTLD_NEXT, name);
    if (!next) {
        next = ::dlsym(RTLD_DEFAULT, name);
        if (next == reinterpret_cast<void*>(self))
            next = nullptr;
    }
    return reinterpret_cast<F>(next);
}

GetProcAddressFn realGetProcAddress()
{
    static GetProcAddressFn fn = [] {
        GetProcAddressFn found = real<GetProcAddressFn>("glXGetProcAddressARB", &glXGetProcAddressARB);
        return found ? found : real<GetProcAddressFn>("glXGetProcAddress", &glXGetProcAddress);
    }();
    return fn;
}

void* resolveGl(const char* name)
{
    GetProcAddressFn get = realGetProcAddress();
    if (void* direct = ::dlsym(RTLD_NEXT, name))
        return direct;
    return get ? reinterpret_cast<void*>(get(reinterpret_cast<const GLubyte*>(name))) : nullptr;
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

// After the agent's own objects (init priority 200), before the game's code runs.
__attribute__((constructor(300))) void ludocapAttach()
{
    oglBackEnd();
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
    static const SwapBuffersFn next = real<SwapBuffersFn>("glXSwapBuffers", &glXSwapBuffers);
    if (ready()) {
        pollGameKeys(display);
        oglBackEnd().onSwap();
    }
    if (next)
        next(display, drawable);
}

__attribute__((visibility("default"))) Bool glXMakeCurrent(Display* display, GLXDrawable drawable, GLXContext context)
{
    static const MakeCurrentFn next = real<MakeCurrentFn>("glXMakeCurrent", &glXMakeCurrent);
    const Bool result = next ? next(display, drawable, context) : False;
    if (ready())
        oglBackEnd().onMakeCurrent(drawable, result == True);
    return result;
}

__attribute__((visibility("default"))) void glXDestroyContext(Display* display, GLXContext context)
{
    static const DestroyContextFn next = real<DestroyContextFn>("glXDestroyContext", &glXDestroyContext);
    if (g_state.load() == AgentState::Attached)
        oglBackEnd().onDestroyContext(context);
    if (next)
        next(display, context);
}

__attribute__((visibility("default"))) void (*glXGetProcAddressARB(const GLubyte* name))()
{
    // A game that asks for the entry points by name gets the agent's too.
    const char* text = reinterpret_cast<const char*>(name);
    if (text) {
        if (std::strcmp(text, "glXSwapBuffers") == 0)
            return reinterpret_cast<void (*)()>(&glXSwapBuffers);
        if (std::strcmp(text, "glXMakeCurrent") == 0)
            return reinterpret_cast<void (*)()>(&glXMakeCurrent);
        if (std::strcmp(text, "glXDestroyContext") == 0)
            return reinterpret_cast<void (*)()>(&glXDestroyContext);
        if (std::strcmp(text, "glXGetProcAddressARB") == 0)
            return reinterpret_cast<void (*)()>(&glXGetProcAddressARB);
        if (std::strcmp(text, "glXGetProcAddress") == 0)
            return reinterpret_cast<void (*)()>(&glXGetProcAddress);
    }
    GetProcAddressFn next = realGetProcAddress();
    return next ? next(name) : nullptr;
}

__attribute__((visibility("default"))) void (*glXGetProcAddress(const GLubyte* name))()
{
    return glXGetProcAddressARB(name);
}
}
