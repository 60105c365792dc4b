#pragma once
// What the hook tests share: following an implant to where it really leads, copies of a
// function's first bytes, and the agent's log lines collected.
#include "ludocap/core/AgentLog.h"
#include "ludocap/hook/InstructionLength.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace hooktest {

// Where a jump at code finally leads: through E9 (and, on 64-bit, a relay of FF 25 and an
// absolute address) to its destination; code itself when it holds no jump.
inline const void* followJump(const void* code)
{
    auto* p = static_cast<const uint8_t*>(code);
    for (int hops = 0; hops < 4; ++hops) {
        if (p[0] == 0xE9) {
            p = ludocap::branchDestination(p, ludocap::decodeInstruction(p));
        } else if (p[0] == 0xFF && p[1] == 0x25 && p[2] == 0 && p[3] == 0 && p[4] == 0 && p[5] == 0) {
            uint64_t to;
            std::memcpy(&to, p + 6, 8);
            p = reinterpret_cast<const uint8_t*>(to);
        } else {
            break;
        }
    }
    return p;
}

inline std::array<uint8_t, 16> firstBytes(const void* code)
{
    std::array<uint8_t, 16> bytes;
    std::memcpy(bytes.data(), code, bytes.size());
    return bytes;
}

template <typename F>
void* address(F* function)
{
    return reinterpret_cast<void*>(function);
}

// Collects the error lines the agent logs while it lives.
class LoggedErrors {
public:
    LoggedErrors()
    {
        text().clear();
        ludocap::setDebugOutput(&collect);
    }
    ~LoggedErrors() { ludocap::setDebugOutput(nullptr); }
    const std::string& lines() const { return text(); }

private:
    static std::string& text()
    {
        static std::string collected;
        return collected;
    }
    static void collect(const char* line) { text() += line; }
};

} // namespace hooktest
