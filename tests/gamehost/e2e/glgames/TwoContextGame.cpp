// A GL game with two contexts made current in turn before each frame: each on a window of its
// own (as games with a second view do), or with --one-window both on the first window, drawing
// the same picture (as a game that changes its context keeps its window). After the number of
// rounds given it writes how many textures each context holds to the report file given, and
// goes on drawing until it is ended: twocontext_game ROUNDS REPORT [--one-window]
#include "GameFrames.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

struct View {
    Window window = 0;
    GLXContext context = nullptr;
};

View makeView(Display* display, XVisualInfo* visual, int x, const char* title)
{
    View view;
    XSetWindowAttributes wa {};
    wa.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    view.window = XCreateWindow(display, RootWindow(display, visual->screen), x, 0, glgame::kSize, glgame::kSize, 0,
                                visual->depth, InputOutput, visual->visual, CWColormap, &wa);
    XStoreName(display, view.window, title);
    XMapWindow(display, view.window);
    view.context = glXCreateContext(display, visual, nullptr, True);
    return view;
}

// Texture names alive in the current context.
int textures()
{
    int n = 0;
    for (unsigned name = 1; name < 65536; ++name)
        n += glIsTexture(name) == GL_TRUE;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const int rounds = std::atoi(argv[1]);
    const bool oneWindow = argc > 3 && std::strcmp(argv[3], "--one-window") == 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual)
        return 2;
    View views[2] = {makeView(display, visual, 0, "twocontext-game-a"),
                     makeView(display, visual, glgame::kSize + 10, "twocontext-game-b")};
    if (oneWindow)
        views[1].window = views[0].window;
    const glgame::Gl gl {&glClearColor, &glClear,    &glScissor,   &glEnable,      &glDisable,    &glGetError,
                         &glGetIntegerv, &glIsEnabled, &glViewport, &glBlendFunc, &glPixelStorei, &glGetFloatv, &glPolygonMode};
    glgame::State set[2];
    for (int i = 0; i < 2; ++i) {
        if (!views[i].context || !glXMakeCurrent(display, views[i].window, views[i].context))
            return 2;
        glgame::setState(gl);
        set[i] = glgame::readState(gl);
    }
    const uint8_t blue[2] = {glgame::kFirstWindowBlue, oneWindow ? glgame::kFirstWindowBlue : glgame::kSecondWindowBlue};
    for (int n = 0;; ++n) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        for (int i = 0; i < 2; ++i) {
            glXMakeCurrent(display, views[i].window, views[i].context);
            glgame::draw(gl, n, blue[i]);
            glXSwapBuffers(display, views[i].window);
            if (const int failed = glgame::check(gl, set[i], n))
                return failed;
        }
        if (n + 1 == rounds) {
            int counts[2] = {0, 0};
            for (int i = 0; i < 2; ++i) {
                glXMakeCurrent(display, views[i].window, views[i].context);
                counts[i] = textures();
            }
            if (std::FILE* report = std::fopen(argv[2], "w")) {
                std::fprintf(report, "%d %d\n", counts[0], counts[1]);
                std::fclose(report);
            }
        }
        ::usleep(2000);
    }
}
