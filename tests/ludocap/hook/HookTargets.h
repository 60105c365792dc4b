#pragma once
// Functions in this test program's own code whose first bytes are known exactly, written in
// assembly (64-bit), each followed by int3 padding up to the next 16-byte boundary.
#include <cstdint>

extern "C" {
// 8B FF 55 8B EC: mov edi, edi; push rbp; mov ebp, esp; then pop rbp and return 3 * x.
int hooktest_prologue5(int x);
// 55 8B EC 83 EC 10: push; mov; sub esp, 16 (never run: it would cut the stack pointer).
void hooktest_prologue6();
// A jump (E9 rel32) to a body that returns 3 * x.
int hooktest_jump_first(int x);
// Loads a value through a RIP-relative operand first: returns hooktest_value + x.
int hooktest_rip_first(int x);
extern int hooktest_value;
// test edi, edi; jz: a conditional jump within the first five bytes. Returns x != 0.
int hooktest_branch_early(int x);
// A call (E8 rel32) first: returns hooktest_helper(x) = x + 1.
int hooktest_call_first(int x);
// xor eax, eax; ret (the argument is ignored); and the next function right behind it.
int hooktest_short_unpadded(int ignored);
int hooktest_short_neighbour();
// xor eax, eax; ret; int3 padding: a function shorter than the implant, followed by padding.
int hooktest_short_padded(int ignored);
// Plain functions for the jump implant: return x * 10 + 1, x * 10 + 2.
int hooktest_plain_a(int x);
int hooktest_plain_b(int x);
}
