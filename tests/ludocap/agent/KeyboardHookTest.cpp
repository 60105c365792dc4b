#include "AgentLogCapture.h"
#include "StudioStandIn.h"

#include "ludocap/agent/KeyboardHook.h"
#include "ludocap/core/AgentLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <vector>

namespace {

using namespace ludocap;

constexpr uint32_t kF9 = 0x78;
constexpr uint32_t kA = 0x41;

class KeyboardHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        studio.enableGameMode();
        sg_Dll->AllowAllInteractive(true);
        ASSERT_TRUE(g_Proc.OnDllProcessAttach("/g/game"));
        ASSERT_TRUE(g_Proc.OnWindowEvent(EventCreate, 9));
        ASSERT_TRUE(g_Proc.isInteractiveAllowed());
        studio.messages(20);
        typedText().clear();
    }
    void TearDown() override { typedText().clear(); }
    void bind(HotKeyID slot, uint32_t key, uint32_t modifiers)
    {
        HotKey k {};
        std::strcpy(k.name, "F9");
        k.virtualKey = key;
        k.modifiers = modifiers;
        sg_Dll->m_hotKeys[slot] = k;
    }
    // The keyboard: each event carries the modifiers held when it happened, as X reports them.
    static uint32_t modifierOf(uint32_t key)
    {
        if (key == VkControl)
            return HotKeyCtrl;
        if (key == VkShift)
            return HotKeyShift;
        return 0;
    }
    bool press(uint32_t key, char c = 0, int code = KeyEventRemoved)
    {
        const bool swallowed = HookKeyboardProc(code, key, 0, c, held);
        held |= modifierOf(key);
        return swallowed;
    }
    bool release(uint32_t key, uint32_t extra = 0)
    {
        const bool swallowed = HookKeyboardProc(KeyEventRemoved, key, KeyFlagRelease | extra, 0, held);
        held &= ~modifierOf(key);
        return swallowed;
    }
    uint32_t held = 0;
    std::vector<int64_t> shortcuts() { return studio.shortcuts(); }
    StudioStandIn studio;
    FakeGraphX graphx;
};

TEST_F(KeyboardHookTest, AHotKeyFiresOnTheReleaseOfItsMainKeyWithExactlyItsModifiers)
{
    bind(HotKeyStart, kF9, HotKeyCtrl);
    EXPECT_FALSE(press(VkControl)) << "normal mode: the game still gets its keys";
    EXPECT_FALSE(press(kF9));
    EXPECT_FALSE(release(kF9));
    EXPECT_EQ(sg_Dll->modifierBits(), 0u);
    release(VkControl);
    EXPECT_EQ(shortcuts(), (std::vector<int64_t> {HotKeyStart}));

    press(kF9);
    release(kF9);
    EXPECT_TRUE(shortcuts().empty()) << "without Ctrl it is another combination";

    // Ctrl held down over two presses of F9: each release fires.
    press(VkControl);
    for (int i = 0; i < 2; ++i) {
        press(kF9);
        release(kF9);
    }
    release(VkControl);
    EXPECT_EQ(shortcuts(), (std::vector<int64_t> {HotKeyStart, HotKeyStart}));
    // Ctrl pressed and let go before F9: F9 alone.
    press(VkControl);
    release(VkControl);
    press(kF9);
    release(kF9);
    EXPECT_TRUE(shortcuts().empty());

    bind(HotKeyStop, kF9, HotKeyAlt);
    bind(HotKeyHud, kF9, HotKeyAlt);
    release(kF9, KeyFlagAlt); // Alt is seen on the release only
    EXPECT_EQ(shortcuts(), (std::vector<int64_t> {HotKeyStop, HotKeyHud})) << "both slots, the lower first";
}

// Every combination of Shift, Ctrl and Alt the preferences can give a hot key, against every
// combination held at the release of its key: it fires exactly when they are the same, whatever
// was held at earlier keys.
TEST_F(KeyboardHookTest, AReleaseMatchesTheModifiersItsEventCarriesAndNoOthers)
{
    constexpr uint32_t kCombinations[] = {0,
                                          HotKeyShift,
                                          HotKeyCtrl,
                                          HotKeyAlt,
                                          HotKeyShift | HotKeyCtrl,
                                          HotKeyShift | HotKeyAlt,
                                          HotKeyCtrl | HotKeyAlt,
                                          HotKeyShift | HotKeyCtrl | HotKeyAlt};
    constexpr uint32_t kH = 0x48;
    for (uint32_t bound : kCombinations) {
        bind(HotKeySwitchHudPos, kH, bound);
        for (uint32_t heldNow : kCombinations) {
            SCOPED_TRACE("bound " + std::to_string(bound) + ", held " + std::to_string(heldNow));
            // Shift and Ctrl pressed and the release of another key seen with them, before.
            HookKeyboardProc(KeyEventRemoved, VkShift, 0, 0, 0);
            HookKeyboardProc(KeyEventRemoved, VkControl, 0, 0, HotKeyShift);
            HookKeyboardProc(KeyEventRemoved, 0x42, KeyFlagRelease, 0, HotKeyShift | HotKeyCtrl);
            HookKeyboardProc(KeyEventRemoved, kH, 0, 'h', heldNow);
            HookKeyboardProc(KeyEventRemoved, kH, KeyFlagRelease, 0, heldNow);
            const std::vector<int64_t> fired = shortcuts();
            EXPECT_EQ(fired, heldNow == bound ? std::vector<int64_t> {HotKeySwitchHudPos} : std::vector<int64_t> {});
        }
    }
}

TEST_F(KeyboardHookTest, InteractiveModeSwallowsKeysAndOnlyTheSwitchFires)
{
    bind(HotKeyStart, kF9, 0);
    bind(HotKeyInteractive, kA, HotKeyShift);
    sg_Dll->SetInteractiveMode(true);
    sg_Dll->SetKeyboardFocus(false);
    EXPECT_TRUE(press(kF9));
    EXPECT_TRUE(release(kF9));
    EXPECT_TRUE(press(kF9, 0, KeyEventPeeked)) << "a code other than 0 is swallowed too";
    EXPECT_TRUE(press(VkShift));
    EXPECT_TRUE(release(kA));
    EXPECT_EQ(shortcuts(), (std::vector<int64_t> {HotKeyInteractive}));
}

TEST_F(KeyboardHookTest, WhatThePlayerTypesNeverReachesTheLog)
{
    sg_Dll->SetInteractiveMode(true);
    sg_Dll->SetKeyboardFocus(true);
    sg_Dll->SetKeyboardCaptureControl(CaptureNowhere);
    sg_SharedFrame->m_bDebugLog = 1;
    std::string logged;
    {
        AgentLogCapture log;
        press(0x51, 'q'); // VK_Q: 81
        press(0x5A, 'z'); // VK_Z: 90
        logged = log.text();
    }
    EXPECT_EQ(typedText().text(), "qz");
    // What each key's line says after the words (the time and the game come before them).
    const std::string words = "HookKeyboardProc Key interactive";
    std::vector<std::string> rests;
    for (std::size_t at = logged.find(words); at != std::string::npos; at = logged.find(words, at + 1))
        rests.push_back(logged.substr(at + words.size(), logged.find('\n', at) - at - words.size()));
    // The two keys' lines are the same, so the second is counted as a repeat of the first.
    ASSERT_EQ(rests.size(), 1u) << logged;
    for (const std::string& rest : rests)
        for (const char* typed : {"q", "z", "81", "90", "51", "5A", "5a"})
            EXPECT_EQ(rest.find(typed), std::string::npos) << typed << " in: " << rest;
}

TEST_F(KeyboardHookTest, FocusModeTypesIntoTheBuffer)
{
    sg_Dll->SetInteractiveMode(true);
    sg_Dll->SetKeyboardFocus(true);
    sg_Dll->SetKeyboardCaptureControl(CaptureNowhere);
    EXPECT_TRUE(press(VkBack, 8));
    EXPECT_EQ(typedText().text(), "") << "backspace on an empty buffer";
    for (char c : {'a', 'b'})
        EXPECT_TRUE(press(kA, c));
    press(VkBack, 8);
    EXPECT_TRUE(press(kA, 'c', KeyEventPeeked)) << "a look at the key is swallowed";
    press(kA, 'c'); // and it is typed once, when it leaves the queue
    press(kA, 0);   // no single character: nothing
    press(kA, '\t'); // not printable: nothing
    EXPECT_EQ(typedText().text(), "ac");
    EXPECT_TRUE(press(VkReturn, 13));
    EXPECT_EQ(typedText().text(), "ac") << "Enter with nowhere to send keeps the text";

    // Enter sends the text to the chat mailslot and empties the buffer.
    sockaddr_un address {};
    ASSERT_TRUE(objectSocketAddress(kChatMailslot, address));
    const int slot = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(slot, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    sg_Dll->SetKeyboardCaptureControl(CaptureChat);
    press(VkReturn, 13);
    char got[16] = {};
    EXPECT_EQ(::recv(slot, got, sizeof got, MSG_DONTWAIT), 3);
    EXPECT_STREQ(got, "ac");
    EXPECT_EQ(typedText().text(), "");
    ::close(slot);
}

} // namespace
