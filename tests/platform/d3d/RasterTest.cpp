// The simulated devices' rasteriser: coverage at pixel centres, shared edges drawn once, the
// view-volume clipping, perspective-correct attributes and the texture sampler.
#include "platform/d3d/common/Raster.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace d3d::raster;

struct Canvas {
    int w, h;
    std::vector<uint8_t> pixels;
    Canvas(int width, int height) : w(width), h(height), pixels(static_cast<std::size_t>(width * height * 4), 0) {}
    Target target() { return {pixels.data(), w, h, w * 4}; }
    const uint8_t* at(int x, int y) const { return &pixels[static_cast<std::size_t>((y * w + x) * 4)]; }
    int covered() const
    {
        int n = 0;
        for (int i = 0; i < w * h; ++i)
            n += pixels[static_cast<std::size_t>(i * 4)] != 0;
        return n;
    }
};

// Attribute 0..3 is the colour.
void colourOf(const void*, const float* attrs, float* rgba)
{
    for (int k = 0; k < 4; ++k)
        rgba[k] = attrs[k];
}

ClipVertex vertex(float x, float y, float z = 0.0f, float w = 1.0f, float r = 1.0f, float a = 1.0f)
{
    ClipVertex v{};
    v.pos[0] = x * w;
    v.pos[1] = y * w;
    v.pos[2] = z * w;
    v.pos[3] = w;
    v.attr[0] = r;
    v.attr[3] = a;
    return v;
}

// Pixel x of a w-wide viewport spans x .. x + 1; its boundaries in clip x.
float edgeX(int x, int w) { return 2.0f * x / w - 1.0f; }
float edgeY(int y, int h) { return 1.0f - 2.0f * y / h; }

void quad(Canvas& c, float x0, float y0, float x1, float y1, const Blend& blend, float r = 1.0f, float a = 1.0f)
{
    const Viewport vp{0, 0, static_cast<float>(c.w), static_cast<float>(c.h)};
    const ClipVertex p0 = vertex(x0, y0, 0, 1, r, a), p1 = vertex(x0, y1, 0, 1, r, a), p2 = vertex(x1, y1, 0, 1, r, a),
                     p3 = vertex(x1, y0, 0, 1, r, a);
    drawTriangle(p0, p1, p2, 4, vp, c.target(), blend, colourOf, nullptr);
    drawTriangle(p0, p2, p3, 4, vp, c.target(), blend, colourOf, nullptr);
}

// A rectangle on pixel boundaries covers exactly its pixels, and two halves of a quad that
// share a diagonal each own its pixels once: blended at half alpha, every pixel gets one
// layer, none two.
TEST(Raster, CoversPixelCentresAndDrawsSharedEdgesOnce)
{
    Canvas c(16, 16);
    quad(c, edgeX(2, 16), edgeY(11, 16), edgeX(9, 16), edgeY(3, 16), Blend{});
    EXPECT_EQ(c.covered(), 7 * 8);
    EXPECT_NE(c.at(2, 3)[0], 0);
    EXPECT_NE(c.at(8, 10)[0], 0);
    EXPECT_EQ(c.at(9, 10)[0], 0);
    EXPECT_EQ(c.at(8, 11)[0], 0);

    Canvas half(13, 11);
    Blend blend;
    blend.enable = true;
    blend.srcColour = Factor::SrcAlpha;
    blend.destColour = Factor::InvSrcAlpha;
    // Off the pixel grid, so that the diagonal passes through pixel centres' neighbourhoods.
    quad(half, -0.93f, -0.71f, 0.87f, 0.9f, blend, 1.0f, 0.5f);
    for (int y = 0; y < half.h; ++y)
        for (int x = 0; x < half.w; ++x) {
            const int v = half.at(x, y)[0];
            EXPECT_TRUE(v == 0 || v == 128) << x << "," << y << ": " << v;
        }
    EXPECT_GT(half.covered(), 90);
}

// Parts in front of the near plane (z < 0) or beyond the far one (z > w) are cut away; what
// remains keeps its place.
TEST(Raster, ClipsToTheDepthRange)
{
    const Viewport vp{0, 0, 8, 8};
    struct Case {
        const char* name;
        float zLeft, zRight;
        int covered;
    };
    // The quad spans the whole target; z runs linearly from its left edge to its right one.
    const Case cases[] = {{"Inside", 0.2f, 0.8f, 64}, {"AllInFront", -0.5f, -0.1f, 0}, {"AllBeyond", 1.1f, 1.5f, 0},
                          {"LeftHalfInFront", -1.0f, 1.0f, 32}, {"RightHalfBeyond", 0.0f, 2.0f, 32}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Canvas c(8, 8);
        const ClipVertex p0 = vertex(-1, -1, k.zLeft), p1 = vertex(-1, 1, k.zLeft), p2 = vertex(1, 1, k.zRight),
                         p3 = vertex(1, -1, k.zRight);
        drawTriangle(p0, p1, p2, 4, vp, c.target(), Blend{}, colourOf, nullptr);
        drawTriangle(p0, p2, p3, 4, vp, c.target(), Blend{}, colourOf, nullptr);
        EXPECT_EQ(c.covered(), k.covered);
    }
}

// Geometry far outside the target is clipped, never written outside it.
TEST(Raster, NothingIsWrittenOutsideTheTarget)
{
    std::vector<uint8_t> memory(static_cast<std::size_t>(10 * 12 * 4), 0x11);
    // A 6 x 6 target in the middle of a larger block with rows 40 bytes apart.
    Target t{memory.data() + 3 * 40 + 8, 6, 6, 40};
    const Viewport vp{0, 0, 6, 6};
    drawTriangle(vertex(-50, -50), vertex(-50, 80), vertex(90, 0), 4, vp, t, Blend{}, colourOf, nullptr);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = y >= 3 && y < 9 && x >= 2 && x < 8;
            EXPECT_EQ(memory[static_cast<std::size_t>(y * 40 + x * 4)] != 0x11, inside) << x << "," << y;
        }
}

// Along a quad whose right edge is four times as far as its left, an attribute that runs 0..1
// across it reaches 0.5 where the projected positions say, not halfway across the screen.
TEST(Raster, AttributesArePerspectiveCorrect)
{
    Canvas c(64, 1);
    const Viewport vp{0, 0, 64, 1};
    // Left edge at w = 1, right edge at w = 4, both on screen at x = -1 and 1.
    ClipVertex l0 = vertex(-1, -1, 0.1f, 1, 0), l1 = vertex(-1, 1, 0.1f, 1, 0);
    ClipVertex r0 = vertex(1, -1, 0.1f, 4, 1), r1 = vertex(1, 1, 0.1f, 4, 1);
    drawTriangle(l0, l1, r1, 4, vp, c.target(), Blend{}, colourOf, nullptr);
    drawTriangle(l0, r1, r0, 4, vp, c.target(), Blend{}, colourOf, nullptr);
    // With s the screen fraction, the attribute is (s / 4) / ((1 - s) + s / 4).
    for (int x : {8, 32, 56}) {
        const float s = (x + 0.5f) / 64.0f;
        const float expected = (s / 4) / ((1 - s) + s / 4);
        EXPECT_NEAR(c.at(x, 0)[0], expected * 255.0f, 1.5f) << x;
    }
}

TEST(Raster, SamplesLinearlyWithClampOrWrap)
{
    // 4 x 2 texels, channel 0: 0, 100, 200, 40 in both rows; rows 20 bytes apart.
    std::vector<uint8_t> texels(40, 0);
    const uint8_t values[4] = {0, 100, 200, 40};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            texels[static_cast<std::size_t>(y * 20 + x * 4)] = values[x];
    const TextureView t{texels.data(), 4, 2, 20};
    struct Case {
        float u;
        bool linear, clamp;
        float expected;
    };
    const Case cases[] = {
        {0.375f, true, true, 100},  // texel 1's centre
        {0.5f, true, true, 150},    // halfway between texels 1 and 2
        {0.0f, true, true, 0},      // clamped to texel 0
        {1.0f, true, true, 40},     // clamped to texel 3
        {0.0f, true, false, 20},    // wrapped: halfway between texels 3 and 0
        {0.45f, false, true, 100},  // nearest: texel 1
    };
    for (const Case& k : cases) {
        float rgba[4];
        sample(t, Sampler{k.linear, k.clamp, k.clamp}, k.u, 0.5f, rgba);
        EXPECT_NEAR(rgba[0] * 255.0f, k.expected, 0.01f) << "u " << k.u << (k.linear ? " linear" : " point")
                                                         << (k.clamp ? " clamp" : " wrap");
    }
}

} // namespace
