// Edit fields: the numeric key filter, backgrounds, and the hot-key editor.
#include "KitTestSupport.h"
#include "core/settings/HotKeyEntry.h"
#include "ui/kit/Edit.h"
#include "ui/kit/HotKeyValue.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

struct FilterCase {
    const char* name;
    bool decimal, minus, rejectZero;
    const char* before;
    int cursor;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* typed;
    const char* after;
};

TEST(EditTest, TheNumericFilterTakesOnlyWhatLeavesANumber)
{
    const FilterCase cases[] = {
        {"digit", false, false, false, "12", 2, Qt::Key_3, Qt::NoModifier, "3", "123"},
        {"letter after digits", false, false, false, "12", 2, Qt::Key_A, Qt::NoModifier, "a", "12"},
        {"ctrl+v is a letter code", false, false, false, "12", 2, Qt::Key_V, Qt::ControlModifier, "\x16", "12"},
        {"ctrl+a is a letter code", false, false, false, "12", 0, Qt::Key_A, Qt::ControlModifier, "\x01", "12"},
        {"backspace always works", false, false, false, "12", 2, Qt::Key_Backspace, Qt::NoModifier, "\b", "1"},
        {"delete always works", false, false, false, "12", 0, Qt::Key_Delete, Qt::NoModifier, "", "2"},
        {"minus needs the flag", false, false, false, "12", 0, Qt::Key_Minus, Qt::NoModifier, "-", "12"},
        {"minus at the start", false, true, false, "12", 0, Qt::Key_Minus, Qt::NoModifier, "-", "-12"},
        {"minus only at position 0", false, true, false, "12", 1, Qt::Key_Minus, Qt::NoModifier, "-", "12"},
        {"one minus", false, true, false, "-12", 0, Qt::Key_Minus, Qt::NoModifier, "-", "-12"},
        {"zero refused", false, false, true, "1", 1, Qt::Key_0, Qt::NoModifier, "0", "1"},
        {"point after a digit", true, false, false, "3", 1, Qt::Key_Period, Qt::NoModifier, ".", "3."},
        {"second point", true, false, false, "3.5", 3, Qt::Key_Period, Qt::NoModifier, ".", "3.5"},
        {"point in an empty field", true, false, false, "", 0, Qt::Key_Period, Qt::NoModifier, ".", ""},
        {"decimal digit", true, false, false, "3.", 2, Qt::Key_5, Qt::NoModifier, "5", "3.5"},
    };
    for (const FilterCase& c : cases) {
        Edit edit(nullptr);
        edit.setNumeric(true);
        edit.setDecimal(c.decimal);
        edit.setAllowMinus(c.minus);
        edit.setRejectZero(c.rejectZero);
        edit.setText(c.before);
        edit.setCursorPosition(c.cursor);
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.typed));
        QApplication::sendEvent(&edit, &press);
        EXPECT_EQ(edit.text(), QString(c.after)) << c.name;
    }
}

TEST(EditTest, ReturnTabAndCursorKeysPassTheFilterToTheCallback)
{
    Edit edit(nullptr);
    edit.setNumeric(true);
    CountingHandler keys;
    edit.setKeyPressHandler(&keys);
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Tab, Qt::Key_Left, Qt::Key_Home})
        QTest::keyClick(&edit, key);
    QTest::keyClick(&edit, Qt::Key_Q);
    EXPECT_EQ(keys.calls, 4);
}

TEST(EditTest, AKeyPressCallbackThatAcceptsTheKeySwallowsIt)
{
    Edit edit(nullptr);
    QKeyEvent* current = nullptr;
    CountingHandler swallow([&] { current->accept(); });
    edit.setKeyPressHandler(&swallow);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    current = &press;
    QApplication::sendEvent(&edit, &press);
    EXPECT_EQ(edit.text(), "");
    EXPECT_EQ(swallow.calls, 1);
}

TEST(EditTest, ADisabledFieldTakesItsDisabledBackgroundAndSize)
{
    Edit edit(nullptr);
    edit.setGeometry(5, 5, 10, 10);
    edit.setBackgroundImages(solid(120, 20, qRgb(1, 1, 1)), solid(100, 18, qRgb(2, 2, 2)));
    EXPECT_EQ(edit.geometry(), QRect(5, 5, 120, 20));
    edit.setEnabled(false);
    EXPECT_EQ(edit.geometry(), QRect(5, 5, 100, 18));
    EXPECT_EQ(edit.currentBackground()->pixel(0, 0), qRgb(2, 2, 2));
    edit.setEnabled(true);
    EXPECT_EQ(edit.size(), QSize(120, 20));
}

TEST(EditHotKeyTest, ThePressedCombinationBecomesTheValueAndItsText)
{
    EditHotKey edit(nullptr);
    QTest::keyClick(&edit, Qt::Key_F9, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(edit.hotKey()->key(), VkF1 + 8);
    EXPECT_EQ(edit.hotKey()->modifiers(), Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "Shift+Ctrl+F9");

    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "Ctrl+V") << "Ctrl+V stores a hot key instead of pasting";

    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(&edit, &shift);
    EXPECT_EQ(edit.hotKey()->key(), VkShift) << "a modifier alone is still the stored value";
    EXPECT_EQ(edit.text(), "No shortcut");

    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&edit, &release);
    EXPECT_EQ(edit.text(), "No shortcut") << "releases are ignored";
}

TEST(EditHotKeyTest, DisableAndResetComeFromTheStoredDefaults)
{
    EditHotKey edit(nullptr);
    settings::HotKeyEntry row;
    row.key = VkHome;
    row.modifiers = Qt::ControlModifier;
    row.defaultKey = VkF1;
    row.defaultModifiers = Qt::AltModifier;
    edit.setHotKey(row);
    EXPECT_EQ(edit.text(), "Ctrl+Home");
    edit.onContextMenuActionClear();
    EXPECT_EQ(edit.hotKey()->key(), -1);
    EXPECT_EQ(edit.hotKey()->modifiers(), Qt::NoModifier);
    EXPECT_EQ(edit.text(), "No shortcut");
    edit.onContextMenuActionDefault();
    EXPECT_EQ(edit.hotKey()->key(), VkF1);
    EXPECT_EQ(edit.text(), "Alt+F1");
}

} // namespace
