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
};

// State the game sets once and relies on: whatever draws between its frames must leave it so.
struct State {
    int viewport[4] = {0, 0, 0, 0};
    int blendSrc = 0, blendDst = 0, unpackAlignment = 0, program = -1, vertexArray = -1, texture = -1,
        activeTexture = 0, arrayBuffer = -1, scissor[4] = {0, 0, 0, 0};
    unsigned char blend = 0, depth = 0, cull = 0;
    bool operator==(const State&) const = default;
};

inline void setState(const Gl& gl)
{
    constexpr unsigned kBlend = 0x0BE2, kSrcAlpha = 0x0302, kOne = 1, kUnpackAlignment = 0x0CF5;
    gl.Viewport(1, 2, 297, 295);
    gl.Enable(kBlend);
    gl.BlendFunc(kSrcAlpha, kOne);
    gl.PixelStorei(kUnpackAlignment, 1);
    gl.Scissor(kMarkX, kMarkY, kMarkWidth, kMarkHeight); // as every frame leaves it
}

inline State readState(const Gl& gl)
{
    State s;
    gl.GetIntegerv(0x0BA2, s.viewport);
    gl.GetIntegerv(0x80C9, &s.blendSrc); // GL_BLEND_SRC_RGB
    gl.GetIntegerv(0x80C8, &s.blendDst); // GL_BLEND_DST_RGB
    gl.GetIntegerv(0x0CF5, &s.unpackAlignment);
    gl.GetIntegerv(0x8B8D, &s.program);      // GL_CURRENT_PROGRAM
    gl.GetIntegerv(0x85B5, &s.vertexArray);  // GL_VERTEX_ARRAY_BINDING
    gl.GetIntegerv(0x8069, &s.texture);      // GL_TEXTURE_BINDING_2D
    gl.GetIntegerv(0x84E0, &s.activeTexture); // GL_ACTIVE_TEXTURE
    gl.GetIntegerv(0x8894, &s.arrayBuffer);  // GL_ARRAY_BUFFER_BINDING
    gl.GetIntegerv(0x0C10, s.scissor);       // GL_SCISSOR_BOX
    s.blend = gl.IsEnabled(0x0BE2);
    s.depth = gl.IsEnabled(0x0B71);
    s.cull = gl.IsEnabled(0x0B44);
    return s;
}

// The calls looked up by name through the toolkit's own lookup (SDL_GL_GetProcAddress,
// glfwGetProcAddress).
template <typename Lookup>
Gl loadGl(Lookup lookup)
{
    Gl gl {};
    auto proc = [&](auto& slot, const char* name) { slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(lookup(name)); };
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
    return gl;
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
