#include "dialogs/DialogTexts.h"

#include "ui/services/ServiceCommands.h"

namespace dialog_texts {

QString userText(const char* text)
{
    return service_commands::userText(text);
}

void showInitializingProgress(CommandTarget* root, const QString& text)
{
    service_commands::showInitializingProgress(root, text);
}

void postMessage(const QString& title, const QString& text)
{
    service_commands::postMessage(title, text);
}

} // namespace dialog_texts
