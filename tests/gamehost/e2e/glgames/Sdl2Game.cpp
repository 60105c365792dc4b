// A GL game on SDL2: SDL loads the GL library itself and looks every GLX and GL function up by
// name on its handle; the game links no GL library. Runs until it is ended, or for the number of
// frames given.
#include "GameFrames.h"

#include <SDL2/SDL.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 0;
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 2;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window = SDL_CreateWindow("sdl2-game", 0, 0, glgame::kSize, glgame::kSize, SDL_WINDOW_OPENGL);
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
    for (int n = 0; !quit && (frames == 0 || n < frames); ++n) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            quit = quit || event.type == SDL_QUIT;
        glgame::draw(gl, n, glgame::kFirstWindowBlue);
        SDL_GL_SwapWindow(window);
        if (const int failed = glgame::check(gl, set, n))
            return failed;
        SDL_Delay(4);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
