#pragma once
// Red/cyan anaglyph of a stereo pair: both views are linearised, mixed by the least-squares
// red/cyan matrices and encoded back. Pixels are 3 + extra bytes (extra 0 or 1); row bytes may be
// negative (bottom-up pictures); the destination may be either view's own memory.
#include <cstdint>

namespace kernels {

// Returns false (and writes nothing) when a row is shorter than width pixels.
bool makeAnaglyph(uint8_t* dst, int dstExtra, int dstRowBytes, const uint8_t* left, int leftExtra, int leftRowBytes,
                  const uint8_t* right, int rightExtra, int rightRowBytes, int width, int height);

}  // namespace kernels
