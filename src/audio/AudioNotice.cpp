#include "audio/AudioNotice.h"

#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/DebugLog.h"

void showAudioNotice(const std::string& title, const std::string& text)
{
    logf2("Audio notice [%s] %s", title, text);
    CommandTarget::post(new MessageBoxCmd(QString::fromStdString(title), QString::fromStdString(text),
                                          MessageBoxKind::Ok, false, 0));
}
