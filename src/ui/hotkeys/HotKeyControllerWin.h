#pragma once
// The global hot-key window: a hidden native window that the keyboard-grab library reports to.
// It hands the library the 19 shortcuts and turns each reported slot into the handler that the
// interested controller (the main panel's or the control bar's) installed for it. In-game
// shortcuts arrive here too, replayed as a press of the matching slot. Where the desktop binds
// shortcuts for its whole session (a Wayland desktop whose portal offers GlobalShortcuts), the
// same shortcuts are bound there too, and what the desktop reports reaches the same handlers;
// while the desktop holds them the keyboard grab leaves them alone, and where it refuses them the
// grab keeps them (the user is told that they then work only while a studio window has focus).
#include "core/settings/HotKeyEntry.h"
#include "ui/hotkeys/HotKeyLibrary.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CommandTarget;
class GlobalShortcutsPortal;
struct DesktopShortcut;

// One window message as it reaches a studio window.
struct HotKeyMessage {
    unsigned long window = 0; // the window it was sent to
    unsigned message = 0;     // a registered message number (platform/regmsg/RegisteredMessages.h)
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};

class HotKeyControllerWin : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void(CommandTarget* target)>;
    static constexpr int kEntryCount = 16;

    // The keyboard-grab library as the window calls it; tests put recorders in its place.
    struct Seams {
        std::function<int(unsigned long window, int flags)> installHook = InstallMyHook;
        std::function<int(const ShortCutRecord* records)> setAllShortCuts = SetAllShortCut;
        std::function<int(int slot, int enable)> enableShortCut = ShortCutEnable;
        std::function<void()> uninstallHook = UninstallMyHook;
        // Whether the shortcuts are bound on the desktop too (asked at each setShortCuts);
        // empty: never.
        std::function<bool()> bindOnDesktop = defaultBindOnDesktop;
    };

    HotKeyControllerWin();
    explicit HotKeyControllerWin(Seams seams);
    ~HotKeyControllerWin() override;

    // The native window the library reports to (and the game-capture controller sends to).
    unsigned long windowId() const { return m_window; }

    // Stores target and both functions in entry index (0..15); either function may be empty.
    bool setHandler(int index, CommandTarget* target, Handler onPressed, Handler onReleased);
    // Empties entry index. Controllers clear an entry before they set it again.
    bool clearHandler(int index);
    // Hands the first 19 entries (slot order) to the library: installs the hook on this window,
    // replaces the whole table (missing rows stay zero) and enables every slot, unless the
    // desktop holds the same shortcuts already. Binds them on the desktop where it binds them.
    void setShortCuts(const std::vector<settings::HotKeyEntry>& entries);

    // One window message; a WM_USER_HOOK_KEY_MSG for this window runs its handler. Never consumes
    // the message: always returns false.
    bool winEvent(const HotKeyMessage& message, long* result);
    // A shortcut pressed inside a hooked game: a press of slot, as a WM_USER_HOOK_KEY_MSG sent
    // to this window.
    void replayGamePress(int slot);
    // The hot-key window whose native window is window, when this program made it.
    static HotKeyControllerWin* fromWindow(unsigned long window);

    // The 19 records that setShortCuts builds from entries.
    static std::array<ShortCutRecord, kShortCutCount> shortCutRecords(const std::vector<settings::HotKeyEntry>& entries);
    // The shortcuts bound on the desktop for those records: each slot that leads to a handler and
    // has a key, under the slot's own id, with its key as the preferred trigger where the key has
    // a name on the desktop.
    static std::vector<DesktopShortcut> desktopShortcuts(const std::array<ShortCutRecord, kShortCutCount>& records);
    // Binds on the desktop when the session's hot keys reach through its portal (HotKeyReach.h).
    static bool defaultBindOnDesktop();

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void enableGrab(bool enable);
    void onDesktopSettled(bool bound, const QString& reason);

    struct Entry {
        Handler onPressed;
        CommandTarget* target = nullptr;
        Handler onReleased;
    };
    Seams m_seams;
    std::array<Entry, kEntryCount> m_entries;
    unsigned long m_window = 0;
    unsigned long m_messageAtom = 0;
    bool m_hookInstalled = false; // the library grabs keys for this window until it goes
    std::unique_ptr<GlobalShortcutsPortal> m_desktop; // made at the first binding on the desktop
};
