#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio/samples/SampleConverter.h"
#include "audio/samples/SampleKernels.h"

namespace {

struct GainCase {
    int format;
    float gain;
    long long in;
    long long out;
};

// Reads and writes one sample of a format as an integer (floats scaled by 1000 for the table).
void put(int f, unsigned char* p, long long v)
{
    switch (f) {
    case 0: p[0] = static_cast<unsigned char>(v); break;
    case 1: p[0] = static_cast<unsigned char>(static_cast<signed char>(v)); break;
    case 2: { int16_t x = static_cast<int16_t>(v); std::memcpy(p, &x, 2); break; }
    case 3: p[0] = static_cast<unsigned char>(v >> 8); p[1] = static_cast<unsigned char>(v); break;
    case 4: p[0] = static_cast<unsigned char>(v); p[1] = static_cast<unsigned char>(v >> 8); p[2] = static_cast<unsigned char>(v >> 16); break;
    case 5: p[2] = static_cast<unsigned char>(v); p[1] = static_cast<unsigned char>(v >> 8); p[0] = static_cast<unsigned char>(v >> 16); break;
    case 6: { int32_t x = static_cast<int32_t>(v); std::memcpy(p, &x, 4); break; }
    case 7: for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i)); break;
    case 8: { float x = static_cast<float>(v) / 1000.0f; std::memcpy(p, &x, 4); break; }
    }
}

long long get(int f, const unsigned char* p)
{
    switch (f) {
    case 0: return p[0];
    case 1: return static_cast<signed char>(p[0]);
    case 2: { int16_t x; std::memcpy(&x, p, 2); return x; }
    case 3: return static_cast<int16_t>((p[0] << 8) | p[1]);
    case 4: return static_cast<int32_t>(static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8;
    case 5: return static_cast<int32_t>(static_cast<uint32_t>(p[2] | p[1] << 8 | p[0] << 16) << 8) >> 8;
    case 6: { int32_t x; std::memcpy(&x, p, 4); return x; }
    case 7: return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
    case 8: { float x; std::memcpy(&x, p, 4); return static_cast<long long>(x * 1000.0f + (x >= 0 ? 0.5f : -0.5f)); }
    }
    return 0;
}

class ScalarGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(ScalarGain, OneSample)
{
    const GainCase c = GetParam();
    SampleConverter* ctx = sampleConverterCreate(false);
    unsigned char buf[4] = {};
    put(c.format, buf, c.in);
    sampleConverterApplyGain(ctx, c.format, buf, 1, c.gain);
    EXPECT_EQ(get(c.format, buf), c.out) << "format " << c.format << " gain " << c.gain << " in " << c.in;
    sampleConverterFree(ctx);
}

INSTANTIATE_TEST_SUITE_P(Table, ScalarGain, ::testing::Values(
    GainCase{2, 1.0f, -32768, -32768}, GainCase{2, 1.0f, 32767, 32767}, GainCase{2, 2.0f, 20000, 32767},
    GainCase{2, 2.0f, -20000, -32768}, GainCase{2, 0.5f, -3, -2}, GainCase{2, 0.5f, 3, 1},
    GainCase{2, 1000.0f, 1, 128}, GainCase{2, 1.5f, 1001, 1501}, GainCase{2, 0.0f, 1234, 0},
    GainCase{0, 0.5f, 0, 64}, GainCase{0, 2.0f, 255, 255}, GainCase{0, 2.0f, 0, 0}, GainCase{0, 2.0f, 140, 152},
    GainCase{1, 0.5f, -3, -2}, GainCase{1, 4.0f, 100, 127}, GainCase{1, 4.0f, -100, -128}, GainCase{1, 1.5f, 10, 15},
    GainCase{3, 0.5f, -3, -1}, GainCase{3, 2.0f, 20000, 32767}, GainCase{3, 2.0f, -20000, -32768},
    GainCase{4, 2.0f, 8000000, 8388607}, GainCase{5, 0.5f, -8388608, -4194304}, GainCase{4, 0.5f, -3, -1},
    GainCase{6, 0.5f, -3, -1}, GainCase{6, 2.0f, 2000000000, 2147483647}, GainCase{7, 2.0f, -2000000000, -2147483648LL},
    GainCase{7, 0.5f, 1000001, 500000}, GainCase{8, 3.0f, 900, 2700}));

TEST(VectorGain, SixteenBitPathsOverBlocksAndTail)
{
    SampleGainFn vec = samplekernels::sse2GainS16Le();
    if (!vec)
        GTEST_SKIP() << "no SSE2";
    struct { float g; int16_t in, out; } cases[] = {
        {1.0f, -32768, -32768}, {1.0f, 32767, 32767}, {0.5f, -3, -2}, {0.25f, 1001, 250},
        {2.0f, 20000, 32767}, {2.0f, -20000, -32768}, {1.5f, -1001, -1501}, {1e9f, 5, 32767},
    };
    for (auto c : cases) {
        std::vector<int16_t> v(19, c.in);
        vec(v.data(), 19, c.g);
        for (int i = 0; i < 19; ++i)
            ASSERT_EQ(v[i], c.out) << "gain " << c.g << " in " << c.in << " at " << i;
    }
}

TEST(VectorGain, AtOrBelowUnityMatchesFourteenBitFixedPoint)
{
    SampleGainFn vec = samplekernels::sse2GainS16Le();
    if (!vec)
        GTEST_SKIP() << "no SSE2";
    std::mt19937 rng(3);
    std::vector<int16_t> v(1003);
    for (auto& x : v)
        x = static_cast<int16_t>(rng());
    std::vector<int16_t> w = v;
    const float g = 0.3f;
    vec(w.data(), static_cast<int>(w.size()), g);
    const int m = static_cast<int>(static_cast<double>(g) * 16384.0);
    for (size_t i = 0; i < v.size(); ++i)
        ASSERT_EQ(w[i], (v[i] * m) >> 14) << i;
}

TEST(Dither, SaturatesInsteadOfWrapping)
{
    for (int16_t edge : {int16_t(32767), int16_t(-32768)}) {
        std::vector<int16_t> v(5000, edge);
        addDitherNoise(v.data(), static_cast<int>(v.size()));
        for (int16_t x : v) {
            if (edge > 0)
                ASSERT_TRUE(x == 32767 || x == 32766) << x;
            else
                ASSERT_TRUE(x == -32768 || x == -32767) << x;
        }
    }
}

TEST(Dither, VectorAndScalarAddTheSameNoiseAcrossTheTableWrap)
{
    std::mt19937 rng(5);
    std::vector<int16_t> a(6001);
    for (auto& x : a)
        x = static_cast<int16_t>(rng());
    for (int start : {0, 4090, 4095, 17}) {
        std::vector<int16_t> s = a, v = a;
        samplekernels::ditherScalar(s.data(), static_cast<int>(s.size()), start);
        samplekernels::ditherSse2(v.data(), static_cast<int>(v.size()), start);
        ASSERT_EQ(s, v) << start;
        for (size_t i = 0; i < a.size(); ++i) {
            const int want = a[i] + samplekernels::ditherNoiseTable[(start + i) % 4096];
            ASSERT_EQ(s[i], want > 32767 ? 32767 : want < -32768 ? -32768 : want);
        }
    }
}

TEST(Dither, TableHoldsMinusOneZeroAndPlusOneInAboutEqualNumbers)
{
    int count[3] = {};
    for (int16_t v : samplekernels::ditherNoiseTable) {
        ASSERT_TRUE(v >= -1 && v <= 1) << v;
        ++count[v + 1];
    }
    for (int c : count) {
        EXPECT_GT(c, 1200);
        EXPECT_LT(c, 1550);
    }
}

} // namespace
