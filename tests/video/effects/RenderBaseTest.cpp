#include "video/effects/RenderBase.h"
#include "video/effects/TextureBase.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct TextureCase {
    int width, height;
    int textureWidth, textureHeight;
    float u, v;
};
class TextureSize : public ::testing::TestWithParam<TextureCase> {};

TEST_P(TextureSize, IsTheSmallestPowerOfTwoThatHoldsThePicture)
{
    const TextureCase& c = GetParam();
    TextureBase t;
    ASSERT_TRUE(t.Create(c.width, c.height, 32));
    EXPECT_EQ(t.textureWidth(), c.textureWidth);
    EXPECT_EQ(t.textureHeight(), c.textureHeight);
    EXPECT_FLOAT_EQ(t.uExtent(), c.u);
    EXPECT_FLOAT_EQ(t.vExtent(), c.v);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextureSize,
                         ::testing::Values(TextureCase{640, 360, 1024, 512, 0.625f, 0.703125f},
                                           TextureCase{512, 512, 512, 512, 1.0f, 1.0f},
                                           TextureCase{1, 3, 1, 4, 1.0f, 0.75f}));

// A back end whose textures count themselves.
class CountingRenderer : public RenderBase {
public:
    bool Initialize(int width, int height) override
    {
        RenderBase::Initialize(width, height);
        m_maxTextureWidth = m_maxTextureHeight = 64;
        return true;
    }
    TextureBase* CreateTexture() override
    {
        ++made;
        return new TextureBase();
    }
    int made = 0;
};

TEST(RenderBase, BackgroundPictureMustFitTheLargestTexture)
{
    CountingRenderer r;
    r.Initialize(32, 32);
    const std::vector<uint8_t> pixels(65 * 64 * 4, 0);
    EXPECT_TRUE(r.SetBackgroundImage(pixels.data(), 64, 64, 32));
    ASSERT_NE(r.backgroundTexture(), nullptr);
    EXPECT_EQ(r.backgroundTexture()->width(), 64);
    EXPECT_FALSE(r.backgroundTexture()->bottomUp());
    // Too wide: the old picture is gone and none replaces it.
    EXPECT_FALSE(r.SetBackgroundImage(pixels.data(), 65, 64, 32));
    EXPECT_EQ(r.backgroundTexture(), nullptr);
    EXPECT_EQ(r.made, 1);
    EXPECT_TRUE(r.supportsSize(64, 64));
    EXPECT_FALSE(r.supportsSize(64, 65));
}

} // namespace
