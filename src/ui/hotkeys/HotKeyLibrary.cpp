#include "ui/hotkeys/HotKeyLibrary.h"
#include "os/Thread.h"

#include "core/Log.h"
#include "platform/regmsg/RegisteredMessages.h"
#include "ui/kit/HotKeyValue.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// X errors of the library's own connection are kept here; the errors of every other connection
// go on to the handler that was installed before ours.
std::atomic<Display*> g_ownDisplay {nullptr};
std::atomic<int> g_ownErrors {0};
XErrorHandler g_previousHandler = nullptr;

int onXError(Display* display, XErrorEvent* error)
{
    if (display == g_ownDisplay.load()) {
        g_ownErrors.fetch_add(1);
        return 0;
    }
    return g_previousHandler ? g_previousHandler(display, error) : 0;
}

// The X server of the library's own connection went away (it ends with the session, or a test's
// server is stopped before the program): the hook's thread ends on its own instead of the
// process exiting from that thread.
void onOwnDisplayLost(Display*, void* lost)
{
    static_cast<std::atomic<bool>*>(lost)->store(true);
}

// Xlib's own handler of a lost connection exits the process; for the library's connection the
// exit handler above takes over, every other connection keeps the handler it had.
XIOErrorHandler g_previousIoHandler = nullptr;

int onXIoError(Display* display)
{
    if (display == g_ownDisplay.load())
        return 0;
    return g_previousIoHandler ? g_previousIoHandler(display) : 0;
}

struct Table {
    unsigned long window = 0;
    std::array<ShortCutRecord, kShortCutCount> records {};
    std::array<bool, kShortCutCount> enabled {};
};

// One passive grab: the key, the Shift/Ctrl/Alt state it needs, the slot it reports.
struct Grab {
    int slot;
    KeyCode code;
    unsigned modifiers;
};

class KeyboardHook {
public:
    ~KeyboardHook() { stop(); }

    bool start(unsigned long window)
    {
        std::unique_lock lock(m_mutex);
        m_wanted.window = window;
        ++m_generation;
        if (m_thread.joinable()) {
            wake();
            return true;
        }
        Display* display = XOpenDisplay(nullptr);
        if (!display) {
            log("HotKeys: the X display could not be opened, global hot keys are off");
            return false;
        }
        if (::pipe2(m_wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
            XCloseDisplay(display);
            log("HotKeys: no wake-up pipe, global hot keys are off");
            return false;
        }
        m_lost = false;
        XSetIOErrorExitHandler(display, onOwnDisplayLost, &m_lost);
        g_ownDisplay = display;
        if (!m_handlerInstalled) {
            g_previousHandler = XSetErrorHandler(onXError);
            g_previousIoHandler = XSetIOErrorHandler(onXIoError);
            m_handlerInstalled = true;
        }
        m_stopping = false;
        m_thread = startReportedThread([this, display] { run(display); });
        return true;
    }

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                return;
            m_stopping = true;
            wake();
        }
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // the process is ending from the hook's own thread
        else
            m_thread.join();
        std::lock_guard lock(m_mutex);
        ::close(m_wakeFds[0]);
        ::close(m_wakeFds[1]);
        m_wakeFds[0] = m_wakeFds[1] = -1;
        m_applied = m_generation;
        m_settled.notify_all();
    }

    bool setTable(const ShortCutRecord* records)
    {
        if (!records)
            return false;
        std::lock_guard lock(m_mutex);
        std::memcpy(m_wanted.records.data(), records, sizeof(ShortCutRecord) * kShortCutCount);
        m_wanted.enabled.fill(false);
        changed();
        return true;
    }

    bool enable(int slot, bool on)
    {
        if (slot < 0 || slot >= kShortCutCount)
            return false;
        std::lock_guard lock(m_mutex);
        m_wanted.enabled[std::size_t(slot)] = on;
        changed();
        return true;
    }

    bool settled(int timeoutMs)
    {
        std::unique_lock lock(m_mutex);
        if (!m_thread.joinable())
            return false;
        return m_settled.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return m_applied == m_generation; });
    }

private:
    void changed()
    {
        ++m_generation;
        if (m_thread.joinable())
            wake();
    }

    // Called with the mutex held.
    void wake()
    {
        const char byte = 1;
        if (m_wakeFds[1] >= 0)
            (void)!::write(m_wakeFds[1], &byte, 1);
    }

    void run(Display* display)
    {
        const Window root = DefaultRootWindow(display);
        Bool detectable = False;
        XkbSetDetectableAutoRepeat(display, True, &detectable);
        const Atom messageType = XInternAtom(display, kWindowMessageAtom, False);
        const unsigned numLock = numLockMask(display);
        std::vector<Grab> grabs;
        // The slots each held key reported as pressed, so its release reports the same slots
        // even when a modifier was let go first.
        std::map<KeyCode, std::vector<int>> held;
        unsigned long window = 0;

        for (;;) {
            Table table;
            std::uint64_t generation = 0;
            bool apply = false;
            {
                std::lock_guard lock(m_mutex);
                if (m_stopping)
                    break;
                if (m_applied != m_generation) {
                    table = m_wanted;
                    generation = m_generation;
                    apply = true;
                }
            }
            if (apply) {
                window = table.window;
                if (!m_lost)
                    regrab(display, root, numLock, table, grabs);
                held.clear();
                std::lock_guard lock(m_mutex);
                m_applied = generation;
                m_settled.notify_all();
            }
            while (!m_lost && XPending(display) > 0) {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == KeyPress) {
                    const KeyCode code = KeyCode(event.xkey.keycode);
                    if (held.count(code))
                        continue; // auto-repeat of a held key
                    std::vector<int>& reported = held[code];
                    const unsigned state = event.xkey.state & (ShiftMask | ControlMask | Mod1Mask);
                    for (const Grab& g : grabs)
                        if (g.code == code && g.modifiers == state)
                            reported.push_back(g.slot);
                    for (int slot : reported)
                        report(display, window, messageType, slot, true);
                } else if (event.type == KeyRelease) {
                    const KeyCode code = KeyCode(event.xkey.keycode);
                    if (!detectable && isRepeat(display, event))
                        continue;
                    auto it = held.find(code);
                    if (it == held.end())
                        continue;
                    const std::vector<int> reported = std::move(it->second);
                    held.erase(it);
                    for (int slot : reported)
                        report(display, window, messageType, slot, false);
                }
            }
            if (m_lost) {
                log("HotKeys: the X display went away, global hot keys are off");
                break;
            }
            pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {m_wakeFds[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            if (fds[1].revents & POLLIN) {
                char drain[64];
                while (::read(m_wakeFds[0], drain, sizeof drain) > 0) {
                }
            }
        }
        if (!m_lost) {
            XUngrabKey(display, AnyKey, AnyModifier, root);
            XSync(display, False);
        }
        g_ownDisplay = nullptr;
        XCloseDisplay(display);
    }

    // Without detectable auto-repeat a held key sends release and press pairs with one time stamp.
    static bool isRepeat(Display* display, const XEvent& release)
    {
        if (XEventsQueued(display, QueuedAfterReading) == 0)
            return false;
        XEvent next;
        XPeekEvent(display, &next);
        if (next.type == KeyPress && next.xkey.keycode == release.xkey.keycode && next.xkey.time == release.xkey.time) {
            XNextEvent(display, &next);
            return true;
        }
        return false;
    }

    static unsigned numLockMask(Display* display)
    {
        unsigned mask = 0;
        const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
        if (XModifierKeymap* map = XGetModifierMapping(display)) {
            for (int m = 0; m < 8; ++m)
                for (int k = 0; k < map->max_keypermod; ++k)
                    if (numLock != 0 && map->modifiermap[m * map->max_keypermod + k] == numLock)
                        mask = 1u << m;
            XFreeModifiermap(map);
        }
        return mask ? mask : Mod2Mask;
    }

    static void regrab(Display* display, Window root, unsigned numLock, const Table& table, std::vector<Grab>& grabs)
    {
        for (const Grab& g : grabs)
            for (unsigned lock : {0u, unsigned(LockMask), numLock, unsigned(LockMask) | numLock})
                XUngrabKey(display, g.code, g.modifiers | lock, root);
        grabs.clear();
        for (int slot = 0; slot < kShortCutCount; ++slot) {
            const ShortCutRecord& r = table.records[std::size_t(slot)];
            if (!table.enabled[std::size_t(slot)])
                continue;
            // A record without a key (a modifier alone, or an empty row) matches nothing.
            const unsigned keysym = keysymFromVirtualKey(int(r.key));
            const KeyCode code = keysym ? XKeysymToKeycode(display, keysym) : 0;
            if (code == 0)
                continue;
            unsigned modifiers = 0;
            if (r.modifiers & ShortCutShift)
                modifiers |= ShiftMask;
            if (r.modifiers & ShortCutCtrl)
                modifiers |= ControlMask;
            if (r.modifiers & ShortCutAlt)
                modifiers |= Mod1Mask;
            const int errorsBefore = g_ownErrors.load();
            for (unsigned lock : {0u, unsigned(LockMask), numLock, unsigned(LockMask) | numLock})
                XGrabKey(display, code, modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
            XSync(display, False);
            if (g_ownErrors.load() != errorsBefore) {
                const std::string name(r.name, strnlen(r.name, sizeof r.name));
                log("HotKeys: the shortcut of slot " + std::to_string(slot) + " (" + name +
                    ") is held by another program");
            }
            grabs.push_back({slot, code, modifiers});
        }
        XSync(display, False);
    }

    static void report(Display* display, unsigned long window, Atom type, int slot, bool pressed)
    {
        if (window == 0)
            return;
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(regmsg::MsgUserHookKey);
        event.xclient.data.l[1] = slot;
        event.xclient.data.l[2] = pressed ? 1 : 0;
        XSendEvent(display, window, False, NoEventMask, &event);
        XSync(display, False);
    }

    std::mutex m_mutex;
    std::condition_variable m_settled;
    std::thread m_thread;
    int m_wakeFds[2] = {-1, -1};
    bool m_stopping = false;
    std::atomic<bool> m_lost {false};
    bool m_handlerInstalled = false;
    Table m_wanted;
    std::uint64_t m_generation = 0;
    std::uint64_t m_applied = 0;
};

KeyboardHook& keyboardHook()
{
    static KeyboardHook hook;
    return hook;
}

} // namespace

extern "C" {

int InstallMyHook(unsigned long window, int /*flags*/)
{
    return keyboardHook().start(window) ? 1 : 0;
}

int SetAllShortCut(const ShortCutRecord* records)
{
    return keyboardHook().setTable(records) ? 1 : 0;
}

int ShortCutEnable(int slot, int enable)
{
    return keyboardHook().enable(slot, enable != 0) ? 1 : 0;
}

void UninstallMyHook()
{
    keyboardHook().stop();
}
}

bool hotKeyLibrarySettled(int timeoutMs)
{
    return keyboardHook().settled(timeoutMs);
}
