// The SSE2 span routines. The attributes ride in four float lanes (the colour channels with
// alpha; u and v, or u/z, v/z and 1/z), colours are scaled by 255 and rounded to the nearest
// integer, so a result may differ from the portable (truncating) routines by one unit. Texel
// addresses come from one 16-bit multiply-add of (x, y) with (4, row pitch).
#include "video/render/SoftRaster.h"

#include <emmintrin.h>

#include <cstring>

namespace softraster {
namespace {

inline __m128i loadPixel(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}

inline void storePixel(uint8_t* p, __m128i v)
{
    const int32_t out = _mm_cvtsi128_si32(v);
    std::memcpy(p, &out, 4);
}

// Four float lanes to four saturated bytes (in the low 32 bits), rounded to nearest.
inline __m128i toBytes(__m128 lanes)
{
    const __m128i i = _mm_cvtps_epi32(_mm_mul_ps(lanes, _mm_set1_ps(255.0f)));
    const __m128i w = _mm_packs_epi32(i, i);
    return _mm_packus_epi16(w, w);
}

// Texel address from positions in texel units (x in lane 0, y in lane 1), kept inside the texture.
inline const uint8_t* texelAt(const Texture& t, __m128 xy, __m128i limits, __m128i madd)
{
    __m128i i = _mm_cvttps_epi32(xy);
    i = _mm_packs_epi32(i, i);
    i = _mm_max_epi16(_mm_min_epi16(i, limits), _mm_setzero_si128());
    const int offset = _mm_cvtsi128_si32(_mm_madd_epi16(i, madd));
    return t.pixels + offset;
}

// Texture: textured; Perspective: u/z, v/z, 1/z lanes; Modulate: texel x colour; Blend: with alpha.
template <bool Textured, bool Perspective, bool Modulate, bool Blend>
void span(const Context* ctx, const SpanAttrs* s, const SpanAttrs* d, int count, uint8_t* px)
{
    const Texture& tex = ctx->texture;
    const __m128i zero = _mm_setzero_si128();
    __m128 colour = _mm_setr_ps(s->c0, s->c1, s->c2, s->a);
    const __m128 dColour = _mm_setr_ps(d->c0, d->c1, d->c2, d->a);
    __m128 coords = _mm_setzero_ps(), dCoords = _mm_setzero_ps();
    __m128 scale = _mm_setzero_ps();
    __m128i limits = zero, madd = zero;
    if constexpr (Textured) {
        scale = _mm_setr_ps(tex.widthLess1, tex.heightLess1, 0.0f, 0.0f);
        limits = _mm_setr_epi16(static_cast<int16_t>(tex.width - 1), static_cast<int16_t>(tex.height - 1), 0, 0, 0, 0, 0, 0);
        // Texel address in one multiply-add: x x 4 + y x pitch (x in lane 0, y in lane 1).
        madd = _mm_setr_epi16(tex.texelBytes, tex.pitch16, 0, 0, 0, 0, 0, 0);
        if constexpr (Perspective) {
            coords = _mm_setr_ps(s->uz, s->vz, s->iz, 0.0f);
            dCoords = _mm_setr_ps(d->uz, d->vz, d->iz, 0.0f);
        } else {
            coords = _mm_mul_ps(_mm_setr_ps(s->u, s->v, 0.0f, 0.0f), scale);
            dCoords = _mm_mul_ps(_mm_setr_ps(d->u, d->v, 0.0f, 0.0f), scale);
        }
    }
    for (int i = 0; i < count; ++i, px += 4) {
        __m128i src;
        const __m128i colourBytes = toBytes(colour);
        if constexpr (Textured) {
            __m128 xy = coords;
            if constexpr (Perspective) {
                const __m128 iz = _mm_shuffle_ps(coords, coords, _MM_SHUFFLE(2, 2, 2, 2));
                xy = _mm_mul_ps(_mm_div_ps(coords, iz), scale);
            }
            const __m128i t = loadPixel(texelAt(tex, xy, limits, madd));
            if constexpr (Modulate) {
                const __m128i t16 = _mm_unpacklo_epi8(t, zero);
                const __m128i k16 = _mm_unpacklo_epi8(colourBytes, zero);
                src = _mm_srli_epi16(_mm_mullo_epi16(t16, k16), 8);
                src = _mm_packus_epi16(src, src);
            } else {
                src = t;
            }
        } else {
            src = colourBytes;
        }
        if constexpr (Blend) {
            const __m128i old = loadPixel(px);
            const int alpha = static_cast<uint8_t>(_mm_cvtsi128_si32(colourBytes) >> 24);
            const __m128i a16 = _mm_set1_epi16(static_cast<int16_t>(alpha));
            const __m128i ia16 = _mm_set1_epi16(static_cast<int16_t>(255 - alpha));
            __m128i mix = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(src, zero), a16),
                                        _mm_mullo_epi16(_mm_unpacklo_epi8(old, zero), ia16));
            mix = _mm_srli_epi16(mix, 8);
            mix = _mm_packus_epi16(mix, mix);
            // Byte 3 stays as it was.
            const __m128i keep = _mm_cvtsi32_si128(static_cast<int32_t>(0xFF000000u));
            storePixel(px, _mm_or_si128(_mm_andnot_si128(keep, mix), _mm_and_si128(keep, old)));
        } else if constexpr (Textured && Modulate) {
            const __m128i old = loadPixel(px);
            const __m128i keep = _mm_cvtsi32_si128(static_cast<int32_t>(0xFF000000u));
            storePixel(px, _mm_or_si128(_mm_andnot_si128(keep, src), _mm_and_si128(keep, old)));
        } else if constexpr (Textured) {
            storePixel(px, src); // the whole texel
        } else {
            storePixel(px, _mm_and_si128(src, _mm_cvtsi32_si128(0x00FFFFFF)));
        }
        colour = _mm_add_ps(colour, dColour);
        if constexpr (Textured)
            coords = _mm_add_ps(coords, dCoords);
    }
}

} // namespace

SpanFn sse2Span(int slot)
{
    if (slot < 2 || slot >= kSpanSlots)
        return nullptr;
    const int textureMode = slot / 9;
    const int inGroup = slot % 9; // colour + 3 x alpha
    const bool blend = inGroup >= 3;
    switch (textureMode) {
    case 0:
        return blend ? &span<false, false, false, true> : &span<false, false, false, false>;
    case 1:
        if (blend)
            return &span<true, false, true, true>;
        return inGroup == 0 ? &span<true, false, false, false> : &span<true, false, true, false>;
    default:
        if (blend)
            return &span<true, true, true, true>;
        return inGroup == 0 ? &span<true, true, false, false> : &span<true, true, true, false>;
    }
}

} // namespace softraster
