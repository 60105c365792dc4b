#pragma once
// A small fixed-function rasteriser: textured, coloured and translucent triangles drawn into a
// 32-bit picture in memory. A context holds the model-view stack, the projection and viewport,
// the bound texture and a table of 27 span routines, one of which is chosen per triangle by how
// colour, alpha and texture vary over it. Nothing is allocated while drawing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace softraster {

// Attributes handed to a span routine: texture position, colour channels c0..c2 (bytes 0..2 of
// the pixel), alpha, and u/z, v/z, 1/z for perspective-correct texturing.
struct SpanAttrs {
    float u = 0, v = 0, c0 = 0, c1 = 0, c2 = 0, a = 0, uz = 0, vz = 0, iz = 0;
};

struct Context;
// start: the attributes at the first pixel; step: their change per pixel.
using SpanFn = void (*)(const Context* ctx, const SpanAttrs* start, const SpanAttrs* step, int count, uint8_t* pixel);

constexpr int kSpanSlots = 27;

struct Texture {
    const uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
    int bits = 0;
    float widthLess1 = 0;  // width - 1
    float heightLess1 = 0; // height - 1
    int16_t texelBytes = 0;
    int16_t pitch16 = 0; // row pitch for the packed address forms (below 32768)
};

struct Context {
    Texture texture;
    uint8_t* colour = nullptr;
    std::size_t colourBytes = 0;
    int rowBytes = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> ownBuffer; // zeroed at creation; the renderer points colour elsewhere for a while
    uint32_t clearValue = 0;
    int viewportX = 0, viewportY = 0, viewportWidth = 1, viewportHeight = 1;
    int xLimit = 1, yLimit = 1;
    float projection[16] = {};
    std::vector<std::array<float, 16>> stack; // model-view matrices, top last
    int depth = 0;
    bool cullBackFaces = false;
    float left = -1, right = 1, bottom = -0.75f, top = 0.75f, nearDistance = 1, farDistance = 1000;
    SpanFn spans[kSpanSlots] = {};
    SpanFn current = nullptr;
};

// One input vertex: position, texture position, colour (0..1) and alpha.
struct Vertex {
    float x, y, z, u, v, c0, c1, c2, a;
};

Context* create(int width, int height);
void free(Context* ctx);
void setClearValue(Context* ctx, uint32_t value);
// Fills the colour buffer with the clear value.
void clear(Context* ctx);
// Points the context at another colour buffer of its own size (null: back to its own buffer).
void setColourBuffer(Context* ctx, uint8_t* pixels);
void setViewport(Context* ctx, int x, int y, int width, int height);
void setFrustum(Context* ctx, float left, float right, float bottom, float top, float nearDistance, float farDistance);
void pushMatrix(Context* ctx);
void translate(Context* ctx, float x, float y, float z);
void popMatrix(Context* ctx);
// pixels null unbinds.
void bindTexture(Context* ctx, const uint8_t* pixels, int width, int height, int pitch, int bits);
void drawTriangle(Context* ctx, const Vertex& a, const Vertex& b, const Vertex& c);

// The slot for a triangle's colour mode (0 white, 1 flat, 2 varying), alpha mode (0 opaque,
// 1 constant, 2 varying) and texture mode (0 none, 1 linear, 2 perspective).
inline int spanSlot(int colourMode, int alphaMode, int textureMode)
{
    return colourMode + 3 * alphaMode + 9 * textureMode;
}

// The portable routine of a slot, and the SSE2 one (null for slots 0 and 1).
SpanFn portableSpan(int slot);
SpanFn sse2Span(int slot);
// Fills the table: portable routines, with SSE2 ones in slots 2..26 where the processor has it.
void fillSpanTable(Context* ctx);

} // namespace softraster
