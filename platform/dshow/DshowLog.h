#pragma once
// Diagnostics of the filter-graph layer go through one sink that the program installs; until
// then they go to stderr.
namespace dshow {
using LogSink = void (*)(const char* text);
void setLogSink(LogSink sink);
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace dshow
