#include "ludocap/backends/gl/XKeyboardFeed.h"

#include "ludocap/agent/KestruneProcess.h"
#include "ludocap/agent/KeyboardHook.h"
#include "ludocap/core/AgentLog.h"
#include "ludocap/core/SharedSection.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>
#include <algorithm>
#include <dlfcn.h>

namespace ludocap {

namespace {

// Keys whose virtual key is not derived from the keysym's own value.
struct KeysymRow {
    unsigned long keysym;
    uint32_t vk;
};
constexpr KeysymRow kKeysyms[] = {
    {XK_BackSpace, 0x08},   {XK_Tab, 0x09},          {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D},
    {XK_KP_Enter, 0x0D},    {XK_Shift_L, 0x10},      {XK_Shift_R, 0x10},      {XK_Control_L, 0x11},
    {XK_Control_R, 0x11},   {XK_Alt_L, 0x12},        {XK_Alt_R, 0x12},        {XK_Meta_L, 0x12},
    {XK_Pause, 0x13},       {XK_Caps_Lock, 0x14},    {XK_Escape, 0x1B},       {XK_space, 0x20},
    {XK_Prior, 0x21},       {XK_Next, 0x22},         {XK_End, 0x23},          {XK_Home, 0x24},
    {XK_Left, 0x25},        {XK_Up, 0x26},           {XK_Right, 0x27},        {XK_Down, 0x28},
    {XK_Print, 0x2C},       {XK_Insert, 0x2D},       {XK_Delete, 0x2E},       {XK_KP_Multiply, 0x6A},
    {XK_KP_Add, 0x6B},      {XK_KP_Separator, 0x6C}, {XK_KP_Subtract, 0x6D},  {XK_KP_Decimal, 0x6E},
    {XK_KP_Divide, 0x6F},   {XK_Num_Lock, 0x90},     {XK_Scroll_Lock, 0x91},  {XK_semicolon, 0xBA},
    {XK_equal, 0xBB},       {XK_comma, 0xBC},        {XK_minus, 0xBD},        {XK_period, 0xBE},
    {XK_slash, 0xBF},       {XK_grave, 0xC0},        {XK_bracketleft, 0xDB},  {XK_backslash, 0xDC},
    {XK_bracketright, 0xDD}, {XK_apostrophe, 0xDE},
};

double monotonicSeconds()
{
    return FpsCounter::now();
}

Bool isWithheldEvent(Display*, XEvent* event, XPointer)
{
    return XKeyboardFeed::withheldKind(*event);
}

// Errors of requests on the agent's own connection (a window gone since it was named) are the
// agent's business; every other connection's go to the handler that was there before.
Display* g_errorOwner = nullptr;
XErrorHandler g_previousHandler = nullptr;
int ownErrors(Display* display, XErrorEvent* error)
{
    if (display == g_errorOwner)
        return 0;
    return g_previousHandler ? g_previousHandler(display, error) : 0;
}

template <typename F>
bool find(void* library, F& slot, const char* name)
{
    slot = reinterpret_cast<F>(::dlsym(library, name));
    return slot != nullptr;
}

} // namespace

uint32_t virtualKeyOfKeysym(unsigned long keysym)
{
    if (keysym >= XK_a && keysym <= XK_z)
        return static_cast<uint32_t>('A' + (keysym - XK_a));
    if (keysym >= XK_A && keysym <= XK_Z)
        return static_cast<uint32_t>('A' + (keysym - XK_A));
    if (keysym >= XK_0 && keysym <= XK_9)
        return static_cast<uint32_t>('0' + (keysym - XK_0));
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return static_cast<uint32_t>(0x60 + (keysym - XK_KP_0));
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return static_cast<uint32_t>(0x70 + (keysym - XK_F1));
    for (const KeysymRow& row : kKeysyms)
        if (row.keysym == keysym)
            return row.vk;
    return 0;
}

uint32_t modifiersOfState(unsigned state)
{
    return ((state & Mod1Mask) ? HotKeyAlt : 0u) | ((state & ControlMask) ? HotKeyCtrl : 0u) |
           ((state & ShiftMask) ? HotKeyShift : 0u);
}

bool XKeyboardFeed::Calls::load()
{
    // Xlib's own definitions, never the agent's detours of the same names.
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!x11)
        return false;
    bool ok = find(x11, LookupString, "XLookupString") && find(x11, LookupKeysym, "XLookupKeysym") &&
              find(x11, CheckIfEvent, "XCheckIfEvent") && find(x11, EventsQueued, "XEventsQueued") &&
              find(x11, NextEvent, "XNextEvent") && find(x11, GetWindowAttributes, "XGetWindowAttributes") &&
              find(x11, OpenDisplay, "XOpenDisplay") && find(x11, CloseDisplay, "XCloseDisplay") &&
              find(x11, QueryExtension, "XQueryExtension") &&
              find(x11, GetEventData, "XGetEventData") && find(x11, FreeEventData, "XFreeEventData") &&
              find(x11, GetInputFocus, "XGetInputFocus") && find(x11, QueryTree, "XQueryTree") &&
              find(x11, Free, "XFree") && find(x11, QueryPointer, "XQueryPointer") &&
              find(x11, SetErrorHandler, "XSetErrorHandler") && find(x11, GetGeometry, "XGetGeometry") &&
              find(x11, SelectInput, "XSelectInput");
    // Without XKB the modifiers come from the raw keys themselves.
    if (!find(x11, XkbQueryExtension, "XkbQueryExtension") ||
        !find(x11, XkbSelectEventDetails, "XkbSelectEventDetails")) {
        XkbQueryExtension = nullptr;
        XkbSelectEventDetails = nullptr;
    }
    ::dlclose(x11); // the game keeps it loaded
    if (!ok)
        return false;
    // Raw keys are a bonus: without libXi the game's own key events still reach the hook.
    if (void* xi = ::dlopen("libXi.so.6", RTLD_NOW | RTLD_LOCAL)) {
        if (!find(xi, XIQueryVersion, "XIQueryVersion") || !find(xi, XISelectEvents, "XISelectEvents")) {
            XIQueryVersion = nullptr;
            XISelectEvents = nullptr;
        }
    }
    return true;
}

XKeyboardFeed::XKeyboardFeed(const Calls& calls, Wanted wanted, GameWindow window)
    : m_x(calls), m_wanted(wanted), m_window(window)
{
}

XKeyboardFeed::~XKeyboardFeed()
{
    if (m_own) {
        if (g_errorOwner == m_own)
            g_errorOwner = nullptr;
        m_x.CloseDisplay(m_own);
    }
}

bool XKeyboardFeed::interactive()
{
    return sg_Dll->GetInteractiveMode() && g_Proc.isInteractiveAllowed();
}

unsigned XKeyboardFeed::matchedState(Stream stream, unsigned keycode, bool release, unsigned state)
{
    unsigned& pressed = m_pressed[stream][keycode & 0xff];
    if (!release) {
        pressed = kPressSeen | state;
        return state;
    }
    const unsigned atPress = pressed;
    pressed = 0;
    return (atPress & kPressSeen) ? (atPress & ~kPressSeen) : state;
}

bool XKeyboardFeed::feed(XKeyEvent& key, bool release, unsigned state, Stream stream)
{
    key.state = state;
    const unsigned matched = matchedState(stream, key.keycode, release, state);
    const uint32_t virtualKey = virtualKeyOfKeysym(m_x.LookupKeysym(&key, 0));
    char character = 0;
    if (!release) {
        char text[8] = {};
        KeySym keysym = 0;
        if (m_x.LookupString(&key, text, sizeof text, &keysym, nullptr) == 1)
            character = text[0];
    }
    const uint32_t flags = (release ? KeyFlagRelease : 0u) | ((matched & Mod1Mask) ? KeyFlagAlt : 0u);
    return HookKeyboardProc(KeyEventRemoved, virtualKey, flags, character, modifiersOfState(matched));
}

int XKeyboardFeed::s_xiOpcode = 0;

bool XKeyboardFeed::withheldKind(const XEvent& event)
{
    const int type = event.type;
    if (type == GenericEvent) {
        // The cookie's kind is known before its data is fetched.
        if (s_xiOpcode == 0 || event.xcookie.extension != s_xiOpcode)
            return false;
        switch (event.xcookie.evtype) {
        case XI_KeyPress:
        case XI_KeyRelease:
        case XI_ButtonPress:
        case XI_ButtonRelease:
        case XI_Motion:
        case XI_RawKeyPress:
        case XI_RawKeyRelease:
        case XI_RawButtonPress:
        case XI_RawButtonRelease:
        case XI_RawMotion: return true;
        default: return false;
        }
    }
    return type == KeyPress || type == KeyRelease || type == ButtonPress || type == ButtonRelease ||
           type == MotionNotify;
}

bool XKeyboardFeed::removed(Display* display, XEvent& event)
{
    if (!withheldKind(event) || !m_wanted())
        return false;
    if (event.type != KeyPress && event.type != KeyRelease)
        return interactive(); // the HUD has the mouse (its clicks come from the raw buttons) and
                              // the keys (an XInput 2 key's key comes as a core one too)
    std::lock_guard lock(m_lock);
    pollRawKeys(display);
    return feed(event.xkey, event.type == KeyRelease, event.xkey.state, FromQueue);
}

void XKeyboardFeed::beforeLook(Display* display)
{
    if (!m_wanted())
        return;
    std::lock_guard lock(m_lock);
    m_gameDisplay = display;
    pollRawKeys(display);
    if (interactive())
        drainQueue(display);
}

void XKeyboardFeed::drainQueue(Display* display)
{
    XEvent event;
    for (int i = 0; i < 1024 && m_x.CheckIfEvent(display, &event, &isWithheldEvent, nullptr); ++i)
        if (event.type == KeyPress || event.type == KeyRelease)
            feed(event.xkey, event.type == KeyRelease, event.xkey.state, FromQueue);
}

bool XKeyboardFeed::openOwn(Display* gameDisplay)
{
    if (m_own)
        return true;
    if (m_ownFailed || !gameDisplay)
        return false;
    m_ownFailed = true; // one attempt per process
    const char* name = DisplayString(gameDisplay);
    Display* own = m_x.OpenDisplay(name);
    if (!own) {
        Debug_Warn("XKeyboardFeed: cannot open a connection of its own to the display");
        return false;
    }
    m_own = own;
    if (!g_errorOwner)
        g_errorOwner = own;
    guardErrors();
    m_ownFailed = false;
    // The modifiers' changes, asked for before their state is first read (below), so that none
    // falls between.
    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    m_xkbEvent = 0;
    if (m_x.XkbQueryExtension && m_x.XkbQueryExtension(own, &xkbOpcode, &m_xkbEvent, &xkbError, &xkbMajor, &xkbMinor))
        m_x.XkbSelectEventDetails(own, XkbUseCoreKbd, XkbStateNotify, XkbModifierStateMask, XkbModifierStateMask);
    else
        m_xkbEvent = 0;
    // Raw keys are a bonus: without XInput 2 the keys come from the game's queue only.
    int event = 0, error = 0;
    int major = 2, minor = 0;
    if (!m_x.XIQueryVersion || !m_x.XISelectEvents ||
        !m_x.QueryExtension(own, "XInputExtension", &m_xiOpcode, &event, &error) ||
        m_x.XIQueryVersion(own, &major, &minor) != Success) {
        Debug_Warn("XKeyboardFeed: the display has no XInput 2; keys come from the game's queue only");
        m_xiOpcode = 0;
        return true;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    s_xiOpcode = m_xiOpcode;
    XIEventMask mask {XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    m_x.XISelectEvents(own, DefaultRootWindow(own), &mask, 1);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned state = 0;
    if (m_x.QueryPointer(own, DefaultRootWindow(own), &root, &child, &rx, &ry, &wx, &wy, &state))
        m_rawState = state & (ShiftMask | ControlMask | Mod1Mask);
    Debug_Info("XKeyboardFeed: raw keys on a connection of its own");
    return true;
}

namespace {
Bool isStructureEvent(Display*, XEvent* event, XPointer)
{
    return event->type == ConfigureNotify || event->type == DestroyNotify;
}
} // namespace

void XKeyboardFeed::noteOwnEvent(const XEvent& event)
{
    if (m_xkbEvent != 0 && event.type == m_xkbEvent) {
        const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
        if (xkb.any.xkb_type == XkbStateNotify)
            m_rawState = xkb.state.mods & (ShiftMask | ControlMask | Mod1Mask);
        return;
    }
    for (FollowedSize& followed : m_sizes) {
        if (event.type == ConfigureNotify && followed.window == event.xconfigure.window) {
            followed.width = event.xconfigure.width;
            followed.height = event.xconfigure.height;
        } else if (event.type == DestroyNotify && followed.window == event.xdestroywindow.window) {
            followed = FollowedSize {};
        }
    }
}

bool XKeyboardFeed::windowSize(Display* gameDisplay, unsigned long window, int& width, int& height)
{
    std::lock_guard lock(m_lock);
    if (window == 0 || !openOwn(gameDisplay ? gameDisplay : m_gameDisplay))
        return false;
    guardErrors();
    // The size changes that came since the last frame; no request, no wait. While the hook
    // wants no keys the raw keys are nobody's and go with them, so that the queue stays short
    // and no key pressed before the hook wanted keys counts later.
    XEvent event;
    if (!m_wanted()) {
        for (int i = 0; i < 256 && m_x.EventsQueued(m_own, QueuedAfterReading) > 0; ++i) {
            m_x.NextEvent(m_own, &event);
            noteOwnEvent(event);
        }
    } else {
        while (m_x.CheckIfEvent(m_own, &event, &isStructureEvent, nullptr))
            noteOwnEvent(event);
    }
    for (const FollowedSize& followed : m_sizes)
        if (followed.window == window) {
            width = followed.width;
            height = followed.height;
            return true;
        }
    // A window asked for the first time: its size changes are followed from here on. The
    // selection goes first, so that no change falls between the answer and the events; an
    // error of either (the window gone, a name that is no window) comes with the answer.
    m_x.SelectInput(m_own, window, StructureNotifyMask);
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    if (!m_x.GetGeometry(m_own, window, &root, &x, &y, &w, &h, &border, &depth))
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    m_sizes[m_nextSize] = FollowedSize {window, width, height};
    m_nextSize = (m_nextSize + 1) % kFollowedSizes;
    return true;
}

XKeyboardFeed::Selected XKeyboardFeed::gameSelects(Display*)
{
    const unsigned long window = m_window();
    const double now = monotonicSeconds();
    if (window != m_selectedWindow || m_selectedAt < 0 || now - m_selectedAt >= 1.0) {
        m_selectedWindow = window;
        m_selectedAt = now;
        XWindowAttributes attributes {};
        guardErrors();
        // Asked on the agent's connection: the union of every client's mask, the game's among them.
        if (window != 0 && m_x.GetWindowAttributes(m_own, window, &attributes)) {
            m_selected.presses = (attributes.all_event_masks & KeyPressMask) != 0;
            m_selected.releases = (attributes.all_event_masks & KeyReleaseMask) != 0;
        } else {
            m_selected = {};
        }
    }
    return m_selected;
}

void XKeyboardFeed::guardErrors()
{
    // A game may have set a handler of its own since: ours goes in front of it again.
    const XErrorHandler previous = m_x.SetErrorHandler(&ownErrors);
    if (previous != &ownErrors)
        g_previousHandler = previous;
}

bool XKeyboardFeed::pointer(int& x, int& y, unsigned& buttons, unsigned* changes, int maxChanges, int& changeCount)
{
    std::lock_guard lock(m_lock);
    if (!m_own && (!m_gameDisplay || !openOwn(m_gameDisplay)))
        return false;
    pollRawKeys(m_gameDisplay);
    changeCount = std::min(m_buttonChangeCount, maxChanges);
    std::copy(m_buttonChanges, m_buttonChanges + changeCount, changes);
    m_buttonChangeCount = 0;
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned state = 0;
    if (!m_x.QueryPointer(m_own, DefaultRootWindow(m_own), &root, &child, &x, &y, &wx, &wy, &state))
        return false;
    buttons = ((state & Button1Mask) ? 1u : 0u) | ((state & Button3Mask) ? 2u : 0u) | ((state & Button2Mask) ? 4u : 0u);
    return true;
}

bool XKeyboardFeed::gameInFront()
{
    std::lock_guard lock(m_lock);
    if (!m_own && (!m_gameDisplay || !openOwn(m_gameDisplay)))
        return false;
    return gameHasFocus();
}

bool XKeyboardFeed::gameHasFocus()
{
    const unsigned long game = m_window();
    if (game == 0)
        return false;
    Window focus = 0;
    int revert = 0;
    guardErrors();
    m_x.GetInputFocus(m_own, &focus, &revert);
    if (focus == PointerRoot) {
        Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned state = 0;
        if (!m_x.QueryPointer(m_own, DefaultRootWindow(m_own), &root, &child, &rx, &ry, &wx, &wy, &state))
            return false;
        focus = child;
    }
    if (focus == None)
        return false;
    // The focus is the game's window, inside it, or a frame around it.
    auto within = [this](Window from, Window wanted) {
        Window at = from;
        for (int depth = 0; depth < 16 && at != None; ++depth) {
            if (at == wanted)
                return true;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!m_x.QueryTree(m_own, at, &root, &parent, &children, &count))
                return false;
            if (children)
                m_x.Free(children);
            if (parent == root)
                return false;
            at = parent;
        }
        return false;
    };
    return within(focus, game) || within(game, focus);
}

void XKeyboardFeed::pollRawKeys(Display* gameDisplay)
{
    if (!openOwn(gameDisplay))
        return;
    for (int i = 0; i < 256 && m_x.EventsQueued(m_own, QueuedAfterReading) > 0; ++i) {
        XEvent event;
        m_x.NextEvent(m_own, &event);
        noteOwnEvent(event);
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode || !m_x.GetEventData(m_own, cookie))
            continue;
        if (cookie->evtype == XI_RawButtonPress || cookie->evtype == XI_RawButtonRelease) {
            // X buttons 1, 3, 2 are DirectInput's 0, 1, 2; the wheel's buttons are no buttons here.
            const int detail = static_cast<const XIRawEvent*>(cookie->data)->detail;
            const int button = detail == 1 ? 0 : detail == 3 ? 1 : detail == 2 ? 2 : -1;
            if (button >= 0) {
                if (m_buttonChangeCount == kButtonChanges) { // the oldest goes
                    std::copy(m_buttonChanges + 1, m_buttonChanges + kButtonChanges, m_buttonChanges);
                    --m_buttonChangeCount;
                }
                m_buttonChanges[m_buttonChangeCount++] =
                    static_cast<unsigned>(button) * 2 + (cookie->evtype == XI_RawButtonPress ? 1u : 0u);
            }
        } else if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
            const bool release = cookie->evtype == XI_RawKeyRelease;
            XKeyEvent key {};
            key.type = release ? KeyRelease : KeyPress;
            key.display = m_own;
            key.window = DefaultRootWindow(m_own);
            key.root = key.window;
            key.time = raw->time;
            key.keycode = static_cast<unsigned>(raw->detail);
            key.same_screen = True;
            // The modifiers held at this key: XKB's reports of the changes before it came ahead
            // of it on this connection.
            const unsigned state = m_rawState;
            if (m_xkbEvent == 0) {
                // Without XKB: the state after this key, for the next one, from the raw keys
                // (whose releases do not come while another program grabs the keyboard).
                key.state = 0;
                const KeySym keysym = m_x.LookupKeysym(&key, 0);
                unsigned bit = 0;
                if (keysym == XK_Shift_L || keysym == XK_Shift_R)
                    bit = ShiftMask;
                else if (keysym == XK_Control_L || keysym == XK_Control_R)
                    bit = ControlMask;
                else if (keysym == XK_Alt_L || keysym == XK_Alt_R || keysym == XK_Meta_L)
                    bit = Mod1Mask;
                m_rawState = release ? (m_rawState & ~bit) : (m_rawState | bit);
            }
            const Selected selected = gameSelects(gameDisplay);
            const bool gameSees = release ? selected.releases : selected.presses;
            if (!gameSees && gameHasFocus())
                feed(key, release, state, FromRaw);
            else // the game takes it from its queue; the raw keys' releases still match its press
                matchedState(FromRaw, key.keycode, release, state);
        }
        m_x.FreeEventData(m_own, cookie);
    }
}

} // namespace ludocap
