#include "ludocap/hook/InstructionLength.h"

#include <cstring>

namespace ludocap {
namespace {

// Flag bits of the two opcode tables.
constexpr uint8_t kModRM = 0x01;     // a ModRM byte follows
constexpr uint8_t kImm8 = 0x02;      // an 8-bit immediate
constexpr uint8_t kImm16 = 0x04;     // a 16-bit immediate
constexpr uint8_t kImm32 = 0x08;     // a 32-bit immediate
constexpr uint8_t kImmZ = 0x10;      // an immediate of operand size (2 with 0x66, else 4)
constexpr uint8_t kOneMore = 0x20;   // a further opcode byte follows (0F 38 xx, 0F 3A xx)
// 0x40 marks E8, E9, FF and 0F 80-8F; it has no effect on the length.

// One-byte opcodes. D8-DF (x87) take a ModRM byte like any other instruction with a memory or
// register operand.
constexpr uint8_t kOneByte[256] = {
    // 0     1     2     3     4     5     6     7     8     9     A     B     C     D     E     F
    0x01, 0x01, 0x01, 0x01, 0x02, 0x10, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x10, 0x00, 0x00, // 0
    0x01, 0x01, 0x01, 0x01, 0x02, 0x10, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x10, 0x00, 0x00, // 1
    0x01, 0x01, 0x01, 0x01, 0x02, 0x10, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x10, 0x00, 0x00, // 2
    0x01, 0x01, 0x01, 0x01, 0x02, 0x10, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x02, 0x10, 0x00, 0x00, // 3
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 4
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 5
    0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10, 0x11, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, // 6
    0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, // 7
    0x03, 0x11, 0x03, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, // 8
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, // 9
    0x10, 0x10, 0x10, 0x10, 0x00, 0x00, 0x00, 0x00, 0x02, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // A
    0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, // B
    0x03, 0x03, 0x04, 0x00, 0x01, 0x01, 0x03, 0x11, 0x06, 0x00, 0x04, 0x00, 0x00, 0x02, 0x00, 0x00, // C
    0x01, 0x01, 0x01, 0x01, 0x02, 0x02, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, // D
    0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x50, 0x50, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, // E
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x41, // F
};

// Opcodes after 0x0F. 0F 18-1F (prefetch and the hint nops, endbr among them), 0F 78/79, B8
// (popcnt), B9 and FF take a ModRM byte; 0F 38 and 0F 3A open the three-byte maps, whose
// instructions all take a ModRM byte and, in 0F 3A, an 8-bit immediate.
constexpr uint8_t kTwoByte[256] = {
    // 0     1     2     3     4     5     6     7     8     9     A     B     C     D     E     F
    0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, // 0
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, // 1
    0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, // 2
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0x00, 0x23, 0x00, 0x00, 0x00, 0x00, 0x00, // 3
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, // 4
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, // 5
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, // 6
    0x03, 0x03, 0x03, 0x03, 0x01, 0x01, 0x01, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x01, 0x01, 0x01, // 7
    0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, // 8
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, // 9
    0x00, 0x00, 0x00, 0x01, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x03, 0x01, 0x01, 0x01, // A
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, // B
    0x01, 0x01, 0x03, 0x01, 0x03, 0x03, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // C
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, // D
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, // E
    0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, // F
};

constexpr int kMaxLength = 15;

bool isLegacyPrefix(uint8_t b)
{
    switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:
    case 0xF0: case 0xF2: case 0xF3: case 0x66: case 0x67:
        return true;
    default:
        return false;
    }
}

// One-byte opcodes that long mode does not have.
bool invalidInLongMode(uint8_t op)
{
    switch (op) {
    case 0x06: case 0x07: case 0x0E: case 0x16: case 0x17: case 0x1E: case 0x1F:
    case 0x27: case 0x2F: case 0x37: case 0x3F: case 0x60: case 0x61: case 0x82:
    case 0x9A: case 0xCE: case 0xD4: case 0xD5: case 0xD6: case 0xEA:
        return true;
    default:
        return false;
    }
}

int32_t readSigned(const uint8_t* p, int size)
{
    switch (size) {
    case 1:
        return static_cast<int8_t>(p[0]);
    case 2: {
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    default: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

// The prefixes read before the opcode.
struct InstructionPrefixes {
    bool operandSize16 = false;
    bool addressSizeOverride = false;
    bool rexW = false;
};

// The legacy and REX prefixes at code; the opcode's first byte, or nullptr when the prefixes
// alone are longer than an instruction may be.
const uint8_t* skipPrefixes(const uint8_t* code, bool longMode, InstructionPrefixes& prefixes)
{
    const uint8_t* p = code;
    for (;;) {
        if (p - code >= kMaxLength)
            return nullptr;
        const uint8_t b = *p;
        if (isLegacyPrefix(b)) {
            prefixes.operandSize16 |= b == 0x66;
            prefixes.addressSizeOverride |= b == 0x67;
            prefixes.rexW = false; // a REX prefix counts only right before the opcode
            ++p;
        } else if (longMode && (b & 0xF0) == 0x40) {
            prefixes.rexW = (b & 0x08) != 0;
            ++p;
        } else {
            return p;
        }
    }
}

// The opcode: its first byte, the opcode within its map and the table flags that give what
// follows it.
struct OpcodeForm {
    uint8_t first = 0;
    uint8_t op = 0;
    int map = 0; // 0 one-byte, 1 0F, 2 0F 38, 3 0F 3A, 5 and 6 the EVEX half-precision maps
    uint8_t flags = 0;
    bool vexOrEvex = false;
};

// Reads the opcode bytes at p (moving p past them); false for an encoding this decoder lacks.
bool readOpcode(const uint8_t*& p, bool longMode, OpcodeForm& form)
{
    form.first = *p++;
    form.op = form.first;
    form.vexOrEvex = (form.first == 0xC4 || form.first == 0xC5 || form.first == 0x62)
                     && (longMode || (p[0] & 0xC0) == 0xC0);
    if (form.vexOrEvex) {
        if (form.first == 0xC5) {
            form.map = 1;
            p += 1;
        } else if (form.first == 0xC4) {
            form.map = p[0] & 0x1F;
            p += 2;
        } else {
            form.map = p[0] & 0x07;
            p += 3;
        }
        form.op = *p++;
        switch (form.map) {
        case 1:
            form.flags = form.op == 0x77 ? 0 : static_cast<uint8_t>(kModRM | (kTwoByte[form.op] & kImm8));
            break;
        case 2: case 5: case 6:
            form.flags = kModRM;
            break;
        case 3:
            form.flags = kModRM | kImm8;
            break;
        default:
            return false;
        }
    } else if (form.first == 0x0F) {
        form.op = *p++;
        form.map = 1;
        form.flags = kTwoByte[form.op];
        if (form.flags & kOneMore) {
            form.map = form.op == 0x38 ? 2 : 3;
            form.op = *p++;
        }
    } else {
        if (longMode && invalidInLongMode(form.first))
            return false;
        form.flags = kOneByte[form.first];
        // 8F with a non-zero reg field is no pop: it opens another encoding this decoder lacks.
        if (form.first == 0x8F && (p[0] & 0x38) != 0)
            return false;
    }
    return true;
}

// Reads the ModRM byte, the SIB byte and the displacement at p (moving p past them). The reg
// field of F6, F7 and FF tells whether an immediate follows and whether the flow ends; a
// RIP-relative operand's offset from code is noted.
void readAddressing(const uint8_t*& p, const uint8_t* code, bool longMode, bool address16, OpcodeForm& form,
                    DecodedInstruction& out)
{
    const uint8_t modrm = *p++;
    const int mod = modrm >> 6;
    const int reg = (modrm >> 3) & 7;
    const int rm = modrm & 7;
    if (form.map == 0 && form.first == 0xF6 && reg < 2)
        form.flags |= kImm8;
    if (form.map == 0 && form.first == 0xF7 && reg < 2)
        form.flags |= kImmZ;
    if (form.map == 0 && form.first == 0xFF && (reg == 4 || reg == 5))
        out.endsFlow = true;
    int displacement = 0;
    if (address16) {
        if (mod == 0 && rm == 6)
            displacement = 2;
        else if (mod == 1)
            displacement = 1;
        else if (mod == 2)
            displacement = 2;
    } else if (mod != 3) {
        if (rm == 4) {
            const uint8_t sib = *p++;
            if ((sib & 7) == 5 && mod == 0)
                displacement = 4;
        }
        if (mod == 0 && rm == 5) {
            displacement = 4;
            if (longMode)
                out.ripOffset = static_cast<int>(p - code);
        } else if (mod == 1) {
            displacement = 1;
        } else if (mod == 2) {
            displacement = 4;
        }
    }
    p += displacement;
}

// The bytes of the immediate operand (or the moves' memory offset).
int immediateBytes(const OpcodeForm& form, const InstructionPrefixes& prefixes, bool longMode)
{
    if (form.map == 0 && form.first >= 0xA0 && form.first <= 0xA3) {
        // The offsets of these moves follow the address size.
        return longMode ? (prefixes.addressSizeOverride ? 4 : 8) : (prefixes.addressSizeOverride ? 2 : 4);
    }
    int immediate = 0;
    if (form.flags & kImm8)
        immediate += 1;
    if (form.flags & kImm16)
        immediate += 2;
    if (form.flags & kImm32)
        immediate += 4;
    if (form.flags & kImmZ) {
        if (longMode && form.map == 0 && form.first >= 0xB8 && form.first <= 0xBF && prefixes.rexW)
            immediate += 8;
        else if (longMode && (prefixes.rexW || form.first == 0xE8 || form.first == 0xE9 || form.map == 1))
            immediate += 4;
        else
            immediate += prefixes.operandSize16 ? 2 : 4;
    }
    return immediate;
}

// The relative branches and the instructions after which the flow does not go on.
void markFlow(const OpcodeForm& form, DecodedInstruction& out)
{
    if (form.map == 0) {
        const uint8_t first = form.first;
        if ((first >= 0x70 && first <= 0x7F) || (first >= 0xE0 && first <= 0xE3))
            out.branch = RelativeBranch::Conditional;
        else if (first == 0xEB || first == 0xE9)
            out.branch = RelativeBranch::Jump;
        else if (first == 0xE8)
            out.branch = RelativeBranch::Call;
        switch (first) {
        case 0xC2: case 0xC3: case 0xCA: case 0xCB: case 0xCF: case 0xE9: case 0xEA: case 0xEB: case 0xF4:
            out.endsFlow = true;
            break;
        default:
            break;
        }
    } else if (form.map == 1 && !form.vexOrEvex) {
        if (form.op >= 0x80 && form.op <= 0x8F)
            out.branch = RelativeBranch::Conditional;
        if (form.op == 0x0B)
            out.endsFlow = true;
    }
}

} // namespace

DecodedInstruction decodeInstruction(const uint8_t* code, CodeMode mode)
{
    const bool longMode = mode == CodeMode::X64;
    DecodedInstruction out;
    InstructionPrefixes prefixes;
    const uint8_t* p = skipPrefixes(code, longMode, prefixes);
    if (!p)
        return {};
    out.opcode = p;
    OpcodeForm form;
    if (!readOpcode(p, longMode, form))
        return {};
    // The addressing form: 16-bit only in 32-bit code with the 0x67 prefix.
    if (form.flags & kModRM)
        readAddressing(p, code, longMode, !longMode && prefixes.addressSizeOverride, form, out);
    const int immediateAt = static_cast<int>(p - code);
    const int immediate = immediateBytes(form, prefixes, longMode);
    p += immediate;
    markFlow(form, out);
    if (out.branch != RelativeBranch::None) {
        out.branchOffset = immediateAt;
        out.branchSize = immediate;
    }

    const int length = static_cast<int>(p - code);
    if (length > kMaxLength)
        return {};
    out.length = length;
    return out;
}

const uint8_t* branchDestination(const uint8_t* code, const DecodedInstruction& instruction)
{
    return code + instruction.length + readSigned(code + instruction.branchOffset, instruction.branchSize);
}

} // namespace ludocap

int InstructionLength(const void* address, const uint8_t** opcode)
{
    const auto decoded = ludocap::decodeInstruction(static_cast<const uint8_t*>(address));
    if (opcode)
        *opcode = decoded.length ? decoded.opcode : nullptr;
    return decoded.length;
}
