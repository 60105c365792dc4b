#include "core/Assert.h"

#include "core/Log.h"

#include <QString>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace {
std::atomic<AssertAnswerer*> g_answerer { nullptr };
}

AssertAnswerer::~AssertAnswerer() = default;

AssertAnswerer::Answer AssertAnswerer::askInternalCheck(const QString& text)
{
    return ask(text, QString());
}

AssertAnswerer* setAssertAnswerer(AssertAnswerer* answerer)
{
    return g_answerer.exchange(answerer);
}

bool debuggerAttached()
{
    std::FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    std::fclose(status);
    return tracer != 0;
}

namespace {

// What follows an answer: Abort ends the process, Try Again stops in the debugger when one is
// attached; both others return.
void follow(AssertAnswerer& answerer, AssertAnswerer::Answer answer, int exitCode)
{
    if (answer == AssertAnswerer::Answer::TryAgain) {
        if (debuggerAttached())
            std::raise(SIGTRAP);
        return;
    }
    if (answer != AssertAnswerer::Answer::Abort)
        return;
    answerer.beforeAbort();
    flushLog();
    std::fflush(stderr);
    std::_Exit(exitCode);
}

} // namespace

void askAssertion(const QString& text, const QString& informative, int exitCode)
{
    if (AssertAnswerer* answerer = g_answerer.load())
        follow(*answerer, answerer->ask(text, informative), exitCode);
}

int assertFailed(const char* file, int line)
{
    char text[512];
    std::snprintf(text, sizeof text, "Assertion failed at %s %d", file ? file : "?", line);
    writeLog(LogWarning, QString::fromUtf8(text));
    if (AssertAnswerer* answerer = g_answerer.load())
        follow(*answerer, answerer->askInternalCheck(QString::fromUtf8(text)), 255);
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
    if (inTree != path)
        return inTree;
    for (const char* p = std::strstr(path, "/include/"); p; p = std::strstr(p + 1, "/include/")) {
        if (const char* rest = std::strchr(p + 9, '/'); rest && rest != p + 9)
            inTree = rest + 1;
    }
    return inTree;
}
