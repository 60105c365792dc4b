#pragma once

#include <cstdint>

namespace settings {

// One hot key as the settings hold it: a Windows virtual-key code and modifier flags (Shift
// 0x02000000, Ctrl 0x04000000, Alt 0x08000000), with the defaults of the same shortcut. The
// layout is shared with the hot-key library (116 bytes).
struct HotKeyEntry {
    char name[100] = {};
    std::uint32_t modifiers = 0;
    std::int32_t key = 0;
    std::uint32_t defaultModifiers = 0;
    std::int32_t defaultKey = 0;
};
static_assert(sizeof(HotKeyEntry) == 116);

inline constexpr int kHotKeyRows = 19;

} // namespace settings
