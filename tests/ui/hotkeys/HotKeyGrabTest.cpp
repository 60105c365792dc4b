// The global hot keys on a real X server: keys pressed with xdotool while another X client
// holds the focus reach the hot-key window's handlers, once per press and release.
// Before the X headers, whose None macro it would meet.
#include "tests/core/support/CommandRootFake.h"
#include "XvfbKeyboardSupport.h"

#include "core/CommandTarget.h"
#include "ui/hotkeys/HotKeyControllerWin.h"
#include "ui/hotkeys/HotKeyLibrary.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

XvfbServer* g_server = nullptr;

constexpr std::uint32_t kQtShift = 0x02000000, kQtCtrl = 0x04000000, kQtAlt = 0x08000000;
constexpr int kF9 = 0x78, kF10 = 0x79, kUp = 0x26;

settings::HotKeyEntry entry(const char* name, std::uint32_t qtModifiers, int key)
{
    settings::HotKeyEntry e;
    std::strncpy(e.name, name, sizeof e.name - 1);
    e.modifiers = qtModifiers;
    e.key = key;
    return e;
}

using xvfb_keys::pumpUntil;

class HotKeyGrab : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_server && g_server->ready()) << "Xvfb did not start";
        ASSERT_TRUE(focused.ready());
        ASSERT_TRUE(focused.hasFocus());
        // Entry 5 (camera, slot 11) press only; entry 3 (zoom in, slot 2) press and release.
        window.setHandler(5, &target, [this](CommandTarget*) { ++cameraPresses; }, [this](CommandTarget*) { ++cameraReleases; });
        window.setHandler(3, &target, [this](CommandTarget*) { ++zoomPresses; }, [this](CommandTarget*) { ++zoomReleases; });
        window.setHandler(2, &target, [this](CommandTarget*) { ++stopPresses; }, {});
    }
    void TearDown() override { UninstallMyHook(); }

    void install(std::vector<settings::HotKeyEntry> rows)
    {
        window.setShortCuts(rows);
        ASSERT_TRUE(hotKeyLibrarySettled(30000));
    }
    static std::vector<settings::HotKeyEntry> table()
    {
        std::vector<settings::HotKeyEntry> rows(19);
        rows[1] = entry("SH_STOP", kQtAlt, kF10);
        rows[2] = entry("SH_ZOOMIN", kQtShift, kUp);
        rows[11] = entry("SH_WEBCAM_ONLY", kQtCtrl, kF9);
        return rows;
    }
    bool press(std::vector<std::string> args)
    {
        args.insert(args.begin(), "xdotool");
        return g_server->run(args);
    }

    xvfb_keys::FocusedClient focused {g_server->name()};
    HotKeyControllerWin window;
    CommandRootFake target{"HotKeyTarget"}; // the controller's parent
    int cameraPresses = 0, cameraReleases = 0, zoomPresses = 0, zoomReleases = 0, stopPresses = 0;
};

} // namespace

TEST_F(HotKeyGrab, AShortcutFiresWhileAnotherClientHasTheFocusAndDoesNotReachIt)
{
    install(table());
    ASSERT_TRUE(press({"key", "ctrl+F9"}));
    ASSERT_TRUE(pumpUntil([&] { return cameraPresses == 1; }));
    // A plain F9 is not a shortcut: it reaches the focused window. Alt+F10 after it shows that
    // every earlier report has arrived.
    ASSERT_TRUE(press({"key", "F9"}));
    ASSERT_TRUE(press({"key", "alt+F10"}));
    ASSERT_TRUE(pumpUntil([&] { return stopPresses == 1; }));
    EXPECT_EQ(cameraPresses, 1);
    EXPECT_EQ(cameraReleases, 0); // press-only slot
    EXPECT_EQ(focused.keyPresses(), 3); // F9 and the two modifiers: the grabbed keys never arrived
    EXPECT_TRUE(focused.hasFocus());
}

TEST_F(HotKeyGrab, AHeldKeyReportsOnePressAndOneRelease)
{
    install(table());
    ASSERT_TRUE(press({"keydown", "shift+Up"}));
    ASSERT_TRUE(pumpUntil([&] { return zoomPresses == 1; }));
    // Held past the server's auto-repeat delay.
    xvfb_keys::settle(1200);
    EXPECT_EQ(zoomReleases, 0);
    ASSERT_TRUE(press({"keyup", "Up"}));
    ASSERT_TRUE(pumpUntil([&] { return zoomReleases == 1; }));
    ASSERT_TRUE(press({"keyup", "shift"}));
    ASSERT_TRUE(press({"key", "alt+F10"}));
    ASSERT_TRUE(pumpUntil([&] { return stopPresses == 1; }));
    EXPECT_EQ(zoomPresses, 1);
    EXPECT_EQ(zoomReleases, 1);
}

TEST_F(HotKeyGrab, ReleasingTheModifierFirstStillReportsTheRelease)
{
    install(table());
    ASSERT_TRUE(press({"keydown", "shift+Up"}));
    ASSERT_TRUE(pumpUntil([&] { return zoomPresses == 1; }));
    ASSERT_TRUE(press({"keyup", "shift"}));
    ASSERT_TRUE(press({"keyup", "Up"}));
    ASSERT_TRUE(pumpUntil([&] { return zoomReleases == 1; }));
}

TEST_F(HotKeyGrab, NumLockAndCapsLockDoNotHideAShortcut)
{
    install(table());
    ASSERT_TRUE(press({"key", "Num_Lock"}));
    ASSERT_TRUE(press({"key", "Caps_Lock"}));
    ASSERT_TRUE(press({"key", "ctrl+F9"}));
    ASSERT_TRUE(pumpUntil([&] { return cameraPresses == 1; }));
    ASSERT_TRUE(press({"key", "Num_Lock"}));
    ASSERT_TRUE(press({"key", "Caps_Lock"}));
}

TEST_F(HotKeyGrab, ANewTableReplacesTheOldGrabs)
{
    install(table());
    auto rows = table();
    rows[11] = entry("SH_WEBCAM_ONLY", kQtCtrl | kQtShift, kF9);
    install(rows);
    ASSERT_TRUE(press({"key", "ctrl+F9"})); // the old combination: nothing
    ASSERT_TRUE(press({"key", "ctrl+shift+F9"}));
    ASSERT_TRUE(pumpUntil([&] { return cameraPresses == 1; }));
    ASSERT_TRUE(press({"key", "alt+F10"}));
    ASSERT_TRUE(pumpUntil([&] { return stopPresses == 1; }));
    EXPECT_EQ(cameraPresses, 1);
    // The old combination reached the focused window again.
    EXPECT_GE(focused.keyPresses(), 2);
}

TEST_F(HotKeyGrab, ADisabledSlotIsLetGo)
{
    install(table());
    ASSERT_EQ(ShortCutEnable(11, 0), 1);
    ASSERT_TRUE(hotKeyLibrarySettled(30000));
    ASSERT_TRUE(press({"key", "ctrl+F9"}));
    ASSERT_TRUE(press({"key", "alt+F10"}));
    ASSERT_TRUE(pumpUntil([&] { return stopPresses == 1; }));
    EXPECT_EQ(cameraPresses, 0);
    EXPECT_EQ(ShortCutEnable(19, 1), 0);
    EXPECT_EQ(SetAllShortCut(nullptr), 0);
}

int main(int argc, char** argv)
{
    return xvfb_keys::runOnXvfb(argc, argv, "800x600x24", g_server);
}

// Every combination of Shift, Ctrl and Alt the preferences can give a hot key: of all the
// combinations pressed with its key, only its own fires it, whatever was held before.
TEST_F(HotKeyGrab, AShortcutFiresOnlyWithItsOwnModifiers)
{
    const struct {
        std::uint32_t qtModifiers;
        const char* keys;
    } combinations[] = {
        {0, ""},
        {kQtShift, "shift+"},
        {kQtCtrl, "ctrl+"},
        {kQtAlt, "alt+"},
        {kQtShift | kQtCtrl, "shift+ctrl+"},
        {kQtShift | kQtAlt, "shift+alt+"},
        {kQtCtrl | kQtAlt, "ctrl+alt+"},
        {kQtShift | kQtCtrl | kQtAlt, "shift+ctrl+alt+"},
    };
    constexpr int kH = 0x48;
    int stops = 0;
    for (const auto& bound : combinations) {
        SCOPED_TRACE(std::string("shortcut ") + bound.keys + "h");
        std::vector<settings::HotKeyEntry> rows = table();
        rows[11] = entry("SH_WEBCAM_ONLY", bound.qtModifiers, kH);
        install(rows);
        cameraPresses = 0;
        std::vector<std::string> keys {"key"};
        for (const auto& pressed : combinations)
            keys.push_back(std::string(pressed.keys) + "h");
        keys.push_back("alt+F10"); // every earlier report has arrived once it has
        ASSERT_TRUE(press(keys));
        ++stops;
        ASSERT_TRUE(pumpUntil([&] { return stopPresses == stops; }));
        EXPECT_EQ(cameraPresses, 1);
    }
}
