#pragma once
// A trampoline hook: the first whole instructions of a function move into an executable block
// of ours, followed by a jump back to the rest of the function, and a five-byte jump to the
// detour takes their place. The detour calls the function through the trampoline. A hook stays
// for the life of the process.
#include "ludocap/hook/CodeMemory.h"

#include <cstdint>

class TrampolineHook {
public:
    TrampolineHook() = default;
    TrampolineHook(const TrampolineHook&) = delete;
    TrampolineHook& operator=(const TrampolineHook&) = delete;

    // Plants the implant at target. Refuses (false, target untouched) a target whose first
    // bytes cannot be decoded or moved: a relative branch or call among them, a RIP-relative
    // operand the block cannot reach, or a function that ends within them. Installing the same
    // hook again is true and changes nothing; another target or detour on a planted hook is
    // refused.
    bool Install(void* target, void* detour);

    // The original function, to be called from the detour.
    void* trampoline() const { return m_trampoline; }
    template <typename F>
    F original() const { return reinterpret_cast<F>(m_trampoline); }
    int length() const { return m_length; }
    bool installed() const { return m_trampoline != nullptr; }

private:
    int m_blockProtection = 0;
    int m_targetProtection = 0;
    int m_length = 0;
    void* m_trampoline = nullptr;
    void* m_target = nullptr;
    void* m_detour = nullptr;
    uint8_t m_implant[5] = {};
    ludocap::CodeBlock m_block;
};
