#pragma once
// What the tests of global hot keys on a test's own Xvfb share: the program's main on that
// server, an event loop run until a condition holds, and another X client that holds the focus.
#include "tests/core/support/SessionBusPeer.h"
#include "tests/core/support/XvfbServer.h"

#include "core/CommandTarget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace xvfb_keys {

// Runs the event loop until done() holds; false after 10 s.
inline bool pumpUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Runs the event loop for ms milliseconds.
inline void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Include it after the studio's headers: Xlib defines macros such as None.
// Another X client with the keyboard focus, counting the key presses that reach it.
class FocusedClient {
public:
    explicit FocusedClient(const std::string& display)
    {
        m_display = XOpenDisplay(display.c_str());
        if (!m_display)
            return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 400, 200, 300, 200, 0, 0, 0x336699);
        XSelectInput(m_display, m_window, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapRaised(m_display, m_window);
        for (XEvent e;;) {
            XNextEvent(m_display, &e);
            if (e.type == MapNotify)
                break;
        }
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }
    ~FocusedClient()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ready() const { return m_display != nullptr; }
    bool hasFocus() const
    {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        return focus == m_window;
    }
    int keyPresses()
    {
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type == KeyPress)
                ++m_presses;
        }
        return m_presses;
    }

private:
    Display* m_display = nullptr;
    Window m_window = 0;
    int m_presses = 0;
};

// The test program's main: every test runs on one Xvfb of the geometry, through Qt's X11 platform.
inline int runOnXvfb(int argc, char** argv, const char* geometry, XvfbServer*& server)
{
    testing::InitGoogleTest(&argc, argv);
    auto owned = std::make_unique<XvfbServer>(geometry);
    server = owned.get();
    setenv("DISPLAY", owned->name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    testpeer::SessionBusPeer bus; // the application's own, none started on the display by libdbus
    bus.startForThisProcess();
    int result = 1;
    {
        QApplication app(argc, argv);
        CommandTarget::markGuiThread();
        result = RUN_ALL_TESTS();
    }
    server = nullptr;
    return result;
}

} // namespace xvfb_keys
