#pragma once
// Instruction-length decoding for x86 code, 32-bit and 64-bit, as much as the hooks need: how
// many bytes the instruction at an address takes, and whether it refers to an address relative
// to itself (a relative branch, or a RIP-relative operand) so that it cannot simply be copied.
#include <cstdint>

namespace ludocap {

enum class CodeMode {
    X86,   // 32-bit protected mode
    X64,   // 64-bit long mode (REX prefixes, RIP-relative addressing)
};

#if defined(__x86_64__)
inline constexpr CodeMode kNativeCodeMode = CodeMode::X64;
#else
inline constexpr CodeMode kNativeCodeMode = CodeMode::X86;
#endif

// A relative branch: its destination is the end of the instruction plus a displacement.
enum class RelativeBranch {
    None,
    Jump,         // EB, E9
    Conditional,  // 70-7F, 0F 80-8F, E0-E3 (loop and jcxz)
    Call,         // E8
};

struct DecodedInstruction {
    int length = 0;                  // 0: not an instruction this decoder knows
    const uint8_t* opcode = nullptr; // the first opcode byte, after the prefixes
    RelativeBranch branch = RelativeBranch::None;
    int branchOffset = 0;            // where the branch displacement starts, from the first byte
    int branchSize = 0;              // its size: 1, 2 or 4
    int ripOffset = -1;              // a RIP-relative operand: where its 32-bit displacement starts
    bool endsFlow = false;           // ret, unconditional jump or halt: what follows is not its code
};

// Decodes the instruction at code. Reads at most 15 bytes, and never past the instruction.
DecodedInstruction decodeInstruction(const uint8_t* code, CodeMode mode = kNativeCodeMode);

// The destination of a relative branch decoded at code.
const uint8_t* branchDestination(const uint8_t* code, const DecodedInstruction& instruction);

} // namespace ludocap

// The length in bytes of the instruction at address (0 when it cannot be decoded), in this
// process's own code mode; opcode, when given, receives the address of its first opcode byte.
int InstructionLength(const void* address, const uint8_t** opcode);
