// The hot-key window's side of the keyboard library: the records it hands over, the calls it
// makes, and which handler each reported slot reaches.
#include "ui/hotkeys/HotKeyControllerWin.h"

#include "core/CommandTarget.h"
#include "ui/hotkeys/GlobalShortcutsPortal.h"
#include "platform/regmsg/RegisteredMessages.h"
#include "tests/core/support/CommandRootFake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

settings::HotKeyEntry entry(const char* name, std::uint32_t qtModifiers, int key)
{
    settings::HotKeyEntry e;
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.modifiers = qtModifiers;
    e.key = key;
    e.defaultModifiers = 0x04000000;
    e.defaultKey = 0x70;
    return e;
}

// Records every library call in order.
struct LibraryRecorder {
    std::vector<std::string> calls;
    std::vector<std::array<ShortCutRecord, kShortCutCount>> tables;
    unsigned long hookWindow = 0;

    HotKeyControllerWin::Seams seams()
    {
        HotKeyControllerWin::Seams s;
        s.installHook = [this](unsigned long window, int flags) {
            hookWindow = window;
            calls.push_back("install " + std::to_string(flags));
            return 1;
        };
        s.setAllShortCuts = [this](const ShortCutRecord* records) {
            std::array<ShortCutRecord, kShortCutCount> copy;
            std::memcpy(copy.data(), records, sizeof(ShortCutRecord) * kShortCutCount);
            tables.push_back(copy);
            calls.push_back("table");
            return 1;
        };
        s.enableShortCut = [this](int slot, int enable) {
            calls.push_back("enable " + std::to_string(slot) + " " + std::to_string(enable));
            return 1;
        };
        s.bindOnDesktop = {};
        return s;
    }
};

bool allZero(const ShortCutRecord& r)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(&r);
    for (std::size_t i = 0; i < sizeof r; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

TEST(HotKeyRecords, ConvertModifiersAndKeepKeyAndName)
{
    const auto records = HotKeyControllerWin::shortCutRecords({
        entry("SH_RECORD", 0x04000000 | 0x02000000, 0x78), // Ctrl+Shift+F9
        entry("SH_STOP", 0x08000000, 'S'),                 // Alt+S
        entry("SH_ZOOMIN", 0, 0),                          // a modifier-only or empty row, passed as it is
        entry("SH_ZOOMOUT", 0x08000000 | 0x04000000 | 0x02000000, -1),
    });
    EXPECT_STREQ(records[0].name, "SH_RECORD");
    EXPECT_EQ(records[0].modifiers, ShortCutCtrl | ShortCutShift);
    EXPECT_EQ(records[0].key, 0x78u);
    EXPECT_EQ(records[1].modifiers, std::uint32_t(ShortCutAlt));
    EXPECT_EQ(records[1].key, std::uint32_t('S'));
    EXPECT_EQ(records[2].modifiers, 0u);
    EXPECT_EQ(records[2].key, 0u);
    EXPECT_EQ(records[3].modifiers, ShortCutAlt | ShortCutCtrl | ShortCutShift);
    EXPECT_EQ(records[3].key, 0xFFFFFFFFu);
    // The defaults of the entries are not handed over.
    for (const ShortCutRecord& r : records)
        for (unsigned char b : r.reserved)
            EXPECT_EQ(b, 0);
}

TEST(HotKeyRecords, AnUnterminatedNameIsCutAtTheRecordsEnd)
{
    settings::HotKeyEntry e;
    std::memset(e.name, 'x', sizeof e.name);
    const auto records = HotKeyControllerWin::shortCutRecords({e});
    EXPECT_EQ(std::strlen(records[0].name), sizeof records[0].name - 1);
}

// What the desktop binds for one slot's record: no shortcut for a slot without a handler or
// without a key; the preferred trigger in the desktop's form, none for a key it cannot name.
struct DesktopCase {
    int slot;
    std::uint32_t qtModifiers;
    int key;
    const char* id;      // nullptr: nothing bound
    const char* trigger;
};

class DesktopShortcutOfSlot : public testing::TestWithParam<DesktopCase> {};

TEST_P(DesktopShortcutOfSlot, IsNamedAfterTheSlotWithTheKeysTrigger)
{
    const DesktopCase c = GetParam();
    std::vector<settings::HotKeyEntry> entries(kShortCutCount);
    entries[std::size_t(c.slot)] = entry("row", c.qtModifiers, c.key);
    const auto shortcuts = HotKeyControllerWin::desktopShortcuts(HotKeyControllerWin::shortCutRecords(entries));
    if (!c.id) {
        EXPECT_TRUE(shortcuts.empty());
        return;
    }
    ASSERT_EQ(shortcuts.size(), 1u);
    EXPECT_EQ(shortcuts[0].id, c.id);
    EXPECT_EQ(shortcuts[0].trigger, c.trigger);
    EXPECT_EQ(shortcuts[0].slot, c.slot);
    EXPECT_FALSE(shortcuts[0].description.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Slots, DesktopShortcutOfSlot,
    testing::Values(DesktopCase {0, 0x04000000 | 0x02000000, 0x78, "go-live", "CTRL+SHIFT+F9"},
                    DesktopCase {14, 0x0E000000, 0x44, "broadcast-statistics", "CTRL+ALT+SHIFT+d"},
                    DesktopCase {16, 0x08000000, 0x91, "hud-tab", "ALT+Scroll_Lock"},
                    DesktopCase {3, 0, 0x6B, "zoom-out", "KP_Add"},
                    DesktopCase {12, 0x04000000, 0xE9, "minimize", ""}, // a code without a keysym
                    DesktopCase {1, 0x04000000, 0, nullptr, nullptr},  // no key
                    DesktopCase {5, 0, 'X', nullptr, nullptr}));      // a slot without a handler

TEST(HotKeyShortCuts, TwelveEntriesStillGiveNineteenRecordsAndEveryCallInOrder)
{
    LibraryRecorder library;
    HotKeyControllerWin window(library.seams());
    std::vector<settings::HotKeyEntry> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back(entry(("row" + std::to_string(i)).c_str(), 0x04000000, 'A' + i));
    window.setShortCuts(entries);

    std::vector<std::string> expected = {"install 0", "table"};
    for (int slot = 0; slot < 19; ++slot)
        expected.push_back("enable " + std::to_string(slot) + " 1");
    EXPECT_EQ(library.calls, expected);
    EXPECT_EQ(library.hookWindow, window.windowId());
    ASSERT_EQ(library.tables.size(), 1u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(library.tables[0][std::size_t(i)].key, std::uint32_t('A' + i));
    for (int i = 12; i < 19; ++i)
        EXPECT_TRUE(allZero(library.tables[0][std::size_t(i)])) << "record " << i;
}

TEST(HotKeyShortCuts, ASecondCallInstallsAgainAndReplacesTheTable)
{
    LibraryRecorder library;
    HotKeyControllerWin window(library.seams());
    window.setShortCuts({entry("a", 0, 'A'), entry("b", 0, 'B')});
    std::vector<settings::HotKeyEntry> many(25, entry("z", 0, 'Z'));
    window.setShortCuts(many);
    ASSERT_EQ(library.calls.size(), 42u);
    EXPECT_EQ(library.calls[21], "install 0");
    EXPECT_EQ(library.calls[22], "table");
    EXPECT_EQ(library.calls[41], "enable 18 1");
    ASSERT_EQ(library.tables.size(), 2u);
    for (const ShortCutRecord& r : library.tables[1])
        EXPECT_EQ(r.key, std::uint32_t('Z')); // the rows past 19 are left out
}

// Which entry, if any, a report of (slot, pressed) reaches.
struct DispatchCase {
    int slot;
    bool pressed;
    int pressedEntry;  // -1: none
    int releasedEntry; // -1: none
};

class HotKeyDispatch : public testing::TestWithParam<DispatchCase> {};

TEST_P(HotKeyDispatch, TheSlotReachesItsEntryInItsMode)
{
    LibraryRecorder library;
    HotKeyControllerWin window(library.seams());
    CommandRootFake target("HotKeyTarget"); // the controller's parent
    std::vector<int> pressed, released;
    for (int i = 0; i < HotKeyControllerWin::kEntryCount; ++i)
        window.setHandler(
            i, &target,
            [&, i](CommandTarget* t) {
                EXPECT_EQ(t, &target);
                pressed.push_back(i);
            },
            [&, i](CommandTarget*) { released.push_back(i); });

    const DispatchCase c = GetParam();
    long result = 0;
    EXPECT_FALSE(window.winEvent({window.windowId(), regmsg::MsgUserHookKey, std::uintptr_t(c.slot),
                                  c.pressed ? 1 : 0},
                                 &result));
    EXPECT_EQ(pressed, c.pressedEntry < 0 ? std::vector<int> {} : std::vector<int> {c.pressedEntry});
    EXPECT_EQ(released, c.releasedEntry < 0 ? std::vector<int> {} : std::vector<int> {c.releasedEntry});
}

INSTANTIATE_TEST_SUITE_P(
    Slots, HotKeyDispatch,
    testing::Values(DispatchCase {0, true, 1, -1}, DispatchCase {0, false, -1, -1},
                    DispatchCase {1, true, 2, -1}, DispatchCase {2, true, 3, -1}, DispatchCase {2, false, -1, 3},
                    DispatchCase {3, true, 4, -1}, DispatchCase {3, false, -1, 4}, DispatchCase {4, true, -1, -1},
                    DispatchCase {5, true, -1, -1}, DispatchCase {5, false, -1, -1}, DispatchCase {7, true, -1, -1},
                    DispatchCase {8, true, 6, -1}, DispatchCase {8, false, -1, -1}, DispatchCase {9, true, 7, -1},
                    DispatchCase {10, true, 8, -1}, DispatchCase {11, true, 5, -1}, DispatchCase {12, true, 9, -1},
                    DispatchCase {13, true, 10, -1}, DispatchCase {14, true, 11, -1}, DispatchCase {15, true, 12, -1},
                    DispatchCase {16, true, 13, -1}, DispatchCase {17, true, 14, -1}, DispatchCase {18, true, 15, -1},
                    DispatchCase {18, false, -1, -1}, DispatchCase {19, true, -1, -1},
                    DispatchCase {1000, true, -1, -1}));

TEST(HotKeyDispatchRules, OnlyTheHookMessageForThisWindowCounts)
{
    HotKeyControllerWin window(LibraryRecorder {}.seams());
    CommandRootFake target("HotKeyTarget"); // the controller's parent
    int calls = 0;
    window.setHandler(1, &target, [&](CommandTarget*) { ++calls; }, {});
    long result = 0;
    window.winEvent({window.windowId() + 1, regmsg::MsgUserHookKey, 0, 1}, &result);
    window.winEvent({window.windowId(), regmsg::MsgEscapeKey, 0, 1}, &result);
    EXPECT_EQ(calls, 0);
    // An in-game shortcut is replayed as a press with lParam 1.
    window.winEvent({window.windowId(), regmsg::MsgUserHookKey, 0, 1}, &result);
    EXPECT_EQ(calls, 1);
}

TEST(HotKeyDispatchRules, AClearedOrTargetlessEntryDoesNothing)
{
    HotKeyControllerWin window(LibraryRecorder {}.seams());
    CommandRootFake target("HotKeyTarget"); // the controller's parent
    int calls = 0;
    auto count = [&](CommandTarget*) { ++calls; };
    window.setHandler(3, &target, count, count);
    window.setHandler(6, nullptr, count, count);
    EXPECT_TRUE(window.clearHandler(3));
    long result = 0;
    window.winEvent({window.windowId(), regmsg::MsgUserHookKey, 2, 1}, &result);
    window.winEvent({window.windowId(), regmsg::MsgUserHookKey, 2, 0}, &result);
    window.winEvent({window.windowId(), regmsg::MsgUserHookKey, 8, 1}, &result);
    EXPECT_EQ(calls, 0);
    // Set again after clearing, and with an empty release function.
    window.setHandler(3, &target, count, {});
    window.winEvent({window.windowId(), regmsg::MsgUserHookKey, 2, 1}, &result);
    window.winEvent({window.windowId(), regmsg::MsgUserHookKey, 2, 0}, &result);
    EXPECT_EQ(calls, 1);
}

TEST(HotKeyDispatchRules, EntriesOutsideTheTableAreRefused)
{
    HotKeyControllerWin window(LibraryRecorder {}.seams());
    CommandRootFake target("HotKeyTarget"); // the controller's parent
    EXPECT_FALSE(window.setHandler(-1, &target, {}, {}));
    EXPECT_FALSE(window.setHandler(16, &target, {}, {}));
    EXPECT_FALSE(window.clearHandler(16));
    EXPECT_TRUE(window.setHandler(15, &target, {}, {}));
    EXPECT_TRUE(window.clearHandler(0));
}

TEST(HotKeyDispatchRules, AHandlerMaySetItsOwnEntryAgain)
{
    HotKeyControllerWin window(LibraryRecorder {}.seams());
    CommandRootFake target("HotKeyTarget"); // the controller's parent
    int first = 0, second = 0;
    window.setHandler(10, &target, [&](CommandTarget*) {
        ++first;
        window.clearHandler(10);
        window.setHandler(10, &target, [&](CommandTarget*) { ++second; }, {});
    }, {});
    long result = 0;
    window.winEvent({window.windowId(), regmsg::MsgUserHookKey, 13, 1}, &result);
    window.winEvent({window.windowId(), regmsg::MsgUserHookKey, 13, 1}, &result);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(HotKeyDispatchRules, AGamePressFoundByItsWindowReachesThePressHandlerOnly)
{
    HotKeyControllerWin window(LibraryRecorder {}.seams());
    EXPECT_EQ(HotKeyControllerWin::fromWindow(window.windowId()), &window);
    EXPECT_EQ(HotKeyControllerWin::fromWindow(0), nullptr);
    EXPECT_EQ(HotKeyControllerWin::fromWindow(window.windowId() + 1), nullptr);
    QWidget other;
    other.setAttribute(Qt::WA_NativeWindow);
    EXPECT_EQ(HotKeyControllerWin::fromWindow(static_cast<unsigned long>(other.winId())), nullptr)
        << "another of the program's windows is no hot-key window";

    CommandRootFake target("HotKeyTarget"); // the controller's parent
    std::vector<std::string> calls;
    for (int entry : {1, 3, 14})
        window.setHandler(
            entry, &target, [&, entry](CommandTarget*) { calls.push_back("press " + std::to_string(entry)); },
            [&, entry](CommandTarget*) { calls.push_back("release " + std::to_string(entry)); });
    HotKeyControllerWin::fromWindow(window.windowId())->replayGamePress(0);  // start
    window.replayGamePress(2);  // zoom in: a game only ever presses
    window.replayGamePress(17); // interactive
    window.replayGamePress(5);  // no entry
    window.replayGamePress(-1);
    window.replayGamePress(kShortCutCount);
    EXPECT_EQ(calls, (std::vector<std::string> {"press 1", "press 3", "press 14"}));
}
