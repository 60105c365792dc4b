// The portable span routines: fixed-point colour (8.16), texture positions (16.16) and alpha,
// one routine per combination of colour, alpha and texture mode.
#include "video/render/SoftRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace softraster {
namespace {

// 8.16 colour and alpha: value x 16777215, so >> 16 gives 0..255. Computed in double so that
// 0.5 gives 8388607 (byte 127), not the float-rounded 8388608.
inline int32_t fixColour(float value)
{
    return static_cast<int32_t>(static_cast<double>(value) * 16777215.0);
}

inline int32_t fixTexture(float value, float extentLess1)
{
    return static_cast<int32_t>(static_cast<double>(value) * extentLess1 * 65536.0);
}

inline uint8_t byteOf(int32_t fixed)
{
    return static_cast<uint8_t>(std::clamp(fixed >> 16, 0, 255));
}

// The texel at 16.16 position (u, v); positions are kept inside the texture, so a coordinate
// rounded a hair past the edge never reads outside it.
inline const uint8_t* texel(const Texture& t, int32_t u, int32_t v)
{
    const int x = std::clamp(u >> 16, 0, t.width - 1);
    const int y = std::clamp(v >> 16, 0, t.height - 1);
    return t.pixels + static_cast<std::ptrdiff_t>(t.pitch) * y + static_cast<std::ptrdiff_t>(x) * 4;
}

template <int ColourMode, int AlphaMode, int TextureMode>
void span(const Context* ctx, const SpanAttrs* s, const SpanAttrs* d, int count, uint8_t* px)
{
    const Texture& tex = ctx->texture;
    uint8_t flat[3] = {255, 255, 255};
    int32_t c[3] = {0, 0, 0}, dc[3] = {0, 0, 0};
    const float sc[3] = {s->c0, s->c1, s->c2};
    const float dcf[3] = {d->c0, d->c1, d->c2};
    if constexpr (ColourMode == 1) {
        for (int i = 0; i < 3; ++i) {
            // Untextured: the byte nearest the colour; as a texel modulator: truncated.
            const double v = static_cast<double>(sc[i]) * 255.0;
            flat[i] = static_cast<uint8_t>(std::clamp(TextureMode == 0 ? std::lround(v) : static_cast<long>(v), 0L, 255L));
        }
    }
    if constexpr (ColourMode == 2) {
        for (int i = 0; i < 3; ++i) {
            c[i] = fixColour(sc[i]);
            dc[i] = fixColour(dcf[i]);
        }
    }
    int32_t a = 0, da = 0;
    int constAlpha = 255;
    if constexpr (AlphaMode == 1)
        constAlpha = byteOf(fixColour(s->a));
    if constexpr (AlphaMode == 2) {
        a = fixColour(s->a);
        da = fixColour(d->a);
    }
    int32_t u = 0, v = 0, du = 0, dv = 0;
    float uz = s->uz, vz = s->vz, iz = s->iz;
    if constexpr (TextureMode == 1) {
        u = fixTexture(s->u, tex.widthLess1);
        v = fixTexture(s->v, tex.heightLess1);
        du = fixTexture(d->u, tex.widthLess1);
        dv = fixTexture(d->v, tex.heightLess1);
    }

    for (int i = 0; i < count; ++i, px += 4) {
        uint8_t src[3];
        const uint8_t* t = nullptr;
        if constexpr (TextureMode == 0) {
            for (int k = 0; k < 3; ++k)
                src[k] = ColourMode == 2 ? byteOf(c[k]) : flat[k];
        } else {
            if constexpr (TextureMode == 1) {
                t = texel(tex, u, v);
            } else {
                const float z = iz != 0.0f ? 1.0f / iz : 0.0f;
                t = texel(tex, fixTexture(uz * z, tex.widthLess1), fixTexture(vz * z, tex.heightLess1));
            }
            for (int k = 0; k < 3; ++k) {
                if constexpr (ColourMode == 0)
                    src[k] = t[k];
                else if constexpr (ColourMode == 1)
                    src[k] = static_cast<uint8_t>((t[k] * flat[k]) >> 8);
                else
                    src[k] = static_cast<uint8_t>((t[k] * byteOf(c[k])) >> 8);
            }
        }

        if constexpr (AlphaMode == 0) {
            if constexpr (TextureMode == 0) {
                if constexpr (ColourMode == 0) {
                    const uint32_t white = 0x00FFFFFFu;
                    std::memcpy(px, &white, 4);
                } else {
                    px[0] = src[0];
                    px[1] = src[1];
                    px[2] = src[2];
                    px[3] = 0;
                }
            } else if constexpr (ColourMode == 0) {
                std::memcpy(px, t, 4);
            } else {
                px[0] = src[0];
                px[1] = src[1];
                px[2] = src[2];
            }
        } else {
            const int alpha = AlphaMode == 1 ? constAlpha : byteOf(a);
            for (int k = 0; k < 3; ++k)
                px[k] = static_cast<uint8_t>((src[k] * alpha + px[k] * (255 - alpha)) >> 8);
        }

        if constexpr (ColourMode == 2) {
            c[0] += dc[0];
            c[1] += dc[1];
            c[2] += dc[2];
        }
        if constexpr (AlphaMode == 2)
            a += da;
        if constexpr (TextureMode == 1) {
            u += du;
            v += dv;
        }
        if constexpr (TextureMode == 2) {
            uz += d->uz;
            vz += d->vz;
            iz += d->iz;
        }
    }
}

template <int Slot>
constexpr SpanFn slotSpan()
{
    return &span<Slot % 3, (Slot / 3) % 3, Slot / 9>;
}

template <int... Slots>
constexpr std::array<SpanFn, kSpanSlots> table(std::integer_sequence<int, Slots...>)
{
    return {slotSpan<Slots>()...};
}

constexpr std::array<SpanFn, kSpanSlots> kPortable = table(std::make_integer_sequence<int, kSpanSlots>{});

} // namespace

SpanFn portableSpan(int slot)
{
    return slot >= 0 && slot < kSpanSlots ? kPortable[static_cast<std::size_t>(slot)] : nullptr;
}

} // namespace softraster
