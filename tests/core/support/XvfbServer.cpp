#include "tests/core/support/XvfbServer.h"

#include "tests/core/support/PeerGroup.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

XvfbServer::XvfbServer(const char* geometry)
{
    // Xvfb picks a free display itself and writes its number to the pipe (-displayfd), so
    // servers started side by side never share a number.
    int fds[2];
    if (pipe(fds) != 0)
        return;
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", geometry,
                                     "-nolisten", "tcp", "-noreset"};
    m_pid = testpeer::spawn(args);
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    while (m_pid > 0 && poll(&pfd, 1, 10000) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        return;
    m_name = ":" + number;
    for (int i = 0; i < 100; ++i) {
        if (Display* d = XOpenDisplay(m_name.c_str())) {
            XCloseDisplay(d);
            m_ready = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

XvfbServer::~XvfbServer()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
}

void XvfbServer::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    m_ready = false;
}

pid_t XvfbServer::start(std::vector<std::string> args, std::vector<std::string> environment) const
{
    environment.insert(environment.begin(), {"DISPLAY=" + m_name, "PATH=/usr/bin:/bin"});
    std::vector<char*> envp;
    for (auto& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    return testpeer::spawn(args, {}, envp.data());
}

bool XvfbServer::run(std::vector<std::string> args) const
{
    const pid_t pid = start(std::move(args));
    if (pid < 0)
        return false;
    for (int i = 0; i < 250; ++i) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return false;
}

ScreenPainter::ScreenPainter(const std::string& display) : m_display(XOpenDisplay(display.c_str()))
{
    Display* d = static_cast<Display*>(m_display);
    const int screen = DefaultScreen(d);
    m_width = DisplayWidth(d, screen);
    m_height = DisplayHeight(d, screen);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = 0;
    m_window = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(m_width), unsigned(m_height), 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    XMapRaised(d, m_window);
    XSync(d, False);
}

ScreenPainter::~ScreenPainter() { XCloseDisplay(static_cast<Display*>(m_display)); }

void ScreenPainter::paint(const std::function<unsigned long(int, int)>& pixel)
{
    Display* d = static_cast<Display*>(m_display);
    const int screen = DefaultScreen(d);
    XImage* image = XCreateImage(d, DefaultVisual(d, screen), unsigned(DefaultDepth(d, screen)), ZPixmap, 0, nullptr,
                                 unsigned(m_width), unsigned(m_height), 32, 0);
    image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * m_height));
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            XPutPixel(image, x, y, pixel(x, y));
    GC gc = XCreateGC(d, m_window, 0, nullptr);
    XPutImage(d, m_window, gc, image, 0, 0, 0, 0, unsigned(m_width), unsigned(m_height));
    XFreeGC(d, gc);
    XDestroyImage(image);
    XSync(d, False);
}
