#pragma once
// How far the global hot keys reach on this desktop. The keyboard grab is an X11 one: on an X11
// session it takes its keys whichever window has the focus; through a Wayland desktop's Xwayland
// it sees keys only while an X window of the studio has the focus. A desktop portal with the
// GlobalShortcuts interface binds them for the whole desktop (GlobalShortcutsPortal.h); without
// one, or when it refuses them, the user is told how the keys behave.
#include <QString>

enum class HotKeyReach {
    Everywhere,          // an X11 session: the keyboard grab
    ThroughPortal,       // a Wayland desktop whose portal offers GlobalShortcuts: bound there
    WhileStudioHasFocus, // a Wayland desktop whose portal offers none (or no portal at all), or
                         // refused to bind them
};

// Asks the session bus's desktop portal (on a Wayland session only); no answer within two
// seconds counts as none.
HotKeyReach askHotKeyReach();
// The answer of the first call, kept for the rest of the run (or until the portal refuses).
HotKeyReach hotKeyReach();
// The portal refused to bind the keys: from now on they reach only while a studio window has
// focus.
void hotKeysRefusedByPortal();

// The short line that tells the user (translated); empty when the keys reach everywhere.
QString hotKeyReachNotice(HotKeyReach reach);
