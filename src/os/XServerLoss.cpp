#include "os/XServerLoss.h"

#include "os/OsLog.h"

#include <X11/Xlib.h>

#include <string>

#include "os/XlibMacrosEnd.h"

namespace {

int onXServerLost(Display* connection)
{
    const char* name = connection ? DisplayString(connection) : nullptr;
    osLog(("The X server of display " + std::string(name ? name : "?") +
           " went away; its connection is closed for the rest of the run")
              .c_str());
    return 0;
}

// Xlib keeps the connection locked for the thread that met the loss, as for an exit; any other
// thread's next call on it would wait forever (a grabber's connection is closed by the thread
// that takes the grabber down). Once the lock is given back, every call returns at once.
void keepRunning(Display* connection, void*)
{
    XUnlockDisplay(connection);
}

} // namespace

namespace os {

void installXServerLossHandler()
{
    XSetIOErrorHandler(onXServerLost);
}

void surviveXServerLoss(_XDisplay* connection)
{
    if (connection)
        XSetIOErrorExitHandler(connection, keepRunning, nullptr);
}

} // namespace os
