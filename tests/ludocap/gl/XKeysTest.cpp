// The agent reads X keys as the hot-key table stores them: every keysym of the studio's table
// leads the agent to the virtual key it leads the studio to, and the modifiers of an X state are
// the hot-key bits.
#include "ludocap/core/SharedSection.h"
#include "ui/kit/HotKeyValue.h"

#include <gtest/gtest.h>

// Xlib's macros last: they clash with names in the headers above.
#include "ludocap/backends/gl/XKeyboardFeed.h"
#include <X11/keysym.h>

namespace {

TEST(XKeys, EveryKeyOfTheStudiosTableIsReadBackAsItsVirtualKey)
{
    int named = 0;
    for (int vk = 1; vk < 256; ++vk) {
        const unsigned keysym = keysymFromVirtualKey(vk);
        if (keysym == 0)
            continue;
        ++named;
        EXPECT_EQ(ludocap::virtualKeyOfKeysym(keysym), static_cast<uint32_t>(virtualKeyFromKeysym(keysym)))
            << "keysym 0x" << std::hex << keysym;
    }
    EXPECT_GT(named, 100) << "the studio's table was read";
    // Shifted letters and the right-hand modifiers are the same keys.
    EXPECT_EQ(ludocap::virtualKeyOfKeysym(XK_Q), ludocap::virtualKeyOfKeysym(XK_q));
    EXPECT_EQ(ludocap::virtualKeyOfKeysym(XK_Control_R), 0x11u);
    EXPECT_EQ(ludocap::virtualKeyOfKeysym(XK_eacute), 0u) << "a key the table lacks";
}

TEST(XKeys, TheModifiersOfAnXStateAreTheHotKeyBits)
{
    struct Case {
        unsigned state;
        uint32_t bits;
    } cases[] = {
        {0, 0},
        {ShiftMask, HotKeyShift},
        {ControlMask, HotKeyCtrl},
        {Mod1Mask, HotKeyAlt},
        {ShiftMask | ControlMask | Mod1Mask, HotKeyShift | HotKeyCtrl | HotKeyAlt},
        {LockMask | Mod2Mask | Button1Mask, 0}, // Caps Lock, Num Lock and buttons are no modifiers
    };
    for (const Case& c : cases)
        EXPECT_EQ(ludocap::modifiersOfState(c.state), c.bits) << "state 0x" << std::hex << c.state;
}

} // namespace
