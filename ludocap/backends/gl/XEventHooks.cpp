// The Xlib event calls the agent puts in front of the game's own: each ends in Xlib's function.
// A key event the game takes from its queue goes to the keyboard hook once; one the hook
// swallows (the HUD has the keyboard) is replaced by the next event, so the game never sees it.
// Before the game looks into its queue or counts it, the swallowed keys are taken out, so a
// count never promises an event that the game would then wait for. While the HUD is
// interactive the pointer's buttons and motion are taken out the same way (the HUD has the
// mouse), core and XInput 2 events alike.
#include "ludocap/agent/DIWrapper.h"
#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/backends/gl/KestruneOGL.h"
#include "ludocap/backends/gl/XKeyboardFeed.h"
#include "ludocap/core/SharedSection.h"

#include <dlfcn.h>

namespace {

using Predicate = Bool (*)(Display*, XEvent*, XPointer);

template <typename F>
F xlib(const char* name)
{
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    F found = x11 ? reinterpret_cast<F>(::dlsym(x11, name)) : nullptr;
    if (x11)
        ::dlclose(x11);
    return found;
}

bool keysWanted()
{
    return agentAttached() && g_Proc.isActive() && sg_Dll->IsKeyboardHook();
}

unsigned long gameWindow()
{
    return g_Proc.gameWindow();
}

// Null when the game's Xlib lacks a call the feed needs.
ludocap::XKeyboardFeed* feed()
{
    static ludocap::XKeyboardFeed* instance = []() -> ludocap::XKeyboardFeed* {
        ludocap::XKeyboardFeed::Calls calls;
        if (!calls.load())
            return nullptr;
        auto* made = new ludocap::XKeyboardFeed(calls, &keysWanted, &gameWindow); // kept until the process ends
        // The agent's DirectInput mouse follows the X pointer, and reads only while the game is
        // in front.
        d3d::setPointerSource([made](d3d::PointerState& s) {
            return made->pointer(s.x, s.y, s.buttons, s.changes, d3d::PointerState::kMaxChanges, s.changeCount);
        });
        diWrapper().setGameInFront([made](unsigned long) { return made->gameInFront(); });
        return made;
    }();
    return instance;
}

// The game's own connection only: the agent's connection passes straight through.
bool ours(Display* display)
{
    ludocap::XKeyboardFeed* f = feed();
    return f && display && display != f->ownDisplay();
}

void beforeLook(Display* display)
{
    if (ours(display))
        feed()->beforeLook(display);
}

bool swallowed(Display* display, XEvent* event)
{
    return ours(display) && event && feed()->removed(display, *event);
}

// Wraps the game's predicate: keys the HUD takes are never offered to it.
struct Wrapped {
    Predicate predicate;
    XPointer argument;
};
Bool offered(Display* display, XEvent* event, XPointer argument)
{
    const auto* w = reinterpret_cast<const Wrapped*>(argument);
    if (ludocap::XKeyboardFeed::withheldKind(*event) && ludocap::XKeyboardFeed::interactive())
        return False;
    return w->predicate(display, event, w->argument);
}

// How a call takes an event: waiting for one (its result says nothing), or finding one or none
// (its result says which); and whether the game's predicate or a look at the queue comes first.
enum class Taking { Waits, WaitsLooking, Finds, FindsLooking };

// A call that takes one event from the queue: taken again while what it took was a key the hook
// swallowed.
template <typename Take>
auto takeUnlessSwallowed(Display* display, XEvent* event, Taking taking, Take take)
{
    const bool looks = taking == Taking::WaitsLooking || taking == Taking::FindsLooking;
    const bool waits = taking == Taking::Waits || taking == Taking::WaitsLooking;
    decltype(take()) result {};
    do {
        if (looks)
            beforeLook(display);
        result = take();
    } while ((waits || result) && swallowed(display, event));
    return result;
}

} // namespace

void pollGameKeys(void* display)
{
    beforeLook(static_cast<Display*>(display));
}

bool agentWindowSize(void* display, unsigned long window, int& width, int& height)
{
    ludocap::XKeyboardFeed* f = feed();
    return f && f->windowSize(static_cast<Display*>(display), window, width, height);
}

extern "C" {

__attribute__((visibility("default"))) int XNextEvent(Display* display, XEvent* event)
{
    static const auto next = xlib<int (*)(Display*, XEvent*)>("XNextEvent");
    if (!next)
        return 0;
    return takeUnlessSwallowed(display, event, Taking::WaitsLooking, [&] { return next(display, event); });
}

__attribute__((visibility("default"))) int XPeekEvent(Display* display, XEvent* event)
{
    static const auto peek = xlib<int (*)(Display*, XEvent*)>("XPeekEvent");
    static const auto next = xlib<int (*)(Display*, XEvent*)>("XNextEvent");
    if (!peek || !next)
        return 0;
    for (;;) {
        beforeLook(display);
        const int result = peek(display, event);
        if (!ours(display) || !keysWanted() || !ludocap::XKeyboardFeed::withheldKind(*event) ||
            !ludocap::XKeyboardFeed::interactive())
            return result;
        // A key that came in while the game waited: taken out, and the game waits on.
        XEvent key;
        next(display, &key);
        feed()->removed(display, key);
    }
}

__attribute__((visibility("default"))) int XWindowEvent(Display* display, Window window, long mask, XEvent* event)
{
    static const auto next = xlib<int (*)(Display*, Window, long, XEvent*)>("XWindowEvent");
    if (!next)
        return 0;
    return takeUnlessSwallowed(display, event, Taking::Waits, [&] { return next(display, window, mask, event); });
}

__attribute__((visibility("default"))) int XMaskEvent(Display* display, long mask, XEvent* event)
{
    static const auto next = xlib<int (*)(Display*, long, XEvent*)>("XMaskEvent");
    if (!next)
        return 0;
    return takeUnlessSwallowed(display, event, Taking::Waits, [&] { return next(display, mask, event); });
}

__attribute__((visibility("default"))) Bool XCheckWindowEvent(Display* display, Window window, long mask, XEvent* event)
{
    static const auto next = xlib<Bool (*)(Display*, Window, long, XEvent*)>("XCheckWindowEvent");
    if (!next)
        return False;
    return takeUnlessSwallowed(display, event, Taking::Finds, [&] { return next(display, window, mask, event); });
}

__attribute__((visibility("default"))) Bool XCheckMaskEvent(Display* display, long mask, XEvent* event)
{
    static const auto next = xlib<Bool (*)(Display*, long, XEvent*)>("XCheckMaskEvent");
    if (!next)
        return False;
    return takeUnlessSwallowed(display, event, Taking::Finds, [&] { return next(display, mask, event); });
}

__attribute__((visibility("default"))) Bool XCheckTypedEvent(Display* display, int type, XEvent* event)
{
    static const auto next = xlib<Bool (*)(Display*, int, XEvent*)>("XCheckTypedEvent");
    if (!next)
        return False;
    return takeUnlessSwallowed(display, event, Taking::Finds, [&] { return next(display, type, event); });
}

__attribute__((visibility("default"))) Bool XCheckTypedWindowEvent(Display* display, Window window, int type,
                                                                   XEvent* event)
{
    static const auto next = xlib<Bool (*)(Display*, Window, int, XEvent*)>("XCheckTypedWindowEvent");
    if (!next)
        return False;
    return takeUnlessSwallowed(display, event, Taking::Finds, [&] { return next(display, window, type, event); });
}

__attribute__((visibility("default"))) int XIfEvent(Display* display, XEvent* event, Predicate predicate,
                                                    XPointer argument)
{
    static const auto next = xlib<int (*)(Display*, XEvent*, Predicate, XPointer)>("XIfEvent");
    if (!next)
        return 0;
    return takeUnlessSwallowed(display, event, Taking::WaitsLooking, [&] { return next(display, event, predicate, argument); });
}

__attribute__((visibility("default"))) Bool XCheckIfEvent(Display* display, XEvent* event, Predicate predicate,
                                                          XPointer argument)
{
    static const auto next = xlib<Bool (*)(Display*, XEvent*, Predicate, XPointer)>("XCheckIfEvent");
    if (!next)
        return False;
    return takeUnlessSwallowed(display, event, Taking::FindsLooking, [&] { return next(display, event, predicate, argument); });
}

__attribute__((visibility("default"))) int XPeekIfEvent(Display* display, XEvent* event, Predicate predicate,
                                                        XPointer argument)
{
    static const auto next = xlib<int (*)(Display*, XEvent*, Predicate, XPointer)>("XPeekIfEvent");
    if (!next)
        return 0;
    beforeLook(display);
    if (!ours(display) || !keysWanted())
        return next(display, event, predicate, argument);
    Wrapped wrapped {predicate, argument};
    return next(display, event, &offered, reinterpret_cast<XPointer>(&wrapped));
}

__attribute__((visibility("default"))) int XEventsQueued(Display* display, int mode)
{
    static const auto next = xlib<int (*)(Display*, int)>("XEventsQueued");
    if (!next)
        return 0;
    beforeLook(display);
    const int count = next(display, mode);
    if (count == 0 || !ours(display) || !keysWanted() || !ludocap::XKeyboardFeed::interactive())
        return count;
    // What the count read from the connection may hold keys the game must not see.
    beforeLook(display);
    return next(display, QueuedAlready);
}

// A game that keeps the pointer in its window's middle (mouse look) moves it back after each
// motion; while the HUD has the mouse the pointer is the player's, so those moves are not made.
__attribute__((visibility("default"))) int XWarpPointer(Display* display, Window source, Window destination, int sourceX,
                                                        int sourceY, unsigned sourceWidth, unsigned sourceHeight,
                                                        int destinationX, int destinationY)
{
    static const auto next = xlib<int (*)(Display*, Window, Window, int, int, unsigned, unsigned, int, int)>("XWarpPointer");
    if (!next)
        return 0;
    if (ours(display) && keysWanted() && ludocap::XKeyboardFeed::interactive())
        return 1;
    return next(display, source, destination, sourceX, sourceY, sourceWidth, sourceHeight, destinationX, destinationY);
}

__attribute__((visibility("default"))) int XPending(Display* display)
{
    return XEventsQueued(display, QueuedAfterFlush);
}
}
