#include "audio/AudioNotice.h"

#include <mutex>

#include "core/DebugLog.h"

namespace {
std::mutex g_mutex;
AudioNoticeHandler g_handler;
} // namespace

void setAudioNoticeHandler(AudioNoticeHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_handler = std::move(handler);
}

void showAudioNotice(const std::string& title, const std::string& text)
{
    AudioNoticeHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_handler;
    }
    logf2("Audio notice [%s] %s", title, text);
    if (handler)
        handler(title, text);
}
