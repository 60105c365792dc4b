#include "ui/kit/HotKeyValue.h"

#include "core/settings/HotKeyEntry.h"

#include <X11/keysym.h>

#include <string>
#include <vector>

namespace {

// One row of the virtual-key table. A row with a name is the key's own row (the one a virtual
// key finds); a row without one is an alias that only leads from a keysym or Qt key back to the
// virtual key (the right-hand modifier, a shifted symbol, a keypad key with Num Lock off).
struct KeyRow {
    int vk;
    unsigned keysym;
    int qtKey;
    bool keypad;
    const char* name;
};

// Names are those of the US layout as the settings dialog has always shown them.
std::vector<KeyRow> buildTable()
{
    std::vector<KeyRow> rows = {
        {0x08, XK_BackSpace, Qt::Key_Backspace, false, "Backspace"},
        {0x09, XK_Tab, Qt::Key_Tab, false, "Tab"},
        {0x0D, XK_Return, Qt::Key_Return, false, "Enter"},
        {VkShift, XK_Shift_L, Qt::Key_Shift, false, "Shift"},
        {VkControl, XK_Control_L, Qt::Key_Control, false, "Ctrl"},
        {VkMenu, XK_Alt_L, Qt::Key_Alt, false, "Alt"},
        {0x13, XK_Pause, Qt::Key_Pause, false, "Pause"},
        {0x14, XK_Caps_Lock, Qt::Key_CapsLock, false, "Caps Lock"},
        {0x1B, XK_Escape, Qt::Key_Escape, false, "Esc"},
        {0x20, XK_space, Qt::Key_Space, false, "Space"},
        {VkPrior, XK_Prior, Qt::Key_PageUp, false, "PgUp"},
        {VkNext, XK_Next, Qt::Key_PageDown, false, "PgDn"},
        {VkEnd, XK_End, Qt::Key_End, false, "End"},
        {VkHome, XK_Home, Qt::Key_Home, false, "Home"},
        {VkLeft, XK_Left, Qt::Key_Left, false, "Left"},
        {VkUp, XK_Up, Qt::Key_Up, false, "Up"},
        {VkRight, XK_Right, Qt::Key_Right, false, "Right"},
        {VkDown, XK_Down, Qt::Key_Down, false, "Down"},
        {0x2C, XK_Print, Qt::Key_Print, false, "Prnt Scrn"},
        {VkInsert, XK_Insert, Qt::Key_Insert, false, "Ins"},
        {VkDelete, XK_Delete, Qt::Key_Delete, false, "Del"},
        {0x6A, XK_KP_Multiply, Qt::Key_Asterisk, true, "Num *"},
        {0x6B, XK_KP_Add, Qt::Key_Plus, true, "Num +"},
        {0x6C, XK_KP_Separator, Qt::Key_Comma, true, "Num Separator"},
        {0x6D, XK_KP_Subtract, Qt::Key_Minus, true, "Num -"},
        {0x6E, XK_KP_Decimal, Qt::Key_Period, true, "Num Decimal"},
        {0x6F, XK_KP_Divide, Qt::Key_Slash, true, "Num /"},
        {0x90, XK_Num_Lock, Qt::Key_NumLock, false, "Num Lock"},
        {0x91, XK_Scroll_Lock, Qt::Key_ScrollLock, false, "Scroll Lock"},
        {0xBA, XK_semicolon, Qt::Key_Semicolon, false, ";"},
        {0xBB, XK_equal, Qt::Key_Equal, false, "="},
        {0xBC, XK_comma, Qt::Key_Comma, false, ","},
        {0xBD, XK_minus, Qt::Key_Minus, false, "-"},
        {0xBE, XK_period, Qt::Key_Period, false, "."},
        {0xBF, XK_slash, Qt::Key_Slash, false, "/"},
        {0xC0, XK_grave, Qt::Key_QuoteLeft, false, "`"},
        {0xDB, XK_bracketleft, Qt::Key_BracketLeft, false, "["},
        {0xDC, XK_backslash, Qt::Key_Backslash, false, "\\"},
        {0xDD, XK_bracketright, Qt::Key_BracketRight, false, "]"},
        {0xDE, XK_apostrophe, Qt::Key_Apostrophe, false, "'"},
    };
    // Digits and letters: the virtual key is the character; X names the unshifted letter.
    static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    static const char* const kKeypad[] = {"Num 0", "Num 1", "Num 2", "Num 3", "Num 4",
                                          "Num 5", "Num 6", "Num 7", "Num 8", "Num 9"};
    for (int i = 0; i < 10; ++i) {
        rows.push_back({'0' + i, unsigned(XK_0 + i), Qt::Key_0 + i, false, kDigits[i]});
        rows.push_back({0x60 + i, unsigned(XK_KP_0 + i), Qt::Key_0 + i, true, kKeypad[i]});
    }
    static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                           "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    for (int i = 0; i < 26; ++i)
        rows.push_back({'A' + i, unsigned(XK_a + i), Qt::Key_A + i, false, kLetters[i]});
    static const char* const kFunction[] = {"F1",  "F2",  "F3",  "F4",  "F5",  "F6",  "F7",  "F8",
                                            "F9",  "F10", "F11", "F12", "F13", "F14", "F15", "F16",
                                            "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24"};
    for (int i = 0; i < 24; ++i)
        rows.push_back({VkF1 + i, unsigned(XK_F1 + i), Qt::Key_F1 + i, false, kFunction[i]});

    // Aliases, searched only from a keysym or Qt key.
    for (int i = 0; i < 26; ++i)
        rows.push_back({'A' + i, unsigned(XK_A + i), Qt::Key_A + i, false, nullptr});
    const std::vector<KeyRow> aliases = {
        {VkShift, XK_Shift_R, Qt::Key_Shift, false, nullptr},
        {VkControl, XK_Control_R, Qt::Key_Control, false, nullptr},
        {VkMenu, XK_Alt_R, Qt::Key_Alt, false, nullptr},
        {VkMenu, XK_Meta_L, Qt::Key_Meta, false, nullptr},
        {0x09, XK_ISO_Left_Tab, Qt::Key_Backtab, false, nullptr},
        {0x0D, XK_KP_Enter, Qt::Key_Enter, true, nullptr},
        // The keypad with Num Lock off.
        {VkHome, XK_KP_Home, Qt::Key_Home, true, nullptr},
        {VkEnd, XK_KP_End, Qt::Key_End, true, nullptr},
        {VkPrior, XK_KP_Prior, Qt::Key_PageUp, true, nullptr},
        {VkNext, XK_KP_Next, Qt::Key_PageDown, true, nullptr},
        {VkLeft, XK_KP_Left, Qt::Key_Left, true, nullptr},
        {VkUp, XK_KP_Up, Qt::Key_Up, true, nullptr},
        {VkRight, XK_KP_Right, Qt::Key_Right, true, nullptr},
        {VkDown, XK_KP_Down, Qt::Key_Down, true, nullptr},
        {VkInsert, XK_KP_Insert, Qt::Key_Insert, true, nullptr},
        {VkDelete, XK_KP_Delete, Qt::Key_Delete, true, nullptr},
        // The shifted symbols of the US layout lead to their key.
        {'1', XK_exclam, Qt::Key_Exclam, false, nullptr},
        {'2', XK_at, Qt::Key_At, false, nullptr},
        {'3', XK_numbersign, Qt::Key_NumberSign, false, nullptr},
        {'4', XK_dollar, Qt::Key_Dollar, false, nullptr},
        {'5', XK_percent, Qt::Key_Percent, false, nullptr},
        {'6', XK_asciicircum, Qt::Key_AsciiCircum, false, nullptr},
        {'7', XK_ampersand, Qt::Key_Ampersand, false, nullptr},
        {'8', XK_asterisk, Qt::Key_Asterisk, false, nullptr},
        {'9', XK_parenleft, Qt::Key_ParenLeft, false, nullptr},
        {'0', XK_parenright, Qt::Key_ParenRight, false, nullptr},
        {0xBA, XK_colon, Qt::Key_Colon, false, nullptr},
        {0xBB, XK_plus, Qt::Key_Plus, false, nullptr},
        {0xBC, XK_less, Qt::Key_Less, false, nullptr},
        {0xBD, XK_underscore, Qt::Key_Underscore, false, nullptr},
        {0xBE, XK_greater, Qt::Key_Greater, false, nullptr},
        {0xBF, XK_question, Qt::Key_Question, false, nullptr},
        {0xC0, XK_asciitilde, Qt::Key_AsciiTilde, false, nullptr},
        {0xDB, XK_braceleft, Qt::Key_BraceLeft, false, nullptr},
        {0xDC, XK_bar, Qt::Key_Bar, false, nullptr},
        {0xDD, XK_braceright, Qt::Key_BraceRight, false, nullptr},
        {0xDE, XK_quotedbl, Qt::Key_QuoteDbl, false, nullptr},
    };
    rows.insert(rows.end(), aliases.begin(), aliases.end());
    // The left and right modifier keys come last: a keysym or Qt key finds the plain modifier.
    const std::vector<KeyRow> sided = {
        {0xA0, XK_Shift_L, Qt::Key_Shift, false, "Shift"},
        {0xA1, XK_Shift_R, Qt::Key_Shift, false, "Right Shift"},
        {0xA2, XK_Control_L, Qt::Key_Control, false, "Ctrl"},
        {0xA3, XK_Control_R, Qt::Key_Control, false, "Ctrl"},
        {0xA4, XK_Alt_L, Qt::Key_Alt, false, "Alt"},
        {0xA5, XK_Alt_R, Qt::Key_Alt, false, "Alt"},
    };
    rows.insert(rows.end(), sided.begin(), sided.end());
    return rows;
}

const std::vector<KeyRow>& table()
{
    static const std::vector<KeyRow> rows = buildTable();
    return rows;
}

const KeyRow* rowOfVirtualKey(int key)
{
    for (const KeyRow& row : table()) {
        if (row.name && row.vk == key)
            return &row;
    }
    return nullptr;
}

} // namespace

HotKeyValue::HotKeyValue(int key, Qt::KeyboardModifiers modifiers, int defaultKey,
                         Qt::KeyboardModifiers defaultModifiers)
    : m_key(key), m_modifiers(modifiers), m_defaultKey(defaultKey), m_defaultModifiers(defaultModifiers)
{
}

void HotKeyValue::fromSetting(const settings::HotKeyEntry& entry)
{
    m_key = entry.key;
    m_modifiers = Qt::KeyboardModifiers::fromInt(int(entry.modifiers));
    m_defaultKey = entry.defaultKey;
    m_defaultModifiers = Qt::KeyboardModifiers::fromInt(int(entry.defaultModifiers));
}

QString HotKeyValue::toString() const
{
    // Key 0 was never set (an empty setting): no shortcut, like a disabled one.
    if (m_key == 0)
        return QString();
    return hotKeyText(m_key, m_modifiers);
}

QString hotKeyText(int key, Qt::KeyboardModifiers modifiers)
{
    QString text;
    if (modifiers & Qt::ShiftModifier)
        text += QStringLiteral("Shift+");
    if (modifiers & Qt::ControlModifier)
        text += QStringLiteral("Ctrl+");
    if (modifiers & Qt::AltModifier)
        text += QStringLiteral("Alt+");
    const QString name = keyName(key);
    if (name == QLatin1String("Shift") || name == QLatin1String("Ctrl") || name == QLatin1String("Alt"))
        return QString();
    return text + name;
}

QString keyName(int key)
{
    if (key == VkNone)
        return QString();
    const KeyRow* row = rowOfVirtualKey(key);
    return row ? QString::fromLatin1(row->name) : QStringLiteral("Unknown");
}

unsigned keysymFromVirtualKey(int key)
{
    const KeyRow* row = rowOfVirtualKey(key);
    return row ? row->keysym : 0;
}

int virtualKeyFromKeysym(unsigned keysym)
{
    for (const KeyRow& row : table()) {
        if (row.keysym == keysym)
            return row.vk;
    }
    return VkNone;
}

int qtKeyFromVirtualKey(int key)
{
    const KeyRow* row = rowOfVirtualKey(key);
    return row ? row->qtKey : 0;
}

int virtualKeyFromQtKey(int qtKey, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers.testFlag(Qt::KeypadModifier);
    // A keypad key the table has no keypad row for is the main key of the same meaning.
    const KeyRow* plain = nullptr;
    for (const KeyRow& row : table()) {
        if (row.qtKey != qtKey)
            continue;
        if (row.keypad == keypad)
            return row.vk;
        if (!plain)
            plain = &row;
    }
    return plain ? plain->vk : VkNone;
}
