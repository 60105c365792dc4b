// The fuzz builds have no log: the lines of the code under test go nowhere. Shared by the
// fuzz targets of tools/*/run-fuzz that read the studio's log calls.
#include "core/DebugLog.h"
#include "core/Log.h"

#include <QString>

LogArg::LogArg(const char*) : m_type(Text) { m_value.ull = 0; }
LogArg::LogArg(const std::string&) : m_type(Text) { m_value.ull = 0; }
LogArg::LogArg(const QString&) : m_type(Text) { m_value.ull = 0; }
void log(const char*) {}
void log(const std::string&) {}
void logf1(const char*, LogArg) {}
void logf2(const char*, LogArg, LogArg) {}
void logf3(const char*, LogArg, LogArg, LogArg) {}
void logf4(const char*, LogArg, LogArg, LogArg, LogArg) {}
