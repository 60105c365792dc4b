// The hooking toolkit in a 32-bit process: this program is built with g++ -m32 together with
// the toolkit's sources and run by the hook tests. It hooks 32-bit functions of its own (the
// classic prologues among them, run for real), plants and lifts jump implants, and patches a
// 32-bit library's import (R_386_JMP_SLOT, R_386_GLOB_DAT). It prints each failed check and
// exits 1 when any failed.
#include "ludocap/hook/HookJump.h"
#include "ludocap/hook/ImportHook.h"
#include "ludocap/hook/InstructionLength.h"
#include "ludocap/hook/TrampolineHook.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#if !defined(__i386__)
#error "built for 32-bit code only"
#endif

// The agent's log shorthands, printed.
namespace {
int logLine(const char* level, const char* format, va_list args)
{
    std::printf("%s: ", level);
    return std::vprintf(format, args);
}
} // namespace
#define HOOKTEST_LOG(level)             \
    va_list args;                       \
    va_start(args, format);             \
    const int rc = logLine(level, format, args); \
    va_end(args);                       \
    return rc
int Debug_Error(const char* format, ...) { HOOKTEST_LOG("error"); }
int Debug_Warn(const char* format, ...) { HOOKTEST_LOG("warn"); }
int Debug_Info(const char* format, ...) { HOOKTEST_LOG("info"); }
int Debug_Trace(const char* format, ...) { HOOKTEST_LOG("trace"); }

extern "C" {
int x86_prologue5(int x);      // 8B FF 55 8B EC ...: returns 3 * x
int x86_prologue6(int x);      // 55 8B EC 83 EC 10 ...: returns x + 7
int x86_jump_first(int x);     // E9 to a body returning 3 * x
int x86_branch_early(int x);   // a short jump within the first five bytes: returns x != 0
int x86_plain(int x);          // returns x * 10 + 1
int x86_import_call();         // from a 32-bit library that calls the target's function
void* x86_import_address();    // from one that takes its address
}

asm(R"(
    .text
    .p2align 4, 0xcc
    .globl x86_prologue5
x86_prologue5:
    .byte 0x8B, 0xFF, 0x55, 0x8B, 0xEC
    mov 8(%ebp), %eax
    lea (%eax,%eax,2), %eax
    pop %ebp
    ret

    .p2align 4, 0xcc
    .globl x86_prologue6
x86_prologue6:
    .byte 0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10
    mov 8(%ebp), %eax
    add $7, %eax
    leave
    ret

    .p2align 4, 0xcc
x86_times3:
    mov 4(%esp), %eax
    lea (%eax,%eax,2), %eax
    ret

    .p2align 4, 0xcc
    .globl x86_jump_first
x86_jump_first:
    .byte 0xE9
    .long x86_times3 - . - 4
    ud2

    .p2align 4, 0xcc
    .globl x86_branch_early
x86_branch_early:
    xor %eax, %eax
    .byte 0xEB, 0x00
    cmpl $0, 4(%esp)
    setne %al
    ret

    .p2align 4, 0xcc
    .globl x86_plain
x86_plain:
    mov 4(%esp), %eax
    imul $10, %eax, %eax
    add $1, %eax
    ret
    .p2align 4, 0xcc
)");

namespace {

int g_failed = 0;
int g_passed = 0;

void check(bool ok, const char* what)
{
    if (ok) {
        ++g_passed;
    } else {
        ++g_failed;
        std::printf("check failed: %s\n", what);
    }
}

using IntFunction = int (*)(int);

template <typename F>
void* address(F* f)
{
    return reinterpret_cast<void*>(f);
}

const void* jumpDestination(const void* at)
{
    auto* p = static_cast<const uint8_t*>(at);
    return p[0] == 0xE9 ? ludocap::branchDestination(p, ludocap::decodeInstruction(p)) : p;
}

TrampolineHook g_hook5, g_hook6, g_jumpHook;
template <TrampolineHook* Hook>
int addThousand(int x)
{
    return 1000 + Hook->original<IntFunction>()(x);
}

CHookJump g_jump;
int liftCallPlant(int x)
{
    g_jump.RemoveHook(address(x86_plain));
    const int original = x86_plain(x);
    g_jump.InstallHook(address(x86_plain), address(liftCallPlant));
    return original + 5000;
}

int replacement()
{
    return 99;
}

void trampolines()
{
    uint8_t before5[5];
    std::memcpy(before5, address(x86_prologue5), 5);
    check(g_hook5.Install(address(x86_prologue5), address(addThousand<&g_hook5>)), "8B FF 55 8B EC is hooked");
    check(g_hook5.length() == 5, "8B FF 55 8B EC moves 5 bytes");
    check(*static_cast<uint8_t*>(address(x86_prologue5)) == 0xE9, "E9 at the target");
    check(jumpDestination(address(x86_prologue5)) == address(addThousand<&g_hook5>), "the implant reaches the detour");
    check(std::memcmp(g_hook5.trampoline(), before5, 5) == 0, "the trampoline holds the five bytes");
    check(jumpDestination(static_cast<uint8_t*>(g_hook5.trampoline()) + 5)
              == static_cast<uint8_t*>(address(x86_prologue5)) + 5,
          "and jumps to target + 5");
    check(x86_prologue5(4) == 1012, "the 5-byte prologue runs through detour and trampoline");
    check(g_hook5.Install(address(x86_prologue5), address(addThousand<&g_hook5>)), "installing again is true");
    check(x86_prologue5(1) == 1003, "and the detour still runs once");

    check(g_hook6.Install(address(x86_prologue6), address(addThousand<&g_hook6>)), "55 8B EC 83 EC 10 is hooked");
    check(g_hook6.length() == 6, "55 8B EC 83 EC 10 moves 6 bytes");
    check(jumpDestination(static_cast<uint8_t*>(g_hook6.trampoline()) + 6)
              == static_cast<uint8_t*>(address(x86_prologue6)) + 6,
          "and jumps to target + 6");
    check(x86_prologue6(5) == 1012, "the 6-byte prologue runs through detour and trampoline");

    const void* destination = jumpDestination(address(x86_jump_first));
    check(g_jumpHook.Install(address(x86_jump_first), address(addThousand<&g_jumpHook>)), "a jump is hooked");
    check(jumpDestination(g_jumpHook.trampoline()) == destination, "its trampoline jumps to the jump's destination");
    check(x86_jump_first(2) == 1006, "and runs the body");

    TrampolineHook refused;
    uint8_t before[8];
    std::memcpy(before, address(x86_branch_early), sizeof before);
    check(!refused.Install(address(x86_branch_early), address(addThousand<&g_hook5>)), "a relative jump among the moved bytes is refused");
    check(std::memcmp(before, address(x86_branch_early), sizeof before) == 0, "and the function is left alone");
    check(x86_branch_early(3) == 1 && x86_branch_early(0) == 0, "and still runs");
}

void jumpImplant()
{
    uint8_t before[5];
    std::memcpy(before, address(x86_plain), 5);
    check(g_jump.InstallHook(address(x86_plain), address(liftCallPlant)), "the implant is planted");
    check(jumpDestination(address(x86_plain)) == address(liftCallPlant), "straight to the detour");
    check(x86_plain(3) == 5031, "the detour calls the function unpatched");
    check(g_jump.InstallHook(address(x86_plain), address(liftCallPlant)), "planting again is true");
    g_jump.RemoveHook(address(x86_plain));
    check(std::memcmp(before, address(x86_plain), 5) == 0, "removing restores the bytes");
    check(x86_plain(3) == 31, "and the function runs alone");
}

void imports()
{
    ImportHook hook;
    check(hook.Init("libx86_import_target.so", "x86_import_value", address(replacement)), "the 32-bit export is found");
    check(hook.PatchAllModules(true), "the modules are patched");
    check(x86_import_call() == 99, "the jump slot leads to the replacement");
    check(x86_import_address() == address(replacement), "the GOT entry holds the replacement");
    check(hook.PatchAllModules(false), "the modules are restored");
    check(x86_import_call() == 17, "the jump slot leads to the export again");
    check(x86_import_address() == hook.exported(), "the GOT entry holds the export again");
}

} // namespace

int main()
{
    trampolines();
    jumpImplant();
    imports();
    std::printf("%d passed, %d failed\n", g_passed, g_failed);
    return g_failed == 0 ? 0 : 1;
}
