#pragma once
// Windows that belong to another window (its owner) and stay over it. An owned window is a
// transient of its owner: a window manager keeps it over the owner and brings it to the front
// with it. Without a manager a window mapped or raised later covers the rest, so the owner
// restacks its owned windows directly over itself whenever it is shown, raised or activated;
// under a manager that leaves them under an owner that asked to be raised (openbox does), they
// ask to be raised after it. The X work happens on the xcb platform only.
#include <vector>

class QWidget;

// Makes the top-level `window` an owned window of `owner`'s top-level window, above the windows
// owned before it; a window already owned by it keeps its place. A null owner sets the window
// free. Takes effect the next time the window is shown (the transient mark is read when a
// window is mapped); call it before showing.
void keepAboveOwner(QWidget* window, QWidget* owner);

// The owned windows of `owner` that are still there, lowest first.
std::vector<QWidget*> ownedWindows(const QWidget* owner);

// Restacks the shown owned windows of `owner`, in order, over it (see stackDirectlyAbove).
void stackOwnedWindows(const QWidget* owner);

// Restacks each shown window of `windows`, in order, directly above `owner` when no window manager
// has reparented the owner, and asks the manager to raise them in order when one has; the last
// one ends up highest.
void stackDirectlyAbove(const QWidget* owner, const std::vector<QWidget*>& windows);

// Makes `box` (a top-level window that tells or asks the user something) stay over every window of
// the program shown or raised after it, for as long as it is up: once such a window's show or
// raise has been handled, the boxes that are up are raised again, the one shown first lowest.
// A window that belongs to a box (keepAboveOwner) and a modal window stay over the boxes shown
// before them. Call it once, before the box is first shown; it holds for every later show.
void keepOverLaterWindows(QWidget* box);
