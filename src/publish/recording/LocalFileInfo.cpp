#include "publish/recording/LocalFileInfo.h"

#include "core/text/FileNames.h"

#include <cstdio>
#include <regex>

std::string LocalFileInfo::stemNamed(const std::string& name) const
{
    std::string stem = folder + "/" + sanitizedFileName(name) + "-" + sanitizedFileName(dateTimePart);
    if (!bitratePart.empty())
        stem += "_" + sanitizedFileName(bitratePart);
    return stem;
}

std::string LocalFileInfo::pathNamed(const std::string& name) const { return stemNamed(name) + suffix + ".mp4"; }

std::string chunkBaseName(int chunk, const std::string& stream, const std::string& dateTime, int64_t firstFrame)
{
    char digits[24];
    std::snprintf(digits, sizeof digits, "%05d", chunk);
    std::string name = digits;
    name += "_" + sanitizedFileName(stream) + "_" + dateTime + "_";
    std::snprintf(digits, sizeof digits, "%05lld", static_cast<long long>(firstFrame));
    return name + digits;
}

bool isChunkFileName(const std::string& name)
{
    // The date time is localDateText's "yyyymmdd-hhmmss".
    static const std::regex chunk(R"(\d{5,}_.*_\d{8}-\d{6}_\d{5,}(_\d+)?\.mp4)");
    return std::regex_match(name, chunk);
}
