#include "video/kernels/ScalePlanar.h"
#include "video/kernels/ColorConvert.h"
#include "video/kernels/Scale.h"

#include "KernelTestSupport.h"

#include <algorithm>

namespace kernels::test {
namespace {

constexpr uint8_t kUnwritten = 0xa5;

// ---- Reference: each output sample written out from its filter's formula --------------------

struct Plane {
    int width, height, pitch;
    std::vector<uint8_t> bytes;
    Plane(int w, int h, int extra = 0) : width(w), height(h), pitch(w + extra), bytes(static_cast<size_t>(pitch) * h) {}
    int at(int x, int y) const { return bytes[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)]; }
};

// Bilinear positions: shrinking starts half a step in, less half a sample; growing spans the
// first to the last sample.
void positions(int n, int m, int64_t& start, int64_t& step)
{
    if (m <= n) {
        step = (static_cast<int64_t>(n) << 16) / m;
        start = step / 2 - 32768;
    } else if (n > 1 && m > 1) {
        step = ((static_cast<int64_t>(n) << 16) - 65537) / (m - 1);
        start = 0;
    } else {
        step = start = 0;
    }
}

int blend(int a, int b, int f) { return (a * (256 - f) + b * f + 128) >> 8; }

int referenceSample(const Plane& p, int dw, int dh, PlaneFilter f, int j, int i)
{
    switch (f) {
    case PlaneFilter::Copy: return p.at(j, i);
    case PlaneFilter::Box2x2:
        return (p.at(2 * j, 2 * i) + p.at(2 * j + 1, 2 * i) + p.at(2 * j, 2 * i + 1) + p.at(2 * j + 1, 2 * i + 1) + 2) >> 2;
    case PlaneFilter::Box: {
        auto edge = [](int k, int m, int n) {
            return k >= m ? n : static_cast<int>((k * ((static_cast<int64_t>(n) << 16) / m)) >> 16);
        };
        const int x0 = edge(j, dw, p.width), x1 = edge(j + 1, dw, p.width);
        const int y0 = edge(i, dh, p.height), y1 = edge(i + 1, dh, p.height);
        int total = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) total += p.at(x, y);
        const int count = (x1 - x0) * (y1 - y0);
        return (total + count / 2) / count;
    }
    case PlaneFilter::Bilinear: {
        int64_t sx, dx, sy, dy;
        positions(p.width, dw, sx, dx);
        positions(p.height, dh, sy, dy);
        const int64_t px = sx + j * dx, py = sy + i * dy;
        const int x0 = static_cast<int>(px >> 16), y0 = static_cast<int>(py >> 16);
        const int x1 = std::min(x0 + 1, p.width - 1), y1 = std::min(y0 + 1, p.height - 1);
        const int fx = static_cast<int>((px >> 8) & 255), fy = static_cast<int>((py >> 8) & 255);
        // Rows first, or columns first when the rows grow.
        if (dh > p.height) return blend(blend(p.at(x0, y0), p.at(x1, y0), fx), blend(p.at(x0, y1), p.at(x1, y1), fx), fy);
        return blend(blend(p.at(x0, y0), p.at(x0, y1), fy), blend(p.at(x1, y0), p.at(x1, y1), fy), fx);
    }
    case PlaneFilter::None: break;
    }
    return -1;
}

// ---- The table ---------------------------------------------------------------------------------

struct PlaneCase {
    const char* name;
    int sw, sh, dw, dh;
    PlaneFilter filter;
};

void PrintTo(const PlaneCase& c, std::ostream* os) { *os << c.name; }

const PlaneCase kPlaneCases[] = {
    {"Copy33x17", 33, 17, 33, 17, PlaneFilter::Copy},
    {"Half64x32", 64, 32, 32, 16, PlaneFilter::Box2x2},
    {"Half70x10", 70, 10, 35, 5, PlaneFilter::Box2x2},
    {"Half1280x720", 1280, 720, 640, 360, PlaneFilter::Box2x2},
    {"Bilinear300x170To200x113", 300, 170, 200, 113, PlaneFilter::Bilinear},
    {"Bilinear1920x1080To1280x720", 1920, 1080, 1280, 720, PlaneFilter::Bilinear},
    {"Bilinear101x51To77x40", 101, 51, 77, 40, PlaneFilter::Bilinear},
    {"BilinearUp40x30To97x61", 40, 30, 97, 61, PlaneFilter::Bilinear},
    {"BilinearWidthOnly64x32To64x20", 64, 32, 64, 20, PlaneFilter::Bilinear},
    {"BilinearHalfWidthOnly64x32To32x32", 64, 32, 32, 32, PlaneFilter::Bilinear},
    {"BilinearThirdWidthHalfHeight96x40To32x20", 96, 40, 32, 20, PlaneFilter::Bilinear},
    {"BilinearOneColumn1x9To5x3", 1, 9, 5, 3, PlaneFilter::Bilinear},
    {"BilinearStrips9000x3To8999x2", 9000, 3, 8999, 2, PlaneFilter::Bilinear},
    {"BilinearUpStrips4500x2To9001x3", 4500, 2, 9001, 3, PlaneFilter::Bilinear},
    {"Box1920x1080To640x360", 1920, 1080, 640, 360, PlaneFilter::Box},
    {"Box100x77To31x20", 100, 77, 31, 20, PlaneFilter::Box},
    // The multi-stream profiles' sizes from a 1080p picture: boxes of two and three samples
    // mixed, their chroma, and boxes of six.
    {"BoxMixed1920x1080To848x480", 1920, 1080, 848, 480, PlaneFilter::Box},
    {"BoxMixedChroma960x540To424x240", 960, 540, 424, 240, PlaneFilter::Box},
    {"BoxSixth1920x1080To320x180", 1920, 1080, 320, 180, PlaneFilter::Box},
    {"BoxQuarter1280x720To320x180", 1280, 720, 320, 180, PlaneFilter::Box},
    {"BoxFifth50x40To10x8", 50, 40, 10, 8, PlaneFilter::Box},
    {"BoxNarrow11x9To5x4", 11, 9, 5, 4, PlaneFilter::Box},
    {"Box7x7To3x3", 7, 7, 3, 3, PlaneFilter::Box},
    {"BoxStrips20000x7To6000x3", 20000, 7, 6000, 3, PlaneFilter::Box},
    {"BoxTallerThanItsSums1000x600To2x2", 1000, 600, 2, 2, PlaneFilter::Bilinear},
};

class PlaneScaleTable : public testing::TestWithParam<std::tuple<PlaneCase, Form>> {};

// Every form gives the formula's bytes exactly and writes nothing outside the picture.
TEST_P(PlaneScaleTable, EveryOutputSampleFollowsItsFilter)
{
    const auto& [c, form] = GetParam();
    ScopedForm scoped(form);
    ASSERT_EQ(choosePlaneFilter(c.sw, c.sh, c.dw, c.dh), c.filter);
    Plane src(c.sw, c.sh, 7);
    fillRandom(src.bytes.data(), src.bytes.size(), static_cast<uint32_t>(c.sw * 13 + c.dh));
    const int dstPitch = c.dw + 3;
    GuardedBuffer dst(static_cast<size_t>(dstPitch) * c.dh, kUnwritten);
    scalePlane(src.bytes.data(), src.pitch, c.sw, c.sh, dst.data(), dstPitch, c.dw, c.dh);
    ASSERT_TRUE(dst.intact());
    for (int i = 0; i < c.dh; ++i) {
        for (int j = 0; j < c.dw; ++j)
            ASSERT_EQ(dst[static_cast<size_t>(i) * dstPitch + j], referenceSample(src, c.dw, c.dh, c.filter, j, i))
                << "sample " << j << "," << i;
        for (int j = c.dw; j < dstPitch; ++j) ASSERT_EQ(dst[static_cast<size_t>(i) * dstPitch + j], kUnwritten) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, PlaneScaleTable,
                         testing::Combine(testing::ValuesIn(kPlaneCases), testing::ValuesIn(bothForms())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + formName(std::get<1>(info.param));
                         });

// ---- Properties the formulas promise -----------------------------------------------------------

TEST(PlaneScale, FlatPlanesKeepTheirValueThroughEveryFilter)
{
    const int sizes[][4] = {{1280, 720, 640, 360}, {1920, 1080, 1280, 720}, {640, 360, 1280, 720}, {1920, 1080, 480, 270},
                            {1920, 1080, 848, 480}, {1920, 1080, 320, 180}, {99, 98, 13, 11}};
    for (Form f : bothForms()) {
        ScopedForm scoped(f);
        for (const auto& s : sizes)
            for (int value : {0, 1, 128, 254, 255}) {
                std::vector<uint8_t> src(static_cast<size_t>(s[0]) * s[1], static_cast<uint8_t>(value));
                std::vector<uint8_t> dst(static_cast<size_t>(s[2]) * s[3], kUnwritten);
                scalePlane(src.data(), s[0], s[0], s[1], dst.data(), s[2], s[2], s[3]);
                ASSERT_TRUE(std::all_of(dst.begin(), dst.end(), [&](uint8_t b) { return b == value; }))
                    << formName(f) << " " << s[0] << "x" << s[1] << " to " << s[2] << "x" << s[3] << " value " << value;
            }
    }
}

// Enlarging puts the first and last outputs on the first and last source samples; shrinking by
// half lands each output between its two sources.
TEST(PlaneScale, BilinearEndsMeetWhenGrowingAndCentreWhenShrinking)
{
    std::vector<uint8_t> ramp(64);
    for (int x = 0; x < 64; ++x) ramp[x] = static_cast<uint8_t>(4 * x);
    std::vector<uint8_t> up(127), down(48);
    scalePlane(ramp.data(), 64, 64, 1, up.data(), 127, 127, 1);
    EXPECT_EQ(up.front(), 0);
    EXPECT_GE(up.back(), 251);   // the last output sits a fraction of 1/65536 short of 252
    EXPECT_LE(std::abs(up[63] - 126), 1);
    // 64 -> 48: output j is centred on source (j + 0.5) * 4 / 3 - 0.5.
    scalePlane(ramp.data(), 64, 64, 1, down.data(), 48, 48, 1);
    for (int j = 0; j < 48; ++j) EXPECT_LE(std::abs(down[j] - ((j + 0.5) * 4.0 / 3.0 - 0.5) * 4), 1.0) << j;
}

TEST(PlaneScale, BadSizesAndNullPlanesWriteNothing)
{
    std::vector<uint8_t> src(64, 9);
    GuardedBuffer dst(64, kUnwritten);
    scalePlane(src.data(), 8, 8, 8, dst.data(), 8, 0, 4);
    scalePlane(src.data(), 8, -8, 8, dst.data(), 8, 4, 4);
    scalePlane(nullptr, 8, 8, 8, dst.data(), 8, 4, 4);
    uint8_t* none = nullptr;
    scaleI420(src.data(), 8, src.data(), 4, nullptr, 4, 8, 8, dst.data(), 4, none, 2, dst.data(), 2, 4, 4);
    EXPECT_TRUE(dst.intact());
    EXPECT_TRUE(std::all_of(dst.data(), dst.data() + dst.size(), [](uint8_t b) { return b == kUnwritten; }));
    EXPECT_EQ(choosePlaneFilter(0, 8, 4, 4), PlaneFilter::None);
}

// The chroma planes of an odd-sized picture are rounded up and scaled by their own sizes.
TEST(PlaneScale, I420ScalesEachPlaneWithItsOwnSizes)
{
    const int sw = 65, sh = 33, dw = 31, dh = 17;   // chroma 33x17 -> 16x9
    Plane y(sw, sh, 1), u(33, 17, 2), v(33, 17, 3);
    fillRandom(y.bytes.data(), y.bytes.size(), 1);
    fillRandom(u.bytes.data(), u.bytes.size(), 2);
    fillRandom(v.bytes.data(), v.bytes.size(), 3);
    for (Form f : bothForms()) {
        ScopedForm scoped(f);
        GuardedBuffer dy(static_cast<size_t>(dw) * dh, kUnwritten), du(16 * 9, kUnwritten), dv(16 * 9, kUnwritten);
        scaleI420(y.bytes.data(), y.pitch, u.bytes.data(), u.pitch, v.bytes.data(), v.pitch, sw, sh, dy.data(), dw,
                  du.data(), 16, dv.data(), 16, dw, dh);
        ASSERT_TRUE(dy.intact() && du.intact() && dv.intact());
        const PlaneFilter fy = choosePlaneFilter(sw, sh, dw, dh), fc = choosePlaneFilter(33, 17, 16, 9);
        EXPECT_EQ(fy, PlaneFilter::Bilinear);
        EXPECT_EQ(fc, PlaneFilter::Bilinear);
        for (int i = 0; i < dh; ++i)
            for (int j = 0; j < dw; ++j) ASSERT_EQ(dy[static_cast<size_t>(i) * dw + j], referenceSample(y, dw, dh, fy, j, i));
        for (int i = 0; i < 9; ++i)
            for (int j = 0; j < 16; ++j) {
                ASSERT_EQ(du[static_cast<size_t>(i) * 16 + j], referenceSample(u, 16, 9, fc, j, i));
                ASSERT_EQ(dv[static_cast<size_t>(i) * 16 + j], referenceSample(v, 16, 9, fc, j, i));
            }
    }
}


struct AspectCase {
    int srcWidth, srcHeight, rectX, rectY, rectWidth, rectHeight, dstWidth, dstHeight;
};

class I420KeepingAspect : public ::testing::TestWithParam<AspectCase> {};

// The picture lands where the packed scale puts it (every luma sample is bar or picture on both
// sides alike), the bars in YUV black, each chroma sample the picture's when any luma sample it
// covers is, and nothing is written outside the planes.
TEST_P(I420KeepingAspect, PlacesThePictureAsThePackedScaleDoes)
{
    const AspectCase& c = GetParam();
    const double aspect = static_cast<double>(c.dstWidth) / c.dstHeight;
    // Where the packed scale draws a white picture between black bars.
    std::vector<uint8_t> white(static_cast<size_t>(c.srcWidth) * c.srcHeight * 4, 255);
    std::vector<uint8_t> packed(static_cast<size_t>(c.dstWidth) * c.dstHeight * 4, 7);
    scaleFrameKeepingAspect(white.data(), c.srcWidth, c.srcHeight, c.srcWidth * 4, c.rectX, c.rectY, c.rectWidth,
                            c.rectHeight, packed.data(), c.dstWidth, c.dstHeight, c.dstWidth * 4, 32, aspect, aspect,
                            3, 0, 0, 0);
    auto inPicture = [&](int x, int y) { return packed[(static_cast<size_t>(y) * c.dstWidth + x) * 4] == 255; };

    const int scw = (c.srcWidth + 1) / 2, sch = (c.srcHeight + 1) / 2;
    const int dcw = (c.dstWidth + 1) / 2, dch = (c.dstHeight + 1) / 2;
    std::vector<uint8_t> sy(static_cast<size_t>(c.srcWidth) * c.srcHeight, 200), su(static_cast<size_t>(scw) * sch, 90),
        sv(static_cast<size_t>(scw) * sch, 160);
    for (Form f : bothForms()) {
        ScopedForm scoped(f);
        GuardedBuffer dy(static_cast<size_t>(c.dstWidth) * c.dstHeight, kUnwritten),
            du(static_cast<size_t>(dcw) * dch, kUnwritten), dv(static_cast<size_t>(dcw) * dch, kUnwritten);
        scaleI420KeepingAspect(I420Source{sy.data(), su.data(), sv.data(), c.srcWidth, scw, c.srcWidth, c.srcHeight},
                               c.rectX, c.rectY, c.rectWidth, c.rectHeight,
                               I420Destination{dy.data(), du.data(), dv.data(), c.dstWidth, dcw, c.dstWidth, c.dstHeight},
                               aspect, aspect);
        ASSERT_TRUE(dy.intact() && du.intact() && dv.intact());
        for (int y = 0; y < c.dstHeight; ++y)
            for (int x = 0; x < c.dstWidth; ++x)
                ASSERT_EQ(dy[static_cast<size_t>(y) * c.dstWidth + x], inPicture(x, y) ? 200 : kI420BlackLuma)
                    << x << "," << y;
        for (int y = 0; y < dch; ++y)
            for (int x = 0; x < dcw; ++x) {
                bool picture = false;
                for (int dy2 = 0; dy2 < 2; ++dy2)
                    for (int dx2 = 0; dx2 < 2; ++dx2)
                        if (2 * x + dx2 < c.dstWidth && 2 * y + dy2 < c.dstHeight)
                            picture = picture || inPicture(2 * x + dx2, 2 * y + dy2);
                ASSERT_EQ(du[static_cast<size_t>(y) * dcw + x], picture ? 90 : kI420BlackChroma) << x << "," << y;
                ASSERT_EQ(dv[static_cast<size_t>(y) * dcw + x], picture ? 160 : kI420BlackChroma) << x << "," << y;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, I420KeepingAspect,
    ::testing::Values(AspectCase{640, 480, 0, 0, 640, 480, 1280, 720},      // pillarbox
                      AspectCase{1920, 1080, 0, 0, 1920, 1080, 640, 480},   // letterbox
                      AspectCase{1920, 1080, 0, 0, 1920, 1080, 1280, 720},  // same shape: no bars
                      AspectCase{720, 400, 0, 0, 720, 400, 321, 241},       // odd top edge and size
                      AspectCase{300, 1000, 0, 0, 300, 1000, 643, 360},     // odd left edge
                      AspectCase{640, 480, 101, 51, 400, 300, 1280, 720})); // a crop rectangle

// Black RGB bars and the bars drawn here are the same YUV black.
TEST(I420KeepingAspectBlack, IsWhatBlackRgbBecomes)
{
    std::vector<uint8_t> black(16 * 2 * 4, 0);
    black[3] = 255;
    std::vector<uint8_t> yuv(16 * 2 * 3 / 2);
    convertRgbToI420Flip(black.data(), yuv.data(), 16, 2, 32, false);
    EXPECT_EQ(yuv[0], kI420BlackLuma);
    EXPECT_EQ(yuv[16 * 2], kI420BlackChroma);
    EXPECT_EQ(yuv[16 * 2 + 8], kI420BlackChroma);
}

}  // namespace
}  // namespace kernels::test
