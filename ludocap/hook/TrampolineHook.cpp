#include "ludocap/hook/TrampolineHook.h"

#include "ludocap/core/AgentLog.h"
#include "ludocap/hook/InstructionLength.h"

#include <cstring>
#include <sys/mman.h>

using ludocap::DecodedInstruction;
using ludocap::RelativeBranch;

namespace {

constexpr int kImplantSize = 5;
constexpr std::size_t kLongestInstruction = 15;

bool isPadding(uint8_t b)
{
    return b == 0xCC || b == 0x90;
}

const char* branchName(RelativeBranch branch)
{
    switch (branch) {
    case RelativeBranch::Jump:
        return "jump";
    case RelativeBranch::Conditional:
        return "conditional jump";
    case RelativeBranch::Call:
        return "call";
    case RelativeBranch::None:
        break;
    }
    return "instruction";
}

} // namespace

bool TrampolineHook::Install(void* target, void* detour)
{
    if (!target || !detour) {
        Debug_Error("TrampolineHook::Install: NULL.\r\n");
        return false;
    }
    // Nothing is read at target before its page is known to hold code.
    if (!ludocap::isMappedCode(target, 1)) {
        Debug_Error("TrampolineHook::Install: %p is not in mapped code, not hooked.\r\n", target);
        return false;
    }
    if (m_trampoline) {
        if (target == m_target && detour == m_detour && std::memcmp(target, m_implant, kImplantSize) == 0)
            return true;
        Debug_Error("TrampolineHook::Install: already hooks %p.\r\n", m_target);
        return false;
    }

    auto* code = static_cast<uint8_t*>(target);
    // The whole instructions that the implant covers. A function may end inside the first five
    // bytes only when what follows up to the fifth is padding.
    struct Moved {
        int at;
        DecodedInstruction instruction;
    };
    Moved moved[kImplantSize];
    int count = 0;
    int length = 0;
    bool ended = false;
    const uint8_t* jumpTo = nullptr;
    while (length < kImplantSize) {
        // The decoder reads at most one longest instruction.
        const int readable = ludocap::rangeProtection(code + length, kLongestInstruction);
        if (readable < 0 || (readable & PROT_READ) == 0) {
            Debug_Error("TrampolineHook::Install: %p+%d runs into unmapped memory, not hooked.\r\n", target, length);
            return false;
        }
        const DecodedInstruction d = ludocap::decodeInstruction(code + length);
        if (d.length == 0) {
            Debug_Error("TrampolineHook::Install: unknown instruction at %p+%d, not hooked.\r\n", target, length);
            return false;
        }
        if (ended && !(d.length == 1 && isPadding(code[length]))) {
            Debug_Error("TrampolineHook::Install: %p ends within the implant, not hooked.\r\n", target);
            return false;
        }
        if (length == 0 && d.branch == RelativeBranch::Jump && d.length >= kImplantSize) {
            // A function that is itself a jump: the trampoline jumps straight to its destination.
            jumpTo = ludocap::branchDestination(code, d);
            length = d.length;
            break;
        }
        if (d.branch != RelativeBranch::None) {
            Debug_Error("TrampolineHook::Install: relative %s at %p+%d cannot be moved, not hooked.\r\n",
                        branchName(d.branch), target, length);
            return false;
        }
        moved[count++] = {length, d};
        length += d.length;
        ended = ended || d.endsFlow;
    }
    if (!ludocap::isMappedCode(target, static_cast<std::size_t>(length))) {
        Debug_Error("TrampolineHook::Install: the first %d bytes of %p are not all code, not hooked.\r\n", length, target);
        return false;
    }

    if (!m_block.allocate(static_cast<std::size_t>(length) + 2 * ludocap::kMaxJumpSize, target)) {
        Debug_Error("TrampolineHook::Install: no memory for the trampoline of %p.\r\n", target);
        return false;
    }
    uint8_t* block = m_block.data();
    int used = 0;
    if (jumpTo) {
        used = ludocap::writeJump(block, block, jumpTo);
    } else {
        std::memcpy(block, code, static_cast<std::size_t>(length));
        // A RIP-relative operand keeps its address from the block when the block is near enough.
        for (int i = 0; i < count; ++i) {
            const Moved& m = moved[i];
            if (m.instruction.ripOffset < 0)
                continue;
            int32_t displacement;
            std::memcpy(&displacement, code + m.at + m.instruction.ripOffset, 4);
            const uint8_t* address = code + m.at + m.instruction.length + displacement;
            const uint8_t* newEnd = block + m.at + m.instruction.length;
            if (!ludocap::withinRel32(newEnd, address)) {
                Debug_Error("TrampolineHook::Install: RIP-relative operand at %p+%d out of reach, not hooked.\r\n",
                            target, m.at);
                return false;
            }
            const auto moved32 = static_cast<int32_t>(address - newEnd);
            std::memcpy(block + m.at + m.instruction.ripOffset, &moved32, 4);
        }
        used = length + ludocap::writeJump(block + length, block + length, code + length);
    }

    void* implantTo = detour;
    if (!ludocap::withinRel32(code + kImplantSize, detour)) {
        // The detour is out of the implant's reach: a relay in the block jumps on to it.
        uint8_t* relay = block + used;
        ludocap::writeJump(relay, relay, detour);
        if (!ludocap::withinRel32(code + kImplantSize, relay)) {
            Debug_Error("TrampolineHook::Install: no room near %p for the detour's relay, not hooked.\r\n", target);
            return false;
        }
        implantTo = relay;
    }
    if (!m_block.seal()) {
        Debug_Error("TrampolineHook::Install: the trampoline of %p cannot be made executable.\r\n", target);
        return false;
    }
    m_blockProtection = PROT_READ | PROT_EXEC;

    m_targetProtection = ludocap::pageProtection(target);
    ludocap::makeImplant(m_implant, target, implantTo);
    if (m_targetProtection < 0 || !ludocap::writeCode(target, m_implant, kImplantSize, m_targetProtection)) {
        Debug_Error("TrampolineHook::Install: %p cannot be written.\r\n", target);
        return false;
    }
    m_length = length;
    m_target = target;
    m_detour = detour;
    m_trampoline = block;
    // The block stays mapped whatever becomes of this object: the implant jumps into it.
    m_block.leak();
    Debug_Info("TrampolineHook::Install: %p hooked, %d bytes moved.\r\n", target, length);
    return true;
}
