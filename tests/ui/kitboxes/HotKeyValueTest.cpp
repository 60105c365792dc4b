#include "ui/kit/HotKeyValue.h"

#include "core/settings/HotKeyEntry.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

constexpr int kF9 = 0x78;

struct TextCase {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
};

TEST(HotKeyTextTest, ModifierWordsInFixedOrderThenKeyName)
{
    const TextCase cases[] = {
        {kF9, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+F9"},
        {kF9, Qt::AltModifier | Qt::ShiftModifier | Qt::ControlModifier, "Shift+Ctrl+Alt+F9"},
        {VkPrior, Qt::ShiftModifier, "Shift+PgUp"},
        {VkControl, Qt::ControlModifier, ""},
        {VkShift, Qt::ShiftModifier | Qt::AltModifier, ""},
        {VkMenu, {}, ""},
        {0xA2, Qt::ControlModifier, ""}, // the left Ctrl key is named Ctrl too
        {VkNone, Qt::AltModifier, "Alt+"},
        {0, {}, "Unknown"},
        {0xFF, Qt::ShiftModifier, "Shift+Unknown"},
        {'S', Qt::ControlModifier, "Ctrl+S"},
        {0x6B, {}, "Num +"},
        {0x63, Qt::AltModifier, "Alt+Num 3"},
        // Flags other than the three are not words.
        {VkHome, Qt::KeypadModifier | Qt::MetaModifier, "Home"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(hotKeyText(c.key, c.modifiers).toStdString(), c.text) << "key " << c.key;
}

TEST(HotKeyTextTest, FixedNamesOfTheNavigationAndKeypadKeys)
{
    const std::pair<int, const char*> names[] = {
        {33, "PgUp"},  {34, "PgDn"},   {35, "End"},   {36, "Home"},  {37, "Left"},
        {38, "Up"},    {39, "Right"},  {40, "Down"},  {45, "Ins"},   {46, "Del"},
        {106, "Num *"}, {107, "Num +"}, {108, "Num Separator"}, {109, "Num -"},
        {110, "Num Decimal"}, {111, "Num /"}, {144, "Num Lock"}, {-1, ""},
    };
    for (auto [key, name] : names)
        EXPECT_EQ(keyName(key).toStdString(), name) << "key " << key;
}

TEST(HotKeyValueTest, ToStringIgnoresTheDefaultAndSettingsRowCopiesAllFour)
{
    HotKeyValue value(VkHome, Qt::ControlModifier, kF9, Qt::AltModifier);
    EXPECT_EQ(value.toString(), "Ctrl+Home");
    value.setDefaultKey(VkEnd);
    value.setDefaultModifiers(Qt::ShiftModifier);
    EXPECT_EQ(value.toString(), "Ctrl+Home");

    settings::HotKeyEntry entry;
    entry.key = 'R';
    entry.modifiers = 0x02000000 | 0x08000000;
    entry.defaultKey = kF9;
    entry.defaultModifiers = 0x04000000;
    HotKeyValue loaded;
    loaded.fromSetting(entry);
    EXPECT_EQ(loaded, HotKeyValue('R', Qt::ShiftModifier | Qt::AltModifier, kF9, Qt::ControlModifier));
    EXPECT_EQ(loaded.toString(), "Shift+Alt+R");
}

// Each key's virtual code, X keysym and Qt key lead to one another.
struct MapCase {
    int vk;
    unsigned keysym;
    int qtKey;
    bool keypad;
};

TEST(VirtualKeyTableTest, VirtualKeysKeysymsAndQtKeysMapBothWays)
{
    const MapCase cases[] = {
        {VkHome, XK_Home, Qt::Key_Home, false},
        {VkPrior, XK_Prior, Qt::Key_PageUp, false},
        {VkDelete, XK_Delete, Qt::Key_Delete, false},
        {kF9, XK_F9, Qt::Key_F9, false},
        {'A', XK_a, Qt::Key_A, false},
        {'7', XK_7, Qt::Key_7, false},
        {0x67, XK_KP_7, Qt::Key_7, true},
        {0x6A, XK_KP_Multiply, Qt::Key_Asterisk, true},
        {0x6D, XK_KP_Subtract, Qt::Key_Minus, true},
        {0xBD, XK_minus, Qt::Key_Minus, false},
        {VkControl, XK_Control_L, Qt::Key_Control, false},
        {0x20, XK_space, Qt::Key_Space, false},
        {0xDC, XK_backslash, Qt::Key_Backslash, false},
    };
    for (const MapCase& c : cases) {
        EXPECT_EQ(keysymFromVirtualKey(c.vk), c.keysym) << "vk " << c.vk;
        EXPECT_EQ(virtualKeyFromKeysym(c.keysym), c.vk) << "keysym " << c.keysym;
        EXPECT_EQ(qtKeyFromVirtualKey(c.vk), c.qtKey) << "vk " << c.vk;
        EXPECT_EQ(virtualKeyFromQtKey(c.qtKey, c.keypad ? Qt::KeypadModifier : Qt::NoModifier), c.vk)
            << "qt key " << c.qtKey;
    }
}

TEST(VirtualKeyTableTest, OtherSpellingsOfAKeyLeadToItsVirtualKey)
{
    // The shifted letter, the right-hand modifier, a shifted digit, the keypad with Num Lock off.
    EXPECT_EQ(virtualKeyFromKeysym(XK_Q), 'Q');
    EXPECT_EQ(virtualKeyFromKeysym(XK_Shift_R), VkShift);
    EXPECT_EQ(virtualKeyFromKeysym(XK_exclam), '1');
    EXPECT_EQ(virtualKeyFromKeysym(XK_KP_Home), VkHome);
    EXPECT_EQ(virtualKeyFromQtKey(Qt::Key_Exclam, Qt::ShiftModifier), '1');
    EXPECT_EQ(virtualKeyFromQtKey(Qt::Key_Enter, Qt::KeypadModifier), 0x0D);
    // A keypad key with no keypad row of its own is the main key.
    EXPECT_EQ(virtualKeyFromQtKey(Qt::Key_Home, Qt::KeypadModifier), VkHome);
    EXPECT_EQ(virtualKeyFromQtKey(Qt::Key_Left, Qt::NoModifier), VkLeft);
}

TEST(VirtualKeyTableTest, KeysOutsideTheTableMapToNothing)
{
    EXPECT_EQ(keysymFromVirtualKey(0xFF), 0u);
    EXPECT_EQ(keysymFromVirtualKey(VkNone), 0u);
    EXPECT_EQ(qtKeyFromVirtualKey(0), 0);
    EXPECT_EQ(virtualKeyFromKeysym(XK_Hyper_L), VkNone);
    EXPECT_EQ(virtualKeyFromQtKey(Qt::Key_unknown, {}), VkNone);
}

} // namespace
