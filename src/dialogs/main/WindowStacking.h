#pragma once
// Keeps the separate windows of an owner window (transients that draw parts of it) directly over
// it in the X server's stacking order. Under a window manager the manager does that for every
// transient; without one a window mapped or raised later covers the rest, so the owner restacks
// them itself. Does nothing on other platforms.
#include <vector>

class QWidget;

// Restacks each shown window of `windows`, in order, directly above `owner` when no window manager
// has reparented the owner, and asks the manager to raise them in order when one has; the last
// one ends up highest.
void stackDirectlyAbove(const QWidget* owner, const std::vector<QWidget*>& windows);
