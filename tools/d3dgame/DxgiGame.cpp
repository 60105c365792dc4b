// A small game over the simulated Direct3D 10 or 11: it loads dxgi.dll and the API's library
// from a folder with dlopen, as a game loads the system's, makes a device and a swap chain, and
// draws the known moving picture (tools/d3dgame/DxgiGame.h), frame after frame, at a steady rate.
//
//   dxgigame FOLDER 10|11 FORMAT SAMPLES WIDTH HEIGHT FRAMES FPS
//
// FOLDER "-" loads the libraries by their bare names, found along the game's own search path.
// FRAMES 0 runs until the game is ended. It prints "presented N" when done; a failure prints its step and gives exit code 1. With
// STREVIX_GAME_SCREEN set, what its window showed last (the screen of the simulated library,
// HUD included) is written there as a binary PPM.
#include "platform/d3d/d3d10/D3d10.h"
#include "platform/d3d/d3d11/D3d11.h"
#include "tools/d3dgame/DxgiGame.h"
#include "tools/d3dgame/PresentTimes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <thread>

using namespace d3d;

namespace {

int fail(const char* step, HRESULT result = E_FAIL)
{
    std::fprintf(stderr, "dxgigame: %s failed (0x%x)\n", step, static_cast<unsigned>(result));
    return 1;
}

// The window the game draws to, by its id.
constexpr d3d::HWND g_window = 0x2a00007;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 9) {
        std::fprintf(stderr, "usage: dxgigame FOLDER 10|11 FORMAT SAMPLES WIDTH HEIGHT FRAMES FPS\n");
        return 2;
    }
    const std::string folder = argv[1];
    const bool eleven = std::string(argv[2]) == "11";
    const auto format = static_cast<DXGI_FORMAT>(std::atoi(argv[3]));
    const UINT samples = static_cast<UINT>(std::atoi(argv[4]));
    const UINT width = static_cast<UINT>(std::atoi(argv[5]));
    const UINT height = static_cast<UINT>(std::atoi(argv[6]));
    const int frames = std::atoi(argv[7]);
    const int fps = std::max(1, std::atoi(argv[8]));

    const std::string prefix = folder == "-" ? "" : folder + "/";
    if (!::dlopen((prefix + "dxgi.dll").c_str(), RTLD_NOW))
        return fail("loading dxgi.dll");
    void* api = ::dlopen((prefix + (eleven ? "d3d11.dll" : "d3d10.dll")).c_str(), RTLD_NOW);
    if (!api)
        return fail("loading the Direct3D library");

    DXGI_SWAP_CHAIN_DESC desc = swapChainDesc(g_window, width, height, format, samples);
    IDXGISwapChain* chain = nullptr;
    ID3D10Device* device10 = nullptr;
    ID3D11Device* device11 = nullptr;
    ID3D11DeviceContext* context = nullptr;
    HRESULT made = E_FAIL;
    if (eleven) {
        auto create = reinterpret_cast<PFN_D3D11_CREATE_DEVICE_AND_SWAP_CHAIN>(::dlsym(api, "D3D11CreateDeviceAndSwapChain"));
        if (!create)
            return fail("finding D3D11CreateDeviceAndSwapChain");
        made = create(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &desc, &chain, &device11,
                      nullptr, &context);
    } else {
        auto create = reinterpret_cast<PFN_D3D10_CREATE_DEVICE_AND_SWAP_CHAIN>(::dlsym(api, "D3D10CreateDeviceAndSwapChain"));
        if (!create)
            return fail("finding D3D10CreateDeviceAndSwapChain");
        made = create(nullptr, D3D10_DRIVER_TYPE_HARDWARE, nullptr, 0, D3D10_SDK_VERSION, &desc, &chain, &device10);
    }
    if (FAILED(made))
        return fail("creating the device and swap chain", made);

    const auto period = std::chrono::microseconds(1000000 / fps);
    auto next = std::chrono::steady_clock::now();
    int presented = 0;
    d3d_game::PresentTimes times;
    for (int n = 0; frames == 0 || n < frames; ++n) {
        const std::vector<uint8_t> picture = dxgi_game::gamePicture(width, height, n, format);
        if (eleven) {
            ID3D11Texture2D* back = nullptr;
            if (FAILED(chain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&back))))
                return fail("GetBuffer");
            context->UpdateSubresource(back, 0, nullptr, picture.data(), width * 4, 0);
            back->Release();
        } else {
            ID3D10Texture2D* back = nullptr;
            if (FAILED(chain->GetBuffer(0, IID_ID3D10Texture2D, reinterpret_cast<void**>(&back))))
                return fail("GetBuffer");
            device10->UpdateSubresource(back, 0, nullptr, picture.data(), width * 4, 0);
            back->Release();
        }
        if (HRESULT shown = chain->Present(0, 0); FAILED(shown))
            return fail("Present", shown);
        times.presented(n);
        ++presented;
        next += period;
        std::this_thread::sleep_until(next);
    }
    if (const char* path = std::getenv("STREVIX_GAME_SCREEN")) {
        const dxgi_sim::Screen screen = dxgi_sim::lastScreen();
        std::ofstream ppm(path, std::ios::binary);
        ppm << "P6 " << screen.width << " " << screen.height << " 255\n";
        for (std::size_t i = 0; i + 3 < screen.rgba.size(); i += 4)
            ppm.write(reinterpret_cast<const char*>(&screen.rgba[i]), 3);
    }
    release(context);
    chain->Release();
    release(device11);
    release(device10);
    std::printf("presented %d\n", presented);
    return 0;
}
