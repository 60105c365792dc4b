#pragma once
// Processor feature query shared by every pixel and sample kernel. CPUID leaf 1 runs once, on the
// first test anywhere in the program; later tests cost one empty call.

namespace kernels {

int hasSse3();   // ECX bit 0
int hasSse2();   // EDX bit 26
int hasSse();    // EDX bit 25
int hasMmx();    // EDX bit 23

// True when the SSE2 kernels may run: the processor has SSE2 and the portable kernels are not
// forced. Every entry point that has both forms asks this.
bool simdEnabled();

// Forces the portable kernels (tests compare both forms on one machine).
void setForcePortable(bool force);
bool forcePortable();

// How many times CPUID leaf 1 has been executed (1 after the first feature test).
int featureQueryCount();

}  // namespace kernels
