#pragma once
// The effect stage's scene drawn through any back end: the background, the mirror image of the
// capture surface under it, a half-transparent floor on the hardware back ends, and the four
// surfaces with their crops.
#include "video/effects/RenderEffect.h"

#include <array>

class TextureBase;

class RenderEffectScene : public RenderEffect {
public:
    RenderEffectScene();
    ~RenderEffectScene() override;

    void setRenderer(RenderBase* renderer) override { m_renderer = renderer; }
    void setState(int surface, const SurfaceState& state) override;
    void SetFrame(int surface, const uint8_t* pixels, int width, int height, int bitsPerPixel, bool bottomUp) override;
    uint8_t* MapFrame(int surface, int width, int height, bool bottomUp) override;
    void CommitFrame(int surface) override;
    void drawAll() override;
    void resetReadback() override;

    const TextureBase* texture(int surface) const;

private:
    struct Surface {
        SurfaceState current{};
        TextureBase* texture = nullptr; // owned
        bool reflection = false;
    };

    // The surface's texture at this size and depth, made anew where it had another; nullptr
    // for an index out of range (logged with label) or a back end that makes none.
    TextureBase* textureFor(const char* label, int surface, int width, int height, int bitsPerPixel);
    void drawBackground();
    void drawReflection(const Surface& s);
    void drawSurface(const Surface& s);

    std::array<Surface, 4> m_surfaces;
    RenderBase* m_renderer = nullptr; // not owned
    int m_currentAlpha = 255;         // the colour last set, for the untextured background
};
