#pragma once
// Stacking of a screenshot program's windows on its Xvfb, as the X server or the window manager
// (openbox, STREVIX_SCREENSHOT_WM=1) has it: the order of the client windows, the transient mark
// a window carries, and whether some windows are over another. Include after the Qt headers:
// Xlib's macros follow.
#include "tests/core/support/ScreenshotCheck.h"
#include "tests/core/support/XvfbServer.h"

#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <utility>
#include <vector>

#ifndef STREVIX_SCREENSHOT_WM
#define STREVIX_SCREENSHOT_WM 0
#endif

namespace stacking {

// "openbox" or "nowm", for the names of the screenshots.
inline const char* variant()
{
    return STREVIX_SCREENSHOT_WM ? "openbox" : "nowm";
}

// The program's server is up and a window manager runs on it exactly when the program is built
// for one.
inline ::testing::AssertionResult serverAsBuilt()
{
    if (!screenshotServer())
        return ::testing::AssertionFailure() << "Xvfb did not start";
    if (windowManagerRunning(*screenshotServer()) != bool(STREVIX_SCREENSHOT_WM))
        return ::testing::AssertionFailure() << (STREVIX_SCREENSHOT_WM ? "no window manager runs" : "a window manager runs");
    return ::testing::AssertionSuccess();
}

inline Display* display()
{
    static Display* d = XOpenDisplay(screenshotServer()->name().c_str());
    return d;
}

// The client windows from bottom to top: the manager's stacking list with a manager, the root's
// children without one.
inline std::vector<unsigned long> order()
{
    Display* d = display();
    XSync(d, False);
    std::vector<unsigned long> ids;
    if (STREVIX_SCREENSHOT_WM) {
        const Atom list = XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), list, 0, 4096, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            const auto* first = reinterpret_cast<const unsigned long*>(data);
            ids.assign(first, first + count);
            XFree(data);
        }
        return ids;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        ids.assign(children, children + count);
        XFree(children);
    }
    return ids;
}

inline int level(const std::vector<unsigned long>& ids, const QWidget* w)
{
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == w->winId())
            return int(i);
    return -1;
}

// True once every window is in the stacking order and each of `above` is over `below`.
inline bool stackedAbove(const std::vector<const QWidget*>& above, const QWidget* below)
{
    const auto ids = order();
    const int base = level(ids, below);
    if (base < 0)
        return false;
    for (const QWidget* w : above)
        if (level(ids, w) <= base)
            return false;
    return true;
}

inline std::string text(const std::vector<std::pair<const char*, const QWidget*>>& named)
{
    const auto ids = order();
    std::string out;
    for (const auto& [name, w] : named)
        out += std::string(name) + "=" + std::to_string(level(ids, w)) + " ";
    return out;
}

// The window a window names as its owner (WM_TRANSIENT_FOR), 0 when it names none.
inline unsigned long transientOwner(const QWidget* w)
{
    Window owner = 0;
    return XGetTransientForHint(display(), w->winId(), &owner) ? owner : 0;
}

// Mapped and viewable on the X server (a window iconified by a manager is not).
inline bool viewable(const QWidget* w)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display(), w->winId(), &attributes) && attributes.map_state == IsViewable;
}

// True once the screen shows the window's picture where the window is: a tenth of its pixels,
// sampled on a grid, are lighter than the black of a bare screen.
inline bool painted(const QWidget* w)
{
    Display* d = display();
    XSync(d, False);
    const QRect r = w->geometry().intersected(QRect(0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))));
    if (r.isEmpty())
        return false;
    XImage* image = XGetImage(d, DefaultRootWindow(d), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()), AllPlanes, ZPixmap);
    if (!image)
        return false;
    int samples = 0, lit = 0;
    for (int y = 0; y < r.height(); y += 4)
        for (int x = 0; x < r.width(); x += 4) {
            const unsigned long pixel = XGetPixel(image, x, y);
            ++samples;
            lit += ((pixel >> 16) & 0xff) + ((pixel >> 8) & 0xff) + (pixel & 0xff) > 60;
        }
    XDestroyImage(image);
    return samples > 0 && lit * 10 >= samples;
}

} // namespace stacking

#include "os/XlibMacrosEnd.h"
