#include "audio/alsa/AlsaMessages.h"

#include "core/Log.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>

namespace {

// ALSA calls the handler from whichever thread met the fault.
std::mutex seenMutex;
std::set<std::string>& seen()
{
    static std::set<std::string> texts;
    return texts;
}
// Distinct texts kept; past that the rest are dropped (a library in a loop must not fill memory).
constexpr size_t kMaxDistinct = 256;

void toLog(const char* file, int line, const char* function, int err, const char* format, ...)
{
    (void)file;
    (void)line;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::string message = std::string("ALSA lib: ") + (function ? function : "?") + ": " + text;
    if (err != 0)
        message += std::string(" (") + snd_strerror(err) + ")";
    {
        std::lock_guard lock(seenMutex);
        if (seen().size() >= kMaxDistinct || !seen().insert(message).second)
            return;
    }
    log(message);
}

} // namespace

void routeAlsaMessagesToLog()
{
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(&toLog); });
}
