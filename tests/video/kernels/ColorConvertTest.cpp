#include "video/kernels/ColorConvert.h"

#include "KernelTestSupport.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kernels::test {
namespace {

constexpr uint8_t kUnwritten = 0xa5;

// ---- Reference formulas -------------------------------------------------------------------

struct Bgr {
    int b, g, r, x;   // x: byte 3 of a 4-byte pixel, -1 when the kernel leaves it
};

int clamp8(int v) { return std::clamp(v, 0, 255); }

Bgr portableYuv(int y, int u, int v, bool hd, int rounding)
{
    const int ub = hd ? 539 : 516, ug = hd ? 54 : 100, vg = hd ? 136 : 208, vr = hd ? 457 : 409;
    const int c = y - 16, d = u - 128, e = v - 128;
    return {clamp8((298 * c + ub * d + rounding) >> 8), clamp8((298 * c - ug * d - vg * e + rounding) >> 8),
            clamp8((298 * c + vr * e + rounding) >> 8), -1};
}

// The SSE2 kernels compute the portable sums exactly and write 255 to byte 3.
Bgr simdYuv(int y, int u, int v, bool hd, int rounding)
{
    Bgr p = portableYuv(y, u, v, hd, rounding);
    p.x = 255;
    return p;
}

int avgUp(int a, int b) { return (a + b + 1) >> 1; }

// ---- Sources ------------------------------------------------------------------------------

enum class Src { Uyvy, Hdyc, Yuy2, V210, I420, UyvyHalf, HdycHalf };

struct YuvCase {
    const char* name;
    Src src;
    int width, height, bits;
};

void PrintTo(const YuvCase& c, std::ostream* os) { *os << c.name; }

std::string yuvCaseName(const testing::TestParamInfo<std::tuple<YuvCase, Form>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + formName(std::get<1>(info.param));
}

struct Picture {
    std::vector<uint8_t> bytes;
    int pitch = 0;
    // I420 planes
    std::vector<uint8_t> y, u, v;
    int yPitch = 0, cPitch = 0;
};

bool isHalf(Src s) { return s == Src::UyvyHalf || s == Src::HdycHalf; }
bool isHd(Src s) { return s == Src::Hdyc || s == Src::HdycHalf || s == Src::V210; }

Picture makeSource(const YuvCase& c, uint32_t seed)
{
    Picture p;
    if (c.src == Src::I420) {
        p.yPitch = c.width + 5;
        p.cPitch = c.width / 2 + 3;
        p.y.resize(static_cast<size_t>(p.yPitch) * c.height);
        p.u.resize(static_cast<size_t>(p.cPitch) * (c.height / 2));
        p.v.resize(p.u.size());
        fillRandom(p.y.data(), p.y.size(), seed);
        fillRandom(p.u.data(), p.u.size(), seed + 1);
        fillRandom(p.v.data(), p.v.size(), seed + 2);
        if (!p.y.empty()) p.y[0] = 255;
        if (!p.u.empty()) p.u[0] = 255;
        return p;
    }
    if (c.src == Src::V210) {
        p.pitch = (c.width + 5) / 6 * 16 + 16;
        p.bytes.resize(static_cast<size_t>(p.pitch) * c.height);
        std::mt19937 rng(seed);
        for (size_t i = 0; i + 4 <= p.bytes.size(); i += 4) {
            const uint32_t w = (rng() & 0x3fffffffu) | (rng() & 0xc0000000u);
            std::memcpy(&p.bytes[i], &w, 4);
        }
        return p;
    }
    p.pitch = (c.width + 1) / 2 * 4 + 8;
    p.bytes.resize(static_cast<size_t>(p.pitch) * c.height);
    fillRandom(p.bytes.data(), p.bytes.size(), seed);
    p.bytes[0] = 0;
    p.bytes[1] = 255;
    return p;
}

// Samples of pixel (x, row) of a packed or V210 source.
void packedSample(const YuvCase& c, const Picture& p, int x, int row, int& y, int& u, int& v)
{
    const uint8_t* s = p.bytes.data() + static_cast<size_t>(row) * p.pitch;
    if (c.src == Src::V210) {
        auto sample = [&](int k) {
            uint32_t w;
            std::memcpy(&w, s + (x / 6) * 16 + 4 * (k / 3), 4);
            return static_cast<int>((w >> (10 * (k % 3))) & 0x3ff) >> 2;
        };
        const int i = x % 6;
        y = sample(2 * i + 1);
        u = sample(4 * (i / 2));
        v = sample(4 * (i / 2) + 2);
        return;
    }
    const uint8_t* q = s + (x / 2) * 4;
    if (c.src == Src::Yuy2) {
        y = q[2 * (x & 1)];
        u = q[1];
        v = q[3];
    } else {
        y = q[1 + 2 * (x & 1)];
        u = q[0];
        v = q[2];
    }
}

// Steps the kernel a case takes may lie from its formula: the AVX2 packed 4:2:2 -> RGB32 and
// I420 -> RGB32 kernels use faster arithmetic (6 fractional bits, quartered coefficients), within
// one step of the portable bytes with either coefficient set and either rounding term.
int toleranceOf(const YuvCase& c, Form f)
{
    const bool packed = c.src == Src::Uyvy || c.src == Src::Hdyc || c.src == Src::Yuy2;
    const bool planar = c.src == Src::I420 && c.height >= 2;
    if (f != Form::Avx2 || !hasAvx2() || !(packed || planar) || c.bits != 32 || c.width % 16 != 0) return 0;
    return 1;
}

// Whether the entry point takes its SSE2 kernel for this case.
bool takesSimd(const YuvCase& c, Form f)
{
    if (!simdRuns(f)) return false;
    switch (c.src) {
    case Src::V210: return true;
    case Src::I420: return c.width % 8 == 0 && c.height >= 2;
    default: return c.width % 4 == 0;
    }
}

Bgr expectedPixel(const YuvCase& c, const Picture& p, int x, int row, bool simd)
{
    const bool hd = isHd(c.src);
    if (c.src == Src::I420) {
        const int cw = c.width / 2, ch = c.height / 2;
        const int y = p.y[static_cast<size_t>(row) * p.yPitch + x];
        int u = 128, v = 128;
        if (cw > 0 && ch > 0) {
            const size_t ci = static_cast<size_t>(std::min(row / 2, ch - 1)) * p.cPitch + std::min(x / 2, cw - 1);
            u = p.u[ci];
            v = p.v[ci];
        }
        return simd ? simdYuv(y, u, v, false, 128) : portableYuv(y, u, v, false, 128);
    }
    if (isHalf(c.src)) {
        int y00, y01, y10, y11, u0, u1, v0, v1;
        packedSample(c, p, 2 * x, 2 * row, y00, u0, v0);
        packedSample(c, p, 2 * x + 1, 2 * row, y01, u0, v0);
        packedSample(c, p, 2 * x, 2 * row + 1, y10, u1, v1);
        packedSample(c, p, 2 * x + 1, 2 * row + 1, y11, u1, v1);
        if (simd) return simdYuv(avgUp(avgUp(y00, y10), avgUp(y01, y11)), avgUp(u0, u1), avgUp(v0, v1), hd, 256);
        return portableYuv((y00 + y01 + y10 + y11) >> 2, (u0 + u1) >> 1, (v0 + v1) >> 1, hd, 256);
    }
    int y, u, v;
    packedSample(c, p, x, row, y, u, v);
    return simd ? simdYuv(y, u, v, hd, 256) : portableYuv(y, u, v, hd, 256);
}

void convert(const YuvCase& c, Picture& p, uint8_t* dst, int dstPitch)
{
    const uint8_t* s = p.bytes.data();
    switch (c.src) {
    case Src::Uyvy: convertUyvyToRgb32(s, c.width, c.height, p.pitch, dst, c.bits, dstPitch); break;
    case Src::Hdyc: convertHdycToRgb32(s, c.width, c.height, p.pitch, dst, c.bits, dstPitch); break;
    case Src::Yuy2: convertYuy2ToRgb32(s, c.width, c.height, p.pitch, dst, c.bits, dstPitch); break;
    case Src::V210: convertV210ToRgb32(s, c.width, c.height, p.pitch, dst, c.bits, dstPitch); break;
    case Src::UyvyHalf: convertUyvyToRgb32Half(s, c.width, c.height, p.pitch, dst, c.bits, dstPitch); break;
    case Src::HdycHalf: convertHdycToRgb32Half(s, c.width, c.height, p.pitch, dst, c.bits, dstPitch); break;
    case Src::I420:
        convertI420ToRgb32(p.y.data(), p.u.data(), p.v.data(), p.yPitch, p.cPitch, p.cPitch, dst, c.width, c.height,
                           dstPitch, c.bits);
        break;
    }
}

class YuvToRgbTable : public testing::TestWithParam<std::tuple<YuvCase, Form>> {};

TEST_P(YuvToRgbTable, EveryOutputPixelFollowsItsKernelsFormula)
{
    const auto& [c, form] = GetParam();
    ScopedForm scoped(form);
    Picture p = makeSource(c, 1234u + static_cast<uint32_t>(c.width * 7 + c.height));
    const int outW = isHalf(c.src) ? c.width / 2 : c.width;
    const int outH = isHalf(c.src) ? c.height / 2 : c.height;
    const int bpp = c.bits / 8;
    const int dstPitch = outW * bpp;
    GuardedBuffer dst(static_cast<size_t>(dstPitch) * outH, kUnwritten);
    convert(c, p, dst.data(), dstPitch);
    ASSERT_TRUE(dst.intact());
    const bool simd = takesSimd(c, form);
    const int tolerance = toleranceOf(c, form);
    for (int row = 0; row < outH; ++row)
        for (int x = 0; x < outW; ++x) {
            const Bgr e = expectedPixel(c, p, x, row, simd);
            const uint8_t* d = dst.data() + static_cast<size_t>(row) * dstPitch + static_cast<size_t>(x) * bpp;
            ASSERT_LE(std::abs(d[0] - e.b), tolerance) << "pixel " << x << "," << row;
            ASSERT_LE(std::abs(d[1] - e.g), tolerance) << "pixel " << x << "," << row;
            ASSERT_LE(std::abs(d[2] - e.r), tolerance) << "pixel " << x << "," << row;
            if (bpp == 4) {
                ASSERT_EQ(d[3], e.x < 0 ? kUnwritten : e.x) << "byte 3 of pixel " << x << "," << row;
            }
        }
}

const YuvCase kYuvCases[] = {
    {"Uyvy8x2", Src::Uyvy, 8, 2, 32},       {"Uyvy12x2", Src::Uyvy, 12, 2, 32},
    {"Uyvy48x2", Src::Uyvy, 48, 2, 32},     {"Hdyc32x3", Src::Hdyc, 32, 3, 32},
    {"Yuy2_16x2", Src::Yuy2, 16, 2, 32},    {"I420_32x3", Src::I420, 32, 3, 32},
    {"I420_48x2", Src::I420, 48, 2, 32},    {"I420_16x2Rgb24", Src::I420, 16, 2, 24},
    {"Uyvy641x2", Src::Uyvy, 641, 2, 32},   {"Uyvy640x3Rgb24", Src::Uyvy, 640, 3, 24},
    {"Uyvy7x1Rgb24", Src::Uyvy, 7, 1, 24},  {"Hdyc8x2", Src::Hdyc, 8, 2, 32},
    {"Hdyc641x2", Src::Hdyc, 641, 2, 32},   {"Yuy2_8x2", Src::Yuy2, 8, 2, 32},
    {"Yuy2_641x2", Src::Yuy2, 641, 2, 32},  {"Yuy2_20x2Rgb24", Src::Yuy2, 20, 2, 24},
    {"V210_12x2", Src::V210, 12, 2, 32},    {"V210_1280x1", Src::V210, 1280, 1, 32},
    {"V210_7x2", Src::V210, 7, 2, 32},      {"V210_11x1Rgb24", Src::V210, 11, 1, 24},
    {"I420_8x2", Src::I420, 8, 2, 32},      {"I420_16x3", Src::I420, 16, 3, 32},
    {"I420_641x3", Src::I420, 641, 3, 32},  {"I420_9x5Rgb24", Src::I420, 9, 5, 24},
    {"I420_8x1", Src::I420, 8, 1, 32},      {"I420_1x1", Src::I420, 1, 1, 32},
    {"UyvyHalf8x2", Src::UyvyHalf, 8, 2, 32}, {"UyvyHalf12x4", Src::UyvyHalf, 12, 4, 32},
    {"UyvyHalf36x2Rgb24", Src::UyvyHalf, 36, 2, 24}, {"UyvyHalf642x3", Src::UyvyHalf, 642, 3, 32},
    {"HdycHalf20x2", Src::HdycHalf, 20, 2, 32},
};

INSTANTIATE_TEST_SUITE_P(Kernels, YuvToRgbTable, testing::Combine(testing::ValuesIn(kYuvCases), testing::ValuesIn(bothForms())),
                         yuvCaseName);

// ---- Known values, worked by hand -------------------------------------------------------------

TEST(YuvToRgbValues, Luma19GreyGivesFourPackedAndThreePlanarInBothForms)
{
    {
        ScopedForm portable(Form::Portable);
        const uint8_t uyvy[4] = {128, 19, 128, 19};
        uint8_t out[8] = {};
        convertUyvyToRgb32(uyvy, 2, 1, 4, out, 32, 8);
        EXPECT_EQ(out[0], 4);
        EXPECT_EQ(out[1], 4);
        EXPECT_EQ(out[2], 4);
        const uint8_t y[2] = {19, 19}, u[1] = {128}, v[1] = {128};
        uint8_t rgb[6] = {};
        convertI420ToRgb24(y, u, v, 2, 1, 1, rgb, 2, 1, 6);
        EXPECT_EQ(rgb[0], 3);
        EXPECT_EQ(rgb[5], 3);
    }
    if (!hasSse2()) GTEST_SKIP() << "no SSE2";
    ScopedForm simd(Form::Simd);
    uint8_t uyvy[16];
    for (int i = 0; i < 4; ++i) {
        uyvy[4 * i] = uyvy[4 * i + 2] = 128;
        uyvy[4 * i + 1] = uyvy[4 * i + 3] = 19;
    }
    uint8_t out[32] = {};
    convertUyvyToRgb32(uyvy, 8, 1, 16, out, 32, 32);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[30], 4);
    EXPECT_EQ(out[31], 255);
    uint8_t y8[16], u8[4], v8[4];
    std::memset(y8, 19, sizeof y8);
    std::memset(u8, 128, sizeof u8);
    std::memset(v8, 128, sizeof v8);
    uint8_t two[64] = {};
    convertI420ToRgb32(y8, u8, v8, 8, 4, 4, two, 8, 2, 32, 32);
    EXPECT_EQ(two[0], 3);
    EXPECT_EQ(two[62], 3);
}

TEST(YuvToRgbValues, NominalWhiteAndBlackInBothForms)
{
    for (Form f : bothForms()) {
        ScopedForm scoped(f);
        uint8_t uyvy[16];
        for (int i = 0; i < 4; ++i) {
            uyvy[4 * i] = uyvy[4 * i + 2] = 128;
            uyvy[4 * i + 1] = i < 2 ? 235 : 16;
            uyvy[4 * i + 3] = i < 2 ? 235 : 16;
        }
        uint8_t out[32] = {};
        convertUyvyToRgb32(uyvy, 8, 1, 16, out, 32, 32);
        EXPECT_EQ(out[0], 255) << formName(f);
        EXPECT_EQ(out[2], 255) << formName(f);
        EXPECT_EQ(out[16], 1) << formName(f);   // the packed rounding term of 256 lifts black
    }
}

// Every Y, U, V combination through the SSE2 packed kernel gives the portable bytes, and through
// the AVX2 one stays within its tolerance, the whole range of it used.
TEST(YuvToRgbValues, SimdEqualsPortableForEverySample)
{
    if (!hasSse2()) GTEST_SKIP() << "no SSE2";
    const int w = 512, h = 256;   // per row: all 256 luma values; rows: all V values
    std::vector<uint8_t> src(static_cast<size_t>(w) * 2 * h);
    std::vector<uint8_t> a(static_cast<size_t>(w) * 4 * h), b(a.size());
    for (bool hd : {false, true})
        for (int u = 0; u < 256; ++u) {
            for (int v = 0; v < h; ++v)
                for (int k = 0; k < w / 2; ++k) {
                    uint8_t* q = &src[(static_cast<size_t>(v) * w + 2 * k) * 2];
                    q[0] = static_cast<uint8_t>(u);
                    q[1] = static_cast<uint8_t>(k);
                    q[2] = static_cast<uint8_t>(v);
                    q[3] = static_cast<uint8_t>(255 - k);
                }
            auto convert = hd ? convertHdycToRgb32 : convertUyvyToRgb32;
            {
                ScopedForm portable(Form::Portable);
                convert(src.data(), w, h, w * 2, a.data(), 32, w * 4);
            }
            for (Form f : {Form::Simd, Form::Avx2}) {
                ScopedForm simd(f);
                convert(src.data(), w, h, w * 2, b.data(), 32, w * 4);
                const int tolerance = f == Form::Avx2 && hasAvx2() ? 1 : 0;
                for (size_t i = 0; i < a.size(); ++i) {
                    if (i % 4 != 3) {
                        ASSERT_LE(std::abs(a[i] - b[i]), tolerance) << formName(f) << (hd ? " HD" : " SD") << " U " << u << " byte " << i;
                    } else {
                        ASSERT_EQ(b[i], 255);
                    }
                }
            }
        }
}

// The same for I420: every Y, U, V combination through the SSE2 planar kernel gives the portable
// bytes, through the AVX2 one within its tolerance.
TEST(YuvToRgbValues, PlanarSimdEqualsPortableForEverySample)
{
    if (!hasSse2()) GTEST_SKIP() << "no SSE2";
    // Chroma sample (cx, cr) has V = cx; its four pixels take the luma values 4 cr .. 4 cr + 3, so
    // the 64 chroma rows give every V with every Y.
    const int w = 512, h = 128, cw = w / 2, ch = h / 2;
    std::vector<uint8_t> y(static_cast<size_t>(w) * h), u(static_cast<size_t>(cw) * ch), v(u.size());
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) y[static_cast<size_t>(row) * w + x] = static_cast<uint8_t>(4 * (row / 2) + 2 * (row % 2) + x % 2);
    for (int cr = 0; cr < ch; ++cr)
        for (int cx = 0; cx < cw; ++cx) v[static_cast<size_t>(cr) * cw + cx] = static_cast<uint8_t>(cx);
    std::vector<uint8_t> a(static_cast<size_t>(w) * 4 * h), b(a.size());
    for (int uu = 0; uu < 256; ++uu) {
        std::fill(u.begin(), u.end(), static_cast<uint8_t>(uu));
        {
            ScopedForm portable(Form::Portable);
            convertI420ToRgb32(y.data(), u.data(), v.data(), w, cw, cw, a.data(), w, h, w * 4, 32);
        }
        for (Form f : {Form::Simd, Form::Avx2}) {
            ScopedForm simd(f);
            convertI420ToRgb32(y.data(), u.data(), v.data(), w, cw, cw, b.data(), w, h, w * 4, 32);
            const int tolerance = f == Form::Avx2 && hasAvx2() ? 1 : 0;
            for (size_t i = 0; i < a.size(); ++i) {
                if (i % 4 != 3) {
                    ASSERT_LE(std::abs(a[i] - b[i]), tolerance) << formName(f) << " U " << uu << " byte " << i;
                } else {
                    ASSERT_EQ(b[i], 255);
                }
            }
        }
    }
}

TEST(YuvToRgbValues, ExtremesSaturateThroughThePackedFormula)
{
    ScopedForm portable(Form::Portable);
    const uint8_t low[4] = {16, 16, 128, 16};      // U 16, Y 16
    const uint8_t high[4] = {255, 255, 128, 255};  // U 255, Y 255
    uint8_t out[8] = {};
    convertUyvyToRgb32(low, 2, 1, 4, out, 32, 8);
    EXPECT_EQ(out[0], 0);
    convertUyvyToRgb32(high, 2, 1, 4, out, 32, 8);
    EXPECT_EQ(out[0], 255);
}

TEST(YuvToRgbValues, HalfSizeOf720pIs640x360)
{
    const int w = 1280, h = 720;
    std::vector<uint8_t> src(static_cast<size_t>(w) * 2 * h, 128);
    GuardedBuffer dst(static_cast<size_t>(640) * 4 * 360, kUnwritten);
    for (Form f : bothForms()) {
        ScopedForm scoped(f);
        std::memset(dst.data(), kUnwritten, dst.size());
        convertUyvyToRgb32Half(src.data(), w, h, w * 2, dst.data(), 32, 640 * 4);
        EXPECT_TRUE(dst.intact());
        EXPECT_NE(dst[dst.size() - 2], kUnwritten);   // the last pixel's red byte
    }
}

TEST(YuvToRgbValues, OtherBitDepthsWriteNothing)
{
    const uint8_t uyvy[16] = {};
    GuardedBuffer dst(64, kUnwritten);
    for (Form f : bothForms()) {
        ScopedForm scoped(f);
        convertUyvyToRgb32(uyvy, 8, 1, 16, dst.data(), 16, 32);
        convertV210ToRgb32(uyvy, 6, 1, 16, dst.data(), 8, 32);
        EXPECT_TRUE(std::all_of(dst.data(), dst.data() + dst.size(), [](uint8_t b) { return b == kUnwritten; }));
    }
}

// ---- RGB -> I420 ---------------------------------------------------------------------------

struct RgbCase {
    const char* name;
    int width, height, bits;
    bool bottomUp;
};

void PrintTo(const RgbCase& c, std::ostream* os) { *os << c.name; }

class RgbToI420Table : public testing::TestWithParam<std::tuple<RgbCase, Form>> {};

struct I420Expect {
    std::vector<uint8_t> y, u, v;
};

// The conversion formulas written out per pixel; simd selects the SSE2 kernels' luma and, for 4-byte pixels on widths that
// are a multiple of 4, their rounded block means.
I420Expect referenceI420(const uint8_t* src, int w, int h, int bpp, bool bottomUp, bool simd)
{
    I420Expect e;
    e.y.resize(static_cast<size_t>(w) * h);
    e.u.resize(static_cast<size_t>(w / 2) * (h / 2));
    e.v.resize(e.u.size());
    auto px = [&](int x, int r) { return src + static_cast<size_t>(bottomUp ? h - 1 - r : r) * w * bpp + x * bpp; };
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = px(x, r);
            e.y[static_cast<size_t>(r) * w + x] = static_cast<uint8_t>(
                simd ? std::min(255, ((33 * p[2] + 64 * p[1] + 13 * p[0]) >> 7) + 16)
                     : (66 * p[2] + 129 * p[1] + 25 * p[0] + 4096) >> 8);
        }
    const bool rounded = simd && (bpp == 4 || bpp == 3) && w % 4 == 0;
    for (int br = 0; br < h / 2; ++br)
        for (int bx = 0; bx < w / 2; ++bx) {
            int mean[3];
            for (int c = 0; c < 3; ++c) {
                const int a = px(2 * bx, 2 * br)[c], b = px(2 * bx + 1, 2 * br)[c];
                const int cc = px(2 * bx, 2 * br + 1)[c], d = px(2 * bx + 1, 2 * br + 1)[c];
                mean[c] = rounded ? avgUp(avgUp(a, cc), avgUp(b, d)) : (a + b + cc + d) >> 2;
            }
            const size_t i = static_cast<size_t>(br) * (w / 2) + bx;
            e.u[i] = static_cast<uint8_t>((112 * mean[0] - 74 * mean[1] - 38 * mean[2] + 32768) >> 8);
            e.v[i] = static_cast<uint8_t>((112 * mean[2] - 94 * mean[1] - 18 * mean[0] + 32768) >> 8);
        }
    return e;
}

TEST_P(RgbToI420Table, FlipEntryPointFollowsItsKernelsFormula)
{
    const auto& [c, form] = GetParam();
    ScopedForm scoped(form);
    const int bpp = c.bits / 8;
    std::vector<uint8_t> src(static_cast<size_t>(c.width) * c.height * bpp);
    fillRandom(src.data(), src.size(), 77u + static_cast<uint32_t>(c.width));
    src[0] = src[1] = src[2] = 255;
    const size_t area = static_cast<size_t>(c.width) * c.height;
    GuardedBuffer dst(area + 2 * (area / 4), kUnwritten);
    convertRgbToI420Flip(src.data(), dst.data(), c.width, c.height, c.bits, c.bottomUp);
    ASSERT_TRUE(dst.intact());
    const I420Expect e = referenceI420(src.data(), c.width, c.height, bpp, c.bottomUp, simdRuns(form));
    EXPECT_TRUE(std::equal(e.y.begin(), e.y.end(), dst.data()));
    const uint8_t* u = dst.data() + area;
    const uint8_t* v = u + area / 4;
    EXPECT_TRUE(std::equal(e.u.begin(), e.u.end(), u));
    EXPECT_TRUE(std::equal(e.v.begin(), e.v.end(), v));
}

const RgbCase kRgbCases[] = {
    {"Rgb32_8x2", 8, 2, 32, false},     {"Rgb32_16x4", 16, 4, 32, false}, {"Rgb32_36x2Up", 36, 2, 32, true},
    {"Rgb32_32x2", 32, 2, 32, false},   {"Rgb32_100x3Up", 100, 3, 32, true}, {"Rgb32_64x5", 64, 5, 32, false},
    {"Rgb32_641x3", 641, 3, 32, false}, {"Rgb32_10x2", 10, 2, 32, false}, {"Rgb32_12x5Up", 12, 5, 32, true},
    {"Rgb24_8x2", 8, 2, 24, false},     {"Rgb24_641x3Up", 641, 3, 24, true}, {"Rgb24_1x1", 1, 1, 24, false},
    {"Rgb24_16x4", 16, 4, 24, false},   {"Rgb24_36x3Up", 36, 3, 24, true},   {"Rgb24_100x2", 100, 2, 24, false},
    {"Rgb24_64x5", 64, 5, 24, false},   {"Rgb24_10x2", 10, 2, 24, false},
};

INSTANTIATE_TEST_SUITE_P(Kernels, RgbToI420Table, testing::Combine(testing::ValuesIn(kRgbCases), testing::ValuesIn(bothForms())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + formName(std::get<1>(info.param));
                         });

TEST(RgbToI420, BottomUpSourceWithFlagEqualsTopDownSource)
{
    const int w = 36, h = 6;
    std::vector<uint8_t> top(static_cast<size_t>(w) * h * 4), bottom(top.size());
    fillRandom(top.data(), top.size(), 5);
    for (int r = 0; r < h; ++r) std::memcpy(&bottom[static_cast<size_t>(r) * w * 4], &top[static_cast<size_t>(h - 1 - r) * w * 4], w * 4);
    for (Form f : bothForms()) {
        ScopedForm scoped(f);
        std::vector<uint8_t> a(w * h * 3 / 2), b(a.size());
        convertRgbToI420Flip(top.data(), a.data(), w, h, 32, false);
        convertRgbToI420Flip(bottom.data(), b.data(), w, h, 32, true);
        EXPECT_EQ(a, b) << formName(f);
    }
}

TEST(RgbToI420, SixteenBitsWritesNothing)
{
    std::vector<uint8_t> src(64, 9);
    GuardedBuffer dst(24, kUnwritten);
    convertRgbToI420Flip(src.data(), dst.data(), 4, 4, 16, false);
    EXPECT_TRUE(std::all_of(dst.data(), dst.data() + dst.size(), [](uint8_t b) { return b == kUnwritten; }));
}

TEST(RgbToI420, PortableEntryPointsHonourTheSourceWidthAndPlanePitches)
{
    const int srcWidth = 10, w = 8, h = 4;
    for (int bpp : {3, 4})
        for (bool up : {false, true}) {
            std::vector<uint8_t> src(static_cast<size_t>(srcWidth) * h * bpp);
            fillRandom(src.data(), src.size(), 9);
            // The reference works on a packed copy of the first w columns.
            std::vector<uint8_t> packed(static_cast<size_t>(w) * h * bpp);
            for (int r = 0; r < h; ++r) std::memcpy(&packed[static_cast<size_t>(r) * w * bpp], &src[static_cast<size_t>(r) * srcWidth * bpp], w * bpp);
            const I420Expect e = referenceI420(packed.data(), w, h, bpp, up, false);
            const int yPitch = 12, cPitch = 7;
            GuardedBuffer y(static_cast<size_t>(yPitch) * h), u(static_cast<size_t>(cPitch) * h / 2), v(u.size());
            auto fn = bpp == 3 ? (up ? convertBgr24ToI420BottomUp : convertBgr24ToI420)
                               : (up ? convertBgr32ToI420BottomUp : convertBgr32ToI420);
            fn(src.data(), srcWidth, y.data(), yPitch, u.data(), cPitch, v.data(), cPitch, w, h);
            ASSERT_TRUE(y.intact() && u.intact() && v.intact());
            for (int r = 0; r < h; ++r)
                EXPECT_TRUE(std::equal(&e.y[static_cast<size_t>(r) * w], &e.y[static_cast<size_t>(r) * w] + w, y.data() + r * yPitch));
            for (int r = 0; r < h / 2; ++r) {
                EXPECT_TRUE(std::equal(&e.u[static_cast<size_t>(r) * w / 2], &e.u[static_cast<size_t>(r) * w / 2] + w / 2, u.data() + r * cPitch));
                EXPECT_TRUE(std::equal(&e.v[static_cast<size_t>(r) * w / 2], &e.v[static_cast<size_t>(r) * w / 2] + w / 2, v.data() + r * cPitch));
            }
        }
}

// ---- Packed 4:2:2 -> I420 --------------------------------------------------------------------

struct Packed420Case {
    const char* name;
    int width, height;
    bool yuy2;
};

void PrintTo(const Packed420Case& c, std::ostream* os) { *os << c.name; }

class PackedToI420Table : public testing::TestWithParam<std::tuple<Packed420Case, Form>> {};

// Every form copies luma and takes the rounded mean of each row pair's chroma, exactly; an odd
// last row and an odd last column keep their own samples; nothing outside the planes is written.
TEST_P(PackedToI420Table, LumaIsCopiedAndChromaIsTheRowPairsRoundedMean)
{
    const auto& [c, form] = GetParam();
    ScopedForm scoped(form);
    const int srcPitch = (c.width + 1) / 2 * 4 + 6;
    std::vector<uint8_t> src(static_cast<size_t>(srcPitch) * c.height);
    fillRandom(src.data(), src.size(), 31u + static_cast<uint32_t>(c.width));
    const int cw = (c.width + 1) / 2, ch = (c.height + 1) / 2;
    const int yPitch = c.width + 3, cPitch = cw + 5;
    GuardedBuffer y(static_cast<size_t>(yPitch) * c.height, kUnwritten), u(static_cast<size_t>(cPitch) * ch, kUnwritten),
        v(u.size(), kUnwritten);
    (c.yuy2 ? convertYuy2ToI420 : convertUyvyToI420)(src.data(), srcPitch, y.data(), yPitch, u.data(), cPitch, v.data(),
                                                     cPitch, c.width, c.height);
    ASSERT_TRUE(y.intact() && u.intact() && v.intact());
    auto at = [&](int pair, int row, int k) { return src[static_cast<size_t>(row) * srcPitch + 4 * pair + k]; };
    const int yAt = c.yuy2 ? 0 : 1, uAt = c.yuy2 ? 1 : 0, vAt = c.yuy2 ? 3 : 2;
    for (int r = 0; r < c.height; ++r) {
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(y[static_cast<size_t>(r) * yPitch + x], at(x / 2, r, yAt + 2 * (x & 1))) << "luma " << x << "," << r;
        for (int x = c.width; x < yPitch; ++x) ASSERT_EQ(y[static_cast<size_t>(r) * yPitch + x], kUnwritten);
    }
    for (int r = 0; r < ch; ++r) {
        const int r1 = std::min(2 * r + 1, c.height - 1);
        for (int x = 0; x < cw; ++x) {
            ASSERT_EQ(u[static_cast<size_t>(r) * cPitch + x], avgUp(at(x, 2 * r, uAt), at(x, r1, uAt))) << "U " << x << "," << r;
            ASSERT_EQ(v[static_cast<size_t>(r) * cPitch + x], avgUp(at(x, 2 * r, vAt), at(x, r1, vAt))) << "V " << x << "," << r;
        }
        for (int x = cw; x < cPitch; ++x) {
            ASSERT_EQ(u[static_cast<size_t>(r) * cPitch + x], kUnwritten);
            ASSERT_EQ(v[static_cast<size_t>(r) * cPitch + x], kUnwritten);
        }
    }
}

const Packed420Case kPacked420Cases[] = {
    {"Uyvy16x2", 16, 2, false},   {"Yuy2_16x2", 16, 2, true},   {"Uyvy32x4", 32, 4, false},
    {"Yuy2_48x3", 48, 3, true},   {"Uyvy641x3", 641, 3, false}, {"Yuy2_641x5", 641, 5, true},
    {"Uyvy1x1", 1, 1, false},     {"Yuy2_7x1", 7, 1, true},     {"Uyvy1920x2", 1920, 2, false},
    {"Yuy2_1280x4", 1280, 4, true}, {"Yuy2_62x2", 62, 2, true},
};

INSTANTIATE_TEST_SUITE_P(Kernels, PackedToI420Table,
                         testing::Combine(testing::ValuesIn(kPacked420Cases), testing::ValuesIn(bothForms())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + formName(std::get<1>(info.param));
                         });

TEST(PackedToI420, EmptySizesAndNullPlanesWriteNothing)
{
    const uint8_t src[16] = {};
    GuardedBuffer y(16, kUnwritten), u(8, kUnwritten), v(8, kUnwritten);
    convertUyvyToI420(src, 8, y.data(), 4, u.data(), 2, v.data(), 2, 0, 2);
    convertYuy2ToI420(src, 8, y.data(), 4, u.data(), 2, v.data(), 2, 4, -1);
    convertYuy2ToI420(src, 8, y.data(), 4, nullptr, 2, v.data(), 2, 4, 2);
    for (const GuardedBuffer* b : {&y, &u, &v})
        EXPECT_TRUE(std::all_of(b->data(), b->data() + b->size(), [](uint8_t x) { return x == kUnwritten; }));
}

// ---- Byte orders, widening and narrowing ---------------------------------------------------

TEST(ByteOrder, Argb32ReversesEveryPixelWithSeparatePitches)
{
    const uint8_t src[2 * 12] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16, 0, 0, 0, 0};
    GuardedBuffer dst(2 * 10, 0);
    convertArgb32ToRgb32(src, 12, dst.data(), 10, 2, 2);
    const uint8_t want[20] = {4, 3, 2, 1, 8, 7, 6, 5, 0, 0, 12, 11, 10, 9, 16, 15, 14, 13, 0, 0};
    EXPECT_TRUE(std::equal(want, want + 20, dst.data()));
    EXPECT_TRUE(dst.intact());
}

class Bgr32ToRgb32Table : public testing::TestWithParam<std::tuple<int, Form>> {};

TEST_P(Bgr32ToRgb32Table, ExchangesRedAndBlue)
{
    const auto& [width, form] = GetParam();
    ScopedForm scoped(form);
    const int h = 2, pitch = width * 4 + 4;
    std::vector<uint8_t> src(static_cast<size_t>(pitch) * h);
    fillRandom(src.data(), src.size(), 3);
    GuardedBuffer dst(src.size(), kUnwritten);
    convertBgr32ToRgb32(src.data(), dst.data(), width, h, pitch, 32);
    ASSERT_TRUE(dst.intact());
    const bool copiesFourth = simdRuns(form) && width % 4 == 0;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < width; ++x) {
            const uint8_t* s = &src[static_cast<size_t>(r) * pitch + 4 * x];
            const uint8_t* d = dst.data() + static_cast<size_t>(r) * pitch + 4 * x;
            EXPECT_EQ(d[0], s[2]);
            EXPECT_EQ(d[1], s[1]);
            EXPECT_EQ(d[2], s[0]);
            EXPECT_EQ(d[3], copiesFourth ? s[3] : kUnwritten);
        }
}

INSTANTIATE_TEST_SUITE_P(Kernels, Bgr32ToRgb32Table, testing::Combine(testing::Values(8, 7, 641), testing::ValuesIn(bothForms())));

TEST(ByteOrder, SwapRedBlueRowsPackedAndPitched)
{
    for (Form f : bothForms()) {
        ScopedForm scoped(f);
        for (int bits : {24, 32})
            for (int pitchExtra : {0, 5}) {
                const int w = 8, h = 3, bpp = bits / 8, pitch = w * bpp + pitchExtra;
                std::vector<uint8_t> buf(static_cast<size_t>(pitch) * h);
                fillRandom(buf.data(), buf.size(), 11);
                const std::vector<uint8_t> orig = buf;
                swapRedBlueRows(buf.data(), w, h, pitchExtra == 0 ? 0 : pitch, bits);
                for (size_t i = 0; i < buf.size(); ++i) {
                    const size_t r = i / pitch, inRow = i % pitch;
                    if (inRow >= static_cast<size_t>(w * bpp)) {
                        EXPECT_EQ(buf[i], orig[i]);
                        continue;
                    }
                    const size_t c = inRow % bpp, base = r * pitch + inRow - c;
                    const size_t from = c == 0 ? base + 2 : c == 2 ? base : i;
                    EXPECT_EQ(buf[i], orig[from]) << bits << " bits, byte " << i;
                }
            }
    }
}

TEST(Widening, ExpandInPlaceKeepsEveryPixelAndPackRoundTrips)
{
    const int w = 5, h = 3;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    fillRandom(rgb.data(), rgb.size(), 21);
    GuardedBuffer buf(static_cast<size_t>(w) * h * 4, 0);
    std::memcpy(buf.data(), rgb.data(), rgb.size());
    expandRgb24ToRgb32InPlace(buf.data(), w, h);
    for (int i = 0; i < w * h; ++i) {
        EXPECT_EQ(0, std::memcmp(buf.data() + 4 * i, &rgb[3 * i], 3)) << i;
        if (i + 1 < w * h) {
            EXPECT_EQ(buf[4 * i + 3], rgb[3 * i + 3]);
        }
    }
    GuardedBuffer back(rgb.size(), 0);
    packRgb32ToRgb24(buf.data(), w, h, back.data());
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), back.data()));
    EXPECT_TRUE(buf.intact() && back.intact());
}

TEST(Widening, PackOfOnePixelCopiesThreeBytesAndNullDoesNothing)
{
    const uint8_t px[4] = {1, 2, 3, 4};
    GuardedBuffer out(3, 0);
    packRgb32ToRgb24(px, 1, 1, out.data());
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[2], 3);
    packRgb32ToRgb24(nullptr, 1, 1, out.data());
    packRgb32ToRgb24(px, 0, 1, out.data());
    EXPECT_TRUE(out.intact());
}

}  // namespace
}  // namespace kernels::test
