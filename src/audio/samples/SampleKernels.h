#pragma once

#include <cstdint>

#include "audio/samples/SampleConverter.h"

// The kernel families behind the sample library, both forms of each, so that callers that
// need a particular form (and the tests) can reach them. The library picks one form at run
// time; everything here is reentrant and allocates nothing.
namespace samplekernels {

bool cpuHasSse2();

// Frees the level meter's per-channel arrays of a context.
void freeMeterArrays(SampleConverter* ctx);

// Scalar tables; the vector table holds null where no vector form exists.
void fillScalarConverters(SampleConvertFn table[SampleFormatMax][SampleFormatMax]);
void fillScalarGains(SampleGainFn table[SampleFormatMax]);
void fillSse2Converters(SampleConvertFn table[SampleFormatMax][SampleFormatMax]);
SampleGainFn sse2GainS16Le();

extern const int16_t ditherNoiseTable[4096];
extern const int speakerSideTable[18];
extern const int upmixSourceTable[18];
extern const int ratioPrimes[36];

void ditherScalar(int16_t* samples, int count, int start);
void ditherSse2(int16_t* samples, int count, int start);

// Min, max and clip count of one channel of count samples.
void meterMonoScalar(const int16_t* s, int count, int& mn, int& mx, int& clips);
void meterMonoSse2(const int16_t* s, int count, int& mn, int& mx, int& clips);

void stereoToMonoAverageScalar(const int16_t* src, int16_t* dst, int frames);
void stereoToMonoAverageSse2(const int16_t* src, int16_t* dst, int frames);

} // namespace samplekernels
