// A GL game on GLFW: GLFW loads the GL library itself, looks the GLX functions up by name on
// its handle and draws into a GLX window; the game links no GL library. "--core" makes its
// context a 4.5 core-profile one. "--fbo" leaves a framebuffer object of its own bound for
// reading and drawing at every swap (its picture drawn there after the window's), as games that
// render off screen do. Runs until it is ended, or for the number of frames given:
// glfw_game [--core] [--fbo] [FRAMES]
#include "GameFrames.h"

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    bool core = false, fbo = false;
    int frames = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--core") == 0)
            core = true;
        else if (std::strcmp(argv[i], "--fbo") == 0)
            fbo = true;
        else
            frames = std::atoi(argv[i]);
    }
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
    auto proc = [](const char* name) { return reinterpret_cast<void*>(glfwGetProcAddress(name)); };
    const glgame::Gl gl = glgame::loadGl(proc);
    glgame::Offscreen offscreen {};
    if (fbo && !glgame::makeOffscreen(proc, offscreen))
        return 2;
    glgame::setState(gl);
    if (fbo)
        offscreen.bind(); // as every frame leaves it
    const glgame::State set = glgame::readState(gl);
    for (int n = 0; !glfwWindowShouldClose(window) && (frames == 0 || n < frames); ++n) {
        glfwPollEvents();
        if (fbo)
            offscreen.unbind();
        glgame::draw(gl, n, glgame::kFirstWindowBlue);
        if (fbo) {
            // Another picture in the framebuffer object, left bound at the swap: the window
            // shows, and the studio gets, the one drawn before.
            offscreen.bind();
            glgame::draw(gl, n + 7, glgame::kSecondWindowBlue);
        }
        glfwSwapBuffers(window);
        if (const int failed = glgame::check(gl, set, n))
            return failed;
        ::usleep(4000);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
