#pragma once
// Processor feature query shared by every pixel and sample kernel. CPUID leaf 1 runs once, on the
// first test anywhere in the program; later tests cost one empty call.

namespace kernels {

int hasSse3();   // ECX bit 0
int hasSse2();   // EDX bit 26
int hasSse();    // EDX bit 25
int hasMmx();    // EDX bit 23

// AVX2 with the operating system saving the 256-bit registers (CPUID leaves 1 and 7, XGETBV).
int hasAvx2();

// The widest kernels allowed to run; tests lower it to compare every form on one machine.
enum class KernelLevel { Portable, Sse2, Avx2 };
void setKernelLevel(KernelLevel level);
KernelLevel kernelLevel();

// True when the SSE2 kernels may run: the processor has SSE2 and the level allows them. Every
// entry point that has both forms asks this.
bool simdEnabled();
// True when the AVX2 kernels may run.
bool avx2Enabled();

// Forces the portable kernels (the level Portable) or lifts the limit again (the level Avx2).
void setForcePortable(bool force);
bool forcePortable();

// How many times CPUID leaf 1 has been executed (1 after the first feature test).
int featureQueryCount();

}  // namespace kernels
