#include "platform/crashrpt/CrashReporter.h"

namespace crashrpt {

int installToCurrentThread()
{
    return 0;
}

int uninstallFromCurrentThread()
{
    return 0;
}

} // namespace crashrpt
