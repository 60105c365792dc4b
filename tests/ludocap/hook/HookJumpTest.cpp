#include "ludocap/hook/HookJump.h"

#include "tests/ludocap/hook/HookTargets.h"
#include "tests/ludocap/hook/HookTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>

namespace {

using hooktest::address;
using hooktest::firstBytes;
using hooktest::followJump;

// The detour lifts the implant, calls the function at its own address and plants it again.
CHookJump g_aJump;
int g_detourCalls = 0;
int liftCallPlant(int x)
{
    ++g_detourCalls;
    g_aJump.RemoveHook(address(hooktest_plain_a));
    const int original = hooktest_plain_a(x);
    g_aJump.InstallHook(address(hooktest_plain_a), address(liftCallPlant));
    return original + 5000;
}

int plainDetour(int x)
{
    return -x;
}

TEST(HookJump, EveryCallRunsTheDetourWhichCallsTheFunctionUnpatched)
{
    const auto before = firstBytes(address(hooktest_plain_a));
    ASSERT_TRUE(g_aJump.InstallHook(address(hooktest_plain_a), address(liftCallPlant)));
    auto* target = reinterpret_cast<const uint8_t*>(hooktest_plain_a);
    EXPECT_EQ(target[0], 0xE9);
    EXPECT_EQ(followJump(target), address(liftCallPlant));
    EXPECT_EQ(0, std::memcmp(target + 5, before.data() + 5, before.size() - 5)) << "five bytes are written, no more";

    EXPECT_EQ(hooktest_plain_a(3), 5031);
    EXPECT_EQ(hooktest_plain_a(4), 5041);
    EXPECT_EQ(g_detourCalls, 2);
    EXPECT_TRUE(g_aJump.planted()) << "planted again after each call";
    g_aJump.RemoveHook(address(hooktest_plain_a));
    EXPECT_EQ(firstBytes(address(hooktest_plain_a)), before);
    EXPECT_EQ(hooktest_plain_a(3), 31);
    EXPECT_EQ(g_detourCalls, 2);
}

TEST(HookJump, PlantingAgainChangesNothingAndRemovingTwiceRestoresOnce)
{
    CHookJump jump;
    const auto before = firstBytes(address(hooktest_plain_b));
    ASSERT_TRUE(jump.InstallHook(address(hooktest_plain_b), address(plainDetour)));
    const auto planted = firstBytes(address(hooktest_plain_b));
    EXPECT_TRUE(jump.InstallHook(address(hooktest_plain_b), address(plainDetour)));
    EXPECT_EQ(firstBytes(address(hooktest_plain_b)), planted);
    EXPECT_EQ(hooktest_plain_b(2), -2);

    jump.RemoveHook(address(hooktest_plain_b));
    EXPECT_EQ(firstBytes(address(hooktest_plain_b)), before);
    // Someone else plants a jump now; a second removal of ours must not write our old bytes.
    CHookJump other;
    ASSERT_TRUE(other.InstallHook(address(hooktest_plain_b), address(plainDetour)));
    jump.RemoveHook(address(hooktest_plain_b));
    EXPECT_EQ(firstBytes(address(hooktest_plain_b)), planted);
    other.RemoveHook(address(hooktest_plain_b));
    EXPECT_EQ(hooktest_plain_b(2), 22);
}

TEST(HookJump, NullTargetIsRefusedAndRemovingWithoutAnImplantDoesNothing)
{
    hooktest::LoggedErrors errors;
    CHookJump jump;
    EXPECT_FALSE(jump.InstallHook(nullptr, address(plainDetour)));
    EXPECT_NE(errors.lines().find("InstallHook: NULL."), std::string::npos) << errors.lines();
    const auto before = firstBytes(address(hooktest_plain_b));
    jump.RemoveHook(address(hooktest_plain_b));
    jump.RemoveHook(nullptr);
    EXPECT_EQ(firstBytes(address(hooktest_plain_b)), before);
}

TEST(HookJump, RemovingFromCodeThatIsGoneIsLoggedAndSurvived)
{
    const long page = ::sysconf(_SC_PAGESIZE);
    void* code = ::mmap(nullptr, static_cast<std::size_t>(page), PROT_READ | PROT_WRITE | PROT_EXEC,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(code, MAP_FAILED);
    std::memset(code, 0xC3, static_cast<std::size_t>(page));
    CHookJump jump;
    ASSERT_TRUE(jump.InstallHook(code, address(plainDetour)));
    ASSERT_EQ(::munmap(code, static_cast<std::size_t>(page)), 0);
    hooktest::LoggedErrors errors;
    jump.RemoveHook(code);
    EXPECT_NE(errors.lines().find("CHookJump::RemoveHook FAILED. probably dll was already detached"), std::string::npos)
        << errors.lines();
    EXPECT_FALSE(jump.planted());
}

// libc lies out of a 32-bit displacement's reach from this program: the implant goes through a
// relay placed beside libc.
CHookJump g_libcJump;
long long (*g_llabs)(long long) = nullptr;
long long llabsDetour(long long x)
{
    g_libcJump.RemoveHook(address(g_llabs));
    const long long original = g_llabs(x);
    g_libcJump.InstallHook(address(g_llabs), address(llabsDetour));
    return original * 100;
}

TEST(HookJump, PlantsInALibcFunctionWithItsDetourOutOfReach)
{
    g_llabs = reinterpret_cast<long long (*)(long long)>(::dlsym(RTLD_DEFAULT, "llabs"));
    ASSERT_NE(g_llabs, nullptr);
    const auto before = firstBytes(address(g_llabs));
    ASSERT_TRUE(g_libcJump.InstallHook(address(g_llabs), address(llabsDetour)));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(g_llabs)[0], 0xE9);
    EXPECT_EQ(followJump(address(g_llabs)), address(llabsDetour));
    volatile auto call = g_llabs;
    EXPECT_EQ(call(-3), 300);
    EXPECT_EQ(call(-4), 400);
    g_libcJump.RemoveHook(address(g_llabs));
    EXPECT_EQ(firstBytes(address(g_llabs)), before);
    EXPECT_EQ(call(-3), 3);
}

} // namespace
