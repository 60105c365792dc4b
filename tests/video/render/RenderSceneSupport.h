#pragma once
// Fixed input pictures and one scene drawn through a back end, as the effect stage draws it.
#include "video/effects/GlEffectAnimation.h"
#include "video/effects/RenderBase.h"
#include "video/render/RenderEffectScene.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace render_test {

struct Bgr {
    int b, g, r;
};

// A 32-bit picture, rows top-down, B, G, R, X bytes.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool bottomUp = false;

    static Picture filled(int w, int h, const std::function<Bgr(int x, int y)>& colour)
    {
        Picture p;
        p.width = w;
        p.height = h;
        p.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Bgr c = colour(x, y);
                uint8_t* px = &p.pixels[static_cast<std::size_t>((y * w + x) * 4)];
                px[0] = static_cast<uint8_t>(c.b);
                px[1] = static_cast<uint8_t>(c.g);
                px[2] = static_cast<uint8_t>(c.r);
                px[3] = 255;
            }
        return p;
    }
    // The same picture with its rows stored bottom line first.
    Picture flipped() const
    {
        Picture p = *this;
        p.bottomUp = !bottomUp;
        for (int y = 0; y < height; ++y)
            std::memcpy(&p.pixels[static_cast<std::size_t>(y * width * 4)],
                        &pixels[static_cast<std::size_t>((height - 1 - y) * width * 4)], static_cast<std::size_t>(width) * 4);
        return p;
    }
};

// Surface states for a broadcasting mode, as the effect stage's animation places them: the
// capture and camera presets of the mode, optionally part of the way from another mode.
struct Layout {
    int capturePreset, cameraPreset;
};
inline Layout layoutOf(int mode)
{
    switch (mode) {
    case 1:
        return {2, 4};
    case 2:
        return {0, 3};
    case 4:
        return {1, 1};
    default:
        return {0, 0};
    }
}

inline std::vector<SurfaceState> statesFor(int mode, int fromMode = -1, float progress = 1.0f)
{
    GlEffectAnimation a;
    const Layout to = layoutOf(mode);
    Layout from = layoutOf(fromMode < 0 ? mode : fromMode);
    // From capture only into the 2D mix the camera flies in from below.
    if (fromMode == 0 && mode == 2)
        from.cameraPreset = 2;
    a.setCapturePreset(from.capturePreset, false);
    a.setCameraPreset(from.cameraPreset, false);
    a.setCapturePreset(to.capturePreset, true);
    a.setCameraPreset(to.cameraPreset, true);
    a.restart();
    a.advance(progress);
    std::vector<SurfaceState> states;
    for (int i = 0; i < GlEffectAnimation::kSurfaces; ++i)
        states.push_back(a.currentState(i));
    return states;
}

// One scene: the pictures given to surfaces 0 (capture) and 1 (camera), the surface states and
// an optional background picture.
struct Scene {
    std::string name;
    std::vector<SurfaceState> states;
    const Picture* capture = nullptr;
    const Picture* camera = nullptr;
    const Picture* background = nullptr;
};

struct Output {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool bottomUp = true;
    bool delivered = false;

    // The pixel at (x, y) counted from the top of the picture, whatever the row order.
    Bgr at(int x, int y) const
    {
        const int row = bottomUp ? height - 1 - y : y;
        const uint8_t* p = &pixels[static_cast<std::size_t>((row * width + x) * 4)];
        return {p[0], p[1], p[2]};
    }
};

// Gives a surface its picture as the effect stage does: written in place where the scene offers
// it and inPlace is asked, else handed over.
inline void givePicture(RenderEffectScene& effect, int surface, const Picture& picture, bool inPlace)
{
    if (inPlace) {
        if (uint8_t* mapped = effect.MapFrame(surface, picture.width, picture.height, picture.bottomUp)) {
            std::copy(picture.pixels.begin(), picture.pixels.end(), mapped);
            effect.CommitFrame(surface);
            return;
        }
    }
    effect.SetFrame(surface, picture.pixels.data(), picture.width, picture.height, 32, picture.bottomUp);
}

// Draws the scene frames times (more than once for back ends whose read-back lags one frame).
inline Output draw(RenderBase& renderer, const Scene& scene, int width, int height, int frames = 1,
                   bool inPlace = false)
{
    Output out;
    out.width = width;
    out.height = height;
    const float colours[12] = {0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0.3f, 0, 0, 0, 0, 0, 0};
    renderer.SetBackgroundColors(colours);
    if (scene.background)
        renderer.SetBackgroundImage(scene.background->pixels.data(), scene.background->width, scene.background->height, 32);
    RenderEffectScene effect;
    effect.setRenderer(&renderer);
    if (scene.capture)
        givePicture(effect, 0, *scene.capture, inPlace);
    if (scene.camera)
        givePicture(effect, 1, *scene.camera, inPlace);
    for (int i = 0; i < static_cast<int>(scene.states.size()); ++i)
        effect.setState(i, scene.states[static_cast<std::size_t>(i)]);
    out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    for (int f = 0; f < frames; ++f) {
        renderer.Flush();
        renderer.BeginScene(out.pixels.data());
        effect.drawAll();
        renderer.EndScene();
        out.bottomUp = true;
        out.delivered = renderer.GetBuffer(out.pixels.data(), &out.bottomUp);
    }
    return out;
}

} // namespace render_test
