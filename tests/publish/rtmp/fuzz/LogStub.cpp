// The fuzz build has no log: the lines of the code under test go nowhere.
#include "core/DebugLog.h"
#include "core/Log.h"

#include <QString>

LogArg::LogArg(const char*) : m_type(Text) { m_value.ull = 0; }
LogArg::LogArg(const std::string&) : m_type(Text) { m_value.ull = 0; }
LogArg::LogArg(const QString&) : m_type(Text) { m_value.ull = 0; }
void log(const char*) {}
void logf1(const char*, LogArg) {}
void logf2(const char*, LogArg, LogArg) {}
