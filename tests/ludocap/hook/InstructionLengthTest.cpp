#include "ludocap/hook/InstructionLength.h"

#include "tests/ludocap/hook/ObjdumpListing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ludocap::CodeMode;
using ludocap::RelativeBranch;

struct Case {
    const char* what;
    CodeMode mode;
    std::vector<uint8_t> bytes;
    int length;
    RelativeBranch branch = RelativeBranch::None;
    int ripOffset = -1;
};

std::string hex(const std::vector<uint8_t>& bytes)
{
    std::ostringstream s;
    for (uint8_t b : bytes) {
        char t[4];
        std::snprintf(t, sizeof t, "%02x ", b);
        s << t;
    }
    return s.str();
}

// Decodes bytes followed by filler that a decoder reading past the instruction would take in.
ludocap::DecodedInstruction decode(std::vector<uint8_t> bytes, CodeMode mode)
{
    bytes.resize(bytes.size() + 16, 0xCC);
    return ludocap::decodeInstruction(bytes.data(), mode);
}

constexpr auto X86 = CodeMode::X86;
constexpr auto X64 = CodeMode::X64;

TEST(InstructionLength, DecodesEachFormWithItsPrefixesOperandsAndImmediates)
{
    const std::vector<Case> cases = {
        {"mov edi, edi", X86, {0x8B, 0xFF}, 2},
        {"push ebp", X86, {0x55}, 1},
        {"sub esp, imm8", X86, {0x83, 0xEC, 0x10}, 3},
        {"mov eax, [esp+4] (SIB, disp8)", X86, {0x8B, 0x44, 0x24, 0x04}, 4},
        {"mov eax, [disp32]", X86, {0x8B, 0x05, 1, 2, 3, 4}, 6},
        {"SIB with no base: disp32", X86, {0x8B, 0x04, 0x85, 1, 2, 3, 4}, 7},
        {"mod 2: disp32", X86, {0x8B, 0x80, 1, 2, 3, 4}, 6},
        {"16-bit operand immediate", X86, {0x66, 0xB8, 0x34, 0x12}, 4},
        {"16-bit addressing [bx+si]", X86, {0x67, 0x8B, 0x00}, 3},
        {"16-bit addressing disp16", X86, {0x67, 0x8B, 0x06, 0x34, 0x12}, 5},
        {"16-bit addressing disp16 on mod 2", X86, {0x67, 0x8B, 0x87, 0x34, 0x12}, 5},
        {"moffs follows the address size", X86, {0x67, 0xA1, 0x34, 0x12}, 4},
        {"66 on moffs changes nothing", X86, {0x66, 0xA1, 1, 2, 3, 4}, 6},
        {"test r/m8, imm8 (F6 /0)", X86, {0xF6, 0x00, 0x01}, 3},
        {"not r/m8 (F6 /2) has no immediate", X86, {0xF6, 0x10}, 2},
        {"test r/m32, imm32 (F7 /0)", X86, {0xF7, 0x00, 1, 2, 3, 4}, 6},
        {"test r/m16, imm16 (66 F7 /0)", X86, {0x66, 0xF7, 0x00, 1, 2}, 5},
        {"enter imm16, imm8", X86, {0xC8, 0x10, 0x00, 0x01}, 4},
        {"far call ptr16:32", X86, {0x9A, 1, 2, 3, 4, 5, 6}, 7},
        {"x87 fld qword [disp32]", X86, {0xDD, 0x05, 1, 2, 3, 4}, 6},
        {"x87 fld st(1)", X86, {0xD9, 0xC1}, 2},
        {"x87 fstp tbyte [eax+ecx*4]", X86, {0xDB, 0x3C, 0x88}, 3},
        {"nop dword [eax+eax+disp32] (0F 1F)", X86, {0x0F, 0x1F, 0x84, 0x00, 1, 2, 3, 4}, 8},
        {"endbr32", X86, {0xF3, 0x0F, 0x1E, 0xFB}, 4},
        {"pshufb (0F 38)", X86, {0x66, 0x0F, 0x38, 0x00, 0xC1}, 5},
        {"palignr imm8 (0F 3A)", X86, {0x66, 0x0F, 0x3A, 0x0F, 0xC1, 0x04}, 6},
        {"popcnt", X86, {0xF3, 0x0F, 0xB8, 0xC8}, 4},
        {"les is no VEX in 32-bit code", X86, {0xC4, 0x11}, 2},
        {"VEX3 vpermq imm8", X86, {0xC4, 0xE3, 0xFD, 0x00, 0xD1, 0x4E}, 6},
        {"VEX2 vzeroupper", X86, {0xC5, 0xF8, 0x77}, 3},
        {"EVEX vpaddd", X86, {0x62, 0xF1, 0x6D, 0x48, 0xFE, 0xD9}, 6},
        {"bound is no EVEX in 32-bit code", X86, {0x62, 0x01}, 2},
        {"more than 15 bytes of prefixes", X86, std::vector<uint8_t>(16, 0x66), 0},
        {"jz rel8", X86, {0x74, 0x05}, 2, RelativeBranch::Conditional},
        {"jz rel32", X86, {0x0F, 0x84, 1, 2, 3, 4}, 6, RelativeBranch::Conditional},
        {"jz rel16 with 66", X86, {0x66, 0x0F, 0x84, 1, 2}, 5, RelativeBranch::Conditional},
        {"loop rel8", X86, {0xE2, 0xFE}, 2, RelativeBranch::Conditional},
        {"call rel32", X86, {0xE8, 1, 2, 3, 4}, 5, RelativeBranch::Call},
        {"jmp rel32", X86, {0xE9, 1, 2, 3, 4}, 5, RelativeBranch::Jump},
        {"jmp rel8", X86, {0xEB, 0x10}, 2, RelativeBranch::Jump},
        {"call [eax] is not relative", X86, {0xFF, 0x10}, 2},
        {"32-bit code has no RIP-relative form", X86, {0x8B, 0x05, 1, 2, 3, 4}, 6},
        {"push rbp", X64, {0x55}, 1},
        {"REX.W mov rbp, rsp", X64, {0x48, 0x89, 0xE5}, 3},
        {"REX.W mov imm64", X64, {0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8}, 10},
        {"mov r32, imm32 without REX.W", X64, {0x41, 0xB9, 1, 2, 3, 4}, 6},
        {"REX.W keeps imm32 where 66 is also there", X64, {0x66, 0x48, 0x81, 0xC0, 1, 2, 3, 4}, 8},
        {"REX before a legacy prefix does not count", X64, {0x48, 0x66, 0xB8, 1, 2}, 5},
        {"moffs64", X64, {0xA1, 1, 2, 3, 4, 5, 6, 7, 8}, 9},
        {"moffs32 with 67", X64, {0x67, 0xA1, 1, 2, 3, 4}, 6},
        {"RIP-relative mov", X64, {0x48, 0x8B, 0x05, 1, 2, 3, 4}, 7, RelativeBranch::None, 3},
        {"RIP-relative cmp with imm8", X64, {0x83, 0x3D, 1, 2, 3, 4, 5}, 7, RelativeBranch::None, 2},
        {"RIP-relative jmp [rip+disp]", X64, {0xFF, 0x25, 1, 2, 3, 4}, 6, RelativeBranch::None, 2},
        {"SIB with no base is not RIP-relative", X64, {0x8B, 0x04, 0x25, 1, 2, 3, 4}, 7},
        {"fs-relative load", X64, {0x64, 0x48, 0x8B, 0x04, 0x25, 0x28, 0, 0, 0}, 9},
        {"endbr64", X64, {0xF3, 0x0F, 0x1E, 0xFA}, 4},
        {"push imm32 in 64-bit code", X64, {0x68, 1, 2, 3, 4}, 5},
        {"VEX even where 32-bit code would read les", X64, {0xC5, 0x01, 0x58, 0xC0}, 4},
        {"EVEX map 5 (half precision)", X64, {0x62, 0xF5, 0x6C, 0x48, 0x58, 0xD9}, 6},
        {"jmp rel32 keeps 4 bytes", X64, {0xE9, 1, 2, 3, 4}, 5, RelativeBranch::Jump},
        {"bnd jmp rel32", X64, {0xF2, 0xE9, 1, 2, 3, 4}, 6, RelativeBranch::Jump},
        {"push es has no long-mode form", X64, {0x06}, 0},
        {"far call has no long-mode form", X64, {0x9A, 1, 2, 3, 4, 5, 6}, 0},
    };
    for (const Case& c : cases) {
        const auto d = decode(c.bytes, c.mode);
        EXPECT_EQ(d.length, c.length) << c.what << ": " << hex(c.bytes);
        EXPECT_EQ(d.branch, c.branch) << c.what;
        EXPECT_EQ(d.ripOffset, c.ripOffset) << c.what;
    }
}

TEST(InstructionLength, BranchDestinationIsTheEndPlusTheSignedDisplacement)
{
    const uint8_t back[] = {0xEB, 0xFE};            // jmp to itself
    const uint8_t forward[] = {0xE9, 0x00, 0x10, 0x00, 0x00};
    const uint8_t jz16[] = {0x66, 0x0F, 0x84, 0xFC, 0xFF};
    EXPECT_EQ(ludocap::branchDestination(back, ludocap::decodeInstruction(back, X86)), back);
    const auto* far = ludocap::branchDestination(forward, ludocap::decodeInstruction(forward, X64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(far) - reinterpret_cast<uintptr_t>(forward), 5u + 0x1000u);
    EXPECT_EQ(ludocap::branchDestination(jz16, ludocap::decodeInstruction(jz16, X86)), jz16 + 1);
}

TEST(InstructionLength, ReportsTheOpcodeAfterThePrefixes)
{
    const uint8_t code[] = {0x66, 0x2E, 0x0F, 0x1F, 0x84, 0, 0, 0, 0, 0};
    const uint8_t* opcode = nullptr;
    EXPECT_EQ(InstructionLength(code, &opcode), 10);
    EXPECT_EQ(opcode, code + 2);
}

// The lengths objdump gives every instruction in a file, against the decoder's. objdump prints
// "(bad)" where the bytes are no instruction it knows; those are left out.
void expectSameLengthsAsObjdump(const std::string& file, const std::string& machine, CodeMode mode,
                                int firstInstructionsOfEachFunction = 0)
{
    const auto listing = hooktest::objdumpListing(file, machine);
    ASSERT_FALSE(listing.empty()) << "objdump listed nothing in " << file;
    int checked = 0;
    std::vector<std::string> mismatches;
    for (const auto& in : listing) {
        if (firstInstructionsOfEachFunction && in.indexInFunction >= firstInstructionsOfEachFunction)
            continue;
        if (in.text.find("(bad)") != std::string::npos)
            continue;
        ++checked;
        const auto d = decode(in.bytes, mode);
        if (d.length != static_cast<int>(in.bytes.size()) && mismatches.size() < 25) {
            std::ostringstream m;
            m << in.function << "+" << std::hex << in.address << ": " << hex(in.bytes) << " (" << in.text << ") decoded as "
              << std::dec << d.length;
            mismatches.push_back(m.str());
        }
    }
    std::string report;
    for (const auto& m : mismatches)
        report += m + "\n";
    EXPECT_TRUE(mismatches.empty()) << file << ", " << checked << " instructions:\n" << report;
    EXPECT_GT(checked, 100) << "too little code was read from " << file;
}

class ObjdumpAgrees : public ::testing::TestWithParam<std::string> {};

TEST_P(ObjdumpAgrees, On32BitCodeBuiltForTheTest)
{
    expectSameLengthsAsObjdump(std::string(HOOK_FIXTURE_DIR) + "/decoder_fixture_x86_" + GetParam() + ".o", "i386", X86);
}

TEST_P(ObjdumpAgrees, On64BitCodeBuiltForTheTest)
{
    expectSameLengthsAsObjdump(std::string(HOOK_FIXTURE_DIR) + "/decoder_fixture_x64_" + GetParam() + ".o", "", X64);
}

INSTANTIATE_TEST_SUITE_P(Builds, ObjdumpAgrees, ::testing::Values("o0", "o2", "os", "sse", "avx"));

TEST(InstructionLength, AgreesWithObjdumpOn32BitLibc)
{
    expectSameLengthsAsObjdump(HOOK_LIBC32, "i386", X86);
}

TEST(InstructionLength, AgreesWithObjdumpOn64BitLibc)
{
    expectSameLengthsAsObjdump(HOOK_LIBC64, "", X64);
}

} // namespace
