#pragma once
// What the small GL test games draw, and how a test knows a picture as one of their frames.
// Frame n is a plain background whose red and green hold n (blue tells the window: 0x40 for the
// first, 0x90 for a second) with a white block near the bottom-left corner, so a picture is
// the game's own exactly when every pixel is one of the two colours in its place, and its
// frame number and window can be read back from it. Drawn with glClear and a scissor box only,
// which every profile offers. Each game checks glGetError after every frame and ends with
// kGlErrorExit when the error state is not clean.
#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace glgame {

constexpr int kSize = 300;
constexpr int kMarkX = 20, kMarkY = 20, kMarkWidth = 40, kMarkHeight = 20; // GL window coordinates
constexpr uint8_t kFirstWindowBlue = 0x40, kSecondWindowBlue = 0x90;
constexpr int kGlErrorExit = 3;
constexpr int kStateChangedExit = 4;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

inline Rgb background(int frame, uint8_t blue)
{
    return {static_cast<uint8_t>(frame & 255), static_cast<uint8_t>((frame >> 8) & 255), blue};
}

// The colour of pixel (x, y), y counted upwards from the bottom row as GL counts it.
inline Rgb expected(int frame, uint8_t blue, int x, int y)
{
    if (x >= kMarkX && x < kMarkX + kMarkWidth && y >= kMarkY && y < kMarkY + kMarkHeight)
        return {255, 255, 255};
    return background(frame, blue);
}

// The GL calls the games draw with, however each reaches them.
struct Gl {
    void (*ClearColor)(float, float, float, float);
    void (*Clear)(unsigned);
    void (*Scissor)(int, int, int, int);
    void (*Enable)(unsigned);
    void (*Disable)(unsigned);
    unsigned (*GetError)();
    void (*GetIntegerv)(unsigned, int*);
    unsigned char (*IsEnabled)(unsigned);
    void (*Viewport)(int, int, int, int);
    void (*BlendFunc)(unsigned, unsigned);
    void (*PixelStorei)(unsigned, int);
    void (*GetFloatv)(unsigned, float*);
    void (*PolygonMode)(unsigned, unsigned); // null on OpenGL ES, which has none
};

// State the game sets once and relies on: whatever draws between its frames must leave it so.
struct State {
    int viewport[4] = {0, 0, 0, 0};
    int blendSrc = 0, blendDst = 0, unpackAlignment = 0, program = -1, vertexArray = -1, texture = -1,
        activeTexture = 0, arrayBuffer = -1, scissor[4] = {0, 0, 0, 0}, drawFramebuffer = -1, readFramebuffer = -1,
        drawBuffer = 0, readBuffer = 0, blendEquation = 0, blendSrcAlpha = 0, blendDstAlpha = 0, polygonMode[2] = {0, 0};
    float clearColour[4] = {0, 0, 0, 0};
    unsigned char blend = 0, depth = 0, cull = 0, stencil = 0;
    bool operator==(const State&) const = default;
};

inline void setState(const Gl& gl)
{
    constexpr unsigned kBlend = 0x0BE2, kSrcAlpha = 0x0302, kOne = 1, kUnpackAlignment = 0x0CF5;
    gl.Viewport(1, 2, 297, 295);
    gl.Enable(kBlend);
    gl.BlendFunc(kSrcAlpha, kOne);
    gl.PixelStorei(kUnpackAlignment, 1);
    // Lines for its polygons, depth test and face culling on: none of them changes a clear.
    constexpr unsigned kFrontAndBack = 0x0408, kLine = 0x1B01, kDepthTest = 0x0B71, kCullFace = 0x0B44;
    if (gl.PolygonMode)
        gl.PolygonMode(kFrontAndBack, kLine);
    gl.Enable(kDepthTest);
    gl.Enable(kCullFace);
    // As every frame leaves them.
    gl.Scissor(kMarkX, kMarkY, kMarkWidth, kMarkHeight);
    gl.ClearColor(1, 1, 1, 1);
}

inline State readState(const Gl& gl)
{
    State s;
    gl.GetIntegerv(0x0BA2, s.viewport);
    gl.GetIntegerv(0x80C9, &s.blendSrc); // GL_BLEND_SRC_RGB
    gl.GetIntegerv(0x80C8, &s.blendDst); // GL_BLEND_DST_RGB
    gl.GetIntegerv(0x0CF5, &s.unpackAlignment);
    gl.GetIntegerv(0x8B8D, &s.program);      // GL_CURRENT_PROGRAM
    const bool desktop = gl.PolygonMode != nullptr; // OpenGL ES 2.0 has none of the desktop-only ones
    if (desktop)
        gl.GetIntegerv(0x85B5, &s.vertexArray); // GL_VERTEX_ARRAY_BINDING
    gl.GetIntegerv(0x8069, &s.texture);      // GL_TEXTURE_BINDING_2D
    gl.GetIntegerv(0x84E0, &s.activeTexture); // GL_ACTIVE_TEXTURE
    gl.GetIntegerv(0x8894, &s.arrayBuffer);  // GL_ARRAY_BUFFER_BINDING
    gl.GetIntegerv(0x0C10, s.scissor);       // GL_SCISSOR_BOX
    gl.GetIntegerv(0x8CA6, &s.drawFramebuffer); // GL_DRAW_FRAMEBUFFER_BINDING
    if (desktop) {
        gl.GetIntegerv(0x8CAA, &s.readFramebuffer); // GL_READ_FRAMEBUFFER_BINDING
        gl.GetIntegerv(0x0C01, &s.drawBuffer);      // GL_DRAW_BUFFER
        gl.GetIntegerv(0x0C02, &s.readBuffer);      // GL_READ_BUFFER
    }
    gl.GetIntegerv(0x8009, &s.blendEquation);   // GL_BLEND_EQUATION_RGB
    gl.GetIntegerv(0x80CB, &s.blendSrcAlpha);   // GL_BLEND_SRC_ALPHA
    gl.GetIntegerv(0x80CA, &s.blendDstAlpha);   // GL_BLEND_DST_ALPHA
    if (desktop)
        gl.GetIntegerv(0x0B40, s.polygonMode); // GL_POLYGON_MODE
    gl.GetFloatv(0x0C22, s.clearColour);        // GL_COLOR_CLEAR_VALUE
    s.blend = gl.IsEnabled(0x0BE2);
    s.depth = gl.IsEnabled(0x0B71);
    s.cull = gl.IsEnabled(0x0B44);
    s.stencil = gl.IsEnabled(0x0B90);
    return s;
}

// A GL call by name through a lookup, into its slot.
template <typename Lookup, typename F>
void lookUp(Lookup& lookup, F& slot, const char* name)
{
    slot = reinterpret_cast<F>(lookup(name));
}

// The calls looked up by name through the toolkit's own lookup (SDL_GL_GetProcAddress,
// glfwGetProcAddress).
template <typename Lookup>
Gl loadGl(Lookup lookup)
{
    Gl gl {};
    auto proc = [&](auto& slot, const char* name) { lookUp(lookup, slot, name); };
    proc(gl.ClearColor, "glClearColor");
    proc(gl.Clear, "glClear");
    proc(gl.Scissor, "glScissor");
    proc(gl.Enable, "glEnable");
    proc(gl.Disable, "glDisable");
    proc(gl.GetError, "glGetError");
    proc(gl.GetIntegerv, "glGetIntegerv");
    proc(gl.IsEnabled, "glIsEnabled");
    proc(gl.Viewport, "glViewport");
    proc(gl.BlendFunc, "glBlendFunc");
    proc(gl.PixelStorei, "glPixelStorei");
    proc(gl.GetFloatv, "glGetFloatv");
    proc(gl.PolygonMode, "glPolygonMode");
    return gl;
}

// A framebuffer object of the game's own with one colour texture, for games that draw off screen.
struct Offscreen {
    void (*GenFramebuffers)(int, unsigned*);
    void (*BindFramebuffer)(unsigned, unsigned);
    void (*FramebufferTexture2D)(unsigned, unsigned, unsigned, unsigned, int);
    void (*GenTextures)(int, unsigned*);
    void (*BindTexture)(unsigned, unsigned);
    void (*TexImage2D)(unsigned, int, int, int, int, int, unsigned, unsigned, const void*);
    void (*ReadBuffer)(unsigned);
    void (*DrawBuffer)(unsigned);
    unsigned framebuffer;

    static constexpr unsigned kFramebuffer = 0x8D40, kColourAttachment = 0x8CE0, kBack = 0x0405;
    // Bound for reading and drawing, its colour attachment the read and draw buffer.
    void bind() const
    {
        BindFramebuffer(kFramebuffer, framebuffer);
        ReadBuffer(kColourAttachment);
        DrawBuffer(kColourAttachment);
    }
    // The window's back buffer again.
    void unbind() const
    {
        BindFramebuffer(kFramebuffer, 0);
        ReadBuffer(kBack);
        DrawBuffer(kBack);
    }
};

template <typename Lookup>
bool makeOffscreen(Lookup lookup, Offscreen& o)
{
    auto proc = [&](auto& slot, const char* name) { lookUp(lookup, slot, name); };
    proc(o.GenFramebuffers, "glGenFramebuffers");
    proc(o.BindFramebuffer, "glBindFramebuffer");
    proc(o.FramebufferTexture2D, "glFramebufferTexture2D");
    proc(o.GenTextures, "glGenTextures");
    proc(o.BindTexture, "glBindTexture");
    proc(o.TexImage2D, "glTexImage2D");
    proc(o.ReadBuffer, "glReadBuffer");
    proc(o.DrawBuffer, "glDrawBuffer");
    if (!o.GenFramebuffers || !o.BindFramebuffer || !o.FramebufferTexture2D || !o.GenTextures || !o.BindTexture ||
        !o.TexImage2D || !o.ReadBuffer || !o.DrawBuffer)
        return false;
    constexpr unsigned kTexture2D = 0x0DE1, kRgba8 = 0x8058, kRgba = 0x1908, kUnsignedByte = 0x1401;
    unsigned texture = 0;
    o.GenTextures(1, &texture);
    o.BindTexture(kTexture2D, texture);
    o.TexImage2D(kTexture2D, 0, static_cast<int>(kRgba8), kSize, kSize, 0, kRgba, kUnsignedByte, nullptr);
    o.BindTexture(kTexture2D, 0);
    o.GenFramebuffers(1, &o.framebuffer);
    o.BindFramebuffer(Offscreen::kFramebuffer, o.framebuffer);
    o.FramebufferTexture2D(Offscreen::kFramebuffer, Offscreen::kColourAttachment, kTexture2D, texture, 0);
    o.BindFramebuffer(Offscreen::kFramebuffer, 0);
    return o.framebuffer != 0;
}

inline void draw(const Gl& gl, int frame, uint8_t blue)
{
    constexpr unsigned kColourBit = 0x4000, kScissor = 0x0C11;
    const Rgb bg = background(frame, blue);
    gl.Disable(kScissor);
    gl.ClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1.0f);
    gl.Clear(kColourBit);
    gl.Enable(kScissor);
    gl.Scissor(kMarkX, kMarkY, kMarkWidth, kMarkHeight);
    gl.ClearColor(1, 1, 1, 1);
    gl.Clear(kColourBit);
    gl.Disable(kScissor);
}

// After the swap: 0 when the GL error state is clean and the state the game set is as it was,
// else the exit code that says which (with a line on stderr).
inline int check(const Gl& gl, const State& set, int frame)
{
    const unsigned error = gl.GetError();
    if (error != 0) {
        std::fprintf(stderr, "GL error 0x%x after frame %d\n", error, frame);
        return kGlErrorExit;
    }
    if (!(readState(gl) == set)) {
        std::fprintf(stderr, "the game's GL state changed after frame %d\n", frame);
        return kStateChangedExit;
    }
    return 0;
}

} // namespace glgame
