// A GL game on EGL for X11: an X window of its own, an EGL window surface on it and a desktop
// GL context (eglBindAPI(EGL_OPENGL_API)), linking libEGL and libOpenGL, no GLX. Runs until it is
// ended, or for the number of frames given (its first argument, when it is a number). With --es it draws
// with an OpenGL ES context instead, its calls from eglGetProcAddress, and keeps an array buffer
// of its own bound with attribute 0 fed from it, which must stay so; --es2 holds the context to
// ES 2.0 exactly; --default-display gives EGL the default display in place of its connection.
#include "GameFrames.h"

#include <EGL/egl.h>
#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
bool given(int argc, char** argv, const char* option)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], option) == 0)
            return true;
    return false;
}

// The ES game's own vertex state: an array buffer bound, attribute 0 on and fed from it.
struct EsVertices {
    void (*GenBuffers)(int, unsigned*);
    void (*BindBuffer)(unsigned, unsigned);
    void (*BufferData)(unsigned, long, const void*, unsigned);
    void (*VertexAttribPointer)(unsigned, int, unsigned, unsigned char, int, const void*);
    void (*EnableVertexAttribArray)(unsigned);
    void (*GetVertexAttribiv)(unsigned, unsigned, int*);
    unsigned buffer = 0;

    static constexpr unsigned kArrayBuffer = 0x8892, kFloat = 0x1406, kStaticDraw = 0x88E4;
    // GL_VERTEX_ATTRIB_ARRAY_ENABLED, _SIZE, _STRIDE, _BUFFER_BINDING
    static constexpr unsigned kAsked[4] = {0x8622, 0x8623, 0x8624, 0x889F};

    bool set()
    {
        auto proc = [](auto& slot, const char* name) { slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(eglGetProcAddress(name)); };
        proc(GenBuffers, "glGenBuffers");
        proc(BindBuffer, "glBindBuffer");
        proc(BufferData, "glBufferData");
        proc(VertexAttribPointer, "glVertexAttribPointer");
        proc(EnableVertexAttribArray, "glEnableVertexAttribArray");
        proc(GetVertexAttribiv, "glGetVertexAttribiv");
        if (!GenBuffers || !BindBuffer || !BufferData || !VertexAttribPointer || !EnableVertexAttribArray ||
            !GetVertexAttribiv)
            return false;
        const float data[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        GenBuffers(1, &buffer);
        BindBuffer(kArrayBuffer, buffer);
        BufferData(kArrayBuffer, sizeof data, data, kStaticDraw);
        VertexAttribPointer(0, 2, kFloat, 0, 8, nullptr);
        EnableVertexAttribArray(0);
        return buffer != 0;
    }
    bool asSet() const
    {
        const int wanted[4] = {1, 2, 8, static_cast<int>(buffer)};
        for (int i = 0; i < 4; ++i) {
            int value = -1;
            GetVertexAttribiv(0, kAsked[i], &value);
            if (value != wanted[i])
                return false;
        }
        return true;
    }
};
} // namespace

int main(int argc, char** argv)
{
    const int frames = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 0;
    const bool es = given(argc, argv, "--es") || given(argc, argv, "--es2");
    if (given(argc, argv, "--es2"))
        ::setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
    Display* x = XOpenDisplay(nullptr);
    if (!x)
        return 2;
    EGLDisplay display = eglGetDisplay(given(argc, argv, "--default-display") ? EGL_DEFAULT_DISPLAY
                                                                                : reinterpret_cast<EGLNativeDisplayType>(x));
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
        !eglBindAPI(es ? EGL_OPENGL_ES_API : EGL_OPENGL_API))
        return 2;
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE,
                                 es ? EGL_OPENGL_ES2_BIT : EGL_OPENGL_BIT,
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
    XSync(x, False); // EGL's default display is a connection of its own, which must see the window
    EGLSurface surface = eglCreateWindowSurface(display, config, static_cast<EGLNativeWindowType>(window), nullptr);
    const EGLint esVersion[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, es ? esVersion : nullptr);
    if (surface == EGL_NO_SURFACE || context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context))
        return 2;
    eglSwapInterval(display, 0);
    glgame::Gl gl {&glClearColor, &glClear,    &glScissor,   &glEnable,      &glDisable,    &glGetError,
                   &glGetIntegerv, &glIsEnabled, &glViewport, &glBlendFunc, &glPixelStorei, &glGetFloatv, &glPolygonMode};
    EsVertices vertices {};
    if (es) {
        gl = glgame::loadGl([](const char* name) { return reinterpret_cast<void*>(eglGetProcAddress(name)); });
        gl.PolygonMode = nullptr;
        if (!vertices.set())
            return 2;
    }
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
        if (es && !vertices.asSet()) {
            std::fprintf(stderr, "attribute 0 changed after frame %d\n", n);
            return glgame::kStateChangedExit;
        }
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
