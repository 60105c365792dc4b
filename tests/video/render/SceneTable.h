#pragma once
// The table of scenes every back end draws: the preset layouts of the broadcasting modes, the
// 3D mix with its reflection, key frames of a move, the background picture and a bottom-up
// camera, with pixels hand-computed for the software renderer.
#include "tests/video/render/RenderSceneSupport.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace render_test {

constexpr int kW = 64, kH = 64;
inline const Bgr kCapture{10, 20, 30};
inline const Bgr kCamera{200, 100, 50};
inline const Bgr kCameraEdge{0, 255, 0};

inline const Picture& capturePicture()
{
    static const Picture p = Picture::filled(40, 30, [](int, int) { return kCapture; });
    return p;
}
// The camera's outer fifth on each side is green: a crop of 0.6 shows none of it.
inline const Picture& cameraPicture()
{
    static const Picture p = Picture::filled(20, 12, [](int x, int) { return x < 4 || x >= 16 ? kCameraEdge : kCamera; });
    return p;
}
// Top half red, bottom half blue.
inline const Picture& backgroundPicture()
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
inline int gradientAt(int y)
{
    return static_cast<int>(0.3 * (64 - y) / 64.0 * 255.0);
}

// The reflection at alpha 128 / 255 (byte 128) over the floor.
inline Bgr reflected(const Bgr& c, int floor)
{
    auto mix = [&](int v) { return (v * 128 + floor * 127) >> 8; };
    return {mix(c.b), mix(c.g), mix(c.r)};
}

inline std::vector<SceneCase> sceneCases()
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

inline void expectPixels(const Output& out, const std::vector<Expect>& expects, int extraTolerance)
{
    for (const Expect& e : expects) {
        const Bgr got = out.at(e.x, e.y);
        const int tol = e.tolerance + extraTolerance;
        EXPECT_LE(std::abs(got.b - e.colour.b), tol) << "at " << e.x << "," << e.y << " blue " << got.b;
        EXPECT_LE(std::abs(got.g - e.colour.g), tol) << "at " << e.x << "," << e.y << " green " << got.g;
        EXPECT_LE(std::abs(got.r - e.colour.r), tol) << "at " << e.x << "," << e.y << " red " << got.r;
    }
}

// Wherever the software picture is flat within `radius` pixels (no edge that filtering, the
// rasteriser's texel mapping or its edge rules move), the other back end must give the same
// colour within `tolerance`. Enough of the picture must be flat to compare.
inline void expectSameWhereFlat(const Output& out, const Output& ref, int tolerance, int radius = 5)
{
    auto same = [](const Bgr& a, const Bgr& b, int tol) {
        return std::abs(a.b - b.b) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.r - b.r) <= tol;
    };
    int compared = 0;
    const int r = radius;
    for (int y = r; y + r < ref.height; ++y)
        for (int x = r; x + r < ref.width; ++x) {
            bool flat = true;
            for (int dy = -r; dy <= r && flat; ++dy)
                for (int dx = -r; dx <= r && flat; ++dx)
                    flat = same(ref.at(x + dx, y + dy), ref.at(x, y), 2);
            if (!flat)
                continue;
            ++compared;
            const Bgr a = out.at(x, y), b = ref.at(x, y);
            EXPECT_TRUE(same(a, b, tolerance)) << "at " << x << "," << y << ": " << a.b << " " << a.g << " " << a.r
                                               << " for " << b.b << " " << b.g << " " << b.r;
        }
    EXPECT_GT(compared, ref.width * ref.height / 4) << "too little of the picture is flat to compare: " << compared;
}

// Draws one scene of the table through the back end (frames times, for a read-back that lags;
// the pictures written in place where inPlace) and checks it against the hand-computed pixels
// and the software renderer's picture.
template <class Software>
void expectDrawsLikeSoftware(RenderBase& renderer, const SceneCase& c, int frames, bool inPlace = false, int tolerance = 4)
{
    const Output out = draw(renderer, c.scene, kW, kH, frames, inPlace);
    ASSERT_TRUE(out.delivered);
    EXPECT_TRUE(out.bottomUp);
    expectPixels(out, c.software, tolerance);
    Software soft;
    soft.Initialize(kW, kH);
    const Output ref = draw(soft, c.scene, kW, kH);
    expectSameWhereFlat(out, ref, tolerance);
}

} // namespace render_test
