#include "ludocap/hook/TrampolineHook.h"

#include "ludocap/hook/HookJump.h"

#include "tests/ludocap/hook/HookTargets.h"
#include "tests/ludocap/hook/HookTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>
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

// Places that hold no code: neither hook reads a byte there before it knows the bytes are mapped
// code, so a wrong address is refused and logged, never a crash of the game.
TEST(TrampolineHook, NeitherHookTouchesWhatIsNotMappedCode)
{
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    auto* pages = static_cast<uint8_t*>(
        ::mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    // A prologue the decoder knows everywhere, so only the mapping can refuse it.
    for (std::size_t i = 0; i + 4 <= 4 * page; i += 4) {
        static constexpr uint8_t kMoveAndPush[4] = {0x48, 0x89, 0xE5, 0x55};
        std::memcpy(pages + i, kMoveAndPush, 4);
    }
    uint8_t* code = pages;            // read and execute
    uint8_t* noAccess = pages + page; // mapped, no access
    uint8_t* hole = pages + 2 * page; // not mapped
    uint8_t* data = pages + 3 * page; // read and write
    ASSERT_EQ(::mprotect(code, page, PROT_READ | PROT_EXEC), 0);
    ASSERT_EQ(::mprotect(noAccess, page, PROT_NONE), 0);
    ASSERT_EQ(::munmap(hole, page), 0);
    const struct {
        const char* what;
        uint8_t* target;
    } cases[] = {
        {"data", data},
        {"a page without access", noAccess},
        {"an unmapped page", hole},
        {"code whose first instruction runs into a page without access", code + page - 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hooktest::LoggedErrors errors;
        TrampolineHook trampoline;
        EXPECT_FALSE(trampoline.Install(c.target, address(otherDetour)));
        EXPECT_FALSE(trampoline.installed());
        EXPECT_NE(errors.lines().find("not hooked"), std::string::npos) << errors.lines();
        CHookJump jump;
        EXPECT_FALSE(jump.InstallHook(c.target, address(otherDetour)));
        EXPECT_FALSE(jump.planted());
        EXPECT_NE(errors.lines().find("is not in mapped code"), std::string::npos) << errors.lines();
    }
    EXPECT_EQ(data[0], 0x48) << "nothing written into the data";
    EXPECT_EQ(code[page - 2], 0xE5);
    EXPECT_TRUE(CHookJump().InstallHook(code, address(otherDetour))) << "the code page itself takes an implant";
    ::munmap(pages, 2 * page);
    ::munmap(data, page);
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
