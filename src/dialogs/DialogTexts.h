#pragma once
// The online services' text and message helpers (ui/services/ServiceCommands.h) for the
// controllers that are window controllers of the hub: that header's window-mask names clash
// with the hub's own (ui/shell/WindowController.h), so those controllers reach the helpers here.
#include <QString>

class CommandTarget;

namespace dialog_texts {

// A text for the user, translated in the studio's context, "||" as a line break.
QString userText(const char* text);
// Executed through root.
void showInitializingProgress(CommandTarget* root, const QString& text);
// Posted as a one-button ("Ok") message box.
void postMessage(const QString& title, const QString& text);

} // namespace dialog_texts
