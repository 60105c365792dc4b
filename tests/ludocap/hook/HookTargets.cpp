#include "tests/ludocap/hook/HookTargets.h"

#if defined(__x86_64__)
asm(R"(
    .data
    .globl hooktest_value
    .hidden hooktest_value
    .p2align 2
hooktest_value:
    .long 100

    .text
    .p2align 4, 0xcc
    .globl hooktest_prologue5
    .hidden hooktest_prologue5
    .type hooktest_prologue5, @function
hooktest_prologue5:
    .byte 0x8B, 0xFF, 0x55, 0x8B, 0xEC
    pop %rbp
    lea (%rdi,%rdi,2), %eax
    ret

    .p2align 4, 0xcc
    .globl hooktest_prologue6
    .hidden hooktest_prologue6
    .type hooktest_prologue6, @function
hooktest_prologue6:
    .byte 0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x10
    ud2

    .p2align 4, 0xcc
hooktest_times3_body:
    lea (%rdi,%rdi,2), %eax
    ret

    .p2align 4, 0xcc
    .globl hooktest_jump_first
    .hidden hooktest_jump_first
    .type hooktest_jump_first, @function
hooktest_jump_first:
    .byte 0xE9
    .long hooktest_times3_body - . - 4
    ud2

    .p2align 4, 0xcc
    .globl hooktest_rip_first
    .hidden hooktest_rip_first
    .type hooktest_rip_first, @function
hooktest_rip_first:
    mov hooktest_value(%rip), %eax
    add %edi, %eax
    ret

    .p2align 4, 0xcc
    .globl hooktest_branch_early
    .hidden hooktest_branch_early
    .type hooktest_branch_early, @function
hooktest_branch_early:
    test %edi, %edi
    jz 1f
    mov $1, %eax
    ret
1:  xor %eax, %eax
    ret

    .p2align 4, 0xcc
hooktest_helper:
    lea 1(%rdi), %eax
    ret

    .p2align 4, 0xcc
    .globl hooktest_call_first
    .hidden hooktest_call_first
    .type hooktest_call_first, @function
hooktest_call_first:
    .byte 0xE8
    .long hooktest_helper - . - 4
    ret

    .p2align 4, 0xcc
    .globl hooktest_short_unpadded
    .hidden hooktest_short_unpadded
    .type hooktest_short_unpadded, @function
hooktest_short_unpadded:
    xor %eax, %eax
    ret
    .globl hooktest_short_neighbour
    .hidden hooktest_short_neighbour
    .type hooktest_short_neighbour, @function
hooktest_short_neighbour:
    mov $7, %eax
    ret

    .p2align 4, 0xcc
    .globl hooktest_short_padded
    .hidden hooktest_short_padded
    .type hooktest_short_padded, @function
hooktest_short_padded:
    xor %eax, %eax
    ret
    .byte 0xCC, 0xCC, 0xCC, 0xCC, 0xCC

    .p2align 4, 0xcc
    .globl hooktest_plain_a
    .hidden hooktest_plain_a
    .type hooktest_plain_a, @function
hooktest_plain_a:
    imul $10, %edi, %eax
    add $1, %eax
    ret

    .p2align 4, 0xcc
    .globl hooktest_plain_b
    .hidden hooktest_plain_b
    .type hooktest_plain_b, @function
hooktest_plain_b:
    imul $10, %edi, %eax
    add $2, %eax
    ret
    .p2align 4, 0xcc
)");
#endif
