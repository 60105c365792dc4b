#include "audio/samples/SampleConverter.h"

#include "audio/samples/SampleKernels.h"

namespace {

void convertNothing(const void*, void*, int) {}

} // namespace

SampleConverter* sampleConverterCreate(bool useSimd)
{
    auto* ctx = new SampleConverter;
    for (auto& row : ctx->convert)
        for (auto& fn : row)
            fn = &convertNothing;
    samplekernels::fillScalarConverters(ctx->convert);
    samplekernels::fillScalarGains(ctx->gain);
    if (useSimd && samplekernels::cpuHasSse2()) {
        SampleConvertFn vec[SampleFormatMax][SampleFormatMax];
        samplekernels::fillSse2Converters(vec);
        for (int s = 0; s < SampleFormatMax; ++s)
            for (int d = 0; d < SampleFormatMax; ++d)
                if (vec[s][d])
                    ctx->convert[s][d] = vec[s][d];
        if (SampleGainFn g = samplekernels::sse2GainS16Le())
            ctx->gain[SampleS16Le] = g;
    }
    return ctx;
}

void sampleConverterFree(SampleConverter* ctx)
{
    if (!ctx)
        return;
    samplekernels::freeMeterArrays(ctx);
    delete ctx;
}

void sampleConverterConvert(SampleConverter* ctx, int srcFormat, int dstFormat, const void* src, void* dst, int count)
{
    if (!ctx || !isValidSampleFormat(srcFormat) || !isValidSampleFormat(dstFormat) || !src || !dst || count <= 0)
        return;
    ctx->convert[srcFormat][dstFormat](src, dst, count);
}

void sampleConverterApplyGain(SampleConverter* ctx, int format, void* samples, int count, float gain)
{
    if (!ctx || !isValidSampleFormat(format) || !samples || count <= 0)
        return;
    ctx->gain[format](samples, count, gain);
}
