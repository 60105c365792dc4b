// The fuzz build has no log: the lines of the code under test go nowhere.
#include "core/Log.h"

#include <QString>

void log(const char*) {}
void log(const QString&) {}
void log(const std::string&) {}
void log(const std::wstring&) {}
