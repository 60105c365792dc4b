#pragma once
// The key-framed layout of the effect scene: where the capture surface (0) and the camera
// surfaces (1 to 3) sit for each broadcasting mode, and the one-second move between two
// layouts.
#include "core/BroadcastCodes.h"

#include <array>

// Four corners P0 (bottom left), P1 (top left), P2 (top right), P3 (bottom right) as x, y, z,
// then crop x and crop y.
using SurfaceState = std::array<float, 14>;

class GlEffectAnimation {
public:
    static constexpr int kSurfaces = 4;
    static constexpr int kCapturePresets = 3; // full, tilted, out to the right
    static constexpr int kCameraPresets = 5;  // out left, 3D mix, below, 2D mix, camera only

    GlEffectAnimation();
    virtual ~GlEffectAnimation();

    void setMode(BroadcastingMode mode) { m_mode = mode; }
    BroadcastingMode mode() const { return m_mode; }
    // 1, 2 or 3; any other count makes the camera presets do nothing.
    void setCameraCount(int count) { m_cameraCount = count; }
    int cameraCount() const { return m_cameraCount; }
    float progress() const { return m_progress; }

    // Copies a preset into the target (target true) or current state of the capture surface,
    // or of the camera surfaces of the camera count. Presets outside the tables are ignored.
    void setCapturePreset(int preset, bool target);
    void setCameraPreset(int preset, bool target);

    // Progress 0; each surface's motion becomes target - current.
    void restart();
    // Moves every surface by seconds of its motion; at progress 1 all surfaces are on target.
    void advance(float seconds);
    void finish() { advance(1.0f); }

    SurfaceState currentState(int surface) const;
    SurfaceState targetState(int surface) const;

private:
    struct Surface {
        SurfaceState current{};
        SurfaceState target{};
        SurfaceState delta{};
    };

    std::array<Surface, kSurfaces> m_surfaces;
    float m_progress = 0.0f;
    BroadcastingMode m_mode = BroadcastingMode::Screen;
    int m_cameraCount = 1;
};
