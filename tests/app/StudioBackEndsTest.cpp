// The program's root installs the effect stage's back ends, its scene and the picture loader.
#include "app/GlobalCommander.h"
#include "app/StudioEnvironment.h"
#include "app/StudioRoot.h"
#include "video/effects/RenderBase.h"
#include "video/effects/RenderEffect.h"
#include "video/effects/RendererFactory.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(StudioBackEnds, RootInstallsTheRenderersSceneAndPictureLoader)
{
    QTemporaryDir program, data;
    createStudioRoot(program.path(), data.path() + "/");

    std::unique_ptr<RenderBase> software(effects_render::makeSoftwareRender());
    std::unique_ptr<RenderBase> simple(effects_render::makeSimpleRender());
    // Direct3D 10, the renderer the stage tries first by default, is installed too.
    std::unique_ptr<RenderBase> dx10(effects_render::makeDx10Render());
    ASSERT_NE(dx10, nullptr);
    EXPECT_EQ(dx10->kind(), RenderBase::KindDx10);
    std::unique_ptr<RenderEffect> scene(effects_render::makeEffect());
    ASSERT_NE(software, nullptr);
    ASSERT_NE(simple, nullptr);
    EXPECT_NE(scene, nullptr);
    EXPECT_EQ(software->kind(), RenderBase::KindSoftware);
    EXPECT_EQ(simple->kind(), RenderBase::KindSimple);

    // A 2 x 2 picture: the top row red and green, the bottom row blue and half-transparent white.
    QImage image(2, 2, QImage::Format_ARGB32);
    image.setPixel(0, 0, 0xFFFF0000);
    image.setPixel(1, 0, 0xFF00FF00);
    image.setPixel(0, 1, 0xFF0000FF);
    image.setPixel(1, 1, 0x80FFFFFF);
    const QString path = data.filePath("background.png");
    ASSERT_TRUE(image.save(path));
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(effects_render::loadImage(path.toStdString(), pixels, width, height));
    EXPECT_EQ(width, 2);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF}));
    // Not a picture, or no file at all.
    EXPECT_FALSE(effects_render::loadImage(data.filePath("missing.png").toStdString(), pixels, width, height));
    EXPECT_FALSE(effects_render::loadImage(data.filePath("strevix_global.xml").toStdString(), pixels, width, height));

    GlobalCommanderAccessor::destroy();
    removeStudioEnvironment();
    EXPECT_EQ(effects_render::makeSoftwareRender(), nullptr);
    EXPECT_EQ(effects_render::makeDx10Render(), nullptr);
    EXPECT_FALSE(effects_render::loadImage(path.toStdString(), pixels, width, height));
}

} // namespace
