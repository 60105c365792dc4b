// What the session and tunnel fuzz targets need beyond the message layer: the further log
// forms beyond LogStub's (their lines go nowhere), a clock (the scripted transport keeps its own) and
// the system text of the connect command.
#include "core/DebugLog.h"
#include "os/SystemHelpers.h"
#include "os/Time.h"

void logf5(const char*, LogArg, LogArg, LogArg, LogArg, LogArg) {}
double elapsedMs() { return 0.0; }
void logf8(const char*, LogArg, LogArg, LogArg, LogArg, LogArg, LogArg, LogArg, LogArg) {}
std::string os::getOsVersionString() { return "Linux"; }
