#include "video/kernels/Scale.h"

#include "KernelTestSupport.h"

#include <algorithm>
#include <cstdlib>

namespace kernels::test {
namespace {

constexpr uint8_t kUnwritten = 0xa5;

struct Pic {
    int width, height, pitch, bpp;
    std::vector<uint8_t> bytes;
    Pic(int w, int h, int bytesPerPixel, int extra = 0)
        : width(w), height(h), pitch(w * bytesPerPixel + extra), bpp(bytesPerPixel),
          bytes(static_cast<size_t>(pitch) * h)
    {
    }
    const uint8_t* at(int x, int y) const { return &bytes[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bpp]; }
};

// ---- Filter choice -------------------------------------------------------------------------

struct ChoiceCase {
    int rw, rh, dw, dh, flags;
    ScaleFilter expected;
};

class ScaleFilterChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(ScaleFilterChoice, FollowsTheSizeRatioAndFlags)
{
    const ChoiceCase& c = GetParam();
    EXPECT_EQ(chooseScaleFilter(c.rw, c.rh, c.dw, c.dh, c.flags), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kernels, ScaleFilterChoice,
                         testing::Values(ChoiceCase{1280, 720, 640, 360, 3, ScaleFilter::FourTap},
                                         ChoiceCase{1280, 720, 641, 361, 3, ScaleFilter::ThreeTap},
                                         ChoiceCase{1280, 720, 641, 360, 3, ScaleFilter::FourTap},
                                         ChoiceCase{320, 240, 640, 480, 3, ScaleFilter::Bilinear},
                                         ChoiceCase{320, 240, 640, 480, 2, ScaleFilter::Nearest},
                                         ChoiceCase{320, 240, 640, 480, 1, ScaleFilter::Bilinear},
                                         ChoiceCase{320, 240, 640, 240, 3, ScaleFilter::ThreeTap},
                                         ChoiceCase{1280, 720, 640, 360, 1, ScaleFilter::Nearest},
                                         ChoiceCase{1280, 720, 1280, 720, 3, ScaleFilter::ThreeTap},
                                         ChoiceCase{1280, 720, 640, 360, 0, ScaleFilter::Nearest},
                                         ChoiceCase{0, 720, 640, 360, 3, ScaleFilter::None}));

// ---- Reference formulas of the portable filters --------------------------------------------

int stepOf(int rect, int dst, int k) { return static_cast<int>((static_cast<int64_t>(rect - k) << 16) / dst); }

int fourTapPass(int p0, int p1, int p2, int p3, int f)
{
    return ((((p0 * (256 - f) + p3 * f) >> 2) + (p1 + p2) * 96) + 128) >> 8;
}

// Channel c of output pixel (j, i) of plane p scaled from rectangle (rx, ry, rw, rh).
int referenceChannel(const Pic& p, int rx, int ry, int rw, int rh, int dw, int dh, ScaleFilter f, int j, int i, int c)
{
    const int k = f == ScaleFilter::Bilinear ? 1 : f == ScaleFilter::ThreeTap ? 2 : f == ScaleFilter::FourTap ? 3 : 0;
    const int64_t px = static_cast<int64_t>(j) * stepOf(rw, dw, k), py = static_cast<int64_t>(i) * stepOf(rh, dh, k);
    const int x0 = rx + static_cast<int>(px >> 16), y0 = ry + static_cast<int>(py >> 16);
    const int fx = static_cast<int>((px >> 8) & 255), fy = static_cast<int>((py >> 8) & 255);
    auto s = [&](int dx, int dy) { return static_cast<int>(p.at(x0 + dx, y0 + dy)[c]); };
    switch (f) {
    case ScaleFilter::Bilinear:
        return (s(0, 0) * (256 - fx) * (256 - fy) + s(1, 0) * fx * (256 - fy) + s(0, 1) * (256 - fx) * fy +
                s(1, 1) * fx * fy) >> 16;
    case ScaleFilter::ThreeTap: {
        const int wx[3] = {256 - fx, 256, fx}, wy[3] = {256 - fy, 256, fy};
        int64_t sum = 0;
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) sum += static_cast<int64_t>(wy[a]) * wx[b] * s(b, a);
        return static_cast<int>(sum >> 18);
    }
    case ScaleFilter::FourTap: {
        int col[4];
        for (int b = 0; b < 4; ++b) col[b] = fourTapPass(s(b, 0), s(b, 1), s(b, 2), s(b, 3), fy);
        return fourTapPass(col[0], col[1], col[2], col[3], fx);
    }
    default: return s(0, 0);
    }
}

struct FilterCase {
    const char* name;
    int srcW, srcH, rx, ry, rw, rh, dw, dh, bits;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

const FilterCase kFilterCases[] = {
    {"Enlarge8x2To22x5_32", 10, 4, 1, 1, 8, 2, 22, 5, 32},
    {"Enlarge7x3To16x9_24", 7, 3, 0, 0, 7, 3, 16, 9, 24},
    {"ThreeTap36x20To25x14_32", 40, 24, 2, 3, 36, 20, 25, 14, 32},
    {"ThreeTap641x9To500x7_32", 641, 9, 0, 0, 641, 9, 500, 7, 32},
    {"ThreeTapWide3000x4To2600x3_32", 3000, 4, 0, 0, 3000, 4, 2600, 3, 32},
    {"ThreeTap33x17To30x17_24", 33, 17, 0, 0, 33, 17, 30, 17, 24},
    {"FourTap64x32To19x8_32", 70, 36, 3, 2, 64, 32, 19, 8, 32},
    {"FourTap641x12To320x6_32", 641, 12, 0, 0, 641, 12, 320, 6, 32},
    {"FourTap45x30To13x9_24", 45, 30, 0, 0, 45, 30, 13, 9, 24},
    {"Nearest19x7To40x3_32", 19, 7, 0, 0, 19, 7, 40, 3, 32},
    {"EnlargeWideStrips1200x3To2500x5_32", 1200, 3, 0, 0, 1200, 3, 2500, 5, 32},
    {"ThreeTapTaller40x10To30x25_32", 40, 10, 0, 0, 40, 10, 30, 25, 32},
    {"ThreeTapTaller41x11To33x29_24", 41, 11, 0, 0, 41, 11, 33, 29, 24},
    {"FourTapTaller64x8To20x12_32", 64, 8, 0, 0, 64, 8, 20, 12, 32},
};

std::string filterCaseName(const testing::TestParamInfo<std::tuple<FilterCase, Form>>& info)
{
    return std::string(std::get<0>(info.param).name) + "_" + formName(std::get<1>(info.param));
}

class ScaleFilterTable : public testing::TestWithParam<std::tuple<FilterCase, Form>> {};

// The portable filters follow the formulas exactly; the SSE2 ones (two rounded passes) stay
// within two steps of them, the four-tap being the same formula in both forms.
TEST_P(ScaleFilterTable, OutputFollowsTheFilterFormula)
{
    const auto& [c, form] = GetParam();
    ScopedForm scoped(form);
    const int bpp = c.bits / 8;
    Pic src(c.srcW, c.srcH, bpp, 3);
    fillRandom(src.bytes.data(), src.bytes.size(), static_cast<uint32_t>(c.dw * 31 + c.dh));
    const ScaleFilter f = std::string(c.name).rfind("Nearest", 0) == 0 ? ScaleFilter::Nearest
                                                                       : chooseScaleFilter(c.rw, c.rh, c.dw, c.dh, 3);
    const int flags = f == ScaleFilter::Nearest ? 0 : 3;
    const int dstPitch = c.dw * bpp + 2;
    GuardedBuffer dst(static_cast<size_t>(dstPitch) * c.dh, kUnwritten);
    scaleRect(src.bytes.data(), c.srcW, c.srcH, src.pitch, c.rx, c.ry, c.rw, c.rh, dst.data(), c.dw, c.dh, dstPitch,
              c.bits, flags);
    ASSERT_TRUE(dst.intact());
    const bool simd = simdRuns(form) && f != ScaleFilter::Nearest;
    const int tolerance = simd && f != ScaleFilter::FourTap ? 2 : 0;
    int worst = 0;
    for (int i = 0; i < c.dh; ++i)
        for (int j = 0; j < c.dw; ++j)
            for (int ch = 0; ch < 3; ++ch) {
                const int want = referenceChannel(src, c.rx, c.ry, c.rw, c.rh, c.dw, c.dh, f, j, i, ch);
                const int got = dst[static_cast<size_t>(i) * dstPitch + static_cast<size_t>(j) * bpp + ch];
                worst = std::max(worst, std::abs(got - want));
                ASSERT_LE(std::abs(got - want), tolerance) << "pixel " << j << "," << i << " channel " << ch;
            }
    if (tolerance > 0) {
        EXPECT_LE(worst, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ScaleFilterTable,
                         testing::Combine(testing::ValuesIn(kFilterCases), testing::ValuesIn(bothForms())),
                         filterCaseName);

// The AVX2 passes are the SSE2 passes' formulas eight pixels at a time: the same bytes for every
// filter, both pass orders and the strips of wide rows.
TEST(ScaleSimdForms, Avx2GivesTheSse2Bytes)
{
    if (!hasAvx2()) GTEST_SKIP() << "no AVX2";
    for (const FilterCase& c : kFilterCases) {
        const int bpp = c.bits / 8;
        Pic src(c.srcW, c.srcH, bpp, 5);
        fillRandom(src.bytes.data(), src.bytes.size(), static_cast<uint32_t>(c.srcW + 17 * c.dh));
        const int dstPitch = c.dw * bpp;
        std::vector<uint8_t> sse2(static_cast<size_t>(dstPitch) * c.dh, kUnwritten), avx2(sse2.size(), kUnwritten);
        for (Form f : {Form::Simd, Form::Avx2}) {
            ScopedForm scoped(f);
            scaleRect(src.bytes.data(), c.srcW, c.srcH, src.pitch, c.rx, c.ry, c.rw, c.rh, (f == Form::Simd ? sse2 : avx2).data(),
                      c.dw, c.dh, dstPitch, c.bits, 3);
        }
        EXPECT_EQ(sse2, avx2) << c.name;
    }
}

// ---- Planar 4:2:0 through the same filters ---------------------------------------------------

// A planar picture as scaleRect takes it: Y rows pitch apart, then U and V of half the size with
// half the pitch, each plane kept as a 1-byte picture for the reference formulas.
struct PlanarPic {
    Pic y, u, v;
    std::vector<uint8_t> bytes;
    PlanarPic(int w, int h, int extra, uint32_t seed) : y(w, h, 1, extra), u(w / 2, h / 2, 1, extra / 2), v(u)
    {
        fillRandom(y.bytes.data(), y.bytes.size(), seed);
        fillRandom(u.bytes.data(), u.bytes.size(), seed + 1);
        fillRandom(v.bytes.data(), v.bytes.size(), seed + 2);
        bytes = y.bytes;
        bytes.insert(bytes.end(), u.bytes.begin(), u.bytes.end());
        bytes.insert(bytes.end(), v.bytes.begin(), v.bytes.end());
    }
};

const FilterCase kPlanarCases[] = {
    {"PlanarThreeTap40x24To26x16", 44, 28, 2, 2, 40, 24, 26, 16, 12},
    {"PlanarThreeTapWide642x10To500x8", 642, 10, 0, 0, 642, 10, 500, 8, 12},
    {"PlanarThreeTapWider3000x6To2600x4", 3000, 6, 0, 0, 3000, 6, 2600, 4, 12},
    {"PlanarThreeTapTaller40x10To30x26", 40, 10, 0, 0, 40, 10, 30, 26, 12},
    {"PlanarFourTap64x32To20x8", 70, 36, 4, 2, 64, 32, 20, 8, 12},
    {"PlanarFourTapWide1282x16To640x8", 1282, 16, 0, 0, 1282, 16, 640, 8, 12},
    {"PlanarFourTapThird96x48To32x16", 96, 48, 0, 0, 96, 48, 32, 16, 12},
    {"PlanarFourTapTenth400x24To40x6", 400, 24, 0, 0, 400, 24, 40, 6, 12},
    {"PlanarEnlarge16x8To40x20", 20, 10, 2, 2, 16, 8, 40, 20, 12},
    {"PlanarEnlargeWide400x6To1000x14", 400, 6, 0, 0, 400, 6, 1000, 14, 12},
};

// Scales c's planar picture; the output's planes follow each other as the input's do.
std::vector<uint8_t> scalePlanar(const FilterCase& c, const PlanarPic& src, int dstPitch)
{
    const size_t lumaBytes = static_cast<size_t>(dstPitch) * c.dh;
    GuardedBuffer dst(lumaBytes + 2 * static_cast<size_t>(dstPitch / 2) * (c.dh / 2), kUnwritten);
    scaleRect(src.bytes.data(), c.srcW, c.srcH, src.y.pitch, c.rx, c.ry, c.rw, c.rh, dst.data(), c.dw, c.dh, dstPitch,
              12, 3);
    EXPECT_TRUE(dst.intact());
    return {dst.data(), dst.data() + dst.size()};
}

class ScalePlanarFilterTable : public testing::TestWithParam<std::tuple<FilterCase, Form>> {};

// Every plane follows the filter's formula, luma with the rectangle and chroma with its halves,
// within the tolerance of the packed table (the four-tap exact in every form).
TEST_P(ScalePlanarFilterTable, EveryPlaneFollowsTheFilterFormula)
{
    const auto& [c, form] = GetParam();
    ScopedForm scoped(form);
    const PlanarPic src(c.srcW, c.srcH, 6, static_cast<uint32_t>(c.dw * 13 + c.dh));
    const int dstPitch = c.dw + 4;
    const std::vector<uint8_t> out = scalePlanar(c, src, dstPitch);
    const ScaleFilter f = chooseScaleFilter(c.rw, c.rh, c.dw, c.dh, 3);
    const int tolerance = simdRuns(form) && f != ScaleFilter::FourTap ? 2 : 0;
    struct PlaneCheck {
        const Pic& pic;
        int rx, ry, rw, rh, dw, dh, pitch;
        size_t offset;
    };
    const int cp = dstPitch / 2;
    const size_t uAt = static_cast<size_t>(dstPitch) * c.dh, vAt = uAt + static_cast<size_t>(cp) * (c.dh / 2);
    const PlaneCheck planes[] = {{src.y, c.rx, c.ry, c.rw, c.rh, c.dw, c.dh, dstPitch, 0},
                                 {src.u, c.rx / 2, c.ry / 2, c.rw / 2, c.rh / 2, c.dw / 2, c.dh / 2, cp, uAt},
                                 {src.v, c.rx / 2, c.ry / 2, c.rw / 2, c.rh / 2, c.dw / 2, c.dh / 2, cp, vAt}};
    for (const PlaneCheck& p : planes)
        for (int i = 0; i < p.dh; ++i)
            for (int j = 0; j < p.dw; ++j) {
                const int want = referenceChannel(p.pic, p.rx, p.ry, p.rw, p.rh, p.dw, p.dh, f, j, i, 0);
                const int got = out[p.offset + static_cast<size_t>(i) * p.pitch + j];
                ASSERT_LE(std::abs(got - want), tolerance)
                    << "plane at " << p.offset << " sample " << j << "," << i;
            }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ScalePlanarFilterTable,
                         testing::Combine(testing::ValuesIn(kPlanarCases), testing::ValuesIn(bothForms())),
                         filterCaseName);

// The AVX2 byte passes give the SSE2 bytes for every planar case.
TEST(ScaleSimdForms, PlanarAvx2GivesTheSse2Bytes)
{
    if (!hasAvx2()) GTEST_SKIP() << "no AVX2";
    for (const FilterCase& c : kPlanarCases) {
        const PlanarPic src(c.srcW, c.srcH, 2, static_cast<uint32_t>(c.srcW + 5 * c.dh));
        std::vector<uint8_t> sse2, avx2;
        {
            ScopedForm scoped(Form::Simd);
            sse2 = scalePlanar(c, src, c.dw);
        }
        {
            ScopedForm scoped(Form::Avx2);
            avx2 = scalePlanar(c, src, c.dw);
        }
        EXPECT_EQ(sse2, avx2) << c.name;
    }
}

// ---- Flat areas keep their value -----------------------------------------------------------

struct FlatCase {
    int rw, rh, dw, dh, bits;
};

class ScaleFlat : public testing::TestWithParam<std::tuple<FlatCase, Form, int>> {};

TEST_P(ScaleFlat, FlatPictureKeepsItsValueExactly)
{
    const auto& [c, form, value] = GetParam();
    ScopedForm scoped(form);
    const int bpp = c.bits == 12 ? 1 : c.bits / 8;
    const size_t srcBytes = c.bits == 12 ? static_cast<size_t>(c.rw) * c.rh * 3 / 2 : static_cast<size_t>(c.rw) * c.rh * bpp;
    const size_t dstBytes = c.bits == 12 ? static_cast<size_t>(c.dw) * c.dh * 3 / 2 : static_cast<size_t>(c.dw) * c.dh * bpp;
    std::vector<uint8_t> src(srcBytes, static_cast<uint8_t>(value));
    GuardedBuffer dst(dstBytes, kUnwritten);
    scaleRect(src.data(), c.rw, c.rh, c.rw * bpp, 0, 0, c.rw, c.rh, dst.data(), c.dw, c.dh, c.dw * bpp, c.bits, 3);
    ASSERT_TRUE(dst.intact());
    for (size_t i = 0; i < dstBytes; ++i) {
        if (bpp == 4 && i % 4 == 3) continue;
        ASSERT_EQ(dst[i], value) << "byte " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ScaleFlat,
                         testing::Combine(testing::Values(FlatCase{320, 240, 640, 480, 32}, FlatCase{64, 36, 128, 72, 24},
                                                          FlatCase{128, 72, 128, 72, 32}, FlatCase{192, 108, 128, 72, 32},
                                                          FlatCase{128, 72, 64, 36, 32}, FlatCase{128, 72, 64, 36, 24},
                                                          FlatCase{96, 54, 64, 36, 24}, FlatCase{64, 36, 128, 72, 12},
                                                          FlatCase{128, 72, 64, 36, 12}, FlatCase{96, 54, 64, 36, 12}),
                                          testing::ValuesIn(bothForms()), testing::Values(255, 128, 1)));

// ---- Planar 4:2:0 --------------------------------------------------------------------------

TEST(ScalePlanar, ChromaPlanesScaleWithTheRectangleHalves)
{
    // Luma 60, U 100, V 200 in a 16x8 picture; the rectangle (4, 2, 8, 4) into 6x4.
    const int w = 16, h = 8;
    std::vector<uint8_t> src(static_cast<size_t>(w) * h * 3 / 2);
    std::fill(src.begin(), src.begin() + w * h, 60);
    std::fill(src.begin() + w * h, src.begin() + w * h + w * h / 4, 100);
    std::fill(src.begin() + w * h + w * h / 4, src.end(), 200);
    for (int flags : {0, 3}) {
        const int dw = 6, dh = 4;
        GuardedBuffer dst(static_cast<size_t>(dw) * dh * 3 / 2, kUnwritten);
        scaleRect(src.data(), w, h, w, 4, 2, 8, 4, dst.data(), dw, dh, dw, 12, flags);
        ASSERT_TRUE(dst.intact());
        for (int i = 0; i < dw * dh; ++i) EXPECT_EQ(dst[i], 60);
        for (int i = 0; i < dw * dh / 4; ++i) {
            EXPECT_EQ(dst[dw * dh + i], 100);
            EXPECT_EQ(dst[dw * dh + dw * dh / 4 + i], 200);
        }
    }
}

// ---- Unsafe inputs -------------------------------------------------------------------------

TEST(ScaleBounds, RectangleNarrowerThanTheTapsFallsBackToNearest)
{
    for (Form f : bothForms()) {
        ScopedForm scoped(f);
        // A 2x100 rectangle at the right edge, halved vertically: three-tap would read column 2.
        GuardedBuffer src(static_cast<size_t>(2) * 100 * 4, 0);
        fillRandom(src.data(), src.size(), 4);
        GuardedBuffer dst(static_cast<size_t>(2) * 50 * 4, kUnwritten);
        scaleRect(src.data(), 2, 100, 8, 0, 0, 2, 100, dst.data(), 2, 50, 8, 32, 3);
        EXPECT_TRUE(dst.intact());
        EXPECT_EQ(0, std::memcmp(dst.data() + 8, src.data() + 2 * 8, 8));   // row 1 <- row 2
    }
}

TEST(ScaleBounds, RectangleOutsideTheSourceDrawsNothing)
{
    std::vector<uint8_t> src(16 * 16 * 4, 7);
    GuardedBuffer dst(8 * 8 * 4, kUnwritten);
    scaleRect(src.data(), 16, 16, 64, 10, 0, 8, 8, dst.data(), 8, 8, 32, 32, 3);
    scaleRect(src.data(), 16, 16, 64, -1, 0, 8, 8, dst.data(), 8, 8, 32, 32, 3);
    scaleRect(src.data(), 16, 16, 64, 0, 0, 8, 8, dst.data(), 8, 8, 32, 16, 3);
    EXPECT_TRUE(std::all_of(dst.data(), dst.data() + dst.size(), [](uint8_t b) { return b == kUnwritten; }));
}

TEST(ScaleNearest, DirectKernelsCopyWholePixels)
{
    Pic src(5, 3, 4);
    fillRandom(src.bytes.data(), src.bytes.size(), 8);
    GuardedBuffer dst(10 * 6 * 4, 0);
    scaleNearestRgb32(src.bytes.data(), 5, 3, src.pitch, 0, 0, 5, 3, dst.data(), 10, 6, 40);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 10; ++j)
            EXPECT_EQ(0, std::memcmp(dst.data() + i * 40 + j * 4, src.at(j * 5 / 10, i * 3 / 6), 4));
    Pic src24(5, 3, 3);
    fillRandom(src24.bytes.data(), src24.bytes.size(), 9);
    GuardedBuffer dst24(2 * 2 * 3, 0);
    scaleNearestRgb24(src24.bytes.data(), 5, 3, src24.pitch, 1, 1, 4, 2, dst24.data(), 2, 2, 6);
    EXPECT_EQ(0, std::memcmp(dst24.data() + 3, src24.at(3, 1), 3));
    EXPECT_EQ(0, std::memcmp(dst24.data() + 6, src24.at(1, 2), 3));
    EXPECT_TRUE(dst.intact() && dst24.intact());
}

// ---- Aspect-keeping scale ------------------------------------------------------------------

struct AspectCase {
    const char* name;
    int rw, rh, dw, dh;
    bool letterbox;   // else pillarbox (when bar > 0)
    int picture;      // picture height (letterbox) or width (pillarbox)
    int bar;          // top / left bar size; 0: no bars
};

void PrintTo(const AspectCase& c, std::ostream* os) { *os << c.name; }

class ScaleAspect : public testing::TestWithParam<AspectCase> {};

TEST_P(ScaleAspect, BarsSurroundThePictureArea)
{
    const AspectCase& c = GetParam();
    std::vector<uint8_t> src(static_cast<size_t>(c.rw) * c.rh * 4, 200);
    GuardedBuffer dst(static_cast<size_t>(c.dw) * c.dh * 4, kUnwritten);
    scaleFrameKeepingAspect(src.data(), c.rw, c.rh, c.rw * 4, 0, 0, c.rw, c.rh, dst.data(), c.dw, c.dh, c.dw * 4, 32,
                            1.0, 1.0, 3, 10, 20, 30);
    ASSERT_TRUE(dst.intact());
    auto inBar = [&](int x, int y) {
        if (c.bar == 0) return false;
        if (c.letterbox) return y < c.bar || y >= c.bar + c.picture;
        return x < c.bar || x >= c.bar + c.picture;
    };
    for (int y = 0; y < c.dh; ++y)
        for (int x = 0; x < c.dw; ++x) {
            const uint8_t* p = dst.data() + (static_cast<size_t>(y) * c.dw + x) * 4;
            if (inBar(x, y)) {
                ASSERT_TRUE(p[0] == 30 && p[1] == 20 && p[2] == 10 && p[3] == 255) << x << "," << y;
            } else {
                ASSERT_TRUE(p[0] == 200 && p[1] == 200 && p[2] == 200) << x << "," << y;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ScaleAspect,
                         testing::Values(AspectCase{"Pillarbox640x480To1280x720", 640, 480, 1280, 720, false, 960, 160},
                                         AspectCase{"Letterbox1280x720To640x480", 1280, 720, 640, 480, true, 360, 60},
                                         AspectCase{"Letterbox1280x720To1280x736", 1280, 720, 1280, 736, true, 720, 8},
                                         AspectCase{"Stretch1280x720To1280x734", 1280, 720, 1280, 734, true, 734, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScaleAspect, AspectFactorWidensThePicture)
{
    // A 4:3 rectangle shown with a 16/12 pixel aspect fills 1280x720 exactly.
    std::vector<uint8_t> src(static_cast<size_t>(640) * 480 * 3, 90);
    GuardedBuffer dst(static_cast<size_t>(1280) * 720 * 3, kUnwritten);
    scaleFrameKeepingAspect(src.data(), 640, 480, 640 * 3, 0, 0, 640, 480, dst.data(), 1280, 720, 1280 * 3, 24,
                            12.0, 16.0, 3, 0, 0, 0);
    EXPECT_TRUE(dst.intact());
    EXPECT_EQ(dst[0], 90);
    EXPECT_EQ(dst[dst.size() - 1], 90);
}

}  // namespace
}  // namespace kernels::test
