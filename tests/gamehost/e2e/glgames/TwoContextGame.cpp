// A GL game with two contexts made current in turn before each frame: each on a window of its
// own (as games with a second view do), or with --one-window both on the first window, drawing
// the same picture (as a game that changes its context keeps its window). With --shared the
// second context is made anew at every round on the first window, sharing the first context's
// objects (made in turn by glXCreateContext, glXCreateNewContext and glXCreateContextAttribsARB),
// and destroyed after its frame while the first one is current. After the number of rounds given
// it writes to the report file given how many textures each context holds, then the display
// lists and buffers of the first one, and goes on drawing until it is ended:
// twocontext_game ROUNDS REPORT [--one-window | --shared]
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

// A context sharing share's objects, made the round's way.
GLXContext sharingContext(Display* display, XVisualInfo* visual, GLXContext share, int round)
{
    if (round % 3 == 0)
        return glXCreateContext(display, visual, share, True);
    int count = 0;
    GLXFBConfig* configs = glXGetFBConfigs(display, visual->screen, &count);
    GLXFBConfig config = nullptr;
    for (int i = 0; i < count && !config; ++i) {
        int id = 0;
        if (glXGetFBConfigAttrib(display, configs[i], GLX_VISUAL_ID, &id) == Success &&
            static_cast<VisualID>(id) == visual->visualid)
            config = configs[i];
    }
    if (configs)
        XFree(configs);
    if (!config)
        return nullptr;
    if (round % 3 == 1)
        return glXCreateNewContext(display, config, GLX_RGBA_TYPE, share, True);
    using CreateWithAttributes = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    const auto create = reinterpret_cast<CreateWithAttributes>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    const int attributes[] = {None};
    return create ? create(display, config, share, True, attributes) : nullptr;
}

// Texture names alive in the current context.
int textures()
{
    int n = 0;
    for (unsigned name = 1; name < 65536; ++name)
        n += glIsTexture(name) == GL_TRUE;
    return n;
}

int lists()
{
    int n = 0;
    for (unsigned name = 1; name < 65536; ++name)
        n += glIsList(name) == GL_TRUE;
    return n;
}

int buffers()
{
    using IsBuffer = GLboolean (*)(GLuint);
    const auto isBuffer =
        reinterpret_cast<IsBuffer>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glIsBuffer")));
    int n = 0;
    for (unsigned name = 1; isBuffer && name < 65536; ++name)
        n += isBuffer(name) == GL_TRUE;
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const int rounds = std::atoi(argv[1]);
    const bool shared = argc > 3 && std::strcmp(argv[3], "--shared") == 0;
    const bool oneWindow = shared || (argc > 3 && std::strcmp(argv[3], "--one-window") == 0);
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
    if (shared) {
        glXDestroyContext(display, views[1].context);
        views[1].context = sharingContext(display, visual, views[0].context, 0);
    }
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
            const bool made = shared && i == 1 && n > 0;
            if (made && !(views[1].context = sharingContext(display, visual, views[0].context, n)))
                return 2;
            glXMakeCurrent(display, views[i].window, views[i].context);
            if (made) {
                glgame::setState(gl);
                set[1] = glgame::readState(gl);
            }
            glgame::draw(gl, n, blue[i]);
            glXSwapBuffers(display, views[i].window);
            if (const int failed = glgame::check(gl, set[i], n))
                return failed;
        }
        if (shared) {
            // Destroyed while not current: the first context is.
            glXMakeCurrent(display, views[0].window, views[0].context);
            glXDestroyContext(display, views[1].context);
            views[1].context = nullptr;
        }
        if (n + 1 == rounds) {
            int counts[4] = {0, 0, 0, 0};
            for (int i = 1; i >= 0; --i) {
                if (!views[i].context)
                    continue;
                glXMakeCurrent(display, views[i].window, views[i].context);
                counts[i] = textures();
            }
            counts[2] = lists();
            counts[3] = buffers();
            if (std::FILE* report = std::fopen(argv[2], "w")) {
                std::fprintf(report, "%d %d %d %d\n", counts[0], counts[1], counts[2], counts[3]);
                std::fclose(report);
            }
        }
        ::usleep(2000);
    }
}
