#include "publish/recording/LocalFileInfo.h"

#include "core/text/FileNames.h"

std::string LocalFileInfo::stemNamed(const std::string& name) const
{
    std::string stem = folder + "/" + sanitizedFileName(name) + "-" + sanitizedFileName(dateTimePart);
    if (!bitratePart.empty())
        stem += "_" + sanitizedFileName(bitratePart);
    return stem;
}

std::string LocalFileInfo::pathNamed(const std::string& name) const { return stemNamed(name) + suffix + ".mp4"; }
