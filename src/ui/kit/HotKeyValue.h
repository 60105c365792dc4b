#pragma once
// One keyboard shortcut as the studio uses it: a Windows virtual-key code (the form the settings
// keep) with Shift/Ctrl/Alt flags, and the default the hot-key editor restores. The virtual-key
// table here is the one place that maps those codes to X keysyms, Qt keys and display names.
#include <QString>
#include <QtCore/qnamespace.h>

namespace settings {
struct HotKeyEntry;
}

// Windows virtual-key codes with a fixed meaning in the studio's code.
enum VirtualKey : int {
    VkNone = -1,
    VkShift = 0x10,
    VkControl = 0x11,
    VkMenu = 0x12, // Alt
    VkPrior = 0x21,
    VkNext = 0x22,
    VkEnd = 0x23,
    VkHome = 0x24,
    VkLeft = 0x25,
    VkUp = 0x26,
    VkRight = 0x27,
    VkDown = 0x28,
    VkInsert = 0x2D,
    VkDelete = 0x2E,
    VkF1 = 0x70,
};

class HotKeyValue {
public:
    HotKeyValue() = default;
    HotKeyValue(int key, Qt::KeyboardModifiers modifiers, int defaultKey, Qt::KeyboardModifiers defaultModifiers);

    int key() const { return m_key; }
    void setKey(int key) { m_key = key; }
    Qt::KeyboardModifiers modifiers() const { return m_modifiers; }
    void setModifiers(Qt::KeyboardModifiers modifiers) { m_modifiers = modifiers; }
    int defaultKey() const { return m_defaultKey; }
    void setDefaultKey(int key) { m_defaultKey = key; }
    Qt::KeyboardModifiers defaultModifiers() const { return m_defaultModifiers; }
    void setDefaultModifiers(Qt::KeyboardModifiers modifiers) { m_defaultModifiers = modifiers; }

    void fromSetting(const settings::HotKeyEntry& entry);
    // The shortcut's display text; the default plays no part.
    QString toString() const;

    bool operator==(const HotKeyValue&) const = default;

private:
    int m_key = 0;
    Qt::KeyboardModifiers m_modifiers;
    int m_defaultKey = 0;
    Qt::KeyboardModifiers m_defaultModifiers;
};

// "Shift+", "Ctrl+", "Alt+" (in that order, for the flags set) and the key's name; empty when the
// key is itself Shift, Ctrl or Alt.
QString hotKeyText(int key, Qt::KeyboardModifiers modifiers);
// The display name of one virtual key: "" for -1, "Unknown" for a code the table lacks.
QString keyName(int key);

// Conversions through the virtual-key table; 0 (or VkNone for a virtual key) where none exists.
unsigned keysymFromVirtualKey(int key);
int virtualKeyFromKeysym(unsigned keysym);
int qtKeyFromVirtualKey(int key);
// A key of the numeric keypad carries Qt::KeypadModifier; it picks the keypad's virtual key.
int virtualKeyFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers);
