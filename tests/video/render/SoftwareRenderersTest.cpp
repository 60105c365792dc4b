#include "tests/video/render/SceneTable.h"
#include "video/effects/TextureBase.h"
#include "video/render/RenderSimple.h"
#include "video/render/RenderSoftware.h"
#include "video/render/TextureSoftware.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace render_test;

// The software renderer draws every scene of the table; the simple one the upright scenes,
// with its rows top-down.
class SoftwareBackEnd : public ::testing::TestWithParam<int> {};

TEST_P(SoftwareBackEnd, DrawsTheScenesOfTheTable)
{
    const bool simple = GetParam() == RenderBase::KindSimple;
    for (const SceneCase& c : sceneCases()) {
        if (simple && !c.simpleToo)
            continue;
        SCOPED_TRACE(c.scene.name);
        std::unique_ptr<RenderBase> r(simple ? static_cast<RenderBase*>(new RenderSimple()) : new RenderSoftware());
        ASSERT_TRUE(r->Initialize(kW, kH));
        for (bool inPlace : {false, true}) {
            SCOPED_TRACE(inPlace ? "pictures written in place" : "pictures handed over");
            const Output out = draw(*r, c.scene, kW, kH, 1, inPlace);
            EXPECT_TRUE(out.delivered);
            EXPECT_EQ(out.bottomUp, !simple);
            expectPixels(out, c.software, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SoftwareBackEnd, ::testing::Values(RenderBase::KindSoftware, RenderBase::KindSimple),
                         [](const auto& info) { return info.param == RenderBase::KindSimple ? "Simple" : "Software"; });

TEST(RenderSimple, GreyGradientFallsFromTheTopRow)
{
    struct Case {
        int height;
        std::vector<std::pair<int, int>> rowGrey;
    };
    const Case cases[] = {{100, {{0, 76}, {50, 38}, {99, 0}}}, {3, {{0, 76}, {1, 50}, {2, 25}}}};
    for (const Case& c : cases) {
        RenderSimple r;
        r.Initialize(4, c.height);
        std::vector<uint8_t> frame(static_cast<std::size_t>(4 * c.height * 4), 0x33);
        ASSERT_TRUE(r.BeginScene(frame.data()));
        r.EndScene();
        for (auto [row, grey] : c.rowGrey) {
            const uint8_t* p = &frame[static_cast<std::size_t>(row * 16 + 8)];
            EXPECT_EQ(p[0], grey) << "height " << c.height << " row " << row;
            EXPECT_EQ(p[1], grey);
            EXPECT_EQ(p[2], grey);
            EXPECT_EQ(p[3], 0xFF);
        }
    }
}

TEST(RenderSimple, LeavesOutTheReflectionAndTranslucentQuads)
{
    RenderSimple r;
    r.Initialize(8, 8);
    const Picture pic = Picture::filled(8, 8, [](int, int) { return Bgr{9, 9, 9}; });
    TextureSoftware t;
    t.Create(8, 8, 32);
    t.NewImage(pic.pixels.data());
    std::vector<uint8_t> frame(8 * 8 * 4, 0);
    r.BeginScene(frame.data());
    const float full[20] = {-1, -1, 0, 0, 1, -1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1};
    r.SetColor(255, 255, 255, 128);
    r.DrawTexture(full, &t);
    EXPECT_EQ(frame[0], 76); // still the gradient
    r.SetColor(255, 255, 255, 255);
    r.DrawTexture(full, &t);
    EXPECT_EQ(frame[0], 9);
    EXPECT_FALSE(r.EndScene());
}

TEST(TextureSoftware, KeepsThePictureSizeAndWidens24BitRows)
{
    TextureSoftware t;
    ASSERT_TRUE(t.Create(3, 2, 24));
    EXPECT_EQ(t.textureWidth(), 3);
    EXPECT_EQ(t.textureHeight(), 2);
    EXPECT_FLOAT_EQ(t.uExtent(), 1.0f);
    EXPECT_FLOAT_EQ(t.vExtent(), 1.0f);
    const uint8_t rgb[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    t.NewImage(rgb);
    const uint8_t* p = t.pixels();
    EXPECT_EQ(p[4], 4);
    EXPECT_EQ(p[5], 5);
    EXPECT_EQ(p[6], 6);
    EXPECT_EQ(p[20], 16);
}

TEST(RenderSoftware, FullPicturePresetCoversTheWholeFrame)
{
    RenderSoftware soft;
    soft.Initialize(16, 8);
    RenderSimple simple;
    simple.Initialize(16, 8);
    const Picture pic = Picture::filled(5, 5, [](int, int) { return Bgr{1, 2, 3}; });
    for (RenderBase* r : {static_cast<RenderBase*>(&soft), static_cast<RenderBase*>(&simple)}) {
        Scene s{"full", statesFor(0), &pic, nullptr, nullptr};
        const Output out = draw(*r, s, 16, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                const Bgr c = out.at(x, y);
                EXPECT_EQ(c.b + c.g * 256 + c.r * 65536, 1 + 2 * 256 + 3 * 65536) << r->kind() << " " << x << "," << y;
            }
    }
}

} // namespace
