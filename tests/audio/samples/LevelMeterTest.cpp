#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio/samples/SampleConverter.h"
#include "audio/samples/SampleKernels.h"

namespace {

constexpr double kBase = -90.0, kDecay = 0.5, kOffset = 18.0;

class LevelMeter : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        ctx = sampleConverterCreate();
        channels = GetParam();
        levelMeterInit(ctx, SampleS16Le, channels, 441, kBase, kDecay, kOffset); // window 432 frames
        levels.assign(channels, 1234.0);
        peaks.assign(channels, 1234.0);
        clips.assign(channels, 77);
    }
    void TearDown() override { sampleConverterFree(ctx); }
    void measure(const std::vector<int16_t>& s)
    {
        levelMeterMeasure(ctx, s.data(), static_cast<int>(s.size()) / channels, levels.data(), peaks.data(), clips.data());
    }
    SampleConverter* ctx = nullptr;
    int channels = 0;
    std::vector<double> levels, peaks;
    std::vector<int> clips;
};

TEST_P(LevelMeter, WindowIsLoweredToMultipleOfSixteen) { EXPECT_EQ(ctx->meterWindow, 432); }

TEST_P(LevelMeter, SilenceGivesBasePlusOffset)
{
    measure(std::vector<int16_t>(432 * channels, 0));
    for (int c = 0; c < channels; ++c) {
        EXPECT_DOUBLE_EQ(levels[c], kBase + kOffset);
        EXPECT_EQ(clips[c], 0);
    }
}

TEST_P(LevelMeter, FullScaleNegativeReadsNinetyDbAboveBaseAndOneClip)
{
    std::vector<int16_t> s(432 * channels, 100);
    s[5 * channels + channels - 1] = -32768; // last channel only
    measure(s);
    const int last = channels - 1;
    EXPECT_NEAR(levels[last], kBase + 90.309 + kOffset, 0.001);
    EXPECT_NEAR(peaks[last], kBase + 90.309 + kOffset, 0.001);
    EXPECT_EQ(clips[last], 1);
    for (int c = 0; c < last; ++c) {
        EXPECT_NEAR(levels[c], kBase + 40.0 + kOffset, 1e-9);
        EXPECT_EQ(clips[c], 0);
    }
}

TEST_P(LevelMeter, ShortBlockLeavesValuesButCountsClips)
{
    std::vector<int16_t> s(100 * channels, 32767);
    measure(s);
    for (int c = 0; c < channels; ++c) {
        EXPECT_EQ(levels[c], 1234.0);
        EXPECT_EQ(peaks[c], 1234.0);
        EXPECT_EQ(clips[c], 100);
    }
    // the window carries over: 332 more frames close it with the maximum seen before
    measure(std::vector<int16_t>(332 * channels, 0));
    for (int c = 0; c < channels; ++c)
        EXPECT_NEAR(levels[c], kBase + 20.0 * std::log10(32767.0) + kOffset, 1e-9);
}

TEST_P(LevelMeter, HeldPeakFallsByDecayPerWindow)
{
    std::vector<int16_t> loud(432 * channels, 10000), quiet(432 * 3 * channels, 10);
    measure(loud);
    const double held = kBase + 80.0 + kOffset;
    EXPECT_NEAR(peaks[0], held, 1e-9);
    measure(quiet); // three windows close; the last one stands
    EXPECT_NEAR(peaks[0], held - 3 * kDecay, 1e-9);
    EXPECT_NEAR(levels[0], kBase + 20.0 + kOffset, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Channels, LevelMeter, ::testing::Values(1, 2, 3, 6, 7, 9));

TEST(LevelMeterKernels, MonoVectorMatchesScalar)
{
    std::mt19937 rng(9);
    std::vector<int16_t> s(40000);
    for (auto& v : s)
        v = static_cast<int16_t>(rng());
    for (size_t i = 0; i < s.size(); i += 97)
        s[i] = (i & 1) ? 32767 : -32768;
    for (int n : {0, 5, 8, 9, 33000, 40000}) {
        int mn1 = 0, mx1 = 0, c1 = 0, mn2 = 0, mx2 = 0, c2 = 0;
        samplekernels::meterMonoScalar(s.data(), n, mn1, mx1, c1);
        samplekernels::meterMonoSse2(s.data(), n, mn2, mx2, c2);
        EXPECT_EQ(mn1, mn2) << n;
        EXPECT_EQ(mx1, mx2) << n;
        EXPECT_EQ(c1, c2) << n;
    }
}

TEST(LevelMeterKernels, TinyWindowStillCloses)
{
    SampleConverter* ctx = sampleConverterCreate();
    levelMeterInit(ctx, SampleS16Le, 1, 3, kBase, kDecay, 0.0);
    std::vector<int16_t> s(64, 1000);
    double level = 0, peak = 0;
    int clip = 0;
    levelMeterMeasure(ctx, s.data(), 64, &level, &peak, &clip);
    EXPECT_NEAR(level, kBase + 60.0, 1e-9);
    sampleConverterFree(ctx);
}

} // namespace
