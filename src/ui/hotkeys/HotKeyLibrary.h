#pragma once
// The global keyboard-grab library. The studio hands it a window, a table of 19 shortcuts and
// which of them are enabled; it watches the keyboard of the whole X display (whatever window has
// the focus) and reports each press and each release of a shortcut to that window as the window
// message WM_USER_HOOK_KEY_MSG: wParam the slot, lParam 1 on press and 0 on release.
//
// Over X11 each enabled shortcut is a passive grab (XGrabKey) on the root window, in every
// combination of Caps Lock and Num Lock, taken on the library's own display connection and
// thread. Keyboard auto-repeat is made detectable, so a held key reports one press and one
// release. The report is a ClientMessage of type kWindowMessageAtom sent to the window, carrying
// the message number, wParam and lParam in its first three longs.
#include <cstddef>
#include <cstdint>

// One shortcut as the library takes it: 116 bytes, 19 of them contiguous in slot order.
struct ShortCutRecord {
    char name[100];
    std::uint32_t modifiers; // ShortCutAlt | ShortCutCtrl | ShortCutShift
    std::uint32_t key;       // Windows virtual-key code
    std::uint8_t reserved[8];
};
static_assert(sizeof(ShortCutRecord) == 116);
static_assert(offsetof(ShortCutRecord, name) == 0);
static_assert(offsetof(ShortCutRecord, modifiers) == 100);
static_assert(offsetof(ShortCutRecord, key) == 104);
static_assert(offsetof(ShortCutRecord, reserved) == 108);

enum ShortCutModifier : std::uint32_t {
    ShortCutAlt = 1,
    ShortCutCtrl = 2,
    ShortCutShift = 4,
};

inline constexpr int kShortCutCount = 19;

// The type of the ClientMessage that carries a window message to a studio window.
inline constexpr const char* kWindowMessageAtom = "_STREVIX_WINDOW_MESSAGE";

extern "C" {
// Starts watching the keyboard (once) and sets the window that gets the reports; flags is
// reserved and must be 0. Returns 1 when the keyboard is watched, 0 when the display could not
// be opened.
int InstallMyHook(unsigned long window, int flags);
// Replaces the whole table with kShortCutCount records; every slot starts disabled. Returns 1,
// or 0 for a null table.
int SetAllShortCut(const ShortCutRecord* records);
// Enables (1) or disables (0) one slot. Returns 1, or 0 for a slot outside the table.
int ShortCutEnable(int slot, int enable);
// Stops watching and lets every grab go (the program's end, and tests).
void UninstallMyHook();
}

// Waits until every change made so far has reached the X server (a grab taken or let go); for
// tests, which press keys right after a change. Returns false when nothing is watched or the
// wait passed timeoutMs.
bool hotKeyLibrarySettled(int timeoutMs);
