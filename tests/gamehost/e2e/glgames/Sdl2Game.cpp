// A GL game on SDL2: SDL loads the GL library itself and looks every GLX and GL function up by
// name on its handle; the game links no GL library. Runs until it is ended, or for the number of
// frames given. "--bench" makes it a 1280x720 window drawing as fast as it can, with a line
// "N frames in S seconds = F FPS" every five seconds on its output, as glxgears writes them.
// "--relative FILE" puts the mouse in SDL's relative mode (XInput 2 raw motion, the pointer
// grabbed and hidden), as mouse-look games do, and writes to FILE how many button presses and
// motions it has received and whether relative mode is on: sdl2_game [FRAMES | --bench | --relative FILE]
#include "GameFrames.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    const bool bench = argc > 1 && std::strcmp(argv[1], "--bench") == 0;
    const char* pointerFile = argc > 2 && std::strcmp(argv[1], "--relative") == 0 ? argv[2] : nullptr;
    const int frames = argc > 1 && !bench && !pointerFile ? std::atoi(argv[1]) : 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 2;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("sdl2-game", 0, 0, bench ? 1280 : glgame::kSize, bench ? 720 : glgame::kSize,
                                          SDL_WINDOW_OPENGL);
    if (!window)
        return 2;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context)
        return 2;
    SDL_GL_SetSwapInterval(0);
    const glgame::Gl gl = glgame::loadGl([](const char* name) { return reinterpret_cast<void*>(SDL_GL_GetProcAddress(name)); });
    glgame::setState(gl);
    const glgame::State set = glgame::readState(gl);
    bool quit = false;
    auto reportStart = std::chrono::steady_clock::now();
    int reportFrames = 0;
    int motions = 0, presses = 0;
    for (int n = 0; !quit && (frames == 0 || n < frames); ++n) {
        SDL_Event event;
        bool pointer = false;
        while (SDL_PollEvent(&event)) {
            quit = quit || event.type == SDL_QUIT;
            motions += event.type == SDL_MOUSEMOTION;
            presses += event.type == SDL_MOUSEBUTTONDOWN;
            pointer = pointer || event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN;
        }
        // Relative mode takes once the window has the mouse.
        if (pointerFile && !SDL_GetRelativeMouseMode())
            SDL_SetRelativeMouseMode(SDL_TRUE);
        if (pointerFile && (pointer || n == 0))
            if (std::FILE* out = std::fopen(pointerFile, "w")) {
                std::fprintf(out, "%d %d %d\n", presses, motions, SDL_GetRelativeMouseMode() ? 1 : 0);
                std::fclose(out);
            }
        glgame::draw(gl, n, glgame::kFirstWindowBlue);
        SDL_GL_SwapWindow(window);
        if (const int failed = glgame::check(gl, set, n))
            return failed;
        if (!bench) {
            SDL_Delay(4);
            continue;
        }
        ++reportFrames;
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - reportStart).count();
        if (seconds >= 5.0) {
            std::printf("%d frames in %.1f seconds = %.3f FPS\n", reportFrames, seconds, reportFrames / seconds);
            std::fflush(stdout);
            reportStart = std::chrono::steady_clock::now();
            reportFrames = 0;
        }
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
