#pragma once
// A double-buffered RGB window on an X display with a GLX context made current on it; closed
// (context, window, visual, display) when it goes.
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <string>

struct GlxWindow {
    Display* display = nullptr;
    XVisualInfo* visual = nullptr;
    Window window = 0;
    GLXContext context = nullptr;

    GlxWindow() = default;
    GlxWindow(const GlxWindow&) = delete;
    GlxWindow& operator=(const GlxWindow&) = delete;
    ~GlxWindow() { close(); }

    bool open(const std::string& displayName, int width, int height)
    {
        display = XOpenDisplay(displayName.c_str());
        if (!display)
            return false;
        int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
        visual = glXChooseVisual(display, DefaultScreen(display), attributes);
        if (!visual)
            return false;
        XSetWindowAttributes wa {};
        wa.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
        window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), 0, visual->depth, InputOutput, visual->visual,
                               CWColormap, &wa);
        XMapWindow(display, window);
        XSync(display, False);
        context = glXCreateContext(display, visual, nullptr, True);
        return context && glXMakeCurrent(display, window, context);
    }
    void close()
    {
        if (!display)
            return;
        glXMakeCurrent(display, None, nullptr);
        if (context)
            glXDestroyContext(display, context);
        if (window)
            XDestroyWindow(display, window);
        if (visual)
            XFree(visual);
        XCloseDisplay(display);
        display = nullptr;
        visual = nullptr;
        window = 0;
        context = nullptr;
    }
};
