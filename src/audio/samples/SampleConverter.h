#pragma once

#include <cstdint>

#include "core/SampleFormat.h"

inline bool isValidSampleFormat(int format) { return format >= 0 && format < SampleFormatMax; }

// Converter routine: (source samples, target samples, total sample count).
using SampleConvertFn = void (*)(const void* src, void* dst, int count);
// Gain routine, in place: (samples, total sample count, gain).
using SampleGainFn = void (*)(void* samples, int count, float gain);

// One context for format conversion, gain, resampling and level metering. Owned by one
// user and used by one thread at a time.
struct SampleConverter {
    // resampler
    int inPos = 0;
    int inRate = 0;
    int inRatio = 1;
    int outPos = 0;
    int outRate = 0;
    int outRatio = 1;
    // level meter
    int meterChannels = 0;
    int meterWindow = 0;
    int meterFill = 0;
    double meterOffset = 0.0;
    double meterBase = 0.0;
    double meterDecay = 0.0;
    double* meterHold = nullptr;
    int* meterMin = nullptr;
    int* meterMax = nullptr;
    // the last input frame of the previous linear resampling call (128 channels of 16 bits)
    unsigned char prevFrame[256] = {};
    SampleConvertFn convert[SampleFormatMax][SampleFormatMax] = {};
    SampleGainFn gain[SampleFormatMax] = {};
};

// Makes a context with its kernel tables filled. With useSimd the vector kernels replace
// their scalar twins where the processor has SSE2; the choice is made once, here.
SampleConverter* sampleConverterCreate(bool useSimd = true);
void sampleConverterFree(SampleConverter* ctx);

// Converts count samples; both formats must be valid and dst must hold count samples of dstFormat.
void sampleConverterConvert(SampleConverter* ctx, int srcFormat, int dstFormat, const void* src, void* dst,
                            int count);
// Multiplies count samples of the format by the gain, in place.
void sampleConverterApplyGain(SampleConverter* ctx, int format, void* samples, int count, float gain);

// Adds a fixed pseudo-random sequence of -1, 0 and +1 to 16-bit samples, saturating.
void addDitherNoise(int16_t* samples, int count);

// Level meter over windows of windowFrames frames (lowered to a multiple of 16). base is
// the dB value of a sample of magnitude 1, decay the dB the held peak falls per window,
// offset the dB added to both reported values.
void levelMeterInit(SampleConverter* ctx, int format, int channels, int windowFrames, double base, double decay,
                    double offset);
// Measures frames of 16-bit interleaved samples. clipCounts is always rewritten; levels and
// peaks only when a window closes during the call.
void levelMeterMeasure(SampleConverter* ctx, const int16_t* samples, int frames, double* levels, double* peaks,
                       int* clipCounts);

// Channel layout codes handed to remapChannels.
enum ChannelLayoutCode : int {
    ChannelLayoutMono = 0,    // for a one-channel target: its MonoKind (core/SampleFormat.h)
    ChannelLayoutStereo = 4,
    ChannelLayout3 = 5,
    ChannelLayoutQuad = 6,
    ChannelLayout51 = 7,
    ChannelLayout71 = 8,
    ChannelLayoutOther = 9,
};

// The layout code of a channel count; a one-channel target gets the mono kind instead.
int channelLayoutCode(int channels);

// Changes the channel count of frames of 16-bit samples (equal counts copy any width).
void remapChannels(int srcLayout, int srcChannels, const void* src, int bytesPerSample, int frames, int dstLayout,
                   int dstChannels, void* dst);
// The player's channel-count change, decided by the counts alone.
void remapChannelsForPlayback(int srcChannels, const void* src, int bytesPerSample, int frames, int dstChannels,
                              void* dst);

// Resampler set-up: positions cleared, the rate ratio reduced by the primes up to 151.
void resamplerInit(SampleConverter* ctx, int inRate, int outRate);
// Reduces a rate ratio in place by every common prime factor up to 151.
void reduceRateRatio(int& a, int& b);

int resampledSampleCount(const SampleConverter* ctx, int inFrames);
// Linear interpolation of 16-bit little-endian frames; other formats give silence of the
// same length. One input frame is held back for the next call.
void resampleLinear(SampleConverter* ctx, const void* src, void* dst, int inFrames, int format, int channels);

int resampledSampleCountNearest(const SampleConverter* ctx, int inFrames);
// Nearest-frame resampling of whole frames of frameBytes bytes, any format.
void resampleNearest(SampleConverter* ctx, const void* src, void* dst, int inFrames, int frameBytes);
