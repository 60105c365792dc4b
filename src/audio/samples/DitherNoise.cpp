#include <cstdlib>

#include "audio/samples/SampleKernels.h"

namespace samplekernels {

void ditherScalar(int16_t* samples, int count, int start)
{
    for (int i = 0; i < count; ++i) {
        const int v = samples[i] + ditherNoiseTable[(start + i) & 4095];
        samples[i] = static_cast<int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    }
}

} // namespace samplekernels

void addDitherNoise(int16_t* samples, int count)
{
    static const bool simd = samplekernels::cpuHasSse2();
    if (!samples || count <= 0)
        return;
    const int start = std::rand() % 4096;
    if (simd)
        samplekernels::ditherSse2(samples, count, start);
    else
        samplekernels::ditherScalar(samples, count, start);
}
