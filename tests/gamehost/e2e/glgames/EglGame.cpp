// A GL game on EGL for X11: an X window of its own, an EGL window surface on it and a desktop
// GL context (eglBindAPI(EGL_OPENGL_API)), linking libEGL and libOpenGL, no GLX. Runs until it is
// ended, or for the number of frames given.
#include "GameFrames.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 0;
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        return 2;
    EGLDisplay display = eglGetDisplay(reinterpret_cast<EGLNativeDisplayType>(x));
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) || !eglBindAPI(EGL_OPENGL_API))
        return 2;
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count == 0)
        return 2;
    EGLint visualId = 0;
    eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &visualId);
    XVisualInfo wanted {};
    wanted.visualid = static_cast<VisualID>(visualId);
    int visuals = 0;
    XVisualInfo* visual = XGetVisualInfo(x, VisualIDMask, &wanted, &visuals);
    if (!visual)
        return 2;
    XSetWindowAttributes wa {};
    wa.colormap = XCreateColormap(x, RootWindow(x, visual->screen), visual->visual, AllocNone);
    const Window window = XCreateWindow(x, RootWindow(x, visual->screen), 0, 0, glgame::kSize, glgame::kSize, 0,
                                        visual->depth, InputOutput, visual->visual, CWColormap, &wa);
    XStoreName(x, window, "egl-game");
    XMapWindow(x, window);
    EGLSurface surface = eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(window), nullptr);
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
        return 2;
    eglSwapInterval(display, 0);
    const glgame::Gl gl {&glClearColor, &glClear,    &glScissor,   &glEnable,      &glDisable,    &glGetError,
                         &glGetIntegerv, &glIsEnabled, &glViewport, &glBlendFunc, &glPixelStorei, &glGetFloatv, &glPolygonMode};
    glgame::setState(gl);
    const glgame::State set = glgame::readState(gl);
    for (int n = 0; frames == 0 || n < frames; ++n) {
        while (XPending(x)) {
            XEvent event;
            XNextEvent(x, &event);
        }
        glgame::draw(gl, n, glgame::kFirstWindowBlue);
        eglSwapBuffers(display, surface);
        if (const int failed = glgame::check(gl, set, n))
            return failed;
        ::usleep(4000);
    }
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display, context);
    eglDestroySurface(display, surface);
    eglTerminate(display);
    XDestroyWindow(x, window);
    XFree(visual);
    XCloseDisplay(x);
    return 0;
}
