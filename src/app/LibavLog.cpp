#include "app/LibavLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QString>

#include <cstdarg>
#include <string>

namespace {

// A message may come in pieces (a line is ended by its last piece's '\n'); each thread keeps
// the start of its line and whether the next piece starts a line (the library's prefix, the
// "[aac @ 0x...]" of the object that logs, is written at a line's start only).
struct PendingLine {
    std::string text;
    int printPrefix = 1;
    int level = AV_LOG_QUIET;
};
thread_local PendingLine t_pending;

void toLog(void* object, int levelAndTint, const char* format, va_list arguments)
{
    const int level = levelAndTint & 0xff; // above it, the colour a terminal would give the line
    if (libavLogLevel(level) < 0)
        return;
    char piece[1024];
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line2(object, levelAndTint, format, copy, piece, sizeof piece, &t_pending.printPrefix);
    va_end(copy);
    PendingLine& line = t_pending;
    if (line.text.empty() || level < line.level)
        line.level = level;
    line.text += piece;
    if (line.text.empty() || line.text.back() != '\n')
        return;
    line.text.pop_back();
    if (!line.text.empty())
        writeLog(libavLogLevel(line.level), QStringLiteral("libav: ") + QString::fromUtf8(line.text.c_str()));
    line.text.clear();
    line.level = AV_LOG_QUIET;
}

} // namespace

int libavLogLevel(int libavLevel)
{
    if (libavLevel <= AV_LOG_QUIET)
        return -1;
    if (libavLevel <= AV_LOG_ERROR)
        return LogWarning;
    if (libavLevel <= AV_LOG_INFO)
        return LogInfo;
    return -1;
}

void routeLibavLogToLog()
{
    av_log_set_callback(&toLog);
}
