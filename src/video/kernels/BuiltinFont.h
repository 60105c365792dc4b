#pragma once
// The built-in bitmap font of drawText32: 256 records indexed by the character's byte value, each
// the advance width in pixels followed by 16 row masks (row 0 the bottom row; bit k column k).
#include <cstdint>

namespace kernels {

extern const uint32_t kBuiltinFont[256][17];

inline int builtinFontAdvance(unsigned char c) { return static_cast<int>(kBuiltinFont[c][0]); }

}  // namespace kernels
