#include "audio/RawAudioDumpPath.h"

#include <QString>

#include "core/text/FileNames.h"
#include "os/UserPaths.h"

std::string rawAudioDumpPath(const std::string& setting)
{
    std::string name = setting;
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    name = sanitizedFileName(name);
    if (name.empty() || name.find_first_not_of("._") == std::string::npos)
        return {};
    return getUserDataFolder().toStdString() + name + ".aac";
}
