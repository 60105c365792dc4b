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
};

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

// After the swap: false (with a line on stderr) when the GL error state is not clean.
inline bool clean(const Gl& gl, int frame)
{
    const unsigned error = gl.GetError();
    if (error == 0)
        return true;
    std::fprintf(stderr, "GL error 0x%x after frame %d\n", error, frame);
    return false;
}

} // namespace glgame
