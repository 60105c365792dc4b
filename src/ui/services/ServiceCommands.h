#pragma once
// What the online services say to the rest of the program: the window masks of ShowWindowsCmd,
// the message-box kind they use, and the few commands they execute or post.
#include <QString>

class CommandTarget;

// Bits of the window mask (ShowWindowsCmd shows exactly the windows named).
enum WindowMask : int {
    WaitBoxWindow = 1,
    LoginWindow = 2,
    MainWindow = 4,
};

// The message-box kind with the single button "Ok".
enum MessageBoxKind : int {
    OkMessageBox = 7,
};

namespace service_commands {

// A text for the user, translated in the studio's context, "||" as a line break.
QString userText(const char* text);

// Executed through root (nothing happens without one).
void showWindows(CommandTarget* root, int mask);
void showProgress(CommandTarget* root, int step, const QString& text);
void showInitializingProgress(CommandTarget* root, const QString& text);
// Posted, so the box opens when the event loop next runs.
void postMessage(const QString& title, const QString& text);

} // namespace service_commands
