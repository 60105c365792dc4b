#include <cstring>

#include "audio/samples/SampleKernels.h"

namespace {

inline int64_t ceilDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b, r = a % b;
    return r > 0 ? q + 1 : q;
}

// Positions move on and fall back by one second of each side while both exceed it.
void advance(SampleConverter* ctx, int inFrames, int outFrames)
{
    ctx->outPos += outFrames;
    ctx->inPos += inFrames;
    if (ctx->inRate <= 0 || ctx->outRate <= 0)
        return;
    while (ctx->inPos > ctx->inRate && ctx->outPos > ctx->outRate) {
        ctx->inPos -= ctx->inRate;
        ctx->outPos -= ctx->outRate;
    }
}

bool ready(const SampleConverter* ctx) { return ctx && ctx->inRatio > 0 && ctx->outRatio > 0; }

} // namespace

void reduceRateRatio(int& a, int& b)
{
    bool changed = true;
    while (changed) {
        changed = false;
        for (int p : samplekernels::ratioPrimes) {
            if (a % p == 0 && b % p == 0 && a != 0 && b != 0) {
                a /= p;
                b /= p;
                changed = true;
            }
        }
    }
}

void resamplerInit(SampleConverter* ctx, int inRate, int outRate)
{
    if (!ctx)
        return;
    ctx->inPos = ctx->outPos = 0;
    std::memset(ctx->prevFrame, 0, sizeof ctx->prevFrame);
    ctx->inRate = inRate;
    ctx->outRate = outRate;
    ctx->inRatio = inRate;
    ctx->outRatio = outRate;
    reduceRateRatio(ctx->inRatio, ctx->outRatio);
}

int resampledSampleCount(const SampleConverter* ctx, int inFrames)
{
    if (!ready(ctx) || inFrames <= 0)
        return 0;
    const int64_t n = ceilDiv((static_cast<int64_t>(ctx->inPos) + inFrames - 1) * ctx->outRatio, ctx->inRatio) - ctx->outPos;
    return n > 0 ? static_cast<int>(n) : 0;
}

void resampleLinear(SampleConverter* ctx, const void* src, void* dst, int inFrames, int format, int channels)
{
    if (!ready(ctx) || inFrames <= 0 || !src || channels <= 0)
        return;
    const int outFrames = resampledSampleCount(ctx, inFrames);
    if (outFrames > 0 && !dst)
        return;
    const int frameBytes = channels * 2;
    // prevFrame keeps 128 channels at most; wider layouts and other formats give silence
    if (format != SampleS16Le || frameBytes > static_cast<int>(sizeof ctx->prevFrame)) {
        std::memset(dst, 0, static_cast<size_t>(outFrames) * channels * (sampleFormatBits(format) / 8 > 0 ? sampleFormatBits(format) / 8 : 2));
        advance(ctx, inFrames, outFrames);
        return;
    }
    const auto* s = static_cast<const int16_t*>(src);
    auto* d = static_cast<int16_t*>(dst);
    int16_t prev[128];
    std::memcpy(prev, ctx->prevFrame, frameBytes);
    const int64_t outRatio = ctx->outRatio, inRatio = ctx->inRatio;
    // source index and fraction of the first output frame; both then step without division
    const int64_t t0 = static_cast<int64_t>(ctx->outPos) * inRatio;
    int64_t i = t0 / outRatio - ctx->inPos;
    int64_t f = t0 % outRatio;
    const int64_t whole = inRatio / outRatio, part = inRatio % outRatio;
    const bool narrow = outRatio <= 65535; // products fit 32 bits: cheaper divisions
    for (int k = 0; k < outFrames; ++k) {
        const int64_t at = i > inFrames - 2 ? inFrames - 2 : i; // cannot pass the block with the count above
        const int16_t* a = at < 0 ? prev : s + at * channels;
        const int16_t* b = s + (at + 1) * channels;
        if (narrow) {
            const int o = static_cast<int>(outRatio), w1 = static_cast<int>(outRatio - f), w2 = static_cast<int>(f);
            for (int c = 0; c < channels; ++c)
                d[c] = static_cast<int16_t>((a[c] * w1) / o + (b[c] * w2) / o);
        } else {
            for (int c = 0; c < channels; ++c)
                d[c] = static_cast<int16_t>((a[c] * (outRatio - f)) / outRatio + (b[c] * f) / outRatio);
        }
        d += channels;
        i += whole;
        f += part;
        if (f >= outRatio) {
            f -= outRatio;
            ++i;
        }
    }
    std::memcpy(ctx->prevFrame, s + static_cast<int64_t>(inFrames - 1) * channels, frameBytes);
    advance(ctx, inFrames, outFrames);
}

int resampledSampleCountNearest(const SampleConverter* ctx, int inFrames)
{
    if (!ready(ctx) || inFrames <= 0)
        return 0;
    const int64_t n = ceilDiv((static_cast<int64_t>(ctx->inPos) + inFrames) * ctx->outRatio, ctx->inRatio) - ctx->outPos;
    return n > 0 ? static_cast<int>(n) : 0;
}

void resampleNearest(SampleConverter* ctx, const void* src, void* dst, int inFrames, int frameBytes)
{
    if (!ready(ctx) || inFrames <= 0 || !src || frameBytes <= 0)
        return;
    const int outFrames = resampledSampleCountNearest(ctx, inFrames);
    if (outFrames > 0 && !dst)
        return;
    const auto* s = static_cast<const unsigned char*>(src);
    auto* d = static_cast<unsigned char*>(dst);
    const int64_t inRatio = ctx->inRatio, outRatio = ctx->outRatio;
    auto clampIndex = [inFrames](int64_t i) { return i < 0 ? 0 : (i > inFrames - 1 ? inFrames - 1 : i); };
    if (outFrames > 0) {
        int64_t first = (static_cast<int64_t>(ctx->outPos) * inRatio) / outRatio - ctx->inPos;
        int64_t last = ((static_cast<int64_t>(ctx->outPos) + outFrames - 1) * inRatio) / outRatio - ctx->inPos - 1;
        first = clampIndex(first);
        last = clampIndex(last);
        if (last < first)
            last = first; // up-sampling a short block: never step backwards before the block
        if (last <= 65536) {
            const int64_t step = ((last - first) * 65536) / outFrames;
            int64_t p = first * 65536;
            for (int k = 0; k < outFrames; ++k, p += step)
                std::memcpy(d + static_cast<int64_t>(k) * frameBytes, s + clampIndex(p >> 16) * frameBytes, frameBytes);
        } else {
            for (int k = 0; k < outFrames; ++k) {
                const int64_t i = ((static_cast<int64_t>(k) + ctx->outPos) * inRatio) / outRatio - ctx->inPos;
                std::memcpy(d + static_cast<int64_t>(k) * frameBytes, s + clampIndex(i) * frameBytes, frameBytes);
            }
        }
    }
    advance(ctx, inFrames, outFrames);
}
