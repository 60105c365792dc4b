#include "platform/dshow/DshowLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace dshow {
namespace {
std::atomic<LogSink> g_sink{nullptr};
}
void setLogSink(LogSink sink) { g_sink = sink; }
void logf(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (LogSink sink = g_sink.load())
        sink(text);
    else
        std::fprintf(stderr, "%s\n", text);
}
} // namespace dshow
