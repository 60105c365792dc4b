#include "audio/AudioNotice.h"

#include <QCoreApplication>

#include "core/CommandTarget.h"
#include "core/Commands.h"
#include "core/DebugLog.h"
#include "os/Mutex.h"

namespace {

void post(const QString& title, const QString& text, int fadeDelayMs)
{
    CommandTarget::post(new MessageBoxCmd(title, text, MessageBoxKind::Ok, false, fadeDelayMs));
}

// The box that says the sound is back closes by itself after this long.
constexpr int kBackBoxFadeMs = 8000;

Mutex& lostLock()
{
    static Mutex lock;
    return lock;
}
int g_lostDevices = 0;

} // namespace

void showAudioNotice(const std::string& title, const std::string& text)
{
    logf2("Audio notice [%s] %s", title, text);
    post(QString::fromStdString(title), QString::fromStdString(text), 0);
}

namespace sound_loss {

void deviceLost()
{
    MutexLocker lock(lostLock());
    if (g_lostDevices++ == 0)
        post("Zelmora Strevix",
             QCoreApplication::translate("AudioNotice",
                                         "The sound of the show is lost: a sound device or the sound server went "
                                         "away.||The show goes on with silence until the sound is back."),
             0);
}

void deviceBack()
{
    MutexLocker lock(lostLock());
    if (g_lostDevices > 0 && --g_lostDevices == 0)
        post("Zelmora Strevix", QCoreApplication::translate("AudioNotice", "The sound of the show is back."), kBackBoxFadeMs);
}

void lostDeviceEnded()
{
    MutexLocker lock(lostLock());
    if (g_lostDevices > 0)
        --g_lostDevices;
}

} // namespace sound_loss
