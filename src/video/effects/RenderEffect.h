#pragma once
// The scene that the effect stage draws: a background, the capture surface (0) with its
// reflection and up to three camera surfaces, each showing the last picture given to it.
#include "video/effects/GlEffectAnimation.h"

#include <cstdint>

class RenderBase;

class RenderEffect {
public:
    virtual ~RenderEffect();

    // The back end that draws the scene (not owned).
    virtual void setRenderer(RenderBase* renderer) = 0;
    // Places surface 0..3 where the state says.
    virtual void setState(int surface, const SurfaceState& state) = 0;
    // Uploads a picture into surface 0..3; an index outside that range is only logged.
    virtual void SetFrame(int surface, const uint8_t* pixels, int width, int height, int bitsPerPixel,
                          bool bottomUp) = 0;
    // The surface's next picture written in place (a picture the caller makes anyway, such as a
    // conversion, then needs no buffer of its own and no copy): width x height 32-bit pixels in
    // rows of width x 4 bytes, handed over with CommitFrame. nullptr where the surface takes
    // pictures only through SetFrame.
    virtual uint8_t* MapFrame(int surface, int width, int height, bool bottomUp);
    virtual void CommitFrame(int surface);
    // Draws the whole scene between the renderer's BeginScene and EndScene.
    virtual void drawAll() = 0;
    virtual void resetReadback() = 0;
};
