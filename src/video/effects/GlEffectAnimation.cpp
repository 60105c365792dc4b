#include "video/effects/GlEffectAnimation.h"

namespace {

constexpr SurfaceState quad(float x0, float y0, float z0, float x1, float y1, float z1, float x2, float y2, float z2,
                            float x3, float y3, float z3, float cropX = 1.0f)
{
    return {x0, y0, z0, x1, y1, z1, x2, y2, z2, x3, y3, z3, cropX, 1.0f};
}

// x from a to b, y from c to d, in the picture plane.
constexpr SurfaceState rect(float a, float b, float c, float d, float cropX = 1.0f)
{
    return quad(a, c, 0, a, d, 0, b, d, 0, b, c, 0, cropX);
}

constexpr SurfaceState kFull = rect(-1, 1, -1, 1);

constexpr std::array<SurfaceState, GlEffectAnimation::kCapturePresets> kCapture{{
    kFull,
    quad(-0.6f, -1, -0.3f, -0.6f, 1, -0.3f, 1, 1, 0, 1, -1, 0),
    quad(1.4f, -1, -0.3f, 1.4f, 1, -0.3f, 2.6f, 1, 0, 2.6f, -1, 0),
}};

using CameraPresets = std::array<SurfaceState, GlEffectAnimation::kCameraPresets>;

constexpr SurfaceState kLeftHalfDeep = quad(-1, -1, 0, -1, 1, 0, -0.05f, 1, -0.8f, -0.05f, -1, -0.8f);

constexpr CameraPresets kOneOfOne{{rect(-1.5f, -1, -0.25f, 0.25f), rect(-1.2f, -0.3f, -0.45f, 0.45f, 0.6f),
                                   rect(-1, -0.5f, -1.5f, -1), rect(-1, -0.5f, -1, -0.5f), kFull}};

constexpr CameraPresets kOneOfTwo{{rect(-1.5f, -1, -0.6f, -0.1f), rect(-1, -0.5f, -0.6f, -0.1f),
                                   rect(-1, -0.5f, -1.5f, -1), rect(-1, -0.5f, -1, -0.5f), kLeftHalfDeep}};
constexpr CameraPresets kTwoOfTwo{{rect(-1.5f, -1, 0.1f, 0.6f), rect(-1, -0.5f, 0.1f, 0.6f),
                                   rect(-0.4f, 0.1f, -1.5f, -1), rect(-0.4f, 0.1f, -1, -0.5f),
                                   quad(0.05f, -1, -0.8f, 0.05f, 1, -0.8f, 1, 1, 0, 1, -1, 0)}};

constexpr CameraPresets kOneOfThree{{rect(-1.5f, -1, -0.8f, -0.3f), rect(-1, -0.5f, -0.8f, -0.3f),
                                     rect(-1, -0.5f, -1.5f, -1), rect(-1, -0.5f, -1, -0.5f),
                                     quad(0.05f, 0.1f, -0.8f, 0.05f, 1, -0.8f, 1, 1, 0, 1, 0.1f, 0)}};
constexpr CameraPresets kTwoOfThree{{rect(-1.5f, -1, -0.25f, 0.25f), rect(-1, -0.5f, -0.25f, 0.25f),
                                     rect(-0.4f, 0.1f, -1.5f, -1), rect(-0.4f, 0.1f, -1, -0.5f), kLeftHalfDeep}};
constexpr CameraPresets kThreeOfThree{{rect(-1.5f, -1, 0.3f, 0.8f), rect(-1, -0.5f, 0.3f, 0.8f),
                                       rect(0.2f, 0.7f, -1.5f, -1), rect(0.2f, 0.7f, -1, -0.5f),
                                       quad(0.05f, -1, -0.8f, 0.05f, -0.1f, -0.8f, 1, -0.1f, 0, 1, -1, 0)}};

// The camera tables of each camera count, camera 1 first.
constexpr const CameraPresets* kOne[] = {&kOneOfOne};
constexpr const CameraPresets* kTwo[] = {&kOneOfTwo, &kTwoOfTwo};
constexpr const CameraPresets* kThree[] = {&kOneOfThree, &kTwoOfThree, &kThreeOfThree};

} // namespace

GlEffectAnimation::GlEffectAnimation() = default;

GlEffectAnimation::~GlEffectAnimation() = default;

void GlEffectAnimation::setCapturePreset(int preset, bool target)
{
    if (preset < 0 || preset >= kCapturePresets)
        return;
    Surface& s = m_surfaces[0];
    (target ? s.target : s.current) = kCapture[static_cast<std::size_t>(preset)];
}

void GlEffectAnimation::setCameraPreset(int preset, bool target)
{
    if (preset < 0 || preset >= kCameraPresets)
        return;
    const CameraPresets* const* cameras = nullptr;
    switch (m_cameraCount) {
    case 1:
        cameras = kOne;
        break;
    case 2:
        cameras = kTwo;
        break;
    case 3:
        cameras = kThree;
        break;
    default:
        return;
    }
    for (int i = 0; i < m_cameraCount; ++i) {
        Surface& s = m_surfaces[static_cast<std::size_t>(i + 1)];
        (target ? s.target : s.current) = (*cameras[i])[static_cast<std::size_t>(preset)];
    }
}

void GlEffectAnimation::restart()
{
    m_progress = 0.0f;
    for (Surface& s : m_surfaces)
        for (std::size_t k = 0; k < s.delta.size(); ++k)
            s.delta[k] = s.target[k] - s.current[k];
}

void GlEffectAnimation::advance(float seconds)
{
    m_progress += seconds;
    for (Surface& s : m_surfaces) {
        if (m_progress < 1.0f) {
            for (std::size_t k = 0; k < s.current.size(); ++k)
                s.current[k] += seconds * s.delta[k];
        } else {
            s.current = s.target;
            m_progress = 1.0f;
        }
    }
}

SurfaceState GlEffectAnimation::currentState(int surface) const
{
    if (surface < 0 || surface >= kSurfaces)
        return {};
    return m_surfaces[static_cast<std::size_t>(surface)].current;
}

SurfaceState GlEffectAnimation::targetState(int surface) const
{
    if (surface < 0 || surface >= kSurfaces)
        return {};
    return m_surfaces[static_cast<std::size_t>(surface)].target;
}
