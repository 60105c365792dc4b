// The keyboard of an X program as the agent's keyboard hook sees it, on an Xvfb server: a window
// that selects key presses only, as glxgears does. Keys in its queue while the HUD has the
// keyboard are typed and never counted for the program; a release it never asked for reaches the
// hot keys through XInput 2, with the modifiers really held at its key's press, also after
// modifiers let go while another program grabbed the keyboard.
#include "tests/core/support/XvfbServer.h"
#include "tests/ludocap/agent/StudioStandIn.h"

#include "ludocap/agent/KeyboardHook.h"
#include "ludocap/backends/gl/KestruneOGL.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

// Xlib's macros last: they clash with names in the headers above.
#include "ludocap/backends/gl/XKeyboardFeed.h"
#include <X11/keysym.h>

namespace {

using namespace ludocap;

unsigned long g_window = 0;
bool g_keysWanted = true;
bool wanted()
{
    return g_keysWanted;
}
unsigned long gameWindow()
{
    return g_window;
}

class XKeyboardFeedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ready());
        studio.enableGameMode();
        sg_Dll->AllowAllInteractive(true);
        ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
        ASSERT_TRUE(g_Proc.OnWindowEvent(EventCreate, 9));
        studio.messages(20);
        typedText().clear();
        display = XOpenDisplay(server.name().c_str());
        ASSERT_NE(display, nullptr);
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 200, 200, 0, 0, 0);
        XSelectInput(display, window, KeyPressMask | ExposureMask);
        XMapWindow(display, window);
        XSync(display, False);
        g_window = window;
        ASSERT_TRUE(calls.load());
        feed = std::make_unique<XKeyboardFeed>(calls, &wanted, &gameWindow);
        // Whatever mapping the window brought.
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
        }
    }
    void TearDown() override
    {
        feed.reset();
        sg_Dll->SetInteractiveMode(false);
        typedText().clear();
        if (display)
            XCloseDisplay(display);
    }
    // A key press as the server would queue it for the window.
    void sendPress(KeySym keysym, unsigned state = 0)
    {
        XEvent e {};
        e.xkey.type = KeyPress;
        e.xkey.display = display;
        e.xkey.window = window;
        e.xkey.root = DefaultRootWindow(display);
        e.xkey.keycode = XKeysymToKeycode(display, keysym);
        e.xkey.state = state;
        e.xkey.same_screen = True;
        XSendEvent(display, window, True, KeyPressMask, &e);
    }
    void sendExpose()
    {
        XEvent e {};
        e.xexpose.type = Expose;
        e.xexpose.display = display;
        e.xexpose.window = window;
        XSendEvent(display, window, True, ExposureMask, &e);
    }
    void xdotool(const std::string& arguments)
    {
        const std::string command = "DISPLAY=" + server.name() + " xdotool " + arguments;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    XvfbServer server {"640x480x24"};
    StudioStandIn studio;
    FakeGraphX graphx;
    Display* display = nullptr;
    Window window = 0;
    XKeyboardFeed::Calls calls;
    std::unique_ptr<XKeyboardFeed> feed;
};

TEST_F(XKeyboardFeedTest, WhileTheHudHasTheKeyboardQueuedKeysAreTypedAndNeverCounted)
{
    sg_Dll->SetInteractiveMode(true);
    sg_Dll->SetKeyboardFocus(true);
    sg_Dll->SetKeyboardCaptureControl(CaptureNowhere);
    sendPress(XK_a);
    sendPress(XK_space);
    sendExpose();
    sendPress(XK_b);
    sendPress(XK_BackSpace);
    sendPress(XK_c, ShiftMask);
    XSync(display, False);
    // The program asks how many events wait, as a game loop does before taking them.
    XEventsQueued(display, QueuedAfterReading);
    feed->beforeLook(display);
    EXPECT_EQ(XEventsQueued(display, QueuedAlready), 1) << "only the Expose is left for the program";
    XEvent e;
    XNextEvent(display, &e);
    EXPECT_EQ(e.type, Expose);
    EXPECT_FALSE(feed->removed(display, e));
    EXPECT_EQ(typedText().text(), "a C") << "each key typed once, with its shift state";

    // A key that came in after the look: the program takes it, and the hook keeps it.
    sendPress(XK_d);
    XSync(display, False);
    XNextEvent(display, &e);
    EXPECT_TRUE(feed->removed(display, e));
    EXPECT_EQ(typedText().text(), "a Cd");
}

// A GLX game whose icon moves to position code 8, where no HUD is drawn: interactive mode is
// suspended there, so the game gets its keys again instead of a hidden HUD typing them, and the
// next other position gives the HUD the keyboard back.
TEST_F(XKeyboardFeedTest, AtPositionEightTheGameHasItsKeysUntilTheIconMovesOn)
{
    CKestruneOGL backEnd;
    sg_Dll->SetIndicatorPosition(IconTopLeft);
    backEnd.UpdateIndicatorPosition();
    sg_Dll->SetInteractiveMode(true);
    sg_Dll->SetKeyboardFocus(true);
    sg_Dll->SetKeyboardCaptureControl(CaptureNowhere);
    // One key pressed and looked for as a game loop does; whether the program got it.
    const auto keyReachesTheGame = [&](KeySym keysym) {
        sendPress(keysym);
        XSync(display, False);
        XEventsQueued(display, QueuedAfterReading);
        feed->beforeLook(display);
        bool reached = false;
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            reached = reached || (e.type == KeyPress && !feed->removed(display, e));
        }
        return reached;
    };
    EXPECT_FALSE(keyReachesTheGame(XK_a)) << "the HUD has the keyboard";
    sg_Dll->SetIndicatorPosition(IconTopLeftNoInteractive);
    backEnd.UpdateIndicatorPosition();
    EXPECT_FALSE(sg_Dll->GetInteractiveMode());
    EXPECT_TRUE(backEnd.interactiveSuspended());
    EXPECT_TRUE(keyReachesTheGame(XK_b)) << "no HUD is drawn: the key is the game's";
    sg_Dll->SetIndicatorPosition(IconTopRight);
    backEnd.UpdateIndicatorPosition();
    EXPECT_TRUE(sg_Dll->GetInteractiveMode()) << "suspended, so it comes back";
    EXPECT_FALSE(keyReachesTheGame(XK_c));
    EXPECT_EQ(typedText().text(), "ac") << "only the HUD's keys were typed";
    sg_Dll->SetIndicatorPosition(IconTopLeft);
}

TEST_F(XKeyboardFeedTest, OutsideTheHudKeysPassAndReleasesTheProgramNeverSelectedFireHotKeys)
{
    HotKey start {};
    std::strcpy(start.name, "F9");
    start.virtualKey = 0x78;
    start.modifiers = HotKeyCtrl;
    sg_Dll->m_hotKeys[HotKeyStart] = start;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    feed->beforeLook(display); // the feed's own connection, listening for raw keys
    // Ctrl held over two presses of F9 (XTEST, as a keyboard would).
    xdotool("keydown ctrl key F9 key F9 keyup ctrl");
    XSync(display, False);
    std::vector<int64_t> ids;
    int presses = 0;
    for (int round = 0; round < 50 && ids.size() < 2; ++round) {
        while (XPending(display) > 0) {
            XEvent e;
            XNextEvent(display, &e);
            if (e.type == KeyPress) {
                ++presses;
                EXPECT_FALSE(feed->removed(display, e)) << "the program keeps its keys";
            }
        }
        feed->beforeLook(display);
        for (int64_t id : studio.shortcuts())
            ids.push_back(id);
    }
    EXPECT_EQ(presses, 3) << "Ctrl and the two F9 presses reach the program";
    EXPECT_EQ(ids, (std::vector<int64_t> {HotKeyStart, HotKeyStart})) << "each release of F9 with Ctrl held";
}

// Another program's passive grab of a key, as the studio takes its hot keys: while it is active
// the agent's raw keys do not come, so a modifier let go before the grabbed key is not seen as
// a raw release.
struct KeyGrabber {
    explicit KeyGrabber(const std::string& name, KeySym keysym, unsigned modifiers) : display(XOpenDisplay(name.c_str()))
    {
        if (!display)
            return;
        code = XKeysymToKeycode(display, keysym);
        this->modifiers = modifiers;
        XGrabKey(display, code, modifiers, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync);
        XSync(display, False);
    }
    ~KeyGrabber()
    {
        if (display) {
            XUngrabKey(display, code, modifiers, DefaultRootWindow(display));
            XCloseDisplay(display);
        }
    }
    Display* display;
    KeyCode code = 0;
    unsigned modifiers = 0;
};

// Every combination of Shift, Ctrl and Alt that a hot key of the preferences can hold, as the
// agent's bits and as xdotool names them.
struct Combination {
    uint32_t modifiers;
    const char* keys;
};
constexpr Combination kCombinations[] = {
    {0, ""},
    {HotKeyShift, "shift+"},
    {HotKeyCtrl, "ctrl+"},
    {HotKeyAlt, "alt+"},
    {HotKeyShift | HotKeyCtrl, "shift+ctrl+"},
    {HotKeyShift | HotKeyAlt, "shift+alt+"},
    {HotKeyCtrl | HotKeyAlt, "ctrl+alt+"},
    {HotKeyShift | HotKeyCtrl | HotKeyAlt, "shift+ctrl+alt+"},
};

// The keys as glxgears asks for them (presses only: the releases come as raw keys) and with the
// releases too (each release from the program's queue, with its own state).
class XKeyboardFeedModifiers : public XKeyboardFeedTest, public ::testing::WithParamInterface<bool> {};

TEST_P(XKeyboardFeedModifiers, AHotKeyFiresOnlyOnItsKeyWithTheModifiersHeldNow)
{
    const bool releasesSelected = GetParam();
    XSelectInput(display, window, KeyPressMask | ExposureMask | (releasesSelected ? KeyReleaseMask : 0));
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    feed->beforeLook(display);
    // The studio's start key: grabbed, so its modifiers' releases (xdotool lets them go first)
    // fall inside the grab.
    KeyGrabber studioStart(server.name(), XK_b, ShiftMask | ControlMask);
    ASSERT_NE(studioStart.display, nullptr);
    const auto bindKey = [](HotKeyID slot, uint32_t virtualKey, uint32_t modifiers) {
        HotKey key {};
        std::strcpy(key.name, "key");
        key.virtualKey = virtualKey;
        key.modifiers = modifiers;
        sg_Dll->m_hotKeys[slot] = key;
    };
    // Runs what the keyboard does (xdotool commands, one after the other), the program and the
    // feed taking the events as a game loop does, until want shortcuts were sent (or a while
    // passed); the shortcuts sent.
    const auto shortcutsOf = [&](const std::vector<std::string>& commands, std::size_t want) {
        for (const std::string& command : commands)
            xdotool(command);
        std::vector<int64_t> ids;
        for (int round = 0; round < 200 && ids.size() < want; ++round) {
            XSync(display, False);
            while (XPending(display) > 0) {
                XEvent e;
                XNextEvent(display, &e);
                feed->removed(display, e);
            }
            feed->beforeLook(display);
            for (int64_t id : studio.shortcuts(10))
                ids.push_back(id);
        }
        return ids;
    };
    for (const Combination& bound : kCombinations) {
        SCOPED_TRACE(std::string("hot key ") + bound.keys + "h");
        const std::string hotKey = std::string("key ") + bound.keys + "h";
        bindKey(HotKeySwitchHudPos, 'H', bound.modifiers);
        bindKey(HotKey2DMix, 'M', HotKeyShift | HotKeyCtrl);
        // The studio's key, then letters typed without modifiers, then the hot key itself: only
        // the hot key fires (and a plain h, where the hot key is h alone).
        const std::size_t plainH = bound.modifiers == 0 ? 2 : 0;
        EXPECT_EQ(shortcutsOf({"key shift+ctrl+b", "type --delay 5 hello from the game", hotKey}, plainH + 1),
                  std::vector<int64_t>(plainH + 1, HotKeySwitchHudPos));
        // Each other combination with the same key fires nothing, nor does a bare m after them.
        std::string others = "key";
        for (const Combination& other : kCombinations)
            if (other.modifiers != bound.modifiers)
                others += std::string(" ") + other.keys + "h";
        EXPECT_EQ(shortcutsOf({others + " m", hotKey}, 1), std::vector<int64_t> {HotKeySwitchHudPos})
            << "only the last, the hot key itself";
    }
}

INSTANTIATE_TEST_SUITE_P(ReleasesFromRawKeysOrTheQueue, XKeyboardFeedModifiers, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ReleasesSelected" : "PressesOnly";
                         });

int g_gameErrors = 0;
int countGameErrors(Display*, XErrorEvent*)
{
    ++g_gameErrors;
    return 0;
}

TEST_F(XKeyboardFeedTest, TheFeedsOwnRequestsAboutAWindowThatIsGoneNeverReachTheProgramsErrorHandler)
{
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    feed->beforeLook(display);
    // The program sets its own handler after the agent's; the window the agent knows is no window.
    const XErrorHandler before = XSetErrorHandler(&countGameErrors);
    g_gameErrors = 0;
    g_window = 0x3ffff1;
    xdotool("key F9");
    for (int round = 0; round < 20; ++round) {
        feed->beforeLook(display);
        usleep(10000);
    }
    EXPECT_EQ(g_gameErrors, 0);
    // The program's own errors still reach it.
    XWindowAttributes attributes;
    XGetWindowAttributes(display, 0x3ffff1, &attributes);
    XSync(display, False);
    EXPECT_EQ(g_gameErrors, 1);
    XSetErrorHandler(before);
}

int g_geometryAsks = 0;
Status (*g_realGetGeometry)(Display*, Drawable, Window*, int*, int*, unsigned*, unsigned*, unsigned*,
                            unsigned*) = nullptr;
Status countedGetGeometry(Display* d, Drawable w, Window* r, int* x, int* y, unsigned* width, unsigned* height,
                          unsigned* border, unsigned* depth)
{
    ++g_geometryAsks;
    return g_realGetGeometry(d, w, r, x, y, width, height, border, depth);
}

// The game's window size is asked in every frame: the server is asked once, and the changes
// come as events on the agent's own connection (read there by the size itself or by the raw-key
// poll), so no frame waits for an answer. The program's own queue and error handler see none of it.
TEST_F(XKeyboardFeedTest, AWindowsSizeIsAskedOnceAndItsChangesFollowWithoutAsking)
{
    g_realGetGeometry = calls.GetGeometry;
    XKeyboardFeed::Calls counted = calls;
    counted.GetGeometry = &countedGetGeometry;
    feed = std::make_unique<XKeyboardFeed>(counted, &wanted, &gameWindow);
    const XErrorHandler before = XSetErrorHandler(&countGameErrors);
    g_gameErrors = 0;
    g_geometryAsks = 0;
    int width = 0, height = 0;
    ASSERT_TRUE(feed->windowSize(display, window, width, height));
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 200);
    for (int frame = 0; frame < 5; ++frame)
        ASSERT_TRUE(feed->windowSize(display, window, width, height));
    EXPECT_EQ(g_geometryAsks, 1) << "asked of the server once";

    // Each change is seen, whichever read of the agent's connection takes its event.
    const struct {
        int width, height;
        bool rawKeysFirst;
        bool keysWanted;
    } changes[] = {{320, 240, false, true}, {150, 90, true, true}, {150, 91, false, false}};
    for (const auto& change : changes) {
        g_keysWanted = change.keysWanted;
        XResizeWindow(display, window, static_cast<unsigned>(change.width), static_cast<unsigned>(change.height));
        XSync(display, False);
        for (int frame = 0; frame < 200 && (width != change.width || height != change.height); ++frame) {
            if (change.rawKeysFirst)
                feed->beforeLook(display);
            ASSERT_TRUE(feed->windowSize(display, window, width, height));
            if (width != change.width || height != change.height)
                usleep(5000);
        }
        EXPECT_EQ(width, change.width);
        EXPECT_EQ(height, change.height);
    }
    g_keysWanted = true;
    EXPECT_EQ(g_geometryAsks, 1) << "the changes came without asking";
    int gameSizeEvents = 0;
    while (XPending(display) > 0) {
        XEvent e;
        XNextEvent(display, &e);
        gameSizeEvents += e.type == ConfigureNotify;
    }
    EXPECT_EQ(gameSizeEvents, 0) << "the program selected no size changes and gets none";

    // A window gone: asked again, and it fails on the agent's connection only.
    XDestroyWindow(display, window);
    XSync(display, False);
    bool known = true;
    for (int frame = 0; frame < 200 && known; ++frame) {
        known = feed->windowSize(display, window, width, height);
        if (known)
            usleep(5000);
    }
    EXPECT_FALSE(known);
    EXPECT_EQ(g_geometryAsks, 2);
    XSync(display, False);
    EXPECT_EQ(g_gameErrors, 0);
    window = 0;
    XSetErrorHandler(before);
}

} // namespace
