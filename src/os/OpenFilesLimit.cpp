#include "os/OpenFilesLimit.h"

#include "os/OsLog.h"

#include <sys/resource.h>

#include <limits>

namespace {

long asNumber(rlim_t value)
{
    return value == RLIM_INFINITY || value > rlim_t(std::numeric_limits<long>::max()) ? std::numeric_limits<long>::max()
                                                                                         : static_cast<long>(value);
}

} // namespace

namespace os {

OpenFilesLimit openFilesLimit()
{
    rlimit now{};
    if (::getrlimit(RLIMIT_NOFILE, &now) != 0)
        return {};
    return {asNumber(now.rlim_cur), asNumber(now.rlim_max)};
}

OpenFilesLimit raiseOpenFilesLimit()
{
    rlimit now{};
    if (::getrlimit(RLIMIT_NOFILE, &now) != 0)
        return {};
    if (now.rlim_cur != now.rlim_max) {
        const rlim_t before = now.rlim_cur;
        now.rlim_cur = now.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &now) == 0)
            osLog(("Open files: the soft limit is raised from " + std::to_string(asNumber(before)) + " to the hard one, " +
                   std::to_string(asNumber(now.rlim_max)))
                      .c_str());
        else
            osLog(("Open files: the soft limit " + std::to_string(asNumber(before)) +
                   " could not be raised to the hard one, " + std::to_string(asNumber(now.rlim_max)))
                      .c_str());
    }
    return openFilesLimit();
}

bool allows(const OpenFilesLimit& limit, long needed)
{
    return limit.soft < 0 || limit.soft >= needed;
}

} // namespace os
