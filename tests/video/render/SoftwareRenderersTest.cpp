#include "tests/video/render/RenderSceneSupport.h"
#include "video/effects/TextureBase.h"
#include "video/render/RenderSimple.h"
#include "video/render/RenderSoftware.h"
#include "video/render/TextureSoftware.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace render_test;

constexpr int kW = 64, kH = 64;
const Bgr kCapture{10, 20, 30};
const Bgr kCamera{200, 100, 50};
const Bgr kCameraEdge{0, 255, 0};

const Picture& capturePicture()
{
    static const Picture p = Picture::filled(40, 30, [](int, int) { return kCapture; });
    return p;
}
// The camera's outer fifth on each side is green: a crop of 0.6 shows none of it.
const Picture& cameraPicture()
{
    static const Picture p = Picture::filled(20, 12, [](int x, int) { return x < 4 || x >= 16 ? kCameraEdge : kCamera; });
    return p;
}
// Top half red, bottom half blue.
const Picture& backgroundPicture()
{
    static const Picture p = Picture::filled(32, 16, [](int, int y) { return y < 8 ? Bgr{0, 0, 255} : Bgr{255, 0, 0}; });
    return p;
}

// A pixel expected at (x, y) from the top of the picture.
struct Expect {
    int x, y;
    Bgr colour;
    int tolerance;
};

struct SceneCase {
    Scene scene;
    std::vector<Expect> software; // hand-computed for the software renderer
    bool simpleToo;               // the simple renderer shows the same (no tilt, no translucency)
};

// Background gradient: 0.3 at the top, 0 at the bottom. With the software renderer's rows
// bottom-up, picture row y is buffer row 63 - y, whose colour is taken at 64 - y.
int gradientAt(int y)
{
    return static_cast<int>(0.3 * (64 - y) / 64.0 * 255.0);
}

// The reflection at alpha 128 / 255 (byte 128) over the floor.
Bgr reflected(const Bgr& c, int floor)
{
    auto mix = [&](int v) { return (v * 128 + floor * 127) >> 8; };
    return {mix(c.b), mix(c.g), mix(c.r)};
}

std::vector<SceneCase> sceneCases()
{
    const Picture* cap = &capturePicture();
    const Picture* cam = &cameraPicture();
    std::vector<SceneCase> cases;
    // Capture only: the camera waits out of the picture on the left.
    cases.push_back({{"Mode0CaptureOnly", statesFor(0), cap, cam, nullptr},
                     {{32, 32, kCapture, 0}, {0, 32, kCapture, 0}, {63, 63, kCapture, 0}},
                     true});
    // Camera only: the camera fills the picture (its central columns checked), the capture
    // surface is out on the right.
    cases.push_back({{"Mode1CameraOnly", statesFor(1), cap, cam, nullptr},
                     {{32, 32, kCamera, 0}, {20, 2, kCamera, 0}, {1, 60, kCameraEdge, 0}},
                     true});
    // 2D mix: the camera in the bottom left quarter of a quarter (x -1..-0.5, y -1..-0.5).
    cases.push_back({{"Mode2CameraInTheCorner", statesFor(2), cap, cam, nullptr},
                     {{8, 55, kCamera, 0}, {20, 55, kCapture, 0}, {8, 44, kCapture, 0}, {40, 20, kCapture, 0}},
                     true});
    // 3D mix: the capture surface tilted (its left edge 0.3 back, at x -0.46 on the screen),
    // the camera beside it showing its central 60 % only, the reflection under the capture.
    cases.push_back({{"Mode4Tilted", statesFor(4), cap, cam, nullptr},
                     {{40, 32, kCapture, 0},
                      {8, 32, kCamera, 0},
                      {1, 32, kCamera, 0},
                      {22, 3, {gradientAt(3), gradientAt(3), gradientAt(3)}, 2},
                      {22, 60, reflected(kCapture, gradientAt(60)), 2}},
                     false});
    // Key frames of the move from capture only to the 2D mix: the camera rises from below.
    cases.push_back({{"Mode0To2Halfway", statesFor(2, 0, 0.5f), cap, cam, nullptr},
                     {{8, 60, kCamera, 0}, {8, 51, kCapture, 0}},
                     true});
    cases.push_back({{"Mode0To2Done", statesFor(2, 0, 1.0f), cap, cam, nullptr},
                     {{8, 51, kCamera, 0}, {8, 44, kCapture, 0}},
                     true});
    // The background picture in place of the gradient.
    cases.push_back({{"BackgroundPicture", statesFor(2), nullptr, nullptr, &backgroundPicture()},
                     {{10, 5, {0, 0, 255}, 0}, {50, 28, {0, 0, 255}, 0}, {10, 58, {255, 0, 0}, 0}, {50, 36, {255, 0, 0}, 0}},
                     true});
    // A bottom-up camera picture shows the right way up.
    static const Picture upright = Picture::filled(20, 12, [](int, int y) { return y < 6 ? kCamera : kCameraEdge; });
    static const Picture stored = upright.flipped();
    cases.push_back({{"BottomUpCamera", statesFor(1), cap, &stored, nullptr},
                     {{32, 8, kCamera, 0}, {32, 56, kCameraEdge, 0}},
                     true});
    return cases;
}

void expectPixels(const Output& out, const std::vector<Expect>& expects, int extraTolerance)
{
    for (const Expect& e : expects) {
        const Bgr got = out.at(e.x, e.y);
        const int tol = e.tolerance + extraTolerance;
        EXPECT_LE(std::abs(got.b - e.colour.b), tol) << "at " << e.x << "," << e.y << " blue " << got.b;
        EXPECT_LE(std::abs(got.g - e.colour.g), tol) << "at " << e.x << "," << e.y << " green " << got.g;
        EXPECT_LE(std::abs(got.r - e.colour.r), tol) << "at " << e.x << "," << e.y << " red " << got.r;
    }
}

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
        const Output out = draw(*r, c.scene, kW, kH);
        EXPECT_TRUE(out.delivered);
        EXPECT_EQ(out.bottomUp, !simple);
        expectPixels(out, c.software, 0);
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
