#include "video/effects/GlEffectAnimation.h"

#include <gtest/gtest.h>

namespace {

SurfaceState between(const SurfaceState& from, const SurfaceState& to, float share)
{
    SurfaceState s{};
    for (std::size_t k = 0; k < s.size(); ++k)
        s[k] = from[k] + (to[k] - from[k]) * share;
    return s;
}

void expectNear(const SurfaceState& actual, const SurfaceState& expected)
{
    for (std::size_t k = 0; k < actual.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-5f) << "component " << k;
}

TEST(GlEffectAnimation, RestartedMoveTakesOneSecondInEqualSteps)
{
    GlEffectAnimation a;
    a.setCapturePreset(0, false);
    a.setCameraPreset(3, false);
    a.setCapturePreset(1, true);
    a.setCameraPreset(1, true);
    const SurfaceState captureFrom = a.currentState(0), cameraFrom = a.currentState(1);
    const SurfaceState captureTo = a.targetState(0), cameraTo = a.targetState(1);
    a.restart();
    EXPECT_FLOAT_EQ(a.progress(), 0.0f);

    const float shares[] = {0.4f, 0.8f};
    for (float share : shares) {
        a.advance(0.4f);
        EXPECT_NEAR(a.progress(), share, 1e-6f);
        expectNear(a.currentState(0), between(captureFrom, captureTo, share));
        expectNear(a.currentState(1), between(cameraFrom, cameraTo, share));
    }
    a.advance(0.4f);
    EXPECT_FLOAT_EQ(a.progress(), 1.0f);
    EXPECT_EQ(a.currentState(0), captureTo);
    EXPECT_EQ(a.currentState(1), cameraTo);
}

TEST(GlEffectAnimation, OneCameraInTheThreeDimensionalMixShowsItsMiddleSixtyPercent)
{
    GlEffectAnimation a;
    a.setCameraPreset(1, true);
    const SurfaceState s = a.targetState(1);
    // x -1.2 .. -0.3, y -0.45 .. 0.45 in the picture plane, crop x 0.6.
    const SurfaceState expected{-1.2f, -0.45f, 0, -1.2f, 0.45f, 0, -0.3f, 0.45f, 0, -0.3f, -0.45f, 0, 0.6f, 1.0f};
    EXPECT_EQ(s, expected);
}

TEST(GlEffectAnimation, CameraPresetsFillOneSurfacePerCamera)
{
    GlEffectAnimation a;
    a.setCameraCount(3);
    a.setCameraPreset(4, true);
    // The camera-only layout of three: the right quarters lean back, camera 2 takes the left.
    EXPECT_FLOAT_EQ(a.targetState(1)[1], 0.1f);
    EXPECT_FLOAT_EQ(a.targetState(1)[2], -0.8f);
    EXPECT_FLOAT_EQ(a.targetState(2)[6], -0.05f);
    EXPECT_FLOAT_EQ(a.targetState(3)[4], -0.1f);
    EXPECT_EQ(a.targetState(0), SurfaceState{});
}

TEST(GlEffectAnimation, PresetsOutsideTheTablesChangeNothing)
{
    GlEffectAnimation a;
    a.setCameraCount(4);
    a.setCameraPreset(0, true);
    a.setCapturePreset(3, true);
    a.setCameraCount(1);
    a.setCameraPreset(5, true);
    a.setCameraPreset(-1, false);
    for (int i = 0; i < GlEffectAnimation::kSurfaces; ++i) {
        EXPECT_EQ(a.targetState(i), SurfaceState{});
        EXPECT_EQ(a.currentState(i), SurfaceState{});
    }
    EXPECT_EQ(a.currentState(4), SurfaceState{});
}

} // namespace
