// A GL game that draws into a GLX window (glXCreateWindow on a window of its own, made current
// with glXMakeContextCurrent), as GLX 1.3 programs do, linking libGL. Runs until it is ended,
// or for the number of frames given (0: no end); with a file named after it, writes there how
// many pointer button presses and motions it has received; with --warp it moves the pointer
// back to its window's middle at every frame, as mouse-look games do:
// glxwindow_game FRAMES [POINTER-FILE [--warp]]
#include "GameFrames.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True,
                              GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (!configs || count == 0)
        return 2;
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[0]);
    XSetWindowAttributes wa {};
    wa.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    wa.event_mask = StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask | PointerMotionMask;
    const Window window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, glgame::kSize,
                                        glgame::kSize, 0, visual->depth, InputOutput, visual->visual,
                                        CWColormap | CWEventMask, &wa);
    XStoreName(display, window, "glxwindow-game");
    XMapWindow(display, window);
    const GLXWindow glxWindow = glXCreateWindow(display, configs[0], window, nullptr);
    const GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    if (!context || !glXMakeContextCurrent(display, glxWindow, glxWindow, context))
        return 2;
    const glgame::Gl gl {&glClearColor, &glClear, &glScissor, &glEnable,  &glDisable,
                         &glGetError,   &glGetIntegerv, &glIsEnabled, &glViewport, &glBlendFunc, &glPixelStorei, &glGetFloatv, &glPolygonMode};
    glgame::setState(gl);
    const glgame::State set = glgame::readState(gl);
    const char* pointerFile = argc > 2 ? argv[2] : nullptr;
    const bool warps = argc > 3 && std::strcmp(argv[3], "--warp") == 0;
    int presses = 0, motions = 0;
    for (int n = 0; frames == 0 || n < frames; ++n) {
        bool pointer = false;
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            presses += event.type == ButtonPress;
            motions += event.type == MotionNotify;
            pointer = pointer || event.type == ButtonPress || event.type == MotionNotify;
        }
        if (warps)
            XWarpPointer(display, None, window, 0, 0, 0, 0, glgame::kSize / 2, glgame::kSize / 2);
        if (pointer && pointerFile)
            if (std::FILE* out = std::fopen(pointerFile, "w")) {
                std::fprintf(out, "%d %d\n", presses, motions);
                std::fclose(out);
            }
        glgame::draw(gl, n, glgame::kFirstWindowBlue);
        glXSwapBuffers(display, glxWindow);
        if (const int failed = glgame::check(gl, set, n))
            return failed;
        ::usleep(4000);
    }
    glXMakeContextCurrent(display, None, None, nullptr);
    glXDestroyContext(display, context);
    glXDestroyWindow(display, glxWindow);
    XDestroyWindow(display, window);
    XFree(visual);
    XFree(configs);
    XCloseDisplay(display);
    return 0;
}
