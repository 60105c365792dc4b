#pragma once
// What the online services say to the rest of the program: the few commands they execute or
// post (window masks are the hub's windows).
#include "core/HubWindow.h"

#include <QString>

class CommandTarget;

namespace service_commands {

// Executed through root (nothing happens without one).
void showWindows(CommandTarget* root, HubWindows mask);
void showProgress(CommandTarget* root, int step, const QString& text);
// cancellable: the wait box lets the user give the wait up (back to the login window).
void showInitializingProgress(CommandTarget* root, const QString& text, bool cancellable = false);
// Posted, so the box opens when the event loop next runs.
void postMessage(const QString& title, const QString& text);

} // namespace service_commands
