// A GL game on GLFW: GLFW loads the GL library itself, looks the GLX functions up by name on
// its handle and draws into a GLX window; the game links no GL library. "--core" makes its
// context a 4.5 core-profile one. Runs until it is ended, or for the number of frames given.
#include "GameFrames.h"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    const bool core = argc > 1 && std::strcmp(argv[1], "--core") == 0;
    const int frames = argc > 1 + core ? std::atoi(argv[1 + core]) : 0;
    if (!glfwInit())
        return 2;
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    if (core) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 5);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    }
    GLFWwindow* window = glfwCreateWindow(glgame::kSize, glgame::kSize, "glfw-game", nullptr, nullptr);
    if (!window)
        return 2;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    const glgame::Gl gl = glgame::loadGl([](const char* name) { return reinterpret_cast<void*>(glfwGetProcAddress(name)); });
    glgame::setState(gl);
    const glgame::State set = glgame::readState(gl);
    for (int n = 0; !glfwWindowShouldClose(window) && (frames == 0 || n < frames); ++n) {
        glfwPollEvents();
        glgame::draw(gl, n, glgame::kFirstWindowBlue);
        glfwSwapBuffers(window);
        if (const int failed = glgame::check(gl, set, n))
            return failed;
        ::usleep(4000);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
