#pragma once
// AVX2 form of the 32-bit colour correction's vector part (ImageColorCorrectionAvx2.cpp is built
// for AVX2 and only called when the processor has it); the same bytes as the SSE2 form.
#include <cstdint>

namespace kernels::avx2 {

// Corrects the first whole groups of eight 4-byte pixels of a row in place with the three
// rotated coefficient vectors; returns the pixels done.
int correctBgra32Row(uint8_t* row, int pixels, const int16_t (*vectors)[8]);

}  // namespace kernels::avx2
