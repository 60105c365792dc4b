// The fuzz build has no log and no crash reporter: the lines of the code under test go nowhere,
// and its threads get no report stack (the fuzzer's own sanitizers report a crash).
#include "core/Log.h"
#include "platform/crashrpt/CrashReporter.h"

#include <QString>

void log(const char*) {}
void log(const QString&) {}
void log(const std::string&) {}
void log(const std::wstring&) {}

int crashrpt::installToCurrentThread()
{
    return 0;
}
