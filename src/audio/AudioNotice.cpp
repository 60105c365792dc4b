#include "audio/AudioNotice.h"

#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/DebugLog.h"

namespace {
// The message-box kind with the single button "Ok".
enum AudioNoticeBoxKind : int { OkOnlyBox = 7 };
} // namespace

void showAudioNotice(const std::string& title, const std::string& text)
{
    logf2("Audio notice [%s] %s", title, text);
    CommandTarget::post(new MessageBoxCmd(QString::fromStdString(title), QString::fromStdString(text),
                                          static_cast<int>(OkOnlyBox), false, 0));
}
