// A GL game on GLFW: GLFW loads the GL library itself, looks the GLX functions up by name on
// its handle and draws into a GLX window; the game links no GL library. Runs until it is ended,
// or for the number of frames given.
#include "GameFrames.h"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 0;
    if (!glfwInit())
        return 2;
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(glgame::kSize, glgame::kSize, "glfw-game", nullptr, nullptr);
    if (!window)
        return 2;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    const glgame::Gl gl = glgame::loadGl([](const char* name) { return reinterpret_cast<void*>(glfwGetProcAddress(name)); });
    for (int n = 0; !glfwWindowShouldClose(window) && (frames == 0 || n < frames); ++n) {
        glfwPollEvents();
        glgame::draw(gl, n, glgame::kFirstWindowBlue);
        glfwSwapBuffers(window);
        if (!glgame::clean(gl, n))
            return glgame::kGlErrorExit;
        ::usleep(4000);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
