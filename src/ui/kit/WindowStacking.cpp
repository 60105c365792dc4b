#include "ui/kit/WindowStacking.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <algorithm>

#include <X11/Xlib.h>

namespace {

const char* const kOwnedListName = "strevix_owned_windows";
const char* const kOwnerLinkName = "strevix_owner_link";

// Kept by an owner (a child object of it): its owned windows in stacking order, restacked over
// it once the event that may have covered them has been handled.
class OwnedList : public QObject {
public:
    explicit OwnedList(QWidget* owner) : QObject(owner), m_owner(owner)
    {
        setObjectName(kOwnedListName);
        owner->installEventFilter(this);
    }

    std::vector<QPointer<QWidget>> windows;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (watched == m_owner &&
            (type == QEvent::Show || type == QEvent::ZOrderChange || type == QEvent::WindowActivate) &&
            !m_pending) {
            m_pending = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    m_pending = false;
                    stackOwnedWindows(m_owner);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* m_owner;
    bool m_pending = false;
};

// Kept by an owned window (a child object of it): its owner, named to the window system as the
// window's transient parent each time the window is shown.
class OwnerLink : public QObject {
public:
    explicit OwnerLink(QWidget* window) : QObject(window), m_window(window)
    {
        setObjectName(kOwnerLinkName);
        window->installEventFilter(this);
    }

    QPointer<QWidget> owner;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            markTransient();
        return false;
    }

    void markTransient()
    {
        QWindow* handle = m_window->windowHandle();
        if (!handle)
            return;
        handle->setTransientParent(owner ? owner->windowHandle() : nullptr);
    }

private:
    QWidget* m_window;
};

OwnedList* ownedListOf(const QWidget* owner)
{
    return owner ? owner->findChild<OwnedList*>(kOwnedListName, Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void keepAboveOwner(QWidget* window, QWidget* owner)
{
    if (!window)
        return;
    owner = owner ? owner->window() : nullptr;
    if (owner == window)
        owner = nullptr;
    auto* link = window->findChild<OwnerLink*>(kOwnerLinkName, Qt::FindDirectChildrenOnly);
    if (!link)
        link = new OwnerLink(window);
    if (link->owner != owner) {
        if (OwnedList* before = ownedListOf(link->owner)) {
            auto& list = before->windows;
            list.erase(std::remove(list.begin(), list.end(), window), list.end());
        }
        link->owner = owner;
        if (owner) {
            OwnedList* list = ownedListOf(owner);
            if (!list)
                list = new OwnedList(owner);
            list->windows.emplace_back(window);
        }
    }
    link->markTransient();
}

std::vector<QWidget*> ownedWindows(const QWidget* owner)
{
    std::vector<QWidget*> found;
    if (OwnedList* list = ownedListOf(owner))
        for (const QPointer<QWidget>& w : list->windows)
            if (w)
                found.push_back(w.data());
    return found;
}

void stackOwnedWindows(const QWidget* owner)
{
    stackDirectlyAbove(owner, ownedWindows(owner));
}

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
