#include "video/render/SoftRaster.h"

#include "video/kernels/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using softraster::Context;
using softraster::Vertex;

Vertex white(float x, float y, float z = 1.0f)
{
    return {x, y, z, 0, 0, 1, 1, 1, 1};
}

// A context whose projection is the identity: with depth 1, screen position = vertex position.
struct Canvas {
    Canvas(int w, int h) : ctx(softraster::create(w, h))
    {
        softraster::setViewport(ctx, 0, 0, w, h);
        std::fill(ctx->projection, ctx->projection + 16, 0.0f);
        ctx->projection[0] = ctx->projection[5] = ctx->projection[10] = ctx->projection[15] = 1.0f;
    }
    ~Canvas() { softraster::free(ctx); }
    uint32_t at(int x, int y) const
    {
        uint32_t v;
        std::memcpy(&v, ctx->colour + y * ctx->rowBytes + x * 4, 4);
        return v;
    }
    void quad(const Vertex& p0, const Vertex& p1, const Vertex& p2, const Vertex& p3)
    {
        softraster::drawTriangle(ctx, p0, p1, p2);
        softraster::drawTriangle(ctx, p0, p2, p3);
    }
    // A quad over the whole canvas in one flat colour.
    void flatQuad(float c0, float c1, float c2, float alpha)
    {
        const float w = static_cast<float>(ctx->width), h = static_cast<float>(ctx->height);
        quad({0, 0, 1, 0, 0, c0, c1, c2, alpha}, {0, h, 1, 0, 0, c0, c1, c2, alpha}, {w, h, 1, 0, 0, c0, c1, c2, alpha},
             {w, 0, 1, 0, 0, c0, c1, c2, alpha});
    }
    Context* ctx;
};

// An 8 x 8 texture: byte 0 = 16 x column, byte 1 = 16 x row, byte 2 = 200, byte 3 = 0xAB.
std::vector<uint8_t> gridTexture()
{
    std::vector<uint8_t> t(8 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = &t[static_cast<std::size_t>((y * 8 + x) * 4)];
            p[0] = static_cast<uint8_t>(x * 16);
            p[1] = static_cast<uint8_t>(y * 16);
            p[2] = 200;
            p[3] = 0xAB;
        }
    return t;
}

uint32_t pixel(int b0, int b1, int b2, int b3)
{
    return static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 | static_cast<uint32_t>(b2) << 16
           | static_cast<uint32_t>(b3) << 24;
}

struct Check {
    int x, y;
    uint32_t expected;
};

// One scene on a fresh canvas: either a coverage picture (rows from row 0, '#' written, '.'
// untouched) of a white opaque drawing, or pixels at chosen points. The SSE2 routines round
// where the portable ones truncate, so colour bytes 0..2 may differ by the case's tolerance
// there; byte 3 is compared exactly.
struct RasterCase {
    std::string name;
    int width, height;
    std::function<void(Canvas&)> draw;
    std::vector<std::string> coverage;
    std::vector<Check> checks;
    int sse2Tolerance = 0;
};

std::vector<RasterCase> rasterCases()
{
    std::vector<RasterCase> cases;
    // Row r takes its edges at y = r + 1; the left edge is inclusive, the right exclusive.
    cases.push_back({"EdgesAtRowPlusOne", 5, 5,
                     [](Canvas& c) { softraster::drawTriangle(c.ctx, white(0.2f, 0.2f), white(3.8f, 0.2f), white(0.2f, 3.8f)); },
                     {"###..", "##...", "#....", ".....", "....."}, {}});
    cases.push_back({"CutAtTheBottomAndLeft", 4, 4,
                     [](Canvas& c) { softraster::drawTriangle(c.ctx, white(-2, -2), white(6, -2), white(-2, 6)); },
                     {"###.", "##..", "#...", "...."}, {}});
    cases.push_back({"CutAtTheTopAndRight", 4, 4,
                     [](Canvas& c) { softraster::drawTriangle(c.ctx, white(2.5f, 1.5f), white(9, 1.5f), white(2.5f, 9)); },
                     {"....", "..##", "..##", "..##"}, {}});
    cases.push_back({"LargerThanTheViewport", 4, 3,
                     [](Canvas& c) { softraster::drawTriangle(c.ctx, white(-50, -50), white(100, -50), white(-50, 100)); },
                     {"####", "####", "####"}, {}});
    cases.push_back({"WhollyOutside", 4, 3,
                     [](Canvas& c) {
                         softraster::drawTriangle(c.ctx, white(5, 0), white(9, 0), white(5, 2));
                         softraster::drawTriangle(c.ctx, white(-9, 0), white(-5, 0), white(-5, 2));
                         softraster::drawTriangle(c.ctx, white(0, 4), white(3, 4), white(0, 7));
                     },
                     {"....", "....", "...."}, {}});
    cases.push_back({"ZeroHeight", 4, 3,
                     [](Canvas& c) { softraster::drawTriangle(c.ctx, white(0, 1.5f), white(4, 1.5f), white(2, 1.7f)); },
                     {"....", "....", "...."}, {}});
    // The third vertex lies behind the near distance (0.5): the edges are cut where the depth
    // is 0.5, at (0, 2) and (6, 2), which project to (0, 4) and (12, 4).
    cases.push_back({"CutAtTheNearPlane", 8, 8,
                     [](Canvas& c) {
                         c.ctx->nearDistance = 0.5f;
                         softraster::drawTriangle(c.ctx, white(0, 0, 1), white(8, 0, 1), white(0, 8, -1));
                     },
                     {"########", "########", "########", "########", "........", "........", "........", "........"},
                     {}});
    cases.push_back({"AllBehindTheNearPlane", 4, 4,
                     [](Canvas& c) {
                         c.ctx->nearDistance = 0.5f;
                         softraster::drawTriangle(c.ctx, white(0, 0, 0.4f), white(8, 0, 0.1f), white(0, 8, -1));
                     },
                     {"....", "....", "....", "...."}, {}});

    // Span routines, at chosen pixels.
    cases.push_back({"WhiteOpaqueWritesTheWholePixel", 4, 4,
                     [](Canvas& c) {
                         softraster::setClearValue(c.ctx, 0x11223344);
                         softraster::clear(c.ctx);
                         c.quad(white(0, 0), white(0, 4), white(4, 4), white(4, 0));
                     },
                     {}, {{0, 0, 0x00FFFFFF}, {3, 3, 0x00FFFFFF}}});
    cases.push_back({"FlatColourRoundsEachChannel", 4, 4,
                     [](Canvas& c) {
                         softraster::setClearValue(c.ctx, 0x77000000);
                         softraster::clear(c.ctx);
                         c.flatQuad(0.2f, 0.4f, 0.6f, 1);
                     },
                     {}, {{1, 2, pixel(51, 102, 153, 0)}}});
    // c0 runs from 0 at x = 0 to 1 at x = 8; pixel i takes the value at x = i + 1.
    cases.push_back({"VaryingColourAcrossTheRow", 8, 2,
                     [](Canvas& c) {
                         const Vertex l0{0, 0, 1, 0, 0, 0, 0.5f, 1, 1}, l1{0, 2, 1, 0, 0, 0, 0.5f, 1, 1};
                         const Vertex r1{8, 2, 1, 0, 0, 1, 0.5f, 1, 1}, r0{8, 0, 1, 0, 0, 1, 0.5f, 1, 1};
                         c.quad(l0, l1, r1, r0);
                     },
                     {},
                     {{0, 0, pixel(31, 127, 255, 0)}, {3, 1, pixel(127, 127, 255, 0)}, {6, 0, pixel(223, 127, 255, 0)}},
                     1});
    // Constant alpha 0.5 is byte 127: (100 x 127 + 200 x 128) >> 8 = 149; byte 3 kept.
    cases.push_back({"ConstantAlphaBlendsOverTheOldPixel", 4, 4,
                     [](Canvas& c) {
                         softraster::setClearValue(c.ctx, 0x5AC8C8C8);
                         softraster::clear(c.ctx);
                         const float k = 100.0f / 255.0f;
                         c.flatQuad(k, k, k, 0.5f);
                     },
                     {}, {{2, 2, pixel(149, 149, 149, 0x5A)}}});
    // Varying alpha: 0 at x = 0 to 1 at x = 4, white over black; pixel 1 gets alpha 0.5.
    cases.push_back({"VaryingAlpha", 4, 1,
                     [](Canvas& c) {
                         const Vertex l0{0, 0, 1, 0, 0, 1, 1, 1, 0}, l1{0, 1, 1, 0, 0, 1, 1, 1, 0};
                         const Vertex r1{4, 1, 1, 0, 0, 1, 1, 1, 1}, r0{4, 0, 1, 0, 0, 1, 1, 1, 1};
                         c.quad(l0, l1, r1, r0);
                     },
                     {}, {{1, 0, pixel(126, 126, 126, 0)}}, 1});
    return cases;
}

struct TexturedCase {
    std::string name;
    float colour;  // flat colour of every vertex
    float alpha;
    float rightDepth; // 1: linear texturing; far: perspective-correct
};

class SoftRaster : public ::testing::TestWithParam<kernels::KernelLevel> {
protected:
    void SetUp() override
    {
        if (GetParam() != kernels::KernelLevel::Portable && !kernels::hasSse2())
            GTEST_SKIP() << "no SSE2";
        kernels::setKernelLevel(GetParam());
    }
    void TearDown() override { kernels::setKernelLevel(kernels::KernelLevel::Avx2); }
    bool simd() const { return GetParam() != kernels::KernelLevel::Portable; }
};

TEST_P(SoftRaster, DrawsEveryCaseOfTheTable)
{
    for (const RasterCase& rc : rasterCases()) {
        SCOPED_TRACE(rc.name);
        Canvas c(rc.width, rc.height);
        rc.draw(c);
        for (int y = 0; y < static_cast<int>(rc.coverage.size()); ++y)
            for (int x = 0; x < rc.width; ++x)
                EXPECT_EQ(c.at(x, y), rc.coverage[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#' ? 0x00FFFFFFu : 0u)
                    << "pixel " << x << "," << y;
        const int tolerance = simd() ? rc.sse2Tolerance : 0;
        for (const Check& check : rc.checks) {
            const uint32_t got = c.at(check.x, check.y);
            for (int b = 0; b < 4; ++b) {
                const int want = static_cast<int>((check.expected >> (8 * b)) & 0xFF);
                const int have = static_cast<int>((got >> (8 * b)) & 0xFF);
                EXPECT_LE(std::abs(want - have), b == 3 ? 0 : tolerance)
                    << "pixel " << check.x << "," << check.y << " byte " << b << ": " << have << " for " << want;
            }
        }
    }
}

// A textured quad over an 8 x 8 canvas whose right edge lies at the given depth; the expected
// texel at each pixel comes from perspective-correct interpolation, u = (t / zr) /
// ((1 - t) / zl + t / zr) at t = (i + 1) / 8, which for equal depths is plain linear texturing.
TEST_P(SoftRaster, TexturedSpansFetchModulateAndBlend)
{
    const std::vector<uint8_t> texture = gridTexture();
    const TexturedCase cases[] = {
        {"Copy", 1.0f, 1.0f, 1.0f},       {"Modulated", 0.5f, 1.0f, 1.0f},   {"Blended", 1.0f, 0.5f, 1.0f},
        {"PerspectiveCopy", 1.0f, 1.0f, 20.0f}, {"PerspectiveModulated", 0.5f, 1.0f, 20.0f},
        {"PerspectiveBlended", 0.5f, 0.5f, 20.0f},
    };
    for (const TexturedCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        Canvas c(8, 8);
        softraster::setClearValue(c.ctx, 0x40202020);
        softraster::clear(c.ctx);
        softraster::bindTexture(c.ctx, texture.data(), 8, 8, 32, 32);
        const float zl = 1.0f, zr = tc.rightDepth, k = tc.colour, a = tc.alpha;
        const Vertex p0{0, 0, zl, 0, 0, k, k, k, a}, p1{0, 8 * zl, zl, 0, 1, k, k, k, a};
        const Vertex p2{8 * zr, 8 * zr, zr, 1, 1, k, k, k, a}, p3{8 * zr, 0, zr, 1, 0, k, k, k, a};
        c.quad(p0, p1, p2, p3);
        const int modulator = tc.colour == 1.0f ? 255 : static_cast<int>(tc.colour * 255.0f);
        const int alpha = static_cast<int>(static_cast<double>(tc.alpha) * 16777215.0) >> 16;
        for (int i = 1; i <= 6; ++i) {
            const float t = static_cast<float>(i + 1) / 8.0f;
            const float u = (t / zr) / ((1 - t) / zl + t / zr);
            const int column = static_cast<int>(u * 7.0f);
            const uint8_t* texel = &texture[static_cast<std::size_t>(column * 4)];
            const uint32_t got = c.at(i, 1);
            for (int b = 0; b < 3; ++b) {
                int src = texel[b];
                if (tc.colour != 1.0f)
                    src = (src * modulator) >> 8;
                const int want = tc.alpha == 1.0f ? src : (src * alpha + 0x20 * (255 - alpha)) >> 8;
                const int have = static_cast<int>((got >> (8 * b)) & 0xFF);
                // Byte 0 follows the column and byte 2 is constant (byte 1, the row, is not
                // looked at); the SSE2 forms round the modulation and blend by a unit.
                if (b == 0 || b == 2) {
                    EXPECT_LE(std::abs(want - have), simd() ? 1 : 0) << "pixel " << i << " byte " << b;
                }
            }
            const int byte3 = static_cast<int>(got >> 24);
            const bool whole = tc.colour == 1.0f && tc.alpha == 1.0f;
            EXPECT_EQ(byte3, whole ? 0xAB : 0x40) << "pixel " << i;
        }
    }
}

TEST_P(SoftRaster, SpanTableHoldsTheFormTheProcessorAllows)
{
    Canvas c(2, 2);
    for (int slot = 0; slot < softraster::kSpanSlots; ++slot) {
        const bool wantSimd = simd() && slot >= 2;
        EXPECT_EQ(c.ctx->spans[slot], wantSimd ? softraster::sse2Span(slot) : softraster::portableSpan(slot)) << slot;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, SoftRaster,
                         ::testing::Values(kernels::KernelLevel::Portable, kernels::KernelLevel::Sse2),
                         [](const auto& info) { return info.param == kernels::KernelLevel::Portable ? "Portable" : "Sse2"; });

// Which routine a triangle gets: records the slot instead of drawing.
int g_slotHit = -1;
template <int Slot>
void recordSlot(const Context*, const softraster::SpanAttrs*, const softraster::SpanAttrs*, int, uint8_t*)
{
    g_slotHit = Slot;
}
template <int... S>
void installRecorders(Context* ctx, std::integer_sequence<int, S...>)
{
    ((ctx->spans[S] = &recordSlot<S>), ...);
}

TEST(SoftRasterSpanChoice, FollowsColourAlphaAndDepthSpread)
{
    const std::vector<uint8_t> texture = gridTexture();
    struct Choice {
        const char* name;
        Vertex a, b, c;
        bool textured;
        int slot;
    };
    // Depths 1, 1 and 1 + d spread by 2d: 9.9 stays linear, 10 turns perspective-correct.
    const auto at = [](float x, float y, float z, float c0, float c1, float c2, float alpha) {
        return Vertex{x * z, y * z, z, 0.5f, 0.5f, c0, c1, c2, alpha};
    };
    const Choice choices[] = {
        {"White", at(0, 0, 1, 1, 1, 1, 1), at(8, 0, 1, 1, 1, 1, 1), at(0, 8, 1, 1, 1, 1, 1), false, 0},
        {"Flat", at(0, 0, 1, .5f, .2f, 1, 1), at(8, 0, 1, .5f, .2f, 1, 1), at(0, 8, 1, .5f, .2f, 1, 1), false, 1},
        {"Varying", at(0, 0, 1, .5f, .2f, 1, 1), at(8, 0, 1, .5f, .3f, 1, 1), at(0, 8, 1, .5f, .2f, 1, 1), false, 2},
        {"ConstantAlpha", at(0, 0, 1, 1, 1, 1, .5f), at(8, 0, 1, 1, 1, 1, .5f), at(0, 8, 1, 1, 1, 1, .5f), false, 3},
        {"VaryingAlphaFlat", at(0, 0, 1, .1f, .1f, .1f, .5f), at(8, 0, 1, .1f, .1f, .1f, .6f),
         at(0, 8, 1, .1f, .1f, .1f, .5f), false, 7},
        {"TexturedLinear", at(0, 0, 1, 1, 1, 1, 1), at(8, 0, 1, 1, 1, 1, 1), at(0, 8, 5.95f, 1, 1, 1, 1), true, 9},
        {"TexturedPerspective", at(0, 0, 1, 1, 1, 1, 1), at(8, 0, 1, 1, 1, 1, 1), at(0, 8, 6.0f, 1, 1, 1, 1), true, 18},
        {"TexturedVaryingBlend", at(0, 0, 1, 1, .5f, 1, .5f), at(8, 0, 1, 1, .6f, 1, .7f), at(0, 8, 1, 1, .5f, 1, .5f),
         true, 17},
        {"PerspectiveFlatConstant", at(0, 0, 1, .5f, .5f, .5f, .5f), at(8, 0, 1, .5f, .5f, .5f, .5f),
         at(0, 8, 9, .5f, .5f, .5f, .5f), true, 22},
    };
    for (const Choice& ch : choices) {
        SCOPED_TRACE(ch.name);
        Canvas c(8, 8);
        installRecorders(c.ctx, std::make_integer_sequence<int, softraster::kSpanSlots>{});
        if (ch.textured)
            softraster::bindTexture(c.ctx, texture.data(), 8, 8, 32, 32);
        g_slotHit = -1;
        softraster::drawTriangle(c.ctx, ch.a, ch.b, ch.c);
        EXPECT_EQ(g_slotHit, ch.slot);
    }
}

TEST(SoftRasterMatrices, StackAndFrustumPlaceThePicture)
{
    // With the software renderer's frustum a point at depth 1 lands at (x + 1) x w / 2.
    Context* ctx = softraster::create(8, 4);
    softraster::setViewport(ctx, 0, 0, 8, 4);
    softraster::setFrustum(ctx, -1, 1, -1, 1, 0, 1000);
    EXPECT_FLOAT_EQ(ctx->projection[0], 4.0f);
    EXPECT_FLOAT_EQ(ctx->projection[5], 2.0f);
    EXPECT_FLOAT_EQ(ctx->projection[10], 1000.0f);
    EXPECT_FLOAT_EQ(ctx->projection[12], 4.0f);
    EXPECT_FLOAT_EQ(ctx->projection[13], 2.0f);
    softraster::pushMatrix(ctx);
    softraster::translate(ctx, 0, 0, 1);
    EXPECT_EQ(ctx->depth, 1);
    // The right half of the picture: x from 0 to 1.
    softraster::drawTriangle(ctx, white(0, -1, 0), white(1, -1, 0), white(1, 1, 0));
    softraster::drawTriangle(ctx, white(0, -1, 0), white(1, 1, 0), white(0, 1, 0));
    softraster::popMatrix(ctx);
    softraster::popMatrix(ctx); // the last matrix stays
    EXPECT_EQ(ctx->depth, 0);
    EXPECT_EQ(ctx->stack.size(), 1u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) {
            uint32_t v;
            std::memcpy(&v, ctx->colour + y * 32 + x * 4, 4);
            EXPECT_EQ(v, x >= 4 ? 0x00FFFFFFu : 0u) << x << "," << y;
        }
    softraster::free(ctx);
}

TEST(SoftRasterViewport, LimitsStayInsideTheBuffer)
{
    Context* ctx = softraster::create(8, 4);
    softraster::setViewport(ctx, -3, 1, 20, -2);
    EXPECT_EQ(ctx->viewportX, 0);
    EXPECT_EQ(ctx->viewportWidth, 20);
    EXPECT_EQ(ctx->xLimit, 8);
    EXPECT_EQ(ctx->viewportHeight, 0);
    EXPECT_EQ(ctx->yLimit, 1);
    softraster::free(ctx);
}

} // namespace
