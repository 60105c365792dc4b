#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "audio/samples/SampleConverter.h"
#include "audio/samples/SampleKernels.h"

namespace {

int bytesOf(int f) { return sampleFormatBits(f) / 8; }

struct Contexts : ::testing::TestWithParam<bool> {
    void SetUp() override { ctx = sampleConverterCreate(GetParam()); }
    void TearDown() override { sampleConverterFree(ctx); }
    SampleConverter* ctx = nullptr;
};

TEST(SampleFormat, NamesAndBits)
{
    EXPECT_STREQ(sampleFormatName(0), "8bit Unsigned");
    EXPECT_STREQ(sampleFormatName(2), "16bit Le");
    EXPECT_STREQ(sampleFormatName(9), "32bit Float Be");
    EXPECT_STREQ(sampleFormatName(10), "Invalid (Max)");
    EXPECT_STREQ(sampleFormatName(11), "Invalid");
    EXPECT_STREQ(sampleFormatName(-1), "Invalid");
    const int bits[] = {8, 8, 16, 16, 24, 24, 32, 32, 32, 32, 32};
    for (int f = 0; f <= 10; ++f)
        EXPECT_EQ(sampleFormatBits(f), bits[f]) << f;
    EXPECT_EQ(sampleFormatBits(11), 0);
}

// One sample in, one sample out, repeated so that the vector kernels see full blocks and a tail.
struct ConvertCase {
    int src;
    std::vector<unsigned char> in;
    int dst;
    std::vector<unsigned char> out;
};

std::vector<unsigned char> f32(float x, bool be = false)
{
    unsigned char b[4];
    std::memcpy(b, &x, 4);
    if (be)
        return {b[3], b[2], b[1], b[0]};
    return {b[0], b[1], b[2], b[3]};
}

class ConvertEdges : public ::testing::TestWithParam<std::tuple<bool, ConvertCase>> {};

TEST_P(ConvertEdges, SingleSampleRepeated)
{
    const auto& [simd, c] = GetParam();
    SampleConverter* ctx = sampleConverterCreate(simd);
    const int n = 37;
    std::vector<unsigned char> in, expect;
    for (int i = 0; i < n; ++i) {
        in.insert(in.end(), c.in.begin(), c.in.end());
        expect.insert(expect.end(), c.out.begin(), c.out.end());
    }
    std::vector<unsigned char> out(expect.size() + 8, 0xAB);
    sampleConverterConvert(ctx, c.src, c.dst, in.data(), out.data(), n);
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + expect.size()), expect)
        << c.src << "->" << c.dst;
    for (size_t i = expect.size(); i < out.size(); ++i)
        EXPECT_EQ(out[i], 0xAB) << "wrote past the end";
    sampleConverterFree(ctx);
}

const ConvertCase kEdges[] = {
    {8, f32(1.0f), 2, {0xFF, 0x7F}},
    {8, f32(-1.0f), 2, {0x00, 0x80}},
    {8, f32(2.0f), 2, {0xFF, 0x7F}},
    {8, f32(-7.5f), 2, {0x00, 0x80}},
    {8, f32(0.5f), 3, {0x40, 0x00}},
    {9, f32(-0.5f, true), 2, {0x00, 0xC0}},
    {8, f32(1.0f), 7, {0x7F, 0xFF, 0xFF, 0xFF}},
    {8, f32(1.0f), 6, {0xFF, 0xFF, 0xFF, 0x7F}},
    {8, f32(1.0f), 1, {0x7F}},
    {8, f32(-1.0f), 0, {0x00}},
    {8, f32(1.0f), 0, {0xFF}},
    {9, f32(0.0f, true), 0, {0x80}},
    {8, f32(0.25f), 4, {0x00, 0x00, 0x20}},
    {0, {128}, 1, {0}},
    {0, {128}, 2, {0, 0}},
    {0, {128}, 8, f32(0.0f)},
    {0, {0}, 2, {0x00, 0x80}},
    {0, {0}, 3, {0x80, 0x00}},
    {1, {0x80}, 0, {0x00}},
    {1, {0x12}, 3, {0x12, 0x00}},
    {2, {0x34, 0x12}, 4, {0x00, 0x34, 0x12}},
    {2, {0x34, 0x12}, 5, {0x12, 0x34, 0x00}},
    {2, {0x34, 0x12}, 1, {0x12}},
    {2, {0x34, 0x92}, 0, {0x12}},
    {6, {0x00, 0x00, 0x00, 0x7F}, 0, {0xFF}},
    {6, {0x78, 0x56, 0x34, 0x12}, 2, {0x34, 0x12}},
    {7, {0x12, 0x34, 0x56, 0x78}, 2, {0x34, 0x12}},
    {7, {0x80, 0x01, 0x56, 0x78}, 2, {0x01, 0x80}},
    {3, {0x12, 0x34}, 2, {0x34, 0x12}},
    {2, {0x00, 0x80}, 8, f32(-1.0f)},
    {2, {0x00, 0x40}, 9, f32(0.5f, true)},
    {4, {0x00, 0x00, 0xC0}, 8, f32(-0.5f)},
    {6, {0x00, 0x00, 0x00, 0x40}, 8, f32(0.5f)},
};

INSTANTIATE_TEST_SUITE_P(BothForms, ConvertEdges,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(kEdges)));

TEST_P(Contexts, EveryByteOrderPairRoundTrips)
{
    std::mt19937 rng(7);
    const int pairs[][2] = {{2, 3}, {4, 5}, {6, 7}, {8, 9}};
    for (auto [a, b] : pairs) {
        const int n = 1000, w = bytesOf(a);
        std::vector<unsigned char> in(n * w), mid(n * w), back(n * w);
        for (auto& v : in)
            v = static_cast<unsigned char>(rng());
        sampleConverterConvert(ctx, a, b, in.data(), mid.data(), n);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < w; ++k)
                ASSERT_EQ(mid[i * w + k], in[i * w + w - 1 - k]) << a << "->" << b;
        sampleConverterConvert(ctx, b, a, mid.data(), back.data(), n);
        EXPECT_EQ(back, in) << a << "<->" << b;
    }
}

TEST_P(Contexts, SameFormatIsACopyAndEightBitBiasFlips)
{
    for (int f = 0; f < SampleFormatMax; ++f) {
        std::vector<unsigned char> in(40 * bytesOf(f)), out(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<unsigned char>(i * 37);
        sampleConverterConvert(ctx, f, f, in.data(), out.data(), 40);
        EXPECT_EQ(out, in) << f;
    }
    std::vector<unsigned char> u(256), s(256), u2(256);
    for (int i = 0; i < 256; ++i)
        u[i] = static_cast<unsigned char>(i);
    sampleConverterConvert(ctx, 0, 1, u.data(), s.data(), 256);
    sampleConverterConvert(ctx, 1, 0, s.data(), u2.data(), 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(s[i], static_cast<unsigned char>(i ^ 0x80));
    EXPECT_EQ(u2, u);
}

TEST_P(Contexts, InvalidFormatsAndCountsWriteNothing)
{
    unsigned char in[8] = {1, 2, 3, 4, 5, 6, 7, 8}, out[8] = {};
    sampleConverterConvert(ctx, 10, 2, in, out, 2);
    sampleConverterConvert(ctx, 2, -1, in, out, 2);
    sampleConverterConvert(ctx, 2, 3, in, out, 0);
    for (unsigned char b : out)
        EXPECT_EQ(b, 0);
}

INSTANTIATE_TEST_SUITE_P(ScalarAndVector, Contexts, ::testing::Bool());

// Every vector converter must give its scalar twin's bytes, for every length (block and tail).
TEST(SampleConvertSimd, VectorFormsMatchScalarOnRandomInput)
{
    if (!samplekernels::cpuHasSse2())
        GTEST_SKIP() << "no SSE2";
    SampleConvertFn scalar[SampleFormatMax][SampleFormatMax], vec[SampleFormatMax][SampleFormatMax];
    samplekernels::fillScalarConverters(scalar);
    samplekernels::fillSse2Converters(vec);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> nominal(-1.2f, 1.2f);
    int checked = 0;
    for (int s = 0; s < SampleFormatMax; ++s)
        for (int d = 0; d < SampleFormatMax; ++d) {
            if (!vec[s][d])
                continue;
            ++checked;
            for (int n : {1, 7, 8, 15, 16, 17, 33, 250}) {
                std::vector<unsigned char> in(n * bytesOf(s));
                if (s == 8 || s == 9) {
                    for (int i = 0; i < n; ++i) {
                        auto b = f32(nominal(rng), s == 9);
                        std::memcpy(&in[i * 4], b.data(), 4);
                    }
                } else {
                    for (auto& v : in)
                        v = static_cast<unsigned char>(rng());
                }
                std::vector<unsigned char> a(n * bytesOf(d) + 16, 0x5A), b(a);
                scalar[s][d](in.data(), a.data(), n);
                vec[s][d](in.data(), b.data(), n);
                ASSERT_EQ(a, b) << s << "->" << d << " n=" << n;
            }
        }
    EXPECT_EQ(checked, 18);
}

TEST(SampleConvertSimd, FloatNanBecomesSilenceOnBothForms)
{
    for (bool simd : {false, true}) {
        SampleConverter* ctx = sampleConverterCreate(simd);
        std::vector<float> in(20, std::nanf(""));
        std::vector<int16_t> out(20, 99);
        std::vector<uint8_t> u8(20, 1);
        sampleConverterConvert(ctx, 8, 2, in.data(), out.data(), 20);
        sampleConverterConvert(ctx, 8, 0, in.data(), u8.data(), 20);
        for (int i = 0; i < 20; ++i) {
            EXPECT_EQ(out[i], 0);
            EXPECT_EQ(u8[i], 128);
        }
        sampleConverterFree(ctx);
    }
}

} // namespace
