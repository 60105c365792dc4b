#pragma once
// A game on the simulated Direct3D 9 or 8 for the agent's tests: the offsets of the methods
// the agent detours, measured as the studio's probe measures them (the method's address in
// the device's interface table less the library's load address), and a known moving picture
// drawn each frame with Clear and pre-transformed triangles.
#include "platform/d3d/common/LoadAddress.h"
#include "platform/d3d/d3d9/D3dTypes.h"

#include <cstdint>
#include <cstring>
#include <dlfcn.h>

namespace legacy_game {

using d3d::tableIndex;

template <class T, class M> uint32_t probeOffset(T* object, M member)
{
    void* entry = (*reinterpret_cast<void***>(object))[tableIndex(member)];
    Dl_info info {};
    if (!::dladdr(entry, &info) || !info.dli_fbase)
        return 0;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry) - reinterpret_cast<uintptr_t>(info.dli_fbase));
}

// Frame n: a background whose red grows with n, a white 16 × 16 square moving right by 8
// pixels a frame along the middle, and a green 4 × 4 mark in the bottom-left corner.
inline uint32_t background(int n) { return 0xFF003050u | (static_cast<uint32_t>(n * 40 & 0xFF) << 16); }
inline int squareX(int n, int width) { return (n * 8) % (width - 16); }

inline uint32_t colourAt(int n, int x, int y, int width, int height)
{
    if (x < 4 && y >= height - 4)
        return 0xFF00FF00u;
    const int sx = squareX(n, width), sy = height / 2 - 8;
    if (x >= sx && x < sx + 16 && y >= sy && y < sy + 16)
        return 0xFFFFFFFFu;
    return background(n);
}

// Windowed presentation parameters of a size, format, device window and sampling.
template <class Parameters>
Parameters presentParameters(d3d::UINT width, d3d::UINT height, d3d::D3DFORMAT format, d3d::HWND window = 0,
                             d3d::D3DMULTISAMPLE_TYPE samples = d3d::D3DMULTISAMPLE_NONE)
{
    Parameters p {};
    p.BackBufferWidth = width;
    p.BackBufferHeight = height;
    p.BackBufferFormat = format;
    p.MultiSampleType = samples;
    p.hDeviceWindow = window;
    p.Windowed = 1;
    return p;
}

struct Vertex {
    float x, y, z, rhw;
    uint32_t colour;
};

// Draws frame n into the device's back buffer (setFormat: SetFVF or SetVertexShader).
template <class Device, class SetFormat> void drawFrame(Device* device, int n, int width, int height, SetFormat setFormat)
{
    device->Clear(0, nullptr, d3d::D3DCLEAR_TARGET, background(n), 1.0f, 0);
    const d3d::RECT mark {0, height - 4, 4, height};
    device->Clear(1, &mark, d3d::D3DCLEAR_TARGET, 0xFF00FF00u, 1.0f, 0);
    const float x0 = static_cast<float>(squareX(n, width)), y0 = static_cast<float>(height / 2 - 8);
    const float x1 = x0 + 16, y1 = y0 + 16;
    const uint32_t white = 0xFFFFFFFFu;
    const Vertex quad[] = {{x0, y0, 0, 1, white}, {x1, y0, 0, 1, white}, {x0, y1, 0, 1, white},
                           {x1, y0, 0, 1, white}, {x1, y1, 0, 1, white}, {x0, y1, 0, 1, white}};
    device->BeginScene();
    setFormat(d3d::D3DFVF_XYZRHW | d3d::D3DFVF_DIFFUSE);
    device->DrawPrimitiveUP(d3d::D3DPT_TRIANGLELIST, 2, quad, sizeof(Vertex));
    device->EndScene();
}

} // namespace legacy_game
