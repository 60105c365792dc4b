#include "os/OsLog.h"

#include <atomic>
#include <cstdio>

namespace {
std::atomic<OsLogSink> g_sink { nullptr };
}

void setOsLogSink(OsLogSink sink)
{
    g_sink.store(sink);
}

void osLog(const char* text)
{
    if (const OsLogSink sink = g_sink.load()) {
        sink(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text);
}
