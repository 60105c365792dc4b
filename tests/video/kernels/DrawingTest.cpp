#include "video/kernels/BuiltinFont.h"
#include "video/kernels/Drawing.h"
#include "video/kernels/FrameUtils.h"

#include "KernelTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace kernels::test {
namespace {

constexpr uint8_t kUnwritten = 0xa5;

// ---- Rectangles ----------------------------------------------------------------------------

struct FillCase {
    int x, y, w, h;
    int firstColumn, lastColumn, firstRow, lastRow;   // expected filled span; last < first: none
};

class FillRectTable : public testing::TestWithParam<FillCase> {};

TEST_P(FillRectTable, FillsTheClippedRectangleOnly)
{
    const FillCase& c = GetParam();
    const int w = 24, h = 10, pitch32 = w * 4 + 4, pitch24 = w * 3 + 2;
    GuardedBuffer p32(static_cast<size_t>(pitch32) * h, 0), p24(static_cast<size_t>(pitch24) * h, 0);
    fillRect32(p32.data(), w, h, pitch32, c.x, c.y, c.w, c.h, 1, 2, 3, 4);
    fillRect24(p24.data(), w, h, pitch24, c.x, c.y, c.w, c.h, 1, 2, 3);
    ASSERT_TRUE(p32.intact() && p24.intact());
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            const bool in = x >= c.firstColumn && x <= c.lastColumn && r >= c.firstRow && r <= c.lastRow;
            const uint8_t* a = p32.data() + static_cast<size_t>(r) * pitch32 + 4 * x;
            const uint8_t* b = p24.data() + static_cast<size_t>(r) * pitch24 + 3 * x;
            if (in) {
                ASSERT_TRUE(a[0] == 3 && a[1] == 2 && a[2] == 1 && a[3] == 4) << x << "," << r;
                ASSERT_TRUE(b[0] == 3 && b[1] == 2 && b[2] == 1) << x << "," << r;
            } else {
                ASSERT_TRUE(a[0] == 0 && a[3] == 0 && b[0] == 0 && b[2] == 0) << x << "," << r;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Kernels, FillRectTable,
                         testing::Values(FillCase{-10, 0, 30, 2, 0, 19, 0, 1}, FillCase{3, 2, 5, 4, 3, 7, 2, 5},
                                         FillCase{20, 8, 10, 10, 20, 23, 8, 9}, FillCase{0, -3, 2, 4, 0, 1, 0, 0},
                                         FillCase{24, 0, 5, 5, 0, -1, 0, -1}, FillCase{-5, 0, 5, 5, 0, -1, 0, -1},
                                         FillCase{2, 2, 0, 3, 0, -1, 0, -1},
                                         FillCase{-1000, -5, 2147483647, 20, 0, 23, 0, 9}));

TEST(BlendRect, AlphaBlendsAndRoundsLikeDivisionBy255)
{
    uint8_t px[2 * 4] = {255, 255, 255, 9, 0, 0, 0, 9};
    blendRectColor(px, 2, 1, 8, 1, 0, 0, 2, 1, 0, 0, 0, 0);   // alpha 0 changes nothing
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[4], 0);
    blendRectColor(px, 2, 1, 8, 1, 0, 0, 2, 1, 255, 255, 255, 255);
    EXPECT_EQ(px[4], 255);
    EXPECT_EQ(px[7], 9);
    blendRectColor(px, 2, 1, 8, 1, 1, 0, 1, 1, 0, 0, 0, 128);   // half black over white
    EXPECT_EQ(px[4], 127);
    EXPECT_EQ(px[0], 255);
    uint8_t rgb[3] = {100, 100, 100};
    blendRectColor(rgb, 1, 1, 3, 0, -1, -1, 5, 5, 200, 0, 0, 255);   // clipped into the one pixel
    EXPECT_EQ(rgb[2], 200);
    EXPECT_EQ(rgb[0], 0);
}

// ---- Lines ---------------------------------------------------------------------------------

std::set<std::pair<int, int>> litPixels(const std::vector<uint8_t>& p, int w, int h)
{
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (p[(static_cast<size_t>(y) * w + x) * 4 + 2] == 0x12) lit.insert({x, y});
    return lit;
}

TEST(DrawLine, StepsAlongTheLongerAxisAndLeavesTheFarEnd)
{
    const int w = 16, h = 8;
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4, 0);
    drawLine32(p.data(), w, h, 0, 0, 10, 5, 0x123456);
    const std::set<std::pair<int, int>> want{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {9, 4}};
    EXPECT_EQ(litPixels(p, w, h), want);
    EXPECT_EQ(p[2], 0x12);
    EXPECT_EQ(p[1], 0x34);
    EXPECT_EQ(p[0], 0x56);
    EXPECT_EQ(p[3], 0);   // byte 3 is left
}

TEST(DrawLine, ReversedSteepClippedAndDegenerateLines)
{
    const int w = 8, h = 8;
    std::vector<uint8_t> p(static_cast<size_t>(w) * h * 4, 0);
    drawLine32(p.data(), w, h, 2, 6, 2, 1, 0x120000);   // vertical, drawn from the smaller y
    std::set<std::pair<int, int>> want{{2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}};
    EXPECT_EQ(litPixels(p, w, h), want);
    std::fill(p.begin(), p.end(), 0);
    drawLine32(p.data(), w, h, -4, 3, 12, 3, 0x120000);   // off both sides
    EXPECT_EQ(litPixels(p, w, h).size(), 8u);
    std::fill(p.begin(), p.end(), 0);
    drawLine32(p.data(), w, h, 3, 3, 3, 3, 0x120000);   // a single point draws nothing
    EXPECT_TRUE(litPixels(p, w, h).empty());
}

// ---- Text ----------------------------------------------------------------------------------

TEST(BuiltinFont, AdvancesOfTheFixedCharacters)
{
    EXPECT_EQ(builtinFontAdvance(0), 0);
    for (int c = 1; c < 32; ++c) EXPECT_EQ(builtinFontAdvance(static_cast<unsigned char>(c)), 10) << c;
    EXPECT_EQ(builtinFontAdvance(' '), 4);
    EXPECT_EQ(builtinFontAdvance('8'), 7);
    for (int c = 1; c < 256; ++c) {
        EXPECT_GE(builtinFontAdvance(static_cast<unsigned char>(c)), 3) << c;
        EXPECT_LE(builtinFontAdvance(static_cast<unsigned char>(c)), 14) << c;
    }
}

TEST(BuiltinFont, GlyphsHaveInkInsideTheirCellAndCapitalsSpanRowsThreeToTwelve)
{
    for (int c = 33; c < 127; ++c) {
        const uint32_t* g = kBuiltinFont[c];
        uint32_t any = 0;
        for (int r = 1; r <= 16; ++r) any |= g[r];
        EXPECT_NE(any, 0u) << "glyph " << c << " is blank";
        EXPECT_EQ(any >> g[0], 0u) << "glyph " << c << " has ink past its advance";
    }
    const uint32_t* h = kBuiltinFont[static_cast<int>('H')];
    EXPECT_EQ(h[1 + 2], 0u);
    EXPECT_NE(h[1 + 3], 0u);
    EXPECT_NE(h[1 + 12], 0u);
    EXPECT_EQ(h[1 + 13], 0u);
}

struct TextCase {
    const char* name;
    int bpp;
    bool topDown;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class DrawTextTable : public testing::TestWithParam<TextCase> {};

TEST_P(DrawTextTable, GlyphRowsLandUprightAndBlendRoundsTo255)
{
    const TextCase& c = GetParam();
    const int w = 40, h = 20;
    GuardedBuffer p(static_cast<size_t>(w) * h * c.bpp, 0);
    const int n = drawText32(p.data(), w, h, c.bpp, "8H", -1, 2, 1, 0xffffffffu, 0x00ff0000u, c.topDown);
    EXPECT_EQ(n, 2);
    ASSERT_TRUE(p.intact());
    const uint32_t* glyph = kBuiltinFont[static_cast<int>('H')];
    const int hx = 2 + builtinFontAdvance('8');
    for (int j = 0; j < 16; ++j) {
        const uint32_t mask = glyph[1 + (c.topDown ? 15 - j : j)];
        for (int k = 0; k < builtinFontAdvance('H'); ++k) {
            const uint8_t* px = p.data() + (static_cast<size_t>(1 + j) * w + hx + k) * c.bpp;
            const int want = (mask >> k) & 1u ? 255 : 0;   // white ink; a transparent background leaves black
            ASSERT_EQ(px[0], want) << "row " << j << " column " << k;
            ASSERT_EQ(px[2], want) << "row " << j << " column " << k;
        }
    }
    if (c.bpp == 4) {
        for (size_t i = 3; i < p.size(); i += 4) ASSERT_EQ(p[i], 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, DrawTextTable,
                         testing::Values(TextCase{"Bgra32BottomUp", 4, false}, TextCase{"Bgra32TopDown", 4, true},
                                         TextCase{"Bgr24BottomUp", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DrawText, AdvancesByTheGlyphWidthsAndClipsAtTheEdges)
{
    const int w = 12, h = 10;
    GuardedBuffer p(static_cast<size_t>(w) * h * 4, 0);
    // Drawn partly above, left of and right of the picture: nothing outside is touched.
    EXPECT_EQ(drawText32(p.data(), w, h, 4, "8888", 3, -3, -8, 0xff808080u, 0xff202020u, false), 3);
    EXPECT_TRUE(p.intact());
    // The second '8' starts 7 columns after the first: its first column is background there.
    EXPECT_EQ(drawText32(p.data(), w, h, 4, "", -1, 0, 0, 0xffffffffu, 0xff000000u, false), 0);
    EXPECT_EQ(drawText32(p.data(), w, h, 5, "8", -1, 0, 0, 0xffffffffu, 0xff000000u, false), 0);
    GuardedBuffer q(static_cast<size_t>(30) * 16 * 4, 0);
    drawText32(q.data(), 30, 16, 4, "88", -1, 0, 0, 0xffffffffu, 0xff000000u, true);
    for (int j = 0; j < 16; ++j)
        EXPECT_EQ(0, std::memcmp(q.data() + (static_cast<size_t>(j) * 30) * 4, q.data() + (static_cast<size_t>(j) * 30 + 7) * 4, 7 * 4));
}

// ---- Image copies --------------------------------------------------------------------------

TEST(CopyRect, ClippedCopySkipsTheImagesCutColumnsAndRows)
{
    const int w = 6, h = 5, iw = 4, ih = 3;
    std::vector<uint8_t> img(static_cast<size_t>(iw) * ih * 4);
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>(i + 1);
    GuardedBuffer p(static_cast<size_t>(w) * h * 4, 0);
    copyRect32(p.data(), w, h, w * 4, img.data(), iw, ih, iw * 4, -1, 3);
    ASSERT_TRUE(p.intact());
    // Image rows 0..1 land on picture rows 3..4; image columns 1..3 on picture columns 0..2.
    EXPECT_EQ(0, std::memcmp(p.data() + (3 * w) * 4, img.data() + 4, 12));
    EXPECT_EQ(0, std::memcmp(p.data() + (4 * w) * 4, img.data() + iw * 4 + 4, 12));
    EXPECT_EQ(p[(3 * w + 3) * 4], 0);
    EXPECT_EQ(p[(2 * w) * 4], 0);
}

TEST(CopyRect, AlphaBlendedCopyFollowsTheRoundedFormula)
{
    // Image pixels over picture pixels: alpha 0 keeps, 255 replaces, 128 mixes.
    const uint8_t img[3 * 4] = {10, 20, 30, 0, 10, 20, 30, 255, 0, 0, 0, 128};
    uint8_t pic[3 * 4] = {200, 200, 200, 77, 200, 200, 200, 77, 255, 255, 255, 77};
    copyClippedRect32(pic, 3, 1, 12, img, 3, 1, 12, 0, 0);
    EXPECT_EQ(pic[0], 200);
    EXPECT_EQ(pic[4], 10);
    EXPECT_EQ(pic[6], 30);
    const int v = 128 * (0 - 255) + 255 * 255;
    EXPECT_EQ(pic[8], (v + v / 256 + 1) >> 8);
    EXPECT_EQ(pic[3], 77);
    EXPECT_EQ(pic[11], 77);
    copyClippedRect32(pic, 3, 1, 12, img, 3, 1, 12, 3, 0);   // entirely outside: nothing
    EXPECT_EQ(pic[4], 10);
}

// ---- Frame utilities -----------------------------------------------------------------------

TEST(FrameUtils, FlipExchangesRowsAndFillAlphaSetsByteThree)
{
    for (int h : {1, 2, 5}) {
        const int pitch = 12;
        std::vector<uint8_t> p(static_cast<size_t>(pitch) * h);
        fillRandom(p.data(), p.size(), 13);
        const std::vector<uint8_t> orig = p;
        flipRowsVertically(p.data(), pitch, h);
        for (int r = 0; r < h; ++r)
            EXPECT_EQ(0, std::memcmp(&p[static_cast<size_t>(r) * pitch], &orig[static_cast<size_t>(h - 1 - r) * pitch], pitch));
    }
    std::vector<uint8_t> q(3 * 2 * 4, 1);
    fillAlphaByte(q.data(), 3, 2, 200);
    for (size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i], i % 4 == 3 ? 200 : 1);
}

TEST(FrameUtils, ExpandRowsCopyPixelsWithTheFollowingFirstByte)
{
    const int w = 3, h = 2, srcPitch = 11, dstPitch = 14;
    std::vector<uint8_t> src(static_cast<size_t>(srcPitch) * h);
    fillRandom(src.data(), src.size(), 17);
    GuardedBuffer dst(static_cast<size_t>(dstPitch) * h, kUnwritten);
    expandRowsRgb24ToRgb32(src.data(), srcPitch, w, h, dst.data(), dstPitch);
    ASSERT_TRUE(dst.intact());
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &src[static_cast<size_t>(r) * srcPitch + 3 * x];
            const uint8_t* d = dst.data() + static_cast<size_t>(r) * dstPitch + 4 * x;
            EXPECT_EQ(0, std::memcmp(d, s, 3));
            EXPECT_EQ(d[3], x + 1 < w ? s[3] : kUnwritten);
        }
    GuardedBuffer packed(static_cast<size_t>(w) * h * 4, kUnwritten);
    expandRgb24ToRgb32(src.data(), w, h, packed.data());
    EXPECT_EQ(packed[4 * w * h - 1], kUnwritten);
    EXPECT_EQ(packed[3], src[3]);
    expandRgb24ToRgb32(nullptr, w, h, packed.data());
    EXPECT_TRUE(packed.intact());
}

// The streaming copy: every byte of the source at any alignment of either side and any length,
// around the length where it stops being memcpy; nothing written outside the destination.
struct StreamingCopyCase {
    const char* name;
    size_t bytes;
    size_t toOffset, fromOffset;
};

class StreamingCopyTable : public testing::TestWithParam<StreamingCopyCase> {};

TEST_P(StreamingCopyTable, CopiesEveryByteAndNothingElse)
{
    const StreamingCopyCase& c = GetParam();
    std::vector<uint8_t> from(c.bytes + c.fromOffset);
    fillRandom(from.data(), from.size(), 29);
    GuardedBuffer to(c.bytes + c.toOffset, kUnwritten);
    copyStreaming(to.data() + c.toOffset, from.data() + c.fromOffset, c.bytes);
    ASSERT_TRUE(to.intact());
    for (size_t i = 0; i < c.toOffset; ++i)
        ASSERT_EQ(to[i], kUnwritten) << i;
    const auto mismatch = std::mismatch(from.begin() + static_cast<long>(c.fromOffset), from.end(), to.data() + c.toOffset);
    EXPECT_EQ(mismatch.first, from.end()) << "first wrong byte at " << (mismatch.first - from.begin());
}

INSTANTIATE_TEST_SUITE_P(
    FrameUtils, StreamingCopyTable,
    testing::Values(StreamingCopyCase{"Nothing", 0, 5, 3},
                    StreamingCopyCase{"JustBelowTheStreamingLength", kStreamingCopyMinBytes - 1, 3, 5},
                    StreamingCopyCase{"TheStreamingLengthAligned", kStreamingCopyMinBytes, 0, 0},
                    StreamingCopyCase{"AFifteenByteHead", kStreamingCopyMinBytes + 1, 1, 0},
                    StreamingCopyCase{"ATailShortOfALine", kStreamingCopyMinBytes + 63, 15, 9},
                    StreamingCopyCase{"A1080pRgb24PictureOddlyPlaced", size_t(1920) * 1080 * 3 + 7, 7, 13}),
    [](const testing::TestParamInfo<StreamingCopyCase>& info) { return std::string(info.param.name); });

struct DeinterlaceCase {
    const char* name;
    int width, height, bits;
};

void PrintTo(const DeinterlaceCase& c, std::ostream* os) { *os << c.name; }

class DeinterlaceTable : public testing::TestWithParam<std::tuple<DeinterlaceCase, Form>> {};

TEST_P(DeinterlaceTable, InnerRowsBlendWithTheirNeighbours)
{
    const auto& [c, form] = GetParam();
    ScopedForm scoped(form);
    const long rowBytes = c.bits == 20 ? (c.width + 5) / 6 * 16 : static_cast<long>(c.width) * c.bits / 8;
    const int pitch = static_cast<int>(rowBytes) + 8;
    std::vector<uint8_t> src(static_cast<size_t>(pitch) * c.height);
    fillRandom(src.data(), src.size(), 23);
    GuardedBuffer dst(src.size(), kUnwritten);
    deinterlaceBlend(src.data(), c.width, c.height, c.bits, pitch, dst.data());
    ASSERT_TRUE(dst.intact());
    const bool rounded = simdRuns(form) && c.bits != 20 && rowBytes % 8 == 0;
    for (int r = 0; r < c.height; ++r) {
        const uint8_t* s = &src[static_cast<size_t>(r) * pitch];
        const uint8_t* d = dst.data() + static_cast<size_t>(r) * pitch;
        for (long i = 0; i < rowBytes; ++i) {
            int want;
            if (r == 0 || r == c.height - 1) {
                want = s[i];
            } else if (c.bits == 20) {
                uint32_t a, m, b;
                std::memcpy(&a, s - pitch + (i & ~3L), 4);
                std::memcpy(&m, s + (i & ~3L), 4);
                std::memcpy(&b, s + pitch + (i & ~3L), 4);
                uint32_t out = m & 0xc0000000u;
                for (int k = 0; k < 3; ++k) {
                    const uint32_t sa = (a >> (10 * k)) & 0x3ff, sm = (m >> (10 * k)) & 0x3ff, sb = (b >> (10 * k)) & 0x3ff;
                    out |= ((sm + ((sa + sb) >> 1)) >> 1) << (10 * k);
                }
                want = static_cast<int>((out >> (8 * (i & 3))) & 255);
            } else if (rounded) {
                want = (((s[i - pitch] + s[i + pitch] + 1) >> 1) + s[i] + 1) >> 1;
            } else if (c.bits == 32 && i % 4 == 3) {
                want = kUnwritten;
            } else {
                want = (s[i] + ((s[i - pitch] + s[i + pitch]) >> 1)) >> 1;
            }
            ASSERT_EQ(d[i], want) << "row " << r << " byte " << i;
        }
        for (long i = rowBytes; i < pitch; ++i) ASSERT_EQ(d[i], kUnwritten);
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, DeinterlaceTable,
                         testing::Combine(testing::Values(DeinterlaceCase{"Rgb32_8x4", 8, 4, 32}, DeinterlaceCase{"Rgb32_7x5", 7, 5, 32},
                                                          DeinterlaceCase{"Rgb24_16x3", 16, 3, 24}, DeinterlaceCase{"Rgb24_5x3", 5, 3, 24},
                                                          DeinterlaceCase{"Yuyv_12x6", 12, 6, 16}, DeinterlaceCase{"Plane_13x5", 13, 5, 8},
                                                          DeinterlaceCase{"Plane_32x4", 32, 4, 8}, DeinterlaceCase{"V210_12x4", 12, 4, 20},
                                                          DeinterlaceCase{"V210_1280x3", 1280, 3, 20}, DeinterlaceCase{"Rgb32_2Rows", 9, 2, 32},
                                                          DeinterlaceCase{"Rgb32_1Row", 9, 1, 32}),
                                          testing::ValuesIn(bothForms())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + formName(std::get<1>(info.param));
                         });

TEST(Deinterlace, UnknownDepthOrShortPitchWritesNothing)
{
    std::vector<uint8_t> src(64, 1);
    GuardedBuffer dst(64, kUnwritten);
    deinterlaceBlend(src.data(), 4, 2, 12, 16, dst.data());
    deinterlaceBlend(src.data(), 4, 2, 32, 15, dst.data());
    EXPECT_TRUE(std::all_of(dst.data(), dst.data() + dst.size(), [](uint8_t b) { return b == kUnwritten; }));
}

// ---- The lost-source picture ----------------------------------------------------------------

// White text with its black shadow, centred on black: white only in the text's band of rows and
// columns around the middle; nothing for a size of no pixels.
TEST(LostSignalPicture, WhiteTextCentredOnBlack)
{
    for (const auto& [w, h] : {std::pair {320, 240}, std::pair {200, 100}}) {
        const std::vector<uint8_t> p = lostSignalPicture(w, h);
        ASSERT_EQ(p.size(), std::size_t(w) * 3 * h) << w << "x" << h;
        int white = 0, firstColumn = w, lastColumn = -1, firstRow = h, lastRow = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint8_t* px = &p[(std::size_t(y) * w + x) * 3];
                if (px[0] == 0xff && px[1] == 0xff && px[2] == 0xff) {
                    ++white;
                    firstColumn = std::min(firstColumn, x), lastColumn = std::max(lastColumn, x);
                    firstRow = std::min(firstRow, y), lastRow = std::max(lastRow, y);
                } else {
                    EXPECT_EQ(px[0] | px[1] | px[2], 0) << "x " << x << " y " << y << ": black or white only";
                }
            }
        EXPECT_GT(white, 100) << w << "x" << h;
        EXPECT_LE(std::abs((firstColumn + lastColumn) - w), 8) << "centred across";
        EXPECT_LE(std::abs((firstRow + lastRow) - h), 16) << "centred down";
        EXPECT_LE(lastRow - firstRow, 16) << "one line of text";
    }
    EXPECT_TRUE(lostSignalPicture(0, 240).empty());
    EXPECT_TRUE(lostSignalPicture(320, -1).empty());
}

}  // namespace
}  // namespace kernels::test
