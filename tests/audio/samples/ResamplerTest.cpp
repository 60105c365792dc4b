#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "audio/samples/SampleConverter.h"

namespace {

struct RatioCase {
    int in, out, inRatio, outRatio;
};

class RateRatio : public ::testing::TestWithParam<RatioCase> {};

TEST_P(RateRatio, ReducedByCommonPrimes)
{
    const auto c = GetParam();
    SampleConverter* ctx = sampleConverterCreate();
    resamplerInit(ctx, c.in, c.out);
    EXPECT_EQ(ctx->inRatio, c.inRatio);
    EXPECT_EQ(ctx->outRatio, c.outRatio);
    EXPECT_EQ(ctx->inRate, c.in);
    EXPECT_EQ(ctx->outRate, c.out);
    sampleConverterFree(ctx);
}

INSTANTIATE_TEST_SUITE_P(Table, RateRatio, ::testing::Values(
    RatioCase{44100, 48000, 147, 160}, RatioCase{22050, 44100, 1, 2}, RatioCase{11025, 48000, 147, 640},
    RatioCase{32000, 44100, 320, 441}, RatioCase{48000, 48000, 1, 1}, RatioCase{157 * 2, 157 * 3, 314, 471}));

std::vector<int16_t> sine(int frames, int channels, int rate, int offset = 0)
{
    std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s[f * channels + c] = static_cast<int16_t>(
                std::lround(20000.0 * std::sin(2 * M_PI * 1000.0 * (f + offset) / rate + c)));
    return s;
}

std::vector<int16_t> runLinear(SampleConverter* ctx, const int16_t* src, int frames, int channels)
{
    std::vector<int16_t> out(static_cast<size_t>(resampledSampleCount(ctx, frames)) * channels);
    resampleLinear(ctx, src, out.data(), frames, SampleS16Le, channels);
    return out;
}

TEST(LinearResampler, LagsOneFrameThenKeepsStep)
{
    SampleConverter* ctx = sampleConverterCreate();
    resamplerInit(ctx, 44100, 48000);
    auto s = sine(441 * 3, 2, 44100);
    EXPECT_EQ(runLinear(ctx, s.data(), 441, 2).size(), 479u * 2);
    EXPECT_EQ(runLinear(ctx, s.data() + 441 * 2, 441, 2).size(), 480u * 2);
    EXPECT_EQ(runLinear(ctx, s.data() + 882 * 2, 441, 2).size(), 480u * 2);
    sampleConverterFree(ctx);
}

TEST(LinearResampler, EqualRatesPassSamplesWithOneFrameDelay)
{
    SampleConverter* ctx = sampleConverterCreate();
    resamplerInit(ctx, 48000, 48000);
    auto s = sine(200, 1, 48000);
    auto a = runLinear(ctx, s.data(), 100, 1);
    auto b = runLinear(ctx, s.data() + 100, 100, 1);
    ASSERT_EQ(a.size(), 99u);
    ASSERT_EQ(b.size(), 100u);
    a.insert(a.end(), b.begin(), b.end());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], s[i]) << i;
    sampleConverterFree(ctx);
}

class Continuity : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(Continuity, SplitBlocksEqualTheWhole)
{
    const auto [in, out, split] = GetParam();
    const int channels = 2, frames = 2000;
    auto s = sine(frames, channels, in);
    SampleConverter* whole = sampleConverterCreate();
    SampleConverter* parts = sampleConverterCreate();
    resamplerInit(whole, in, out);
    resamplerInit(parts, in, out);
    auto w = runLinear(whole, s.data(), frames, channels);
    auto p = runLinear(parts, s.data(), split, channels);
    auto q = runLinear(parts, s.data() + split * channels, frames - split, channels);
    p.insert(p.end(), q.begin(), q.end());
    EXPECT_EQ(p, w);
    // interpolated samples stay between their neighbours' range
    for (int16_t v : w)
        ASSERT_LE(std::abs(v), 20000);
    sampleConverterFree(whole);
    sampleConverterFree(parts);
}

INSTANTIATE_TEST_SUITE_P(Rates, Continuity, ::testing::Values(
    std::make_tuple(44100, 48000, 441), std::make_tuple(44100, 48000, 1), std::make_tuple(48000, 44100, 777),
    std::make_tuple(22050, 44100, 1000), std::make_tuple(32000, 44100, 1999)));

TEST(LinearResampler, OtherFormatsGiveSilenceOfTheRightLength)
{
    SampleConverter* ctx = sampleConverterCreate();
    resamplerInit(ctx, 44100, 48000);
    std::vector<float> in(441 * 2, 0.5f);
    const int n = resampledSampleCount(ctx, 441);
    std::vector<float> out(n * 2, 9.0f);
    resampleLinear(ctx, in.data(), out.data(), 441, SampleF32Le, 2);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(resampledSampleCount(ctx, 441), 480);
    sampleConverterFree(ctx);
}

TEST(LinearResampler, EmptyInputLeavesContextUnchanged)
{
    SampleConverter* ctx = sampleConverterCreate();
    resamplerInit(ctx, 44100, 48000);
    int16_t dummy[2] = {};
    EXPECT_EQ(resampledSampleCount(ctx, 0), 0);
    resampleLinear(ctx, dummy, dummy, 0, SampleS16Le, 2);
    EXPECT_EQ(ctx->inPos, 0);
    EXPECT_EQ(ctx->outPos, 0);
    sampleConverterFree(ctx);
}

TEST(LinearResampler, PositionsWrapAndStayBounded)
{
    SampleConverter* ctx = sampleConverterCreate();
    resamplerInit(ctx, 44100, 48000);
    auto s = sine(441, 1, 44100);
    long total = 0;
    for (int i = 0; i < 1000; ++i)
        total += static_cast<long>(runLinear(ctx, s.data(), 441, 1).size());
    EXPECT_EQ(total, 480L * 1000 - 1);
    EXPECT_LE(ctx->inPos, 44100 + 441);
    EXPECT_LE(ctx->outPos, 48000 + 480);
    sampleConverterFree(ctx);
}

TEST(NearestResampler, CountsAndFrameCopies)
{
    SampleConverter* ctx = sampleConverterCreate();
    resamplerInit(ctx, 44100, 48000);
    std::vector<int32_t> in(441);
    for (int i = 0; i < 441; ++i)
        in[i] = i * 1000 + 7;
    for (int block = 0; block < 3; ++block) {
        const int n = resampledSampleCountNearest(ctx, 441);
        ASSERT_EQ(n, 480);
        std::vector<int32_t> out(n);
        resampleNearest(ctx, in.data(), out.data(), 441, 4);
        for (int k = 1; k < n; ++k) {
            ASSERT_GE(out[k], out[k - 1]);
            ASSERT_EQ(out[k] % 1000, 7); // whole frames copied
        }
    }
    sampleConverterFree(ctx);
}

TEST(NearestResampler, UpsamplingSingleFramesStaysInsideTheBlock)
{
    SampleConverter* ctx = sampleConverterCreate();
    resamplerInit(ctx, 22050, 44100);
    for (int i = 0; i < 10; ++i) {
        int16_t in[2] = {static_cast<int16_t>(i), static_cast<int16_t>(-i)};
        const int n = resampledSampleCountNearest(ctx, 1);
        ASSERT_EQ(n, 2);
        std::vector<int16_t> out(n * 2);
        resampleNearest(ctx, in, out.data(), 1, 4);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(out[2 * k], i);
            EXPECT_EQ(out[2 * k + 1], -i);
        }
    }
    sampleConverterFree(ctx);
}

} // namespace
