#include "ui/kit/WindowStacking.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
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

// The boxes of the program, the one shown first first. One watcher of the whole application sees
// every window shown or raised; a window that may cover the boxes has them raised again in order
// once the event that showed it has been handled, and after what that event queued (an owner
// restacking its owned windows over itself).
class BoxStack : public QObject {
public:
    static BoxStack& instance()
    {
        // Made again for a new application object: the watcher is a child of the application.
        static QPointer<BoxStack> stack;
        if (!stack) {
            stack = new BoxStack;
            stack->setParent(qApp);
            qApp->installEventFilter(stack);
        }
        return *stack;
    }

    void add(QWidget* box)
    {
        m_boxes.erase(std::remove(m_boxes.begin(), m_boxes.end(), nullptr), m_boxes.end());
        if (std::find(m_boxes.begin(), m_boxes.end(), box) == m_boxes.end())
            m_boxes.emplace_back(box);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::Show && type != QEvent::ZOrderChange) || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow())
            return false;
        const auto found = std::find(m_boxes.begin(), m_boxes.end(), window);
        if (found != m_boxes.end()) {
            // A box shown again is the newest.
            if (type == QEvent::Show) {
                QPointer<QWidget> box = *found;
                m_boxes.erase(found);
                m_boxes.push_back(box);
            }
            return false;
        }
        if (coversNothing(window) || m_pending || !anyBoxUp())
            return false;
        m_pending = true;
        QMetaObject::invokeMethod(
            this, [this] { QMetaObject::invokeMethod(this, [this] { raiseBoxes(); }, Qt::QueuedConnection); },
            Qt::QueuedConnection);
        return false;
    }

private:
    // Windows that stay over the boxes shown before them, or that are no windows of their own.
    bool coversNothing(const QWidget* window) const
    {
        const Qt::WindowType kind = window->windowType();
        if (kind == Qt::Popup || kind == Qt::ToolTip || kind == Qt::Desktop || kind == Qt::SplashScreen)
            return true;
        if (window->isModal())
            return true;
        for (const QWidget* owner = ownerOf(window); owner; owner = ownerOf(owner))
            if (std::find(m_boxes.begin(), m_boxes.end(), owner) != m_boxes.end())
                return true;
        return false;
    }

    static const QWidget* ownerOf(const QWidget* window)
    {
        const auto* link = window->findChild<OwnerLink*>(kOwnerLinkName, Qt::FindDirectChildrenOnly);
        return link ? link->owner.data() : nullptr;
    }

    bool anyBoxUp() const
    {
        return std::any_of(m_boxes.begin(), m_boxes.end(), [](const QPointer<QWidget>& box) { return box && box->isVisible(); });
    }

    void raiseBoxes()
    {
        m_pending = false;
        m_boxes.erase(std::remove(m_boxes.begin(), m_boxes.end(), nullptr), m_boxes.end());
        QWidget* newest = nullptr;
        for (const QPointer<QWidget>& box : m_boxes)
            if (box->isVisible()) {
                box->raise();
                newest = box.data();
            }
        // The newest box takes the keys back from the window that came up over it.
        if (newest)
            newest->activateWindow();
    }

    std::vector<QPointer<QWidget>> m_boxes;
    bool m_pending = false;
};

} // namespace

void keepOverLaterWindows(QWidget* box)
{
    if (box && qApp)
        BoxStack::instance().add(box);
}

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
