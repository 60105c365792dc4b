#include "ui/services/ServiceCommands.h"

#include "core/CommandTarget.h"
#include "core/Commands.h"

namespace service_commands {

void showWindows(CommandTarget* root, HubWindows mask)
{
    if (!root)
        return;
    ShowWindowsCmd command(mask);
    root->execCommand(&command);
}

void showProgress(CommandTarget* root, int step, const QString& text)
{
    if (!root)
        return;
    ShowProgressCmd command(step, text);
    root->execCommand(&command);
}

void showInitializingProgress(CommandTarget* root, const QString& text, bool cancellable)
{
    if (!root)
        return;
    ShowInitializingProgressCmd command(text, cancellable);
    root->execCommand(&command);
}

void postMessage(const QString& title, const QString& text)
{
    CommandTarget::post(new MessageBoxCmd(title, text, MessageBoxKind::Ok, false, 0));
}

} // namespace service_commands
