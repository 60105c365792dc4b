// A small game on the simulated Direct3D 9 or 8: it makes a device for a window id it is
// given and presents the known moving picture (tools/d3dgame/LegacyGame.h) at a steady rate.
//   d3d9game|d3d8game WINDOW WIDTH HEIGHT FRAMES [FPS [SHOT]]
// FRAMES 0 runs until the game is ended. The frame number of each Present is written to
// standard output, one a line; with SHOT, what the window shows is written there (a PPM
// picture, replaced whole) every tenth frame.
#include "tools/d3dgame/LegacyGame.h"
#include "tools/d3dgame/PresentTimes.h"
#if LEGACY_GAME_API == 8
#include "platform/d3d/d3d8/D3d8.h"
#else
#include "platform/d3d/d3d9/D3d9.h"
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

using namespace d3d;

namespace {

// The window's picture as a PPM file, written aside and renamed into place.
void writeShot(const ShownPicture& shown, const std::string& path)
{
    const std::string aside = path + ".part";
    {
        std::ofstream out(aside, std::ios::binary);
        out << "P6\n" << shown.width << " " << shown.height << "\n255\n";
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x) {
                uint32_t c = 0;
                std::memcpy(&c, shown.pixels + static_cast<std::size_t>(shown.pitch) * y + 4 * x, 4);
                const char rgb[3] = {char(c >> 16), char(c >> 8), char(c)};
                out.write(rgb, 3);
            }
    }
    std::rename(aside.c_str(), path.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s WINDOW WIDTH HEIGHT FRAMES [FPS]\n", argv[0]);
        return 2;
    }
    const HWND window = static_cast<HWND>(std::strtoul(argv[1], nullptr, 10));
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), frames = std::atoi(argv[4]);
    const int fps = argc > 5 ? std::max(1, std::atoi(argv[5])) : 30;
    const std::string shot = argc > 6 ? argv[6] : "";
#if LEGACY_GAME_API == 8
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION_8);
    auto p = legacy_game::presentParameters<D3DPRESENT_PARAMETERS8>(UINT(width), UINT(height), D3DFMT_X8R8G8B8);
    IDirect3DDevice8* device = nullptr;
    auto setFormat = [&device](DWORD fvf) { device->SetVertexShader(fvf); };
#else
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION_9);
    auto p = legacy_game::presentParameters<D3DPRESENT_PARAMETERS>(UINT(width), UINT(height), D3DFMT_X8R8G8B8);
    IDirect3DDevice9* device = nullptr;
    auto setFormat = [&device](DWORD fvf) { device->SetFVF(fvf); };
#endif
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, 0, &p, &device)) || !device) {
        std::fprintf(stderr, "no device\n");
        return 1;
    }
    const auto period = std::chrono::microseconds(1000000 / fps);
    auto due = std::chrono::steady_clock::now();
    d3d_game::PresentTimes times;
    for (int n = 1; frames == 0 || n <= frames; ++n) {
        legacy_game::drawFrame(device, n, width, height, setFormat);
        if (FAILED(device->Present(nullptr, nullptr, 0, nullptr))) {
            std::fprintf(stderr, "present failed at frame %d\n", n);
            break;
        }
        times.presented(n);
        ShownPicture shown {};
#if LEGACY_GAME_API == 8
        const bool showing = d3d8_sim::lastPresented(device, shown);
#else
        const bool showing = d3d9_sim::lastPresented(device, shown);
#endif
        if (!shot.empty() && n % 10 == 0 && showing && shown.format == D3DFMT_X8R8G8B8)
            writeShot(shown, shot);
        std::printf("%d\n", n);
        std::fflush(stdout);
        due += period;
        std::this_thread::sleep_until(due);
    }
    device->Release();
    d3d->Release();
    return 0;
}
