#pragma once
// An X server that goes away under the program (the session ends, the display server crashes)
// does not end the process. Each owner of a connection notices the loss in its own way (the GUI
// from its event loop, a grabber from its failed reads) and sends nothing on it from then on:
// Xlib gives no room for a new request on a lost connection, and many of its calls (a window's
// title, through XChangeProperty) then fault instead of failing.

struct _XDisplay;

namespace os {

// Process-wide: the I/O error handler of every X connection logs the loss and returns. It takes
// the place of the handler set before it (the GUI toolkit's, and Xlib's own, which exit), so it
// is installed once the GUI's connection is made.
void installXServerLossHandler();

// After the handler above Xlib still ends the process, unless the connection is marked: every
// connection the program opens is marked as soon as it is open.
void surviveXServerLoss(_XDisplay* connection);

} // namespace os
