#pragma once
// The rasteriser of the simulated Direct3D devices: triangles in clip space, clipped to the
// view volume (0 <= z <= w, |x|, |y| <= w), divided by w, placed by the viewport and filled at
// pixel centres with the top-left rule on a grid of 1/256 pixel. Attributes are interpolated
// perspective-correct; a pixel program gives each pixel's colour, which is blended into a
// 32-bit target of four 8-bit channels. Textures are sampled with clamp or wrap addressing,
// point or linear filtering.
#include <cstdint>

namespace d3d::raster {

constexpr int kMaxAttrs = 8;

struct ClipVertex {
    float pos[4];
    float attr[kMaxAttrs];
};

// 4 bytes per pixel, rows pitch bytes apart.
struct Target {
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0;
};

struct Viewport {
    float x = 0, y = 0, width = 0, height = 0;
};

enum class Factor { Zero, One, SrcAlpha, InvSrcAlpha, DestAlpha, InvDestAlpha };

// Colour = src * srcColour + dest * destColour, alpha likewise (the add operation).
struct Blend {
    bool enable = false;
    Factor srcColour = Factor::One, destColour = Factor::Zero;
    Factor srcAlpha = Factor::One, destAlpha = Factor::Zero;
    uint8_t writeMask = 0x0F;
};

struct TextureView {
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0, pitch = 0;
};

struct Sampler {
    bool linear = true;
    bool clampU = true, clampV = true;
};

// Writes the pixel's colour (four channels 0..1, in the target's channel order).
using PixelFn = void (*)(const void* context, const float* attrs, float* rgba);

void drawTriangle(const ClipVertex& a, const ClipVertex& b, const ClipVertex& c, int attrCount, const Viewport& viewport,
                  const Target& target, const Blend& blend, PixelFn pixel, const void* context);

// Four channels 0..1 of the texture at (u, v), 0..1 across the whole texture.
void sample(const TextureView& texture, const Sampler& sampler, float u, float v, float* rgba);

} // namespace d3d::raster
