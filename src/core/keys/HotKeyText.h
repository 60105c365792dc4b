#pragma once
// Display text of a keyboard shortcut stored as a virtual-key code with Qt modifier flags.
#include <QString>

namespace keys {

constexpr unsigned kShiftFlag = 0x2000000; // Qt::ShiftModifier
constexpr unsigned kCtrlFlag = 0x4000000;  // Qt::ControlModifier
constexpr unsigned kAltFlag = 0x8000000;   // Qt::AltModifier

// The display name of one virtual key: fixed names for the navigation and keypad keys, the
// keyboard's own names for the rest, "Unknown" for a code without one, "" for -1.
QString keyName(int virtualKey);

} // namespace keys

// "Shift+", "Ctrl+", "Alt+" (in this order, for the flags set) and the key's name; empty when
// the key itself is a modifier key.
QString hotKeyText(int virtualKey, unsigned modifiers);
