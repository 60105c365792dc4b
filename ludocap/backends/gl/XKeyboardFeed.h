#pragma once
// The keyboard of a GLX game, fed to the agent's keyboard hook. The agent stands in front of the
// game's Xlib event calls: every key event the game takes from its queue goes through the hook
// once, and while the HUD is interactive the hook keeps it, and the pointer's events, from the
// game. Key events the game never asked for (a game that selects key presses only sees no release, and hot keys fire on
// releases) come from XInput 2 raw keys on a connection of the agent's own, taken while the
// game's window has the keyboard focus. A raw key carries no modifier state: the modifiers held
// at each raw key are the keyboard's state as XKB reports its changes on the same connection
// (those reports, unlike raw keys, also come while another program grabs the keyboard, as the
// studio's hot keys do). The X functions are reached through the game's own libraries, looked up
// at run time; the agent links no X library.
#include <X11/Xlib.h>

#include <cstdint>
#include <mutex>

namespace ludocap {

// The virtual-key code of a keysym as the hot-key table stores keys (0: none).
uint32_t virtualKeyOfKeysym(unsigned long keysym);
// The HotKeyModifier bits of an X modifier state.
uint32_t modifiersOfState(unsigned state);

class XKeyboardFeed {
public:
    // The Xlib and XInput calls the feed makes, looked up once.
    struct Calls {
        int (*LookupString)(XKeyEvent*, char*, int, KeySym*, void*) = nullptr;
        KeySym (*LookupKeysym)(XKeyEvent*, int) = nullptr;
        Bool (*CheckIfEvent)(Display*, XEvent*, Bool (*)(Display*, XEvent*, XPointer), XPointer) = nullptr;
        int (*EventsQueued)(Display*, int) = nullptr;
        int (*NextEvent)(Display*, XEvent*) = nullptr;
        Status (*GetWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
        Display* (*OpenDisplay)(const char*) = nullptr;
        int (*CloseDisplay)(Display*) = nullptr;
        Bool (*QueryExtension)(Display*, const char*, int*, int*, int*) = nullptr;
        Bool (*GetEventData)(Display*, XGenericEventCookie*) = nullptr;
        void (*FreeEventData)(Display*, XGenericEventCookie*) = nullptr;
        int (*GetInputFocus)(Display*, Window*, int*) = nullptr;
        Status (*QueryTree)(Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
        int (*Free)(void*) = nullptr;
        Bool (*QueryPointer)(Display*, Window, Window*, Window*, int*, int*, int*, int*, unsigned*) = nullptr;
        XErrorHandler (*SetErrorHandler)(XErrorHandler) = nullptr;
        Status (*GetGeometry)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*,
                              unsigned*) = nullptr;
        int (*SelectInput)(Display*, Window, long) = nullptr;
        // The keyboard's modifier state as it changes (null when Xlib has no XKB).
        Bool (*XkbQueryExtension)(Display*, int*, int*, int*, int*, int*) = nullptr;
        Bool (*XkbSelectEventDetails)(Display*, unsigned, unsigned, unsigned long, unsigned long) = nullptr;
        // XInput 2 (libXi, loaded by the feed when the game has not).
        Status (*XIQueryVersion)(Display*, int*, int*) = nullptr;
        int (*XISelectEvents)(Display*, Window, void* masks, int count) = nullptr;

        // From the process's libraries; false when Xlib's event calls are not all there.
        bool load();
    };

    // Whether the hook is to see keys now: the agent works in this process, it is the game, and
    // the keyboard hook is installed (the studio wants the game's hot keys).
    using Wanted = bool (*)();
    // The game's window (0 while none is known).
    using GameWindow = unsigned long (*)();

    XKeyboardFeed(const Calls& calls, Wanted wanted, GameWindow window);
    ~XKeyboardFeed();
    XKeyboardFeed(const XKeyboardFeed&) = delete;
    XKeyboardFeed& operator=(const XKeyboardFeed&) = delete;

    // An event the game has just taken from its queue: true when the hook keeps it from the game
    // (the caller then takes the next one in its place).
    bool removed(Display* display, XEvent& event);
    // Before the game looks into its queue or counts it: the raw keys are read, and while the HUD
    // takes the keyboard the key events in the queue are taken out and given to the hook, so that
    // the game neither sees nor counts them.
    void beforeLook(Display* display);
    // Reads the raw keys that arrived on the agent's own connection.
    void pollRawKeys(Display* gameDisplay);
    // The X pointer on the agent's connection: its place on the screen and the buttons down
    // (bit 0 the left, 1 the right, 2 the middle one). False while there is no connection.
    // changes gets the button changes since the last call (button times 2, plus 1 for a press),
    // at most maxChanges of them; changeCount their number.
    bool pointer(int& x, int& y, unsigned& buttons, unsigned* changes, int maxChanges, int& changeCount);
    // Whether the game's window has the keyboard focus.
    bool gameInFront();
    // The size of a window of the game's display, asked on the agent's own connection, so that a
    // window gone (or a name that is no core window) fails there and never into the game's
    // error handler. False when it cannot be read. Asked of the server once per window: its size
    // changes then come as events on that connection, read without waiting, so that a frame
    // asking makes no round trip.
    bool windowSize(Display* gameDisplay, unsigned long window, int& width, int& height);
    // True while the hook swallows every key.
    static bool interactive();
    // The events the game does not get while the HUD is interactive: keys, and the pointer's
    // buttons and motion (the HUD has the mouse), as core events or as XInput 2 ones (device
    // and raw events, which games in relative mouse mode read).
    static bool withheldKind(const XEvent& event);
    // The agent's own connection (null until the first raw key poll made it).
    Display* ownDisplay() const { return m_own; }

private:
    struct Selected {
        bool presses = false;
        bool releases = false;
    };
    // Which key events the game asked for on its window (read again once a second).
    Selected gameSelects(Display* gameDisplay);
    bool gameHasFocus();
    bool openOwn(Display* gameDisplay);
    // Errors of the agent's own requests stay the agent's (a window named may be gone).
    void guardErrors();
    // Where a key event came from: the game's queue or the raw keys. Each is in order, the two
    // not with each other (a raw release may be read before the game takes the key's press).
    enum Stream { FromQueue = 0, FromRaw = 1, StreamCount = 2 };
    // The modifiers a key event is matched with: at a press its own; at a release those of its
    // key's press in the same stream (a modifier let go before the key still counts, one let go
    // before the press does not), or its own where that press was not seen.
    unsigned matchedState(Stream stream, unsigned keycode, bool release, unsigned state);
    bool feed(XKeyEvent& key, bool release, unsigned state, Stream stream);
    void drainQueue(Display* display);
    // An event of the agent's own connection: a size change or end of a followed window, or a
    // change of the keyboard's modifiers.
    void noteOwnEvent(const XEvent& event);

    // The XInput extension's major opcode on the display (the server's, so the same on the
    // game's connection); 0 while unknown.
    static int s_xiOpcode;

    Calls m_x;
    Wanted m_wanted;
    GameWindow m_window;
    std::recursive_mutex m_lock;
    Display* m_own = nullptr;
    Display* m_gameDisplay = nullptr; // the last the game used
    bool m_ownFailed = false;
    int m_xiOpcode = 0;
    int m_xkbEvent = 0;      // XKB's event code on the agent's connection; 0: no XKB there
    unsigned m_rawState = 0; // the modifiers held now (ShiftMask, ControlMask, Mod1Mask)
    // Per stream and key code: the modifiers at the key's last press (kPressSeen with them) while
    // the key is down, else 0.
    static constexpr unsigned kPressSeen = 1u << 31;
    unsigned m_pressed[StreamCount][256] = {};
    static constexpr int kButtonChanges = 16;
    unsigned m_buttonChanges[kButtonChanges] = {};
    int m_buttonChangeCount = 0;
    Selected m_selected;
    unsigned long m_selectedWindow = 0;
    double m_selectedAt = -1.0;
    // The windows whose sizes the agent follows (the oldest makes room for a new one).
    struct FollowedSize {
        unsigned long window = 0;
        int width = 0;
        int height = 0;
    };
    static constexpr int kFollowedSizes = 4;
    FollowedSize m_sizes[kFollowedSizes];
    int m_nextSize = 0;
};

} // namespace ludocap
