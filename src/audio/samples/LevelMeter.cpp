#include <cmath>
#include <algorithm>
#include <cstdlib>

#include "audio/samples/SampleKernels.h"

namespace samplekernels {

void meterMonoScalar(const int16_t* s, int count, int& mn, int& mx, int& clips)
{
    for (int i = 0; i < count; ++i) {
        const int v = s[i];
        if (v > mx)
            mx = v;
        if (v < mn)
            mn = v;
        if (v == 32767 || v == -32768)
            ++clips;
    }
}

} // namespace samplekernels

namespace {

// One pass over frames of C interleaved channels (C > 0 known at compile time, else channels).
template <int C>
void scan(const int16_t* s, int frames, int channels, int* mn, int* mx, int* clips)
{
    const int ch = C > 0 ? C : channels;
    for (int f = 0; f < frames; ++f, s += ch) {
        for (int c = 0; c < ch; ++c) {
            const int v = s[c];
            if (v > mx[c])
                mx[c] = v;
            if (v < mn[c])
                mn[c] = v;
            if (v == 32767 || v == -32768)
                ++clips[c];
        }
    }
}

void levelMeterUpdate(SampleConverter* ctx, double* levels, double* peaks)
{
    for (int c = 0; c < ctx->meterChannels; ++c) {
        const int peak = std::max(ctx->meterMax[c], std::abs(ctx->meterMin[c]));
        const double level = peak > 0 ? ctx->meterBase + 20.0 * std::log10(static_cast<double>(peak)) : ctx->meterBase;
        levels[c] = level + ctx->meterOffset;
        if (level > ctx->meterHold[c])
            ctx->meterHold[c] = level;
        else
            ctx->meterHold[c] -= ctx->meterDecay;
        peaks[c] = ctx->meterHold[c] + ctx->meterOffset;
    }
}

} // namespace

void samplekernels::freeMeterArrays(SampleConverter* ctx)
{
    delete[] ctx->meterHold;
    delete[] ctx->meterMin;
    delete[] ctx->meterMax;
    ctx->meterHold = nullptr;
    ctx->meterMin = ctx->meterMax = nullptr;
}

void levelMeterInit(SampleConverter* ctx, int /*format*/, int channels, int windowFrames, double base, double decay,
                    double offset)
{
    if (!ctx)
        return;
    samplekernels::freeMeterArrays(ctx);
    ctx->meterChannels = channels > 0 ? channels : 0;
    // A window below 16 frames would never close; keep the smallest multiple of 16.
    int window = windowFrames - windowFrames % 16;
    ctx->meterWindow = window < 16 ? 16 : window;
    ctx->meterBase = base;
    ctx->meterDecay = decay;
    ctx->meterOffset = offset;
    ctx->meterFill = 0;
    if (ctx->meterChannels == 0)
        return;
    ctx->meterHold = new double[ctx->meterChannels];
    ctx->meterMin = new int[ctx->meterChannels]();
    ctx->meterMax = new int[ctx->meterChannels]();
    for (int c = 0; c < ctx->meterChannels; ++c)
        ctx->meterHold[c] = base;
}

void levelMeterMeasure(SampleConverter* ctx, const int16_t* samples, int frames, double* levels, double* peaks,
                       int* clipCounts)
{
    if (!ctx)
        return;
    const int ch = ctx->meterChannels;
    if (!clipCounts || !levels || !peaks)
        return;
    for (int c = 0; c < ch; ++c)
        clipCounts[c] = 0;
    if (ch == 0 || !samples || frames <= 0)
        return;
    static const bool simd = samplekernels::cpuHasSse2();
    while (frames > 0) {
        int take = ctx->meterWindow - ctx->meterFill;
        if (take > frames)
            take = frames;
        int* mn = ctx->meterMin;
        int* mx = ctx->meterMax;
        switch (ch) {
        case 1:
            if (simd)
                samplekernels::meterMonoSse2(samples, take, mn[0], mx[0], clipCounts[0]);
            else
                samplekernels::meterMonoScalar(samples, take, mn[0], mx[0], clipCounts[0]);
            break;
        case 2: scan<2>(samples, take, ch, mn, mx, clipCounts); break;
        case 3: scan<3>(samples, take, ch, mn, mx, clipCounts); break;
        case 4: scan<4>(samples, take, ch, mn, mx, clipCounts); break;
        case 5: scan<5>(samples, take, ch, mn, mx, clipCounts); break;
        case 6: scan<6>(samples, take, ch, mn, mx, clipCounts); break;
        default: scan<0>(samples, take, ch, mn, mx, clipCounts); break;
        }
        samples += static_cast<long>(take) * ch;
        frames -= take;
        ctx->meterFill += take;
        if (ctx->meterFill >= ctx->meterWindow) {
            levelMeterUpdate(ctx, levels, peaks);
            ctx->meterFill = 0;
            for (int c = 0; c < ch; ++c)
                ctx->meterMin[c] = ctx->meterMax[c] = 0;
        }
    }
}
