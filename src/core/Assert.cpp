#include "core/Assert.h"

#include "core/Log.h"

#include <QString>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace {
std::atomic<AssertAnswerer*> g_answerer { nullptr };
}

AssertAnswerer::~AssertAnswerer() = default;

AssertAnswerer* setAssertAnswerer(AssertAnswerer* answerer)
{
    return g_answerer.exchange(answerer);
}

void askAssertion(const QString& text, const QString& informative, int exitCode)
{
    AssertAnswerer* answerer = g_answerer.load();
    if (!answerer)
        return;
    if (answerer->ask(text, informative) != AssertAnswerer::Answer::Abort)
        return;
    answerer->beforeAbort();
    flushLog();
    std::fflush(stderr);
    std::_Exit(exitCode);
}

int assertFailed(const char* file, int line)
{
    char text[512];
    std::snprintf(text, sizeof text, "Assertion failed at %s %d", file ? file : "?", line);
    writeLog(LogWarning, QString::fromUtf8(text));
    askAssertion(QString::fromUtf8(text), QString(), 255);
    return 1;
}

int assertFailed(std::source_location where)
{
    return assertFailed(sourcePathInTree(where.file_name()), static_cast<int>(where.line()));
}

const char* sourcePathInTree(const char* path)
{
    if (!path)
        return path;
    const char* inTree = path;
    for (const char* p = std::strstr(path, "src/"); p; p = std::strstr(p + 1, "src/")) {
        if (p == path || p[-1] == '/')
            inTree = p + 4;
    }
    return inTree;
}
