#pragma once
// What the Direct3D 10 and 11 HUDs draw their quads with: the vertex both input layouts read
// (position, colour and texture coordinate as floats, 36 bytes), a colour as four floats, and
// the HUD's ARGB pixels as the R, G, B, A bytes of their textures.
#include <cstddef>
#include <cstdint>

struct KRQuadVertex {
    float x, y, z;
    float colour[4];
    float u, v;
};
static_assert(sizeof(KRQuadVertex) == 36);

// 0xAARRGGBB as r, g, b, a in 0..1.
inline void krColourFloats(uint32_t argb, float out[4])
{
    out[0] = ((argb >> 16) & 255) / 255.0f;
    out[1] = ((argb >> 8) & 255) / 255.0f;
    out[2] = (argb & 255) / 255.0f;
    out[3] = (argb >> 24) / 255.0f;
}

// w x h ARGB pixels (rows pitchPixels apart) into R, G, B, A bytes (rows outPitch bytes apart).
inline void krArgbToRgba(const uint32_t* argb, uint32_t w, uint32_t h, uint32_t pitchPixels, uint8_t* out,
                         std::size_t outPitch)
{
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t* in = argb + static_cast<std::size_t>(y) * pitchPixels;
        uint8_t* q = out + static_cast<std::size_t>(y) * outPitch;
        for (uint32_t x = 0; x < w; ++x, q += 4) {
            const uint32_t p = in[x];
            q[0] = static_cast<uint8_t>(p >> 16);
            q[1] = static_cast<uint8_t>(p >> 8);
            q[2] = static_cast<uint8_t>(p);
            q[3] = static_cast<uint8_t>(p >> 24);
        }
    }
}
