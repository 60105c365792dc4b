#include "video/kernels/ImageAnaglyph.h"
#include "video/kernels/ImageColorCorrection.h"
#include "video/kernels/Int16BufAdd.h"
#include "video/kernels/LinearTransformInt16x3.h"

#include "KernelTestSupport.h"

#include <algorithm>
#include <cmath>

namespace kernels::test {
namespace {

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

int clamp8(int v) { return std::clamp(v, 0, 255); }

// The correction written out per pixel: portable float sum + 0.5; SSE2 three high-half products with 16-bit
// saturation, >> 3; the per-pixel rest of a vector row sum / 4096 truncated toward zero.
// Coefficients beyond the fixed-point range are clamped for both forms.
float clampedCoefficient(double x) { return static_cast<float>(std::clamp(x, -8.0, 32767.0 / 4096.0)); }

int portableChannel(const double* x, const uint8_t* c, int j)
{
    const float v = clampedCoefficient(x[3 * j]) * c[0] + clampedCoefficient(x[3 * j + 1]) * c[1] +
                    clampedCoefficient(x[3 * j + 2]) * c[2] + 0.5f;
    return v <= 0 ? 0 : v >= 255 ? 255 : static_cast<int>(v);
}

int fixedOf(double x) { return static_cast<int>(std::clamp<long>(std::lround(x * 4096.0), -32768, 32767)); }

int simdChannel(const double* x, const uint8_t* c, int j)
{
    auto hi = [](int a, int b) { return (a * b) >> 16; };
    auto sat = [](int v) { return std::clamp(v, -32768, 32767); };
    int s = sat(hi(c[j] * 128, fixedOf(x[3 * j + j])) + hi(c[(j + 1) % 3] * 128, fixedOf(x[3 * j + (j + 1) % 3])));
    s = sat(s + hi(c[(j + 2) % 3] * 128, fixedOf(x[3 * j + (j + 2) % 3])));
    return clamp8(s >> 3);
}

int tailChannel(const double* x, const uint8_t* c, int j)
{
    return clamp8((c[0] * fixedOf(x[3 * j]) + c[1] * fixedOf(x[3 * j + 1]) + c[2] * fixedOf(x[3 * j + 2])) / 4096);
}

struct CorrectionCase {
    const char* name;
    int bpp, width, height;
    double matrix[9];
};

void PrintTo(const CorrectionCase& c, std::ostream* os) { *os << c.name; }

class ColorCorrectionTable : public testing::TestWithParam<std::tuple<CorrectionCase, Form>> {};

template <int Bpp>
void runCorrection(const double* m, uint8_t* p, int w, int h, int pitch)
{
    ImageColorCorrection<Bpp> cc;
    cc.setMatrix(m);
    cc.process(p, w, h, pitch);
}

TEST_P(ColorCorrectionTable, EveryPixelFollowsItsPathsFormula)
{
    const auto& [c, form] = GetParam();
    ScopedForm scoped(form);
    const int pitch = c.width * c.bpp + 3;
    GuardedBuffer pic(static_cast<size_t>(pitch) * c.height);
    fillRandom(pic.data(), pic.size(), 99);
    std::vector<uint8_t> orig(pic.data(), pic.data() + pic.size());
    if (c.bpp == 4)
        runCorrection<4>(c.matrix, pic.data(), c.width, c.height, pitch);
    else
        runCorrection<3>(c.matrix, pic.data(), c.width, c.height, pitch);
    ASSERT_TRUE(pic.intact());
    const int vectorPixels = !simdRuns(form) ? 0 : c.bpp == 4 ? (c.width & ~3) : c.width / 16 * 16;
    for (int r = 0; r < c.height; ++r) {
        for (int x = 0; x < c.width; ++x) {
            const size_t at = static_cast<size_t>(r) * pitch + static_cast<size_t>(x) * c.bpp;
            for (int j = 0; j < 3; ++j) {
                const int want = !simdRuns(form) ? portableChannel(c.matrix, &orig[at], j)
                                 : x < vectorPixels ? simdChannel(c.matrix, &orig[at], j)
                                                    : tailChannel(c.matrix, &orig[at], j);
                ASSERT_EQ(pic[at + j], want) << "pixel " << x << "," << r << " channel " << j;
            }
            if (c.bpp == 4) {
                ASSERT_EQ(pic[at + 3], orig[at + 3]);
            }
        }
        for (int k = c.width * c.bpp; k < pitch; ++k) ASSERT_EQ(pic[static_cast<size_t>(r) * pitch + k], orig[static_cast<size_t>(r) * pitch + k]);
    }
}

const CorrectionCase kCorrectionCases[] = {
    {"Bgra641x2Warm", 4, 641, 2, {1.1, 0.05, -0.1, 0.02, 0.95, 0.03, -0.05, 0.1, 1.2}},
    {"Bgra8x2Negative", 4, 8, 2, {-1, 0.5, 0.5, 0.3, -0.2, 0.9, 2, 2, 2}},
    {"Bgra3x1", 4, 3, 1, {0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5}},
    {"Bgr35x3Warm", 3, 35, 3, {1.1, 0.05, -0.1, 0.02, 0.95, 0.03, -0.05, 0.1, 1.2}},
    {"Bgr16x1Swap", 3, 16, 1, {0, 0, 1, 0, 1, 0, 1, 0, 0}},
    {"Bgr64x2Strong", 3, 64, 2, {3, -1, 0, 0, 2.5, -1, 1, 0, 3}},
    {"BgraClampedAtEight", 4, 12, 2, {9, 0, 0, 0, 12, 0, 0, 0, -20}},
};

INSTANTIATE_TEST_SUITE_P(Kernels, ColorCorrectionTable,
                         testing::Combine(testing::ValuesIn(kCorrectionCases), testing::ValuesIn(bothForms())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + formName(std::get<1>(info.param));
                         });

TEST(ColorCorrection, NearIdentityInstallsTheDoNothingOperation)
{
    ImageColorCorrectionBgra32_SSE2 cc;
    EXPECT_TRUE(cc.isPassThrough());
    double m[9];
    std::copy(kIdentity, kIdentity + 9, m);
    m[0] = 1.003;
    cc.setMatrix(m);
    EXPECT_TRUE(cc.isPassThrough());
    uint8_t px[4] = {255, 255, 255, 7};
    cc.process(px, 1, 1, 4);
    EXPECT_EQ(px[0], 255);
    m[0] = 1.004;
    cc.setMatrix(m);
    EXPECT_FALSE(cc.isPassThrough());
    m[0] = 1.0;
    m[4] = -0.0039;   // off the identity by more than 1/256 on the diagonal
    cc.setMatrix(m);
    EXPECT_FALSE(cc.isPassThrough());
}

TEST(ColorCorrection, DiagonalOfTwoDoublesAndSaturates)
{
    const double two[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    for (Form f : bothForms()) {
        ScopedForm scoped(f);
        uint8_t px[8 * 4];
        for (int i = 0; i < 8; ++i) {
            px[4 * i] = 200;
            px[4 * i + 1] = 100;
            px[4 * i + 2] = 100;
            px[4 * i + 3] = 42;
        }
        ImageColorCorrectionBgra32_SSE2 cc;
        cc.setMatrix(two);
        cc.process(px, 8, 1, 32);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(px[4 * i], 255);
            EXPECT_EQ(px[4 * i + 1], 200);
            EXPECT_EQ(px[4 * i + 3], 42);
        }
    }
}

TEST(ColorCorrection, CoefficientOfEightOrMoreIsClampedNotFatal)
{
    const double big[9] = {8, 0, 0, 0, 100, 0, 0, 0, -9};
    ScopedForm simd(Form::Simd);
    ImageColorCorrectionBgr24_SSE2 cc;
    cc.setMatrix(big);
    uint8_t px[16 * 3];
    std::fill(px, px + sizeof px, 10);
    cc.process(px, 16, 1, 48);
    EXPECT_EQ(px[0], 79);   // 10 * 32767 / 4096, rounded down
    EXPECT_EQ(px[1], 79);
    EXPECT_EQ(px[2], 0);
}

// ---- Linear transform and buffer additions -------------------------------------------------

class LinearTransformTable : public testing::TestWithParam<std::tuple<int, Form>> {};

TEST_P(LinearTransformTable, TriplesBecomeAQuarterOfTheMatrixProduct)
{
    const auto& [count, form] = GetParam();
    ScopedForm scoped(form);
    const double m[9] = {1.234, -0.093, -0.026, 0.009, 0.761, 0.377, -0.007, -0.032, -0.011};
    const LinearTransformInt16x3 t(m);
    std::vector<int16_t> v(static_cast<size_t>(count) * 3);
    std::mt19937 rng(5);
    for (auto& x : v) x = static_cast<int16_t>(rng() % 65536 - 32768);
    v[0] = 32767;
    v[1] = -32768;
    const std::vector<int16_t> orig = v;
    t.transform(v.data(), count);
    const bool simd = simdRuns(form);
    for (int k = 0; k < count; ++k)
        for (int j = 0; j < 3; ++j) {
            const int16_t* in = &orig[3 * k];
            int want;
            if (simd && k < (count & ~7)) {
                auto sat = [](int x) { return std::clamp(x, -32768, 32767); };
                auto hi = [&](int i) { return (in[i] * t.coefficient(i, j)) >> 16; };
                want = sat(sat(hi(0) + hi(1)) + hi(2));
            } else {
                const int sum = in[0] * t.coefficient(0, j) + in[1] * t.coefficient(1, j) + in[2] * t.coefficient(2, j);
                want = std::clamp(sum / 65536, -32768, 32767);
            }
            ASSERT_EQ(v[3 * k + j], want) << "triple " << k << " output " << j;
        }
}

INSTANTIATE_TEST_SUITE_P(Kernels, LinearTransformTable, testing::Combine(testing::Values(1, 8, 13, 64), testing::ValuesIn(bothForms())));

TEST(LinearTransform, CoefficientOfTwoOrMoreIsClampedTo16Bits)
{
    const double m[9] = {2.0, 0, 0, 0, -3.0, 0, 0, 0, 1.0};
    const LinearTransformInt16x3 t(m);
    EXPECT_EQ(t.coefficient(0, 0), 32767);
    EXPECT_EQ(t.coefficient(1, 1), -32768);
    EXPECT_EQ(t.coefficient(2, 2), 16384);
}

struct BufAddCase {
    int16_t dst, src, add, add2, add4;
};

class Int16BufAddTable : public testing::TestWithParam<std::tuple<BufAddCase, Form>> {};

TEST_P(Int16BufAddTable, SaturatesAfterEachStep)
{
    const auto& [c, form] = GetParam();
    ScopedForm scoped(form);
    // 19 values: two vector steps and a tail, every one the same case.
    for (auto [fn, want] : {std::pair{&Int16BufAdd, c.add}, std::pair{&Int16BufAdd2, c.add2}, std::pair{&Int16BufAdd4, c.add4}}) {
        std::vector<int16_t> d(19, c.dst), s(19, c.src);
        fn(d.data(), s.data(), 19);
        EXPECT_TRUE(std::all_of(d.begin(), d.end(), [&](int16_t x) { return x == want; }));
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Int16BufAddTable,
                         testing::Combine(testing::Values(BufAddCase{10000, -20000, -10000, 0, 0},
                                                          BufAddCase{5000, 5000, 10000, 20000, 32767},
                                                          BufAddCase{30000, 30000, 32767, 32767, 32767},
                                                          BufAddCase{-30000, -30000, -32768, 0, 0},
                                                          BufAddCase{100, 23, 123, 246, 492}),
                                          testing::ValuesIn(bothForms())));

// ---- Anaglyph ------------------------------------------------------------------------------

struct AnaglyphCase {
    const char* name;
    uint8_t left[3], right[3], expected[3];
};

void PrintTo(const AnaglyphCase& c, std::ostream* os) { *os << c.name; }

class AnaglyphPixels : public testing::TestWithParam<AnaglyphCase> {};

TEST_P(AnaglyphPixels, PortableKernelsGiveTheKnownColours)
{
    const AnaglyphCase& c = GetParam();
    ScopedForm portable(Form::Portable);
    uint8_t left[4 * 3], right[4 * 3];
    for (int i = 0; i < 4; ++i) {
        std::memcpy(left + 3 * i, c.left, 3);
        std::memcpy(right + 3 * i, c.right, 3);
    }
    GuardedBuffer dst(4 * 4, 0x11);
    ASSERT_TRUE(makeAnaglyph(dst.data(), 1, 16, left, 0, 12, right, 0, 12, 4, 1));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dst[4 * i], c.expected[0]);
        EXPECT_EQ(dst[4 * i + 1], c.expected[1]);
        EXPECT_EQ(dst[4 * i + 2], c.expected[2]);
        EXPECT_EQ(dst[4 * i + 3], 0x11);   // the extra byte is not written
    }
    EXPECT_TRUE(dst.intact());
}

INSTANTIATE_TEST_SUITE_P(Kernels, AnaglyphPixels,
                         testing::Values(AnaglyphCase{"Grey", {128, 128, 128}, {128, 128, 128}, {128, 128, 128}},
                                         AnaglyphCase{"White", {255, 255, 255}, {255, 255, 255}, {255, 255, 255}},
                                         AnaglyphCase{"RedOverBlack", {0, 0, 255}, {0, 0, 0}, {0, 0, 168}},
                                         AnaglyphCase{"BlackOverBlue", {0, 0, 0}, {255, 0, 0}, {255, 10, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Anaglyph, FormsAgreeWithinOneStepAndTheDestinationMayBeAView)
{
    const int w = 37, h = 5, rowBytes = w * 4;
    std::vector<uint8_t> frame(static_cast<size_t>(rowBytes) * 2 * h);   // left view above the right
    fillRandom(frame.data(), frame.size(), 61);
    std::vector<std::vector<uint8_t>> results;
    for (Form f : bothForms()) {
        ScopedForm scoped(f);
        std::vector<uint8_t> copy = frame;
        // Bottom-up rows: start at the last row of each view and step back.
        uint8_t* left = copy.data() + static_cast<size_t>(h - 1) * rowBytes;
        const uint8_t* right = copy.data() + static_cast<size_t>(2 * h - 1) * rowBytes;
        ASSERT_TRUE(makeAnaglyph(left, 1, -rowBytes, left, 1, -rowBytes, right, 1, -rowBytes, w, h));
        results.push_back(copy);
    }
    for (size_t k = 1; k < results.size(); ++k)
        for (size_t i = 0; i < frame.size(); ++i) {
            if (i % 4 == 3 || i >= static_cast<size_t>(rowBytes) * h) {
                ASSERT_EQ(results[k][i], frame[i]) << i;   // extra bytes and the right view untouched
                continue;
            }
            ASSERT_LE(std::abs(results[0][i] - results[k][i]), 1) << i;
        }
}

TEST(Anaglyph, RowsShorterThanTheWidthAreRefused)
{
    std::vector<uint8_t> a(64, 1), b(64, 2);
    GuardedBuffer dst(64, 3);
    EXPECT_FALSE(makeAnaglyph(dst.data(), 1, 12, a.data(), 1, 16, b.data(), 1, 16, 4, 1));
    EXPECT_FALSE(makeAnaglyph(dst.data(), 0, 12, a.data(), 1, 12, b.data(), 0, 12, 4, 1));
    EXPECT_TRUE(std::all_of(dst.data(), dst.data() + dst.size(), [](uint8_t x) { return x == 3; }));
}

}  // namespace
}  // namespace kernels::test
