#include "dialogs/main/WindowStacking.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

#include <X11/Xlib.h>

void stackDirectlyAbove(const QWidget* owner, const std::vector<QWidget*>& windows)
{
    // Only the xcb platform's windows are X windows: the offscreen platform also opens the X
    // display that DISPLAY names (for its GL), but its window ids mean nothing there.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display || !owner || !owner->isVisible() || !owner->internalWinId())
        return;
    const Window ownerId = owner->internalWinId();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, ownerId, &root, &parent, &children, &count))
        return;
    if (children)
        XFree(children);
    // A manager's frame holds the owner. The manager keeps its transients over it when it raises
    // the owner itself, but not every manager does when the owner asks to be raised (openbox
    // leaves them under it): they ask to be raised after it, in order.
    if (parent != root) {
        for (QWidget* w : windows)
            if (w && w->isVisible() && w->isWindow())
                w->raise();
        return;
    }
    Window below = ownerId;
    for (QWidget* w : windows) {
        if (!w || !w->isVisible() || !w->isWindow() || !w->internalWinId())
            continue;
        XWindowChanges changes{};
        changes.sibling = below;
        changes.stack_mode = Above;
        XConfigureWindow(display, w->internalWinId(), CWSibling | CWStackMode, &changes);
        below = w->internalWinId();
    }
    XFlush(display);
}

#include "os/XlibMacrosEnd.h"
