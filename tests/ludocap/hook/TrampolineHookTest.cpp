#include "ludocap/hook/TrampolineHook.h"

#include "tests/ludocap/hook/HookTargets.h"
#include "tests/ludocap/hook/HookTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <vector>

namespace {

using hooktest::address;
using hooktest::firstBytes;
using hooktest::followJump;
using IntFunction = int (*)(int);

// One hook per target, and a detour per hook that adds 1000 to what the original returns.
template <TrampolineHook* Hook>
int addThousand(int x)
{
    return 1000 + Hook->original<IntFunction>()(x);
}
TrampolineHook g_prologue5Hook;
TrampolineHook g_prologue6Hook;
TrampolineHook g_jumpHook;
TrampolineHook g_ripHook;
TrampolineHook g_paddedHook;

int otherDetour(int x)
{
    return x;
}

TEST(TrampolineHook, ClassicPrologueMovesFiveBytesAndTheFunctionRunsThroughTheDetour)
{
    const auto before = firstBytes(address(hooktest_prologue5));
    ASSERT_TRUE(g_prologue5Hook.Install(address(hooktest_prologue5), address(addThousand<&g_prologue5Hook>)));
    auto* target = reinterpret_cast<const uint8_t*>(hooktest_prologue5);
    EXPECT_EQ(target[0], 0xE9);
    EXPECT_EQ(followJump(target), address(addThousand<&g_prologue5Hook>));
    EXPECT_EQ(g_prologue5Hook.length(), 5);
    auto* trampoline = static_cast<const uint8_t*>(g_prologue5Hook.trampoline());
    EXPECT_EQ(std::vector<uint8_t>(trampoline, trampoline + 5), std::vector<uint8_t>(before.begin(), before.begin() + 5));
    EXPECT_EQ(followJump(trampoline + 5), target + 5) << "the trampoline goes on after the moved bytes";

    EXPECT_EQ(hooktest_prologue5(4), 1012) << "detour, then the original through the trampoline";
}

TEST(TrampolineHook, PushMoveSubtractPrologueMovesSixBytes)
{
    const auto before = firstBytes(address(hooktest_prologue6));
    ASSERT_TRUE(g_prologue6Hook.Install(address(hooktest_prologue6), address(addThousand<&g_prologue6Hook>)));
    auto* target = reinterpret_cast<const uint8_t*>(hooktest_prologue6);
    EXPECT_EQ(g_prologue6Hook.length(), 6);
    auto* trampoline = static_cast<const uint8_t*>(g_prologue6Hook.trampoline());
    EXPECT_EQ(std::vector<uint8_t>(trampoline, trampoline + 6), std::vector<uint8_t>(before.begin(), before.begin() + 6));
    EXPECT_EQ(followJump(trampoline + 6), target + 6);
    EXPECT_EQ(target[5], before[5]) << "only five bytes are written";
}

TEST(TrampolineHook, TargetThatIsAJumpGetsATrampolineStraightToItsDestination)
{
    const void* destination = followJump(address(hooktest_jump_first));
    ASSERT_NE(destination, address(hooktest_jump_first));
    ASSERT_TRUE(g_jumpHook.Install(address(hooktest_jump_first), address(addThousand<&g_jumpHook>)));
    EXPECT_EQ(followJump(g_jumpHook.trampoline()), destination);
    EXPECT_EQ(hooktest_jump_first(5), 1015);
}

TEST(TrampolineHook, RipRelativeOperandStillReadsItsVariableFromTheTrampoline)
{
    ASSERT_TRUE(g_ripHook.Install(address(hooktest_rip_first), address(addThousand<&g_ripHook>)));
    EXPECT_EQ(hooktest_rip_first(5), 1105);
    hooktest_value = 200;
    EXPECT_EQ(hooktest_rip_first(5), 1205);
}

TEST(TrampolineHook, FunctionShorterThanTheImplantIsHookedWhenPaddingFollows)
{
    ASSERT_TRUE(g_paddedHook.Install(address(hooktest_short_padded), address(addThousand<&g_paddedHook>)));
    EXPECT_EQ(hooktest_short_padded(3), 1000);
}

TEST(TrampolineHook, RefusesWhatCannotBeMovedAndLeavesTheFunctionAlone)
{
    struct Refused {
        const char* what;
        IntFunction target;
        int argument;
        int result;
    };
    const Refused cases[] = {
        {"a conditional jump in the first five bytes", hooktest_branch_early, 3, 1},
        {"a relative call first", hooktest_call_first, 3, 4},
        {"a function that ends before the fifth byte, its neighbour behind it",
         hooktest_short_unpadded, 0, 0},
    };
    for (const Refused& c : cases) {
        hooktest::LoggedErrors errors;
        TrampolineHook hook;
        const auto before = firstBytes(address(c.target));
        EXPECT_FALSE(hook.Install(address(c.target), address(otherDetour))) << c.what;
        EXPECT_EQ(firstBytes(address(c.target)), before) << c.what;
        EXPECT_FALSE(hook.installed()) << c.what;
        EXPECT_NE(errors.lines().find("not hooked"), std::string::npos) << c.what << ": " << errors.lines();
        EXPECT_EQ(c.target(c.argument), c.result) << c.what;
    }
    EXPECT_EQ(hooktest_short_neighbour(), 7);
    TrampolineHook hook;
    EXPECT_FALSE(hook.Install(nullptr, address(otherDetour)));
    EXPECT_FALSE(hook.Install(address(hooktest_plain_a), nullptr));
}

TEST(TrampolineHook, InstallingAgainChangesNothingAndAnotherDetourIsRefused)
{
    ASSERT_TRUE(g_prologue5Hook.Install(address(hooktest_prologue5), address(addThousand<&g_prologue5Hook>)));
    const auto planted = firstBytes(address(hooktest_prologue5));
    void* trampoline = g_prologue5Hook.trampoline();
    EXPECT_TRUE(g_prologue5Hook.Install(address(hooktest_prologue5), address(addThousand<&g_prologue5Hook>)));
    EXPECT_EQ(firstBytes(address(hooktest_prologue5)), planted);
    EXPECT_EQ(g_prologue5Hook.trampoline(), trampoline);
    EXPECT_FALSE(g_prologue5Hook.Install(address(hooktest_prologue5), address(otherDetour)));
    EXPECT_FALSE(g_prologue5Hook.Install(address(hooktest_plain_b), address(addThousand<&g_prologue5Hook>)));
    EXPECT_EQ(hooktest_prologue5(1), 1003) << "the first detour still runs, once";
}

// libc lies far beyond a 32-bit displacement from this program's detour: the implant jumps to
// a relay beside libc, and the trampoline is placed there too.
TrampolineHook g_libcHook;
long labsDetour(long x)
{
    return 1000 + g_libcHook.original<long (*)(long)>()(x);
}

TEST(TrampolineHook, HooksALibcFunctionFromADetourOutOfReach)
{
    auto* labs = reinterpret_cast<long (*)(long)>(::dlsym(RTLD_DEFAULT, "labs"));
    ASSERT_NE(labs, nullptr);
    ASSERT_TRUE(g_libcHook.Install(address(labs), address(labsDetour)));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(labs)[0], 0xE9);
    EXPECT_EQ(followJump(address(labs)), address(labsDetour));
    volatile auto call = labs;
    EXPECT_EQ(call(-5), 1005);
    EXPECT_EQ(call(7), 1007);
}

} // namespace
